// Events and semaphores with time-outs, as the device, sound and serial threads use them.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

constexpr int INFINITE_WAIT = -1;

// Waits on `cv` until `ready` holds; false when `timeoutMs` passed first (INFINITE_WAIT waits for ever).
template <class Ready>
bool WaitUntilReady(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs, Ready ready) {
    if (timeoutMs < 0) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

// An event: auto-reset (one waiter is released and the event clears) or manual-reset.
class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false)
        : m_manual(manualReset), m_set(initiallySet) {}
    void Set() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_set = true;
        }
        if (m_manual)
            m_cv.notify_all();
        else
            m_cv.notify_one();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = false;
    }
    // True when the event was set within `timeoutMs` (INFINITE_WAIT waits for ever).
    bool Wait(int timeoutMs = INFINITE_WAIT) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!WaitUntilReady(m_cv, lock, timeoutMs, [&] { return m_set; })) return false;
        if (!m_manual) m_set = false;
        return true;
    }
    bool IsSet() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_set;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_manual;
    bool m_set;
};

// A counting semaphore with a maximum count.
class CSemaphore {
public:
    explicit CSemaphore(long initialCount = 1, long maxCount = 1) : m_count(initialCount), m_max(maxCount) {}
    // Takes one unit; false on time-out.
    bool Lock(int timeoutMs = INFINITE_WAIT) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!WaitUntilReady(m_cv, lock, timeoutMs, [&] { return m_count > 0; })) return false;
        --m_count;
        return true;
    }
    // Returns `count` units; false (and nothing returned) when that would pass the maximum.
    bool Unlock(long count = 1) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_count + count > m_max) return false;
            m_count += count;
        }
        m_cv.notify_all();
        return true;
    }
    long Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_count;
    long m_max;
};
