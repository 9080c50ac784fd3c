// Window messages across threads. A window (a view, a dialog, a test's
// collector) registers a sink and gets a handle; any thread may post to the
// handle. A message to a handle whose window is gone is dropped, so a worker
// never reaches a destroyed window. The Qt windows' sink posts an event to the
// user-interface thread (platform/qt/Wnd.h).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/Messages.h"

using HWND = std::uintptr_t;  // 0 is no window

class IWindowSink {
public:
    virtual ~IWindowSink() = default;
    // Called under the registry's lock from the posting thread: queue the
    // message and return at once.
    virtual void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

HWND RegisterWindowSink(IWindowSink* sink);
// After this returns no further message reaches the sink.
void UnregisterWindowSink(HWND hwnd);
// False when there is no such window (the message is dropped).
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
bool IsWindow(HWND hwnd);

struct WindowMsg {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A window that only collects what is posted to it, for tests and plain code.
class CMsgCollector : public IWindowSink {
public:
    CMsgCollector();
    ~CMsgCollector() override;
    HWND Handle() const { return m_hwnd; }
    void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<WindowMsg> Messages() const;
    std::vector<WindowMsg> Messages(UINT message) const;
    size_t Count(UINT message) const;
    // Waits until at least `n` messages of the kind have come; false on time-out.
    bool WaitFor(UINT message, size_t n, int timeoutMs) const;
    void Clear();

private:
    HWND m_hwnd;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<WindowMsg> m_messages;
};
