#include "sim/SimOutputDecoder.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 12000;
// Loop breaks and makes are measured in the output frames the device took (63
// samples each), so that a PC that falls behind the device's clock for a moment
// does not stretch a pulse into a flash or a release. A recorder that lets the
// line go sends frames only now and then, so a break of few frames is a release,
// and so is a break longer than a flash during which fewer than half the
// device's ticks got a frame: a recorder that dials a flash sends its frames back
// to back.
constexpr uint64_t kPulseMinFrames = 8;          // a break of fewer frames is a release
constexpr uint64_t kPulseMaxFrames = 38;         // a break up to 200 ms is a dial pulse
constexpr uint64_t kFlashMaxFrames = 171;        // up to 0.9 s a flash
constexpr uint64_t kDigitPauseFrames = 57;       // 300 ms off-hook after a pulse end its digit
constexpr uint64_t kBreakMax = CSimOutputDecoder::kReleaseSamples;  // a longer break is a release
constexpr uint64_t kDigitPauseAlone = kBreakMax;  // ... also when no frame comes for that long
constexpr double kMinPower = 16;                 // mean square below this (amplitude about 6): silence

// Power of `hertz` in n samples, as a share of their mean square (a pure tone gives about 1).
double ToneShare(const double* x, int n, double hertz, double meanSquare) {
    const double coefficient = 2 * std::cos(2 * kPi * hertz / kRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return power * 2 / (static_cast<double>(n) * n) / meanSquare;
}
}  // namespace

void CSimOutputDecoder::Take(const uint8_t (&samples)[kOutSampleTimes], uint8_t control, uint64_t now,
                             std::vector<SimLineEvent>& events) {
    TakeControl(control, now, events);
    ++m_framesHeld;
    if (m_pulses > 0 && m_seized && m_framesHeld >= kDigitPauseFrames) {
        events.push_back({now, "pulse-digit " + std::to_string(m_pulses % 10)});
        m_pulses = 0;
    }
    for (uint8_t s : samples) {
        if (m_fill < kWindow) {
            m_window[m_fill++] = s;
        } else {
            m_window[m_head] = s;
            m_head = (m_head + 1) % kWindow;
        }
        if (++m_sinceAnalysis >= kHop && m_fill == kWindow) {
            m_sinceAnalysis = 0;
            Analyse(now, events);
        }
    }
}

void CSimOutputDecoder::TakeControl(uint8_t control, uint64_t now, std::vector<SimLineEvent>& events) {
    if (m_controlSeen && control == m_control) return;
    m_control = control;
    const bool seized = (control & 0x80) != 0;
    if (!m_controlSeen) {
        // The first frame tells the state the line is in, not a change.
        m_controlSeen = true;
        m_seized = seized;
        m_changedAt = now;
        m_framesHeld = 0;
        if (seized) events.push_back({now, "seize"});
        return;
    }
    if (seized == m_seized) return;
    const uint64_t held = now - m_changedAt;
    const uint64_t heldFrames = m_framesHeld;
    m_changedAt = now;
    m_framesHeld = 0;
    m_seized = seized;
    events.push_back({now, seized ? "seize" : "release"});
    if (!seized) {
        m_broken = true;
        return;
    }
    // A break of the loop that has just ended: a pulse, a flash or a release
    // (the first seizure of a line that was never held is none of them).
    const bool broken = m_broken;
    m_broken = false;
    m_released = false;
    if (!broken) {
        m_pulses = 0;
    } else if (held > kBreakMax || heldFrames < kPulseMinFrames || heldFrames > kFlashMaxFrames ||
               (held > kFlashMaxFrames * kOutSampleTimes && heldFrames * 2 < held / kOutSampleTimes)) {
        m_pulses = 0;
        m_released = true;
    } else if (heldFrames <= kPulseMaxFrames) {
        ++m_pulses;
    } else {
        m_pulses = 0;
        events.push_back({now, "flash"});
    }
}

void CSimOutputDecoder::Tick(uint64_t now, std::vector<SimLineEvent>& events) {
    if (m_pulses > 0 && m_seized && now - m_changedAt >= kDigitPauseAlone) {
        events.push_back({now, "pulse-digit " + std::to_string(m_pulses % 10)});
        m_pulses = 0;
    }
}

void CSimOutputDecoder::Analyse(uint64_t now, std::vector<SimLineEvent>& events) {
    double x[kWindow];
    double mean = 0;
    for (int i = 0; i < kWindow; ++i) {
        x[i] = m_window[(m_head + i) % kWindow];
        mean += x[i];
    }
    mean /= kWindow;
    double power = 0;
    for (int i = 0; i < kWindow; ++i) {
        x[i] -= mean;
        power += x[i] * x[i];
    }
    power /= kWindow;
    const bool audible = power >= kMinPower;

    // The request tone, on the newest 10 ms (5 whole periods of 500 Hz).
    double recentPower = 0;
    for (int i = kWindow - kHop; i < kWindow; ++i) recentPower += x[i] * x[i];
    recentPower /= kHop;
    const bool request = recentPower >= kMinPower && ToneShare(x + kWindow - kHop, kHop, 500, recentPower) > 0.7;

    // A DTMF pair: the strongest of each group, both clearly there.
    char key = 0;
    if (audible && !request) {
        static const double kLow[4] = {697, 770, 852, 941};
        static const double kHigh[4] = {1209, 1336, 1477, 1633};
        static const char* kKeys = "123A456B789C*0#D";
        int row = 0, column = 0;
        double bestRow = 0, bestColumn = 0;
        for (int i = 0; i < 4; ++i) {
            const double r = ToneShare(x, kWindow, kLow[i], power);
            const double c = ToneShare(x, kWindow, kHigh[i], power);
            if (r > bestRow) bestRow = r, row = i;
            if (c > bestColumn) bestColumn = c, column = i;
        }
        if (bestRow > 0.2 && bestColumn > 0.2 && bestRow + bestColumn > 0.7) key = kKeys[row * 4 + column];
    }

    if (request != m_request) {
        if (++m_requestBlocks >= (request ? 2 : 1)) {
            m_request = request;
            m_requestBlocks = 0;
            events.push_back({now, request ? "request-start" : "request-end"});
        }
    } else {
        m_requestBlocks = 0;
    }

    if (key != m_candidate) {
        m_candidate = key;
        m_keyBlocks = 1;
    } else if (++m_keyBlocks == 2 && key != m_key) {
        m_key = key;
        if (key) events.push_back({now, std::string("dtmf ") + key});
    }

    const bool sound = audible && !request && !key;
    if (sound != m_sound) {
        if (++m_soundBlocks >= 3) {
            m_sound = sound;
            m_soundBlocks = 0;
            events.push_back({now, sound ? "sound-start" : "sound-end"});
        }
    } else {
        m_soundBlocks = 0;
    }
}
