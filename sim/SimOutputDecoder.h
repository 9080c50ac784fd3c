// What a simulated line hears from the recorder: it follows the control byte
// and the samples of every output frame the device takes for the line and
// reports what they mean as events, stamped with the line's sample clock:
//   "seize" / "release"         the recorder takes the line off-hook / lets it go
//   "pulse-digit D"             a digit dialled by loop breaks (D = "0" for ten pulses)
//   "flash"                     one longer loop break (0.2 to 0.9 s)
// Breaks and makes are measured in the frames the device took, so that a PC
// that falls behind the device's clock for a moment changes none of them.
//   "request-start" / "request-end"  the 500-Hz number request
//   "dtmf K"                    a DTMF key
//   "sound-start" / "sound-end" anything else audible (playback, warning signals)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/UsbFrames.h"

struct SimLineEvent {
    uint64_t sample = 0;  // the line's clock (samples at 12000 a second) when it was seen
    std::string what;
};

class CSimOutputDecoder {
public:
    // A loop break longer than this (3 s) is no pulse or flash, however few
    // frames the recorder sent: it has let the line go.
    static constexpr uint64_t kReleaseSamples = 12000 * 3;


    // One output frame taken at line time `now`.
    void Take(const uint8_t (&samples)[kOutSampleTimes], uint8_t control, uint64_t now,
              std::vector<SimLineEvent>& events);
    // The line's clock moved on (a pulse digit ends after 1 s even when no frame comes).
    void Tick(uint64_t now, std::vector<SimLineEvent>& events);

    bool Seized() const { return m_seized; }
    // The break that the last seizure ended was a release (neither a dial pulse nor a flash).
    bool LastBreakWasRelease() const { return m_released; }
    uint8_t Control() const { return m_control; }
    bool RequestOn() const { return m_request; }

private:
    static constexpr int kWindow = 240;  // 20 ms analysed every 10 ms
    static constexpr int kHop = 120;

    void TakeControl(uint8_t control, uint64_t now, std::vector<SimLineEvent>& events);
    void Analyse(uint64_t now, std::vector<SimLineEvent>& events);

    uint8_t m_control = 0;
    bool m_seized = false;
    uint64_t m_changedAt = 0;     // when the seized state last changed
    uint64_t m_framesHeld = 0;    // frames taken since the seized state last changed
    bool m_broken = false;
    bool m_released = false;        // the line is on-hook because the recorder let it go (not from the start)
    int m_pulses = 0;             // pulses of the digit being dialled
    bool m_controlSeen = false;

    int16_t m_window[kWindow] = {};  // a ring: the oldest sample at m_head once full
    int m_head = 0;
    int m_fill = 0;               // samples in the window (up to kWindow)
    int m_sinceAnalysis = 0;
    bool m_request = false;
    int m_requestBlocks = 0;      // analyses in a row with (or, while on, without) the request tone
    char m_key = 0;               // the DTMF key being heard
    char m_candidate = 0;
    int m_keyBlocks = 0;
    bool m_sound = false;
    int m_soundBlocks = 0;
};
