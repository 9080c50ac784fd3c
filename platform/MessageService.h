// One service for every message box and question of the programs.
// The real service (platform/qt) shows the box on the user-interface thread; a box
// asked for from a worker thread is marshalled there and the worker waits for the
// answer. Tests install a scripted service that records texts and answers.
// Without any service installed, boxes go to standard error and get their default answer.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Messages.h"

struct MessageBoxRequest {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8; empty means the application's title
    UINT flags = MB_OK;   // MB_* type, icon and default button
};

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // Shows the box and returns the answer (IDOK, IDYES, IDNO, IDCANCEL, ...).
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// The answer a box gets when nobody chooses: its default button.
int DefaultAnswer(UINT flags);

// Installs the service (nullptr restores the standard-error one). Returns the previous one.
IMessageService* SetMessageService(IMessageService* service);
IMessageService* GetMessageService();

// The application's title, the caption of boxes that name none.
void SetAppTitle(const std::string& title);
std::string GetAppTitle();

// Shows a box through the installed service.
int AfxMessageBox(const std::string& text, UINT flags = MB_OK, const std::string& caption = std::string());

// Records every box and answers from a script; thread-safe, for tests.
class CScriptedMessageService : public IMessageService {
public:
    int Show(const MessageBoxRequest& request) override;

    // Answers given to the next boxes, in order; when the script is empty a box
    // gets its default answer.
    void PushAnswer(int answer);
    // An answer chosen by a function of the request (taken when the script is empty).
    void SetResponder(std::function<int(const MessageBoxRequest&)> responder);

    std::vector<MessageBoxRequest> Requests() const;
    std::vector<std::string> Texts() const;
    size_t Count() const;
    bool Contains(const std::string& text) const;
    void Clear();
    // Waits until at least `n` boxes were shown; false on time-out.
    bool WaitForCount(size_t n, int timeoutMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<MessageBoxRequest> m_requests;
    std::deque<int> m_answers;
    std::function<int(const MessageBoxRequest&)> m_responder;
};

// Installs a service for the lifetime of the object and restores the previous one.
class CMessageServiceScope {
public:
    explicit CMessageServiceScope(IMessageService* service) : m_prev(SetMessageService(service)) {}
    ~CMessageServiceScope() { SetMessageService(m_prev); }
    CMessageServiceScope(const CMessageServiceScope&) = delete;
    CMessageServiceScope& operator=(const CMessageServiceScope&) = delete;

private:
    IMessageService* m_prev;
};
