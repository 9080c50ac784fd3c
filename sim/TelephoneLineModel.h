// A telephone line behind a simulated recorder: the exchange side of incoming
// calls (ring cadence, caller numbers by FSK or, on the recorder's request, by
// MF), the telephone set on the line (lifted, dialling by pulses, flash, hung
// up), the far party's audio (speech, tones, DTMF keys) and a broken line. It
// is driven by a CLineScript (see LineScript.h for the text form) and keeps
// time by the samples it delivers: 50 an input frame, 12000 a second of line
// time, whatever speed the simulator runs at.
//
// Line voltage (the input frame's voltage byte, 127 = 0 V): the on-hook
// voltage while the loop is open, the off-hook voltage while the handset is
// lifted (and no dial pulse or flash breaks the loop) or the recorder holds the
// line, a 25-Hz ring voltage while the exchange rings, 0 V while the line is
// broken. Audio: what the script and the exchange put on the line, plus a
// little line noise (so that every stretch of audio is unique).
//
// What the recorder sends back is decoded (CSimOutputDecoder) into events:
// seize and release, pulse digits and flash, the number request, DTMF keys,
// other sound. The events, and optionally every sample sent and received, are
// kept for tests.
//
// Models of exchanges and called parties for outgoing calls derive from this
// class: OnEngineEvent() sees every decoded event, OnTick() and ExtraAudio()
// let them keep time and make their own tones, and Play(), SetHandset() and
// the voltages let them answer (CExchangeLineModel, ExchangeLineModel.h).
//
// Threads: the simulator's thread calls OnInput and OnOutput; the other
// methods may be called from any thread (one lock guards the model).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/LineScript.h"
#include "sim/LineSignals.h"
#include "sim/SimLineModel.h"
#include "sim/SimOutputDecoder.h"

class CTelephoneLineModel : public ISimLineModel {
public:
    static constexpr int kRingHz = 25;
    static constexpr int kRingAmplitude = 90;  // voltage units: about 140 V peak to peak

    explicit CTelephoneLineModel(uint32_t seed = 1);

    uint8_t OnInput(uint16_t (&samples)[kInSampleGroups]) override;
    void OnOutput(const uint8_t (&samples)[kOutSampleTimes], uint8_t control) override;

    // ---- Script ----
    // Runs `script` from its first step; what was left of a script before is dropped.
    void Run(const CLineScript& script);
    bool RunText(const std::string& text, std::string* error = nullptr);
    // The script has run to its end (one with "repeat" never has).
    bool Done() const;

    // ---- What happened ----
    uint64_t Samples() const;  // line time: samples delivered so far
    std::vector<SimLineEvent> Events() const;
    // The sample time of the first event `what` at or after `from`, or -1.
    int64_t FindEvent(const std::string& what, uint64_t from = 0) const;
    int CountEvents(const std::string& what) const;
    // Pulse digits and DTMF keys the recorder dialled, in order ("F" for a flash).
    std::string Dialled() const;
    // Keeps every sample sent (10-bit) and received (8-bit) from now on.
    void KeepSamples(bool keep);
    std::vector<uint16_t> SentSamples() const;
    std::vector<uint8_t> ReceivedSamples() const;
    bool EngineSeized() const;
    bool HandsetUp() const;

protected:
    // Tags of the audio a model plays; the model's own are kTagModel and above.
    static constexpr int kTagScript = 0;
    static constexpr int kTagMfAnswer = 1;
    static constexpr int kTagModel = 2;

    // Called with the model's lock held, on the simulator's thread.
    virtual void OnEngineEvent(const SimLineEvent& event);
    // Once an input frame (50 samples), after the script has moved on.
    virtual void OnTick() {}
    // Audio the model makes itself at sample time `s` (added to what plays).
    virtual int ExtraAudio(uint64_t s) { return 0; }
    // A script step that sets a derived model up (exchange, number): false when
    // the model does not take it (an event "unsupported" is noted).
    virtual bool OnSetupStep(const SimStep& step) { return false; }
    void Play(const simsig::Audio& audio, int delayMs = 0, int tag = kTagScript);
    // Stops what plays with `tag` (-1: everything).
    void StopPlaying(int tag = -1);
    void SetHandset(bool up);
    void AddEvent(const std::string& what);
    uint64_t Now() const { return m_sample; }  // the line's clock (the lock held)
    std::mutex& ModelMutex() const { return m_mutex; }
    bool RecorderSeized() const { return m_decoder.Seized(); }
    const CSimOutputDecoder& Decoder() const { return m_decoder; }

private:
    struct Overlay {
        uint64_t start;
        simsig::Audio audio;
        int tag;  // 1: an MF answer (dropped when a new request starts)
        // A speech made as it plays: `audio` grows from it up to its total.
        std::shared_ptr<simsig::SpeechSource> more = nullptr;
        uint64_t End() const { return start + (more ? more->Total() : audio.size()); }
    };

    void AdvanceScript();
    void StartStep(const SimStep& step);
    bool StepOver();
    int MixAt(uint64_t s);
    uint8_t VoltageAt(uint64_t s) const;
    bool RingingAt(uint64_t s) const;
    bool LoopOpenAt(uint64_t s) const;
    void TakeEvents(std::vector<SimLineEvent>& fresh);

    mutable std::mutex m_mutex;
    uint32_t m_seed;
    uint64_t m_sample = 0;

    // The line.
    int m_idleVolts = 60;
    int m_offHookVolts = 10;
    int m_noise = 1;
    bool m_handsetUp = false;
    uint64_t m_brokenUntil = 0;
    std::vector<std::pair<uint64_t, uint64_t>> m_loopOpen;  // dial pulses and flashes: [from, to)
    bool m_ringActive = false;
    uint64_t m_ringStart = 0, m_ringEnd = 0, m_ringPeriod = 1, m_ringOn = 0;

    // Audio on the line.
    std::deque<Overlay> m_overlays;
    std::string m_mfAnswer;  // answer number requests with this number
    int m_mfAnswerDelayMs = 30;

    // The script.
    CLineScript m_script;
    size_t m_next = 0;
    bool m_busy = false;
    const SimStep* m_step = nullptr;
    uint64_t m_stepEnd = 0;
    int m_requestsEnded = 0;   // number requests seen to end
    int m_requestsAtStep = 0;  // ... when the current step began
    bool m_done = true;

    // The recorder's side.
    CSimOutputDecoder m_decoder;
    std::vector<SimLineEvent> m_events;
    std::string m_dialled;
    bool m_keep = false;
    std::vector<uint16_t> m_sent;
    std::vector<uint8_t> m_received;
};
