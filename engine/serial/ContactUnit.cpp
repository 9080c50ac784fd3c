/*
 * Keeps the current contact-unit thread and the retired ones, all under m_mutex. RestartBskThread
 * and StopBskThread first reap retired threads that have ended; a replaced or stopped thread is
 * only asked to stop and is kept until it ends. Every thread gets the same shared status object,
 * so the view reads one status across restarts.
 */
#include "engine/serial/ContactUnit.h"

#include "platform/DayLog.h"
#include "platform/Settings.h"

const char* const CContactUnit::kPortKey = "НомерПортаАвто";

namespace {
// How long the destructor waits for a thread that was asked to stop.
constexpr int kExitWaitMs = 200;
}

CContactUnit::CContactUnit() : m_pStatus(std::make_shared<CBskStatus>()) {}

// The current thread joins the retired ones so all get the stop request; one still running after
// the wait is released to CWorkerThread::Abandon rather than destroyed by its unique_ptr.
CContactUnit::~CContactUnit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pThread) RetireLocked(std::move(m_pThread));
    for (auto& t : m_retired) {
        t->RequestStop();
        if (!t->WaitForExit(kExitWaitMs)) CWorkerThread::Abandon(t.release());
    }
    m_retired.clear();
}

void CContactUnit::RetireLocked(std::unique_ptr<CThreadBsk739> thread) {
    thread->RequestStop();
    m_retired.push_back(std::move(thread));
}

void CContactUnit::ReapLocked() {
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->WaitForExit(0))
            it = m_retired.erase(it);
        else
            ++it;
    }
}

// The setting is read before the lock; a port of 0 returns without reaping or touching the current
// thread.
void CContactUnit::RestartBskThread(HWND wnd, IAutoRecordLine* line) {
    int port = GetProfileInt(kSettingsSection, kPortKey, 0);
    if (port == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    ReapLocked();
    bool replaced = false;
    if (m_pThread) {
        if (m_pThread->Port() == port) return;
        WriteOpvLog("Закрываем поток со старым комом (223)");
        RetireLocked(std::move(m_pThread));
        replaced = true;
    } else {
        WriteOpvLog("Открываем новый поток (233)");
    }
    m_pThread = std::make_unique<CThreadBsk739>(port, wnd, line, m_pStatus);
    m_pThread->CreateThread();
    if (replaced) WriteOpvLog("Открываем новый поток");
}

void CContactUnit::StopBskThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReapLocked();
    if (m_pThread) RetireLocked(std::move(m_pThread));
}

CThreadBsk739* CContactUnit::Thread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pThread.get();
}
