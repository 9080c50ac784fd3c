// CWorkerRunner: runs one piece of work of a plain worker class (export,
// report, restore) on a platform worker thread and tells a window when it has
// ended. The work never touches widgets; the end is delivered on the
// user-interface thread through the window's event queue. The runner is never
// destroyed while its thread runs: its destructor waits for the work (the
// worker was asked to stop before), and a thread that will not end is abandoned.
#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

class CWorkerThread;

namespace viewer {

class CWorkerRunner {
public:
    CWorkerRunner();
    ~CWorkerRunner();
    CWorkerRunner(const CWorkerRunner&) = delete;
    CWorkerRunner& operator=(const CWorkerRunner&) = delete;

    // Starts `work` on its thread; `onDone` runs afterwards on the thread of
    // `receiver` (dropped when the receiver has gone). False when the thread
    // did not start. A runner whose work has ended takes another one (the
    // restore dialog's next try).
    bool Start(std::function<void()> work, QObject* receiver, std::function<void()> onDone);
    bool HasEnded() const;
    // Waits up to `timeoutMs` for the work to end.
    bool Wait(int timeoutMs);

private:
    struct Receiver;
    std::shared_ptr<Receiver> m_receiver;
    std::unique_ptr<CWorkerThread> m_thread;
};

// The window the end of the work goes to, while it is there.
struct CWorkerRunner::Receiver {
    std::mutex mutex;
    bool alive = true;
    QObject* object = nullptr;
};

// Calls `fn` on the thread of `receiver` (queued), unless the receiver has gone.
void PostToWindow(QObject* receiver, std::function<void()> fn);

}  // namespace viewer
