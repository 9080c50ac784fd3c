#include "viewer/WorkerRunner.h"

#include <QMetaObject>
#include <mutex>

#include "platform/WorkerThread.h"

namespace viewer {

namespace {

class CWorkThread : public CWorkerThread {
public:
    CWorkThread(std::function<void()> work, std::function<void()> done)
        : m_work(std::move(work)), m_done(std::move(done)) {}

protected:
    int Run() override {
        if (m_work) m_work();
        if (m_done) m_done();
        return 0;
    }

private:
    std::function<void()> m_work;
    std::function<void()> m_done;
};

}  // namespace

void PostToWindow(QObject* receiver, std::function<void()> fn) {
    if (!receiver) return;
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
}

CWorkerRunner::CWorkerRunner() : m_receiver(std::make_shared<Receiver>()) {}

CWorkerRunner::~CWorkerRunner() {
    if (!m_thread || m_thread->WaitForExit(60000)) return;
    // A work that will not end keeps running on its own; its end no longer reaches the window.
    {
        std::lock_guard<std::mutex> lock(m_receiver->mutex);
        m_receiver->alive = false;
    }
    CWorkerThread::Abandon(m_thread.release());
}

bool CWorkerRunner::Start(std::function<void()> work, QObject* receiver, std::function<void()> onDone) {
    // One work at a time; the thread of an earlier one is ending once its end was told.
    if (m_thread) {
        if (!m_thread->WaitForExit(60000)) return false;
        m_thread.reset();
    }
    // The receiver outlives the thread (its owner waits for the runner), and a
    // queued call to an object that has gone is dropped by the event loop.
    std::shared_ptr<Receiver> target = m_receiver;
    target->object = receiver;
    m_thread = std::make_unique<CWorkThread>(std::move(work), [target, onDone = std::move(onDone)] {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (target->alive) PostToWindow(target->object, onDone);
    });
    return m_thread->CreateThread();
}

bool CWorkerRunner::HasEnded() const { return !m_thread || m_thread->HasEnded(); }

bool CWorkerRunner::Wait(int timeoutMs) { return !m_thread || m_thread->WaitForExit(timeoutMs); }

}  // namespace viewer
