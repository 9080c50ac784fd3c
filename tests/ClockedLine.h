// A line for end-to-end tests against the simulator: it counts the input frames
// it takes and, when asked to, moves the fake clock by 1/240 s for each, so the
// engine's times follow the simulated devices exactly however fast they run.
//
// With several devices each one's driving line (its first) reports its frames
// to one device clock, which moves the fake clock with the device furthest
// behind: every device has its own splitter thread, and on a busy machine one
// may lag another by many frames. A clock driven by the fastest would let the
// lines of a slow device see time pass that their own samples have not yet
// brought (a retry dialled before the exchange behind the line has let it go).
// A device that stops sending frames (failed, removed) stops holding the clock
// back two seconds later.
#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "engine/lines/PhoneLine.h"
#include "platform/Clock.h"
#include "sim/RecorderSim.h"

namespace testutil {

class CDeviceClock {
public:
    static CDeviceClock& Instance() {
        static CDeviceClock clock;
        return clock;
    }
    // One more input frame of the device of `line`.
    void Frame(const void* line) {
        using Steady = std::chrono::steady_clock;
        std::lock_guard<std::mutex> lock(m_mutex);
        const Steady::time_point now = Steady::now();
        // A device that joins starts at the clock's time.
        auto [it, fresh] = m_devices.try_emplace(line, Device{m_frames, now});
        ++it->second.frames;
        it->second.seen = now;
        int64_t slowest = it->second.frames;
        for (const auto& [key, d] : m_devices)
            if (now - d.seen < std::chrono::seconds(kStalledSeconds)) slowest = std::min(slowest, d.frames);
        if (slowest <= m_frames) return;
        Clock::Advance(MsOf(slowest) - MsOf(m_frames));
        m_frames = slowest;
    }
    void Leave(const void* line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.erase(line);
        // The next test's devices count from 0 again, so that the clock's
        // milliseconds (frames * 1000 / 240, rounded down) fall the same way
        // in a test run alone and in its repeats.
        if (m_devices.empty()) m_frames = 0;
    }

private:
    static constexpr int kStalledSeconds = 2;
    struct Device {
        int64_t frames;
        std::chrono::steady_clock::time_point seen;
    };
    static int64_t MsOf(int64_t frames) { return frames * 1000 / 240; }

    std::mutex m_mutex;
    std::map<const void*, Device> m_devices;
    int64_t m_frames = 0;
};

// With `taken`, the line also counts its frames there: a counter that outlives
// the line, for the simulator's input pacing (CRecorderSim::PaceInput), which
// reads it from the device's clock thread.
class CClockedLine : public CPhoneLine {
public:
    CClockedLine(int number, bool driveClock, std::atomic<uint64_t>* taken = nullptr)
        : CPhoneLine(number), m_driveClock(driveClock), m_taken(taken) {}
    ~CClockedLine() override {
        if (m_driveClock) CDeviceClock::Instance().Leave(this);
    }
    void OnFrame(int voltage, uint8_t raw) override {
        ++frames;
        if (m_driveClock) CDeviceClock::Instance().Frame(this);
        CPhoneLine::OnFrame(voltage, raw);
        if (m_nStatus != m_nLastStatus || (m_nSeized != 0) != m_bLastSeized) {
            m_nLastStatus = m_nStatus;
            m_bLastSeized = m_nSeized != 0;
            m_Changes.push_back({frames - 1, m_nLastStatus, m_bLastSeized});
        }
        if (m_taken) ++*m_taken;
    }
    std::atomic<long> frames{0};

    // A change of the line's status or seizure, with the input frame (0-based,
    // of the frames this line took) after which it held first.
    struct Change {
        long frame;
        int status;
        bool seized;
    };
    std::vector<Change> Changes() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return m_Changes;
    }
    // The first frame at or after `from` after which the line's status was `status`; -1 when none.
    long FrameOfStatus(int status, long from = 0) const {
        for (const Change& c : Changes())
            if (c.frame >= from && c.status == status) return c.frame;
        return -1;
    }
    // The first frame at or after `from` after which the line was seized (or let go); -1 when none.
    long FrameOfSeized(bool seized, long from = 0) const {
        for (const Change& c : Changes())
            if (c.frame >= from && c.seized == seized) return c.frame;
        return -1;
    }

private:
    const bool m_driveClock;
    std::atomic<uint64_t>* const m_taken;
    // Written in OnFrame, under the line's lock.
    int m_nLastStatus = -1;
    bool m_bLastSeized = false;
    std::vector<Change> m_Changes;
};

// The simulator's device `dev` paced by the frames its line counts in `taken`
// (see CRecorderSim::PaceInput): it runs at most two seconds of frames ahead of
// the line, half of what the device layer's frame ring holds, so that a line
// held back on a busy machine loses nothing, however fast the simulator runs.
inline void PaceByLine(CRecorderSim& sim, int dev, std::atomic<uint64_t>& taken) {
    sim.PaceInput(dev, [&taken] { return taken.load(); }, 480);
}

}  // namespace testutil
