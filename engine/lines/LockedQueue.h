// A first-in first-out queue that several threads share under one lock (the
// failed-device queue, the listening queue, the finished-recording queue). A
// queue with a limit drops its oldest entry to make room and counts the drops,
// so a taker that stops taking costs bounded memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

template <class T>
class CLockedQueue {
public:
    explicit CLockedQueue(size_t limit = 0) : m_limit(limit) {}

    // Appends at the end; returns the number of entries afterwards.
    size_t Push(T value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_limit != 0 && m_items.size() >= m_limit) {
            m_items.pop_front();
            ++m_dropped;
        }
        m_items.push_back(std::move(value));
        return m_items.size();
    }
    // Takes the first entry; false when the queue is empty.
    bool Pop(T& out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty()) return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }
    size_t Size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }
    bool Empty() const { return Size() == 0; }
    std::vector<T> Snapshot() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<T>(m_items.begin(), m_items.end());
    }
    // Runs f(std::deque<T>&) under the lock, for walks that change entries in
    // place. f must be short and must not take other locks or wait.
    template <class F>
    auto Modify(F f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f(m_items);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
    }
    uint64_t Dropped() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dropped;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
    size_t m_limit;
    uint64_t m_dropped = 0;
};
