/*
 * Keeps one registry from handles to sinks behind a single mutex: RegisterWindowSink hands out a
 * fresh handle, PostMessage looks the handle up and calls the sink while still holding the lock,
 * and UnregisterWindowSink erases under that same lock. CMsgCollector is a sink that registers
 * itself when built and unregisters when destroyed, and it keeps every posted message in a vector
 * that readers copy or wait on.
 */
#include "platform/WindowMsg.h"

#include <chrono>
#include <unordered_map>

namespace {
std::mutex g_registryMutex;
std::unordered_map<HWND, IWindowSink*> g_sinks;
// Handles only count up from this value, so 0 never names a window and a handle whose window is
// gone finds nothing.
HWND g_nextHandle = 0x1000;
}  // namespace

HWND RegisterWindowSink(IWindowSink* sink) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    HWND h = g_nextHandle++;
    g_sinks[h] = sink;
    return h;
}

void UnregisterWindowSink(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_sinks.erase(hwnd);
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_sinks.find(hwnd);
    if (it == g_sinks.end()) return false;
    // The sink is called with the registry lock held, so UnregisterWindowSink cannot return while
    // a post to it is under way.
    it->second->PostWindowMessage(message, wParam, lParam);
    return true;
}

bool IsWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_sinks.count(hwnd) != 0;
}

CMsgCollector::CMsgCollector() : m_hwnd(RegisterWindowSink(this)) {}

CMsgCollector::~CMsgCollector() { UnregisterWindowSink(m_hwnd); }

void CMsgCollector::PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(WindowMsg{message, wParam, lParam});
    }
    m_cv.notify_all();
}

std::vector<WindowMsg> CMsgCollector::Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<WindowMsg> CMsgCollector::Messages(UINT message) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<WindowMsg> out;
    for (const auto& m : m_messages)
        if (m.message == message) out.push_back(m);
    return out;
}

size_t CMsgCollector::Count(UINT message) const { return Messages(message).size(); }

bool CMsgCollector::WaitFor(UINT message, size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate recounts the matching messages on each wake-up; Clear sends no notification.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t c = 0;
        for (const auto& m : m_messages)
            if (m.message == message) ++c;
        return c >= n;
    });
}

void CMsgCollector::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}
