// The application's hold on the contact-unit thread: it keeps the newest
// CThreadBsk739 and the status the thread writes for the automatic-notification
// view. Threads that were replaced end by themselves after their current read;
// their objects are kept until they have ended.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "engine/serial/AutoRecordLine.h"
#include "engine/serial/BskStatus.h"
#include "engine/serial/ThreadBsk739.h"
#include "platform/WindowMsg.h"

class CContactUnit {
public:
    CContactUnit();
    // Asks every thread to stop; a thread that has not ended within a short wait
    // is left to end on its own (its object is never destroyed while it runs).
    ~CContactUnit();
    CContactUnit(const CContactUnit&) = delete;
    CContactUnit& operator=(const CContactUnit&) = delete;

    // Starts the thread on the port of "НомерПортаАвто" (0: nothing happens);
    // a thread already on that port is kept, one on another port is replaced.
    void RestartBskThread(HWND wnd, IAutoRecordLine* line);
    // Asks the current thread to stop and forgets it.
    void StopBskThread();
    // The current thread, or nullptr.
    CThreadBsk739* Thread() const;
    // The status text and its changed flag (m_strBskStatus, m_bBskStatusChanged).
    CBskStatus& Status() { return *m_pStatus; }

    static const char* const kPortKey;  // "НомерПортаАвто"

private:
    void RetireLocked(std::unique_ptr<CThreadBsk739> thread);
    void ReapLocked();

    std::shared_ptr<CBskStatus> m_pStatus;
    mutable std::mutex m_mutex;
    std::unique_ptr<CThreadBsk739> m_pThread;
    std::vector<std::unique_ptr<CThreadBsk739>> m_retired;
};
