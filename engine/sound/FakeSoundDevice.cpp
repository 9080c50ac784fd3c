/*
 * Implements the test card's output and input handles and the clock that moves bytes through their
 * queues. Nearly every change runs through Change: the lambda alters the device under m_mutex and
 * collects finished blocks in a local list. Only after the lock is released are waiters woken and
 * each block handed to its done callback, or freed when that direction has none. A callback can
 * therefore call back into the device without blocking on m_mutex. The handles hold only a closed
 * flag and a pointer to the device; the queues, counters and formats all live on the device.
 */
#include "engine/sound/FakeSoundDevice.h"

#include <algorithm>
#include <chrono>

class CFakeSoundDevice::COut : public ISoundOut {
public:
    explicit COut(CFakeSoundDevice* dev) : m_dev(dev) {}
    ~COut() override { Close(); }

    SoundResult Write(WaveBlock* block) override {
        return m_dev->Change([&](std::vector<Done>& done) -> SoundResult {
            if (m_closed) return {SOUND_ERR_NOT_OPEN, "The output is closed"};
            m_dev->m_outQueue.push_back(block);
            m_dev->m_outMaxQueued = std::max(m_dev->m_outMaxQueued, m_dev->m_outQueue.size());
            // Half of the largest count is more bytes than any queue holds, so every queued block
            // plays to its end and is given back before Write returns.
            if (m_dev->m_autoPlay) m_dev->PlayBytes(UINT64_MAX / 2, done);
            return SoundResult::Success();
        });
    }

    SoundResult Reset() override {
        return m_dev->Change([&](std::vector<Done>& done) -> SoundResult {
            if (m_closed) return {SOUND_ERR_NOT_OPEN, "The output is closed"};
            for (WaveBlock* b : m_dev->m_outQueue) done.emplace_back(m_dev->m_outDone, b);
            // The offset is cleared as well, so the next block written starts from its first byte.
            m_dev->m_returnedUnplayed += m_dev->m_outQueue.size();
            m_dev->m_outQueue.clear();
            m_dev->m_outOffset = 0;
            return SoundResult::Success();
        });
    }

    SoundResult Close() override {
        if (m_closed) return SoundResult::Success();
        // Reset gives the queued blocks back to the callback while it is still set; a second step
        // then marks the output closed and drops the callback.
        Reset();
        return m_dev->Change([&](std::vector<Done>&) {
            m_closed = true;
            m_dev->m_outOpen = false;
            m_dev->m_outDone = nullptr;
            ++m_dev->m_outCloses;
            return SoundResult::Success();
        });
    }

private:
    CFakeSoundDevice* m_dev;
    bool m_closed = false;
};

class CFakeSoundDevice::CIn : public ISoundIn {
public:
    explicit CIn(CFakeSoundDevice* dev) : m_dev(dev) {}
    ~CIn() override { Close(); }

    SoundResult AddBuffer(WaveBlock* block) override {
        return m_dev->Change([&](std::vector<Done>&) -> SoundResult {
            if (m_closed) return {SOUND_ERR_NOT_OPEN, "The input is closed"};
            // Filling starts at the first byte, whatever the block held before.
            block->bytesRecorded = 0;
            m_dev->m_inQueue.push_back(block);
            return SoundResult::Success();
        });
    }

    SoundResult Start() override {
        return m_dev->Change([&](std::vector<Done>&) -> SoundResult {
            if (m_closed) return {SOUND_ERR_NOT_OPEN, "The input is closed"};
            // Only the flag changes; Advance records nothing until it is set.
            m_dev->m_inStarted = true;
            return SoundResult::Success();
        });
    }

    SoundResult Stop() override {
        return m_dev->Change([&](std::vector<Done>& done) -> SoundResult {
            if (m_closed) return {SOUND_ERR_NOT_OPEN, "The input is closed"};
            m_dev->m_inStarted = false;
            auto& q = m_dev->m_inQueue;
            // Only a partly filled head buffer is given back. Empty buffers stay queued for the
            // next Start; a head holding 100 of 400 bytes returns with bytesRecorded 100.
            if (!q.empty() && q.front()->bytesRecorded > 0) {
                done.emplace_back(m_dev->m_inDone, q.front());
                q.pop_front();
            }
            return SoundResult::Success();
        });
    }

    SoundResult Reset() override {
        return m_dev->Change([&](std::vector<Done>& done) -> SoundResult {
            if (m_closed) return {SOUND_ERR_NOT_OPEN, "The input is closed"};
            m_dev->m_inStarted = false;
            // Empty buffers are given back too, with bytesRecorded 0.
            for (WaveBlock* b : m_dev->m_inQueue) done.emplace_back(m_dev->m_inDone, b);
            m_dev->m_inQueue.clear();
            return SoundResult::Success();
        });
    }

    SoundResult Close() override {
        if (m_closed) return SoundResult::Success();
        Reset();
        return m_dev->Change([&](std::vector<Done>&) {
            m_closed = true;
            m_dev->m_inOpen = false;
            m_dev->m_inDone = nullptr;
            return SoundResult::Success();
        });
    }

private:
    CFakeSoundDevice* m_dev;
    bool m_closed = false;
};

CFakeSoundDevice::CFakeSoundDevice() {
    // The byte value is the byte number times 7 plus 3, cut to 8 bits: byte 0 is 3, byte 1 is 10,
    // byte 37 is 262 mod 256 = 6.
    m_signal = [](uint64_t i) { return static_cast<uint8_t>(i * 7 + 3); };
}

CFakeSoundDevice::~CFakeSoundDevice() = default;

SoundResult CFakeSoundDevice::OpenOutput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundOut>& out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An injected failure is reported before the busy check.
    if (!m_outFail.Ok()) return m_outFail;
    if (m_outOpen) return {SOUND_ERR_BUSY, "The output is already open"};
    m_outOpen = true;
    m_outFormat = format;
    m_outDone = std::move(done);
    // A new open starts a fresh schedule; the played log stays until ClearOutputLog.
    m_outOffset = 0;
    m_outCarry = 0;
    ++m_outOpens;
    out = std::make_unique<COut>(this);
    m_cv.notify_all();
    return SoundResult::Success();
}

SoundResult CFakeSoundDevice::OpenInput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundIn>& in) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_inFail.Ok()) return m_inFail;
    if (m_inOpen) return {SOUND_ERR_BUSY, "The input is already open"};
    m_inOpen = true;
    // m_inProduced is not reset, so the signal continues numbering bytes from the earlier opens.
    m_inStarted = false;
    m_inFormat = format;
    m_inDone = std::move(done);
    m_inCarry = 0;
    ++m_inOpens;
    in = std::make_unique<CIn>(this);
    m_cv.notify_all();
    return SoundResult::Success();
}

void CFakeSoundDevice::FailOutput(unsigned code, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outFail = {code, text};
}

void CFakeSoundDevice::FailInput(unsigned code, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inFail = {code, text};
}

void CFakeSoundDevice::SetAutoPlay(bool on) {
    Change([&](std::vector<Done>& done) {
        m_autoPlay = on;
        // Turning it on also plays out the blocks already queued.
        if (on) PlayBytes(UINT64_MAX / 2, done);
        return SoundResult::Success();
    });
}

void CFakeSoundDevice::GiveBack(std::vector<Done>& done) {
    for (auto& [fn, block] : done) {
        // Called without the lock; a block whose direction had no callback is freed here.
        if (fn)
            fn(block);
        else
            FreeWaveBlock(block);
    }
    done.clear();
}

void CFakeSoundDevice::PlayBytes(uint64_t bytes, std::vector<Done>& done) {
    // Blocks are consumed one after another, and the head's progress is kept in m_outOffset. With
    // blocks of 300 and 500 bytes, 400 bytes finish the first and leave an offset of 100 in the
    // second. Bytes left over when the queue empties are dropped.
    while (bytes > 0 && !m_outQueue.empty()) {
        WaveBlock* b = m_outQueue.front();
        uint64_t left = b->bufferLength - m_outOffset;
        uint64_t n = std::min(left, bytes);
        m_playedBytes.append(reinterpret_cast<const char*>(b->data) + m_outOffset, static_cast<size_t>(n));
        m_outOffset += static_cast<uint32_t>(n);
        bytes -= n;
        if (m_outOffset >= b->bufferLength) {
            m_played.push_back(b->bufferLength);
            m_outQueue.pop_front();
            m_outOffset = 0;
            done.emplace_back(m_outDone, b);
        }
    }
}

void CFakeSoundDevice::RecordBytes(uint64_t bytes, std::vector<Done>& done) {
    for (uint64_t i = 0; i < bytes; ++i) {
        // Bytes are numbered across buffers and opens; with no signal set each byte is 128. Lost
        // bytes still advance the count.
        uint8_t v = m_signal ? m_signal(m_inProduced) : 128;
        ++m_inProduced;
        if (m_inQueue.empty()) {
            ++m_inLost;
            continue;
        }
        WaveBlock* b = m_inQueue.front();
        // Each buffer is filled in order; a full one is given back and the next byte goes to the
        // following buffer.
        b->data[b->bytesRecorded++] = v;
        ++m_inCaptured;
        if (b->bytesRecorded >= b->bufferLength) {
            m_inQueue.pop_front();
            done.emplace_back(m_inDone, b);
        }
    }
}

void CFakeSoundDevice::Advance(int ms) {
    Change([&](std::vector<Done>& done) {
        m_elapsedMs += ms;
        if (m_outOpen) {
            // The carry keeps fractions of a byte between calls. At 11025 bytes/s, Advance(1)
            // plays 11 bytes and keeps 25; the 40th such call reaches 12000 and plays 12. Output
            // time passes whenever the output is open, with or without queued blocks.
            m_outCarry += static_cast<uint64_t>(ms) * m_outFormat.avgBytesPerSec;
            PlayBytes(m_outCarry / 1000, done);
            m_outCarry %= 1000;
        }
        // Input moves only while started.
        if (m_inOpen && m_inStarted) {
            m_inCarry += static_cast<uint64_t>(ms) * m_inFormat.avgBytesPerSec;
            RecordBytes(m_inCarry / 1000, done);
            m_inCarry %= 1000;
        }
        return SoundResult::Success();
    });
}

int64_t CFakeSoundDevice::ElapsedMs() const { return Locked(m_elapsedMs); }

bool CFakeSoundDevice::OutputOpen() const { return Locked(m_outOpen); }

WaveFormat CFakeSoundDevice::OutputFormat() const { return Locked(m_outFormat); }

int CFakeSoundDevice::OutputOpenCount() const { return Locked(m_outOpens); }

int CFakeSoundDevice::OutputCloseCount() const { return Locked(m_outCloses); }

size_t CFakeSoundDevice::QueuedOutput() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outQueue.size();
}

size_t CFakeSoundDevice::MaxQueuedOutput() const { return Locked(m_outMaxQueued); }

bool CFakeSoundDevice::WaitForQueuedOutput(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Change notifies after every change, so writes and plays wake this wait.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_outQueue.size() >= n; });
}

uint32_t CFakeSoundDevice::PlayOne() {
    uint32_t size = 0;
    Change([&](std::vector<Done>& done) {
        if (m_outQueue.empty()) return SoundResult::Success();
        size = m_outQueue.front()->bufferLength;
        // Plays only what is left of the head, but returns its full size: a 400-byte head with 100
        // bytes played plays 300 and returns 400.
        PlayBytes(size - m_outOffset, done);
        return SoundResult::Success();
    });
    return size;
}

std::vector<uint32_t> CFakeSoundDevice::PlayedBlocks() const { return Locked(m_played); }

std::string CFakeSoundDevice::PlayedBytes() const { return Locked(m_playedBytes); }

size_t CFakeSoundDevice::ReturnedUnplayed() const { return Locked(m_returnedUnplayed); }

void CFakeSoundDevice::ClearOutputLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_played.clear();
    m_playedBytes.clear();
    m_returnedUnplayed = 0;
    // Set to the blocks still queued rather than 0, so the maximum never falls below the current
    // queue.
    m_outMaxQueued = m_outQueue.size();
}

bool CFakeSoundDevice::InputOpen() const { return Locked(m_inOpen); }

bool CFakeSoundDevice::InputStarted() const { return Locked(m_inStarted); }

int CFakeSoundDevice::InputOpenCount() const { return Locked(m_inOpens); }

void CFakeSoundDevice::SetInputSignal(std::function<uint8_t(uint64_t)> byteAt) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signal = std::move(byteAt);
}

size_t CFakeSoundDevice::QueuedInput() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inQueue.size();
}

bool CFakeSoundDevice::WaitForQueuedInput(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_inQueue.size() >= n; });
}

uint64_t CFakeSoundDevice::InputProduced() const { return Locked(m_inProduced); }

uint64_t CFakeSoundDevice::InputLost() const { return Locked(m_inLost); }

uint64_t CFakeSoundDevice::InputCaptured() const { return Locked(m_inCaptured); }
