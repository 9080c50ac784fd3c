// The SMS thread of one GSM modem: it sends the messages that the SMS feed of a
// running notification hands it one at a time, reports whether each was sent,
// and reads, logs and deletes the messages the modem has received.
//
// Hand-over with the feed (user-interface thread): while IsIdle() the thread
// waits; the feed reads NotSent() (the outcome of the message handed over last),
// then HandOver() sets the number and text, clears the idle flag and wakes the
// thread, all under one lock, so a hand-over is never lost. An empty number
// sends nothing and only makes the thread read the received messages.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/serial/GsmPort.h"
#include "platform/WorkerThread.h"

class CThreadSmsOpov : public CWorkerThread {
public:
    explicit CThreadSmsOpov(std::shared_ptr<CGsmPort> port);

    // Feed side.
    bool IsIdle() const;
    // 1 when the message handed over last was not sent.
    int NotSent() const;
    // Hands a message over; false (and nothing changed) while the thread is busy.
    bool HandOver(const std::string& number, const std::string& text);
    // Asks the thread to end; it ends at once when idle, else after its message.
    void RequestStop();

    // Waits until the thread is idle again; false on time-out.
    bool WaitIdle(int timeoutMs) const;
    // Hand-overs the thread has finished (tests wait on it).
    uint64_t Finished() const;

    // At most this many received messages are deleted in one pass (the first ones listed).
    static constexpr size_t kMaxIndexes = 200;
    // At most this many characters of a received PDU are used.
    static constexpr size_t kMaxPduChars = 2047;

protected:
    int Run() override;

private:
    void Drain();
    // With the port's lock held.
    bool CheckRegistration();
    void SendMessage(const std::string& number, const std::string& text);
    void ReadIncoming();
    std::string Command(const std::string& command);
    void SetNotSent(int v);

    std::shared_ptr<CGsmPort> m_pPort;  // the modem's port slot
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    int m_bNotSent = 0;
    std::string m_strNumber;
    bool m_bIdle = false;
    std::string m_strText;
    bool m_bStop = false;
    uint64_t m_nFinished = 0;
};
