/*
 * These tests cover CWorkerThread's message queue and bounded exit waits, the timeouts of CEvent
 * and CSemaphore, and PostMessage to a CMsgCollector window from several threads. The tests wait
 * on events with time limits, so a hang shows up as a failed assertion instead of a stuck run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "platform/WindowMsg.h"
#include "platform/WorkerThread.h"

namespace {

// The ninth and last message posted is WM_USER + 9, so done is set only after all nine messages
// have been recorded.
class CRecordingThread : public CWorkerThread {
public:
    std::vector<ThreadMsg> seen;
    CEvent done;

protected:
    void OnThreadMessage(const ThreadMsg& msg) override {
        seen.push_back(msg);
        if (msg.message == WM_USER + 9) done.Set();
    }
};

TEST(WorkerThread, MessagesArriveInOrderAndQuitEndsTheLoop) {
    CRecordingThread t;
    // A message posted before CreateThread is queued and delivered first.
    ASSERT_TRUE(t.PostThreadMessage(WM_USER + 1, 1, -1));  // before the start: kept
    ASSERT_TRUE(t.CreateThread());
    // Message i carries lParam -i, so the order received can be checked against the order posted.
    for (int i = 2; i <= 9; ++i) t.PostThreadMessage(WM_USER + i, static_cast<WPARAM>(i), -i);
    ASSERT_TRUE(t.done.Wait(5000));
    t.PostQuit();
    ASSERT_TRUE(t.WaitForExit(5000));
    ASSERT_EQ(t.seen.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t.seen[i].message, WM_USER + 1 + static_cast<UINT>(i));
        EXPECT_EQ(t.seen[i].lParam, -(i + 1));
    }
    // Once the thread has ended, posting fails.
    EXPECT_FALSE(t.PostThreadMessage(WM_USER + 1));
}

TEST(WorkerThread, BoundedWaitReportsAThreadThatWillNotEnd) {
    // Run blocks until release is set, so the first bounded wait must time out without ending the
    // thread. ExitCode then reports Run's return value.
    struct Stubborn : CWorkerThread {
        CEvent release;
        int Run() override {
            release.Wait();
            return 3;
        }
    } t;
    ASSERT_TRUE(t.CreateThread());
    EXPECT_FALSE(t.WaitForExit(50));
    t.release.Set();
    EXPECT_TRUE(t.WaitForExit(5000));
    EXPECT_EQ(t.ExitCode(), 3);
}

TEST(Sync, EventsAndSemaphoresTimeOut) {
    CEvent autoEvent;
    EXPECT_FALSE(autoEvent.Wait(10));
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.Wait(0));
    // A successful Wait consumes the signal of the default event. The manual event below stays
    // set.
    EXPECT_FALSE(autoEvent.Wait(0));  // auto-reset
    CEvent manual(true);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    // The semaphore starts with two permits and allows at most two, so a third Lock times out and
    // giving back one more than the maximum fails.
    CSemaphore sem(2, 2);
    EXPECT_TRUE(sem.Lock(0));
    EXPECT_TRUE(sem.Lock(0));
    EXPECT_FALSE(sem.Lock(10));
    EXPECT_TRUE(sem.Unlock(2));
    EXPECT_FALSE(sem.Unlock(1));  // past the maximum
}

TEST(WindowMessages, PostsFromManyThreadsAndDropsAfterTheWindowIsGone) {
    HWND gone;
    {
        CMsgCollector window;
        gone = window.Handle();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // lParam holds t * 1000 + i; since i stays below 1000, the sender and the sequence
                // number can both be recovered.
                for (int i = 0; i < 100; ++i) PostMessage(window.Handle(), WM_CALL_RESULT, 1, t * 1000 + i);
            });
        for (auto& th : threads) th.join();
        // The test waits for all 400 posts, 4 threads times 100.
        ASSERT_TRUE(window.WaitFor(WM_CALL_RESULT, 400, 1000));
        // Each thread's messages keep their order.
        std::vector<int> last(4, -1);
        for (const auto& m : window.Messages(WM_CALL_RESULT)) {
            int t = static_cast<int>(m.lParam / 1000), i = static_cast<int>(m.lParam % 1000);
            EXPECT_EQ(i, last[t] + 1);
            last[t] = i;
        }
        EXPECT_TRUE(IsWindow(gone));
    }
    // Leaving the block destroys the collector's window. Posts to the stale handle or to 0 then
    // fail.
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessage(gone, WM_CALL_RESULT, 1, 1));
    EXPECT_FALSE(PostMessage(0, WM_CALL_RESULT, 1, 1));
}

}  // namespace
