/*
 * Implements the ring as a mutex-guarded circular array with a write index, a read index and a
 * count. Push and PushBatch store frames, and when the ring is full they advance the read index
 * first, so the newest frame overwrites the oldest. Pop and PopBatch take frames from the read
 * index onward. The batch forms hold the lock once for the whole batch. Peak, Dropped and Pushed
 * only grow; Pop never lowers them.
 */
#include "engine/devices/FrameRing.h"

#include <cstring>

namespace {
constexpr int kKeptBytes = 254;  // samples and line voltages
}

CFrameRing::CFrameRing() : m_slots(new UsbInFrame[kSlots]) {
    // The zeroing is what makes bytes 254-255 of every popped frame read as 0, since PushLocked
    // never writes them.
    std::memset(m_slots.get(), 0, sizeof(UsbInFrame) * kSlots);
}

bool CFrameRing::Push(const uint8_t* frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return PushLocked(frame);
}

int CFrameRing::PushBatch(const uint8_t* frames, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int dropped = 0;
    for (int i = 0; i < count; ++i)
        if (!PushLocked(frames + static_cast<size_t>(i) * kFrameBytes)) ++dropped;
    return dropped;
}

bool CFrameRing::PushLocked(const uint8_t* frame) {
    bool kept = true;
    // When the ring is full, m_nWrite equals m_nRead. Advancing the read index first means the
    // slot written below is the one the dropped frame held.
    if (m_nCount == kSlots) {
        // Full: the oldest frame goes, so the order of what is left stays whole.
        m_nRead = (m_nRead + 1) % kSlots;
        --m_nCount;
        ++m_nDropped;
        kept = false;
    }
    std::memcpy(m_slots[m_nWrite].bytes, frame, kKeptBytes);
    m_nWrite = (m_nWrite + 1) % kSlots;
    ++m_nCount;
    ++m_nPushed;
    if (m_nCount > m_nPeak) m_nPeak = m_nCount;
    return kept;
}

bool CFrameRing::Pop(UsbInFrame& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nCount == 0) return false;
    out = m_slots[m_nRead];
    m_nRead = (m_nRead + 1) % kSlots;
    --m_nCount;
    return true;
}

int CFrameRing::PopBatch(UsbInFrame* out, int max) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // n is the smaller of the count and max. For example, with 7 frames stored and max 5, it takes
    // 5 and leaves 2.
    const int n = m_nCount < max ? m_nCount : max;
    for (int i = 0; i < n; ++i) {
        out[i] = m_slots[m_nRead];
        m_nRead = (m_nRead + 1) % kSlots;
    }
    m_nCount -= n;
    return n;
}

int CFrameRing::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCount;
}

int CFrameRing::Peak() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPeak;
}

uint64_t CFrameRing::Dropped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nDropped;
}

uint64_t CFrameRing::Pushed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPushed;
}
