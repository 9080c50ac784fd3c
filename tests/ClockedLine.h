// A line for end-to-end tests against the simulator: it counts the input frames
// it takes and, when asked to, moves the fake clock by 1/240 s for each, so the
// engine's times follow the simulated device exactly however fast it runs.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/lines/PhoneLine.h"
#include "platform/Clock.h"

namespace testutil {

class CClockedLine : public CPhoneLine {
public:
    CClockedLine(int number, bool driveClock) : CPhoneLine(number), m_driveClock(driveClock) {}
    void OnFrame(int voltage, uint8_t raw) override {
        ++frames;
        if (m_driveClock) {
            const int64_t due = frames * 1000 / 240;
            Clock::Advance(due - m_msDone);
            m_msDone = due;
        }
        CPhoneLine::OnFrame(voltage, raw);
    }
    std::atomic<long> frames{0};

private:
    const bool m_driveClock;
    int64_t m_msDone = 0;
};

}  // namespace testutil
