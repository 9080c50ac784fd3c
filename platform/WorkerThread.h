// A worker thread with a message queue, in place of the framework's thread
// class: thread messages are posted to it (in order) and its loop hands each one
// to OnThreadMessage. A thread object is never destroyed while its thread runs:
// owners ask it to quit, wait a bounded time, and when it does not end they
// abandon it (the object is then left alive for the rest of the process).
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Messages.h"

struct ThreadMsg {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A queue of thread messages that several threads post to and one reads.
class CMsgQueue {
public:
    void Post(const ThreadMsg& msg);
    // Waits up to `timeoutMs` (-1 for ever) for a message; false on time-out.
    bool Get(ThreadMsg& msg, int timeoutMs = -1);
    bool Peek(ThreadMsg& msg);  // takes a message when one is waiting
    size_t Size() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<ThreadMsg> m_queue;
};

class CWorkerThread {
public:
    CWorkerThread() = default;
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the thread: InitInstance, then Run while InitInstance succeeded, then ExitInstance.
    bool CreateThread();
    // Posts a message to the thread's queue (also before it started); false once it has ended.
    bool PostThreadMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Asks the loop to end (posts WM_QUIT).
    void PostQuit() { PostThreadMessage(WM_QUIT); }
    // Waits up to `timeoutMs` for the thread to end; true when it has ended (or never started).
    bool WaitForExit(int timeoutMs);
    bool IsRunning() const { return m_running.load(); }
    bool HasEnded() const { return m_ended.load(); }
    int ExitCode() const { return m_exitCode.load(); }
    // Leaves a thread that would not end: the object is kept alive for ever and
    // its thread detached. Call instead of deleting it.
    static void Abandon(CWorkerThread* thread);

protected:
    virtual bool InitInstance() { return true; }
    // The default loop: every message goes to OnThreadMessage until WM_QUIT.
    virtual int Run();
    virtual void OnThreadMessage(const ThreadMsg& msg) {}
    virtual int ExitInstance() { return 0; }

    // For loops of derived classes.
    bool GetMessage(ThreadMsg& msg, int timeoutMs = -1) { return m_queue.Get(msg, timeoutMs); }
    bool PeekMessage(ThreadMsg& msg) { return m_queue.Peek(msg); }
    CMsgQueue& Queue() { return m_queue; }

private:
    void ThreadMain();

    CMsgQueue m_queue;
    std::thread m_thread;
    std::mutex m_exitMutex;
    std::condition_variable m_exitCv;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_exitCode{0};
};
