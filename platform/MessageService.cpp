/*
 * Routes every message box through one atomically swapped service pointer, falling back to a
 * standard-error printer that answers with the box's default button. DefaultAnswer turns the type
 * and default-button bits of the flags into an answer, and both the fallback and the scripted
 * service use it when nothing else decides. The scripted service records each request under its
 * mutex, answers from the queued script first, then from its responder, then by default, and wakes
 * waiters so tests can block until enough boxes were shown.
 */
#include "platform/MessageService.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

class CStderrMessageService : public IMessageService {
public:
    int Show(const MessageBoxRequest& r) override {
        // An empty caption takes the title as it is when the box is shown, read under its lock.
        std::string caption = r.caption.empty() ? GetAppTitle() : r.caption;
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), r.text.c_str());
        return DefaultAnswer(r.flags);
    }
};

CStderrMessageService g_stderrService;
std::atomic<IMessageService*> g_service{&g_stderrService};
std::mutex g_titleMutex;
std::string g_appTitle;

}  // namespace

// Rows are the MB_ type (low four bits), columns the default button (bits 8 to 11); an unknown
// type counts as MB_OK and an unknown default as the first button. Example: MB_YESNO |
// MB_DEFBUTTON2 is 0x104, so type 4, default 1, giving IDNO.
int DefaultAnswer(UINT flags) {
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},              // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},      // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},    // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},         // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},             // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL},   // MB_RETRYCANCEL
    };
    UINT type = flags & MB_TYPEMASK;
    if (type > 5) type = 0;
    UINT def = (flags & MB_DEFMASK) >> 8;
    if (def > 2) def = 0;
    return kButtons[type][def];
}

IMessageService* SetMessageService(IMessageService* service) {
    // Null installs the standard-error service, and that service is reported back as nullptr, so
    // handing the result to SetMessageService again restores whatever was there.
    IMessageService* prev = g_service.exchange(service ? service : &g_stderrService);
    return prev == &g_stderrService ? nullptr : prev;
}

IMessageService* GetMessageService() { return g_service.load(); }

void SetAppTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(g_titleMutex);
    g_appTitle = title;
}

std::string GetAppTitle() {
    std::lock_guard<std::mutex> lock(g_titleMutex);
    return g_appTitle;
}

int AfxMessageBox(const std::string& text, UINT flags, const std::string& caption) {
    MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    r.flags = flags;
    return g_service.load()->Show(r);
}

int CScriptedMessageService::Show(const MessageBoxRequest& request) {
    // The responder is copied out under the lock and called after it is released, so it may show
    // boxes itself or call PushAnswer without deadlocking.
    std::function<int(const MessageBoxRequest&)> responder;
    int answer = 0;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
            scripted = true;
        } else {
            responder = m_responder;
        }
    }
    // Notified after the lock is dropped; WaitForCount rechecks the count under the lock, so no
    // wake-up is lost.
    m_cv.notify_all();
    if (scripted) return answer;
    if (responder) return responder(request);
    return DefaultAnswer(request.flags);
}

void CScriptedMessageService::PushAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

void CScriptedMessageService::SetResponder(std::function<int(const MessageBoxRequest&)> responder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<MessageBoxRequest> CScriptedMessageService::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> CScriptedMessageService::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& r : m_requests) out.push_back(r.text);
    return out;
}

size_t CScriptedMessageService::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

bool CScriptedMessageService::Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& r : m_requests)
        if (r.text == text) return true;
    return false;
}

// The responder stays; only the record and the unused script are dropped.
void CScriptedMessageService::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_answers.clear();
}

// A zero time-out only checks the present count.
bool CScriptedMessageService::WaitForCount(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}
