/*
 * Implements a message queue guarded by a mutex and a worker thread built on it. CreateThread
 * starts ThreadMain, which runs InitInstance, then Run only when that succeeded, then
 * ExitInstance, and finally marks the thread ended and wakes WaitForExit. Run takes messages until
 * WM_QUIT, whose wParam becomes the exit code. The destructor joins only a thread that has ended
 * and aborts on a running one.
 */
#include "platform/WorkerThread.h"

#include <chrono>
#include <cstdio>

#include "platform/Sync.h"

void CMsgQueue::Post(const ThreadMsg& msg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(msg);
    }
    m_cv.notify_one();
}

bool CMsgQueue::Get(ThreadMsg& msg, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!WaitUntilReady(m_cv, lock, timeoutMs, [&] { return !m_queue.empty(); })) return false;
    msg = m_queue.front();
    m_queue.pop_front();
    return true;
}

bool CMsgQueue::Peek(ThreadMsg& msg) { return Get(msg, 0); }

size_t CMsgQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

void CMsgQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

CWorkerThread::~CWorkerThread() {
    if (m_thread.joinable()) {
        if (!m_ended.load()) {
            // Destroying a running thread's object would leave the thread on freed
            // memory; this is a programming error, so say so and stop here.
            std::fprintf(stderr, "CWorkerThread destroyed while running\n");
            std::abort();
        }
        m_thread.join();
    }
}

bool CWorkerThread::CreateThread() {
    if (m_thread.joinable()) return false;
    m_running = true;
    m_thread = std::thread(&CWorkerThread::ThreadMain, this);
    return true;
}

void CWorkerThread::ThreadMain() {
    int code = 0;
    if (InitInstance()) code = Run();
    int exitCode = ExitInstance();
    // A nonzero code from Run wins; otherwise ExitInstance's code is kept, so WM_QUIT with wParam
    // 3 gives 3 whatever ExitInstance returns.
    if (code == 0) code = exitCode;
    m_exitCode = code;
    {
        // m_ended is set under m_exitMutex, and WaitForExit tests it under the same lock, so its
        // wait cannot miss this notification.
        std::lock_guard<std::mutex> lock(m_exitMutex);
        m_running = false;
        m_ended = true;
    }
    m_exitCv.notify_all();
}

int CWorkerThread::Run() {
    ThreadMsg msg;
    while (GetMessage(msg)) {
        if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
        OnThreadMessage(msg);
    }
    return 0;
}

bool CWorkerThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A post after the end is refused; one that arrives after Run returned but before the thread
    // ended stays unread in the queue.
    if (m_ended.load()) return false;
    m_queue.Post(ThreadMsg{message, wParam, lParam});
    return true;
}

bool CWorkerThread::WaitForExit(int timeoutMs) {
    if (!m_thread.joinable()) return true;
    std::unique_lock<std::mutex> lock(m_exitMutex);
    if (!WaitUntilReady(m_exitCv, lock, timeoutMs, [&] { return m_ended.load(); })) return false;
    lock.unlock();
    // The join is skipped when the worker thread itself is the caller, since a thread cannot join
    // itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    return true;
}

void CWorkerThread::Abandon(CWorkerThread* thread) {
    if (!thread) return;
    if (thread->m_thread.joinable()) thread->m_thread.detach();
    // The object is deliberately not deleted: its thread may still use it.
}
