// A sound card for tests: it plays and records on a clock that only the test
// moves, so that tests run as fast as the threads allow and never depend on
// wall-clock pacing.
//
// Output: written blocks wait in a queue; Advance(ms) plays `ms` worth of bytes
// at the open format's byte rate, giving each block back when its last byte has
// been played; PlayOne() plays the oldest block at once. Input: Advance(ms)
// fills the queued buffers with the bytes of a signal (byte number → value) and
// gives each back when it is full; bytes that find no buffer are lost, as on a
// real card. Opens can be made to fail, as without a sound card.
//
// One output and one input may be open at a time. The device must outlive the
// outputs and inputs it opened.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sound/SoundDevice.h"

class CFakeSoundDevice : public ISoundDevice {
public:
    CFakeSoundDevice();
    ~CFakeSoundDevice() override;

    SoundResult OpenOutput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundOut>& out) override;
    SoundResult OpenInput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundIn>& in) override;

    // Every later open of that direction fails with this error (code 0: opens work again).
    void FailOutput(unsigned code, const std::string& text);
    void FailInput(unsigned code, const std::string& text);
    // Blocks written are played (and given back) at once, without the clock.
    void SetAutoPlay(bool on);

    // ---- the clock
    // Moves `ms` milliseconds of sound through the open output and input.
    void Advance(int ms);
    int64_t ElapsedMs() const;

    // ---- output
    bool OutputOpen() const;
    WaveFormat OutputFormat() const;
    int OutputOpenCount() const;   // successful opens
    int OutputCloseCount() const;
    size_t QueuedOutput() const;   // blocks written and not yet given back
    size_t MaxQueuedOutput() const;  // the most blocks ever queued at once
    bool WaitForQueuedOutput(size_t n, int timeoutMs) const;
    // Plays the oldest queued block to its end now; its size, or 0 when none is queued.
    uint32_t PlayOne();
    // Sizes of the blocks played to their end, in order, and every byte played.
    std::vector<uint32_t> PlayedBlocks() const;
    std::string PlayedBytes() const;
    // Blocks given back unplayed by a reset or close.
    size_t ReturnedUnplayed() const;
    // Forgets the played blocks and bytes.
    void ClearOutputLog();

    // ---- input
    bool InputOpen() const;
    bool InputStarted() const;
    int InputOpenCount() const;
    void SetInputSignal(std::function<uint8_t(uint64_t)> byteAt);
    size_t QueuedInput() const;    // empty buffers waiting (the one being filled included)
    bool WaitForQueuedInput(size_t n, int timeoutMs) const;
    uint64_t InputProduced() const;  // bytes the signal produced while started
    uint64_t InputLost() const;      // of those, bytes that found no buffer
    // Bytes put into buffers so far (given back or not).
    uint64_t InputCaptured() const;

private:
    class COut;
    class CIn;
    friend class COut;
    friend class CIn;

    using Done = std::pair<SoundDoneFn, WaveBlock*>;
    // Called with the lock held; the blocks to give back go into `done`.
    void PlayBytes(uint64_t bytes, std::vector<Done>& done);
    void RecordBytes(uint64_t bytes, std::vector<Done>& done);
    static void GiveBack(std::vector<Done>& done);
    // Runs `change` under the lock, then wakes the clock and gives back the blocks it put into `done`.
    template <class Fn>
    SoundResult Change(Fn change) {
        std::vector<Done> done;
        SoundResult result;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            result = change(done);
        }
        m_cv.notify_all();
        GiveBack(done);
        return result;
    }
    // A copy of a member, taken under the lock.
    template <class T>
    T Locked(const T& member) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return member;
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    int64_t m_elapsedMs = 0;
    bool m_autoPlay = false;

    SoundResult m_outFail;
    bool m_outOpen = false;
    WaveFormat m_outFormat;
    SoundDoneFn m_outDone;
    std::deque<WaveBlock*> m_outQueue;
    uint32_t m_outOffset = 0;     // bytes of the head block played
    uint64_t m_outCarry = 0;      // byte fractions (× 1000) not yet played
    int m_outOpens = 0;
    int m_outCloses = 0;
    size_t m_outMaxQueued = 0;
    std::vector<uint32_t> m_played;
    std::string m_playedBytes;
    size_t m_returnedUnplayed = 0;

    SoundResult m_inFail;
    bool m_inOpen = false;
    bool m_inStarted = false;
    WaveFormat m_inFormat;
    SoundDoneFn m_inDone;
    std::deque<WaveBlock*> m_inQueue;
    uint64_t m_inCarry = 0;
    int m_inOpens = 0;
    std::function<uint8_t(uint64_t)> m_signal;
    uint64_t m_inProduced = 0;
    uint64_t m_inLost = 0;
    uint64_t m_inCaptured = 0;
};
