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

#include "engine/lines/PhoneLine.h"
#include "platform/Clock.h"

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

class CClockedLine : public CPhoneLine {
public:
    CClockedLine(int number, bool driveClock) : CPhoneLine(number), m_driveClock(driveClock) {}
    ~CClockedLine() override {
        if (m_driveClock) CDeviceClock::Instance().Leave(this);
    }
    void OnFrame(int voltage, uint8_t raw) override {
        ++frames;
        if (m_driveClock) CDeviceClock::Instance().Frame(this);
        CPhoneLine::OnFrame(voltage, raw);
    }
    std::atomic<long> frames{0};

private:
    const bool m_driveClock;
};

}  // namespace testutil
