/*
 * Simulates a telephone line behind one recorder line. A script of steps drives the ring cadence,
 * handset state, loop breaks, line voltages and audio overlays, while a CSimOutputDecoder
 * interprets what the recorder sends back. OnInput runs for each input frame: it advances the
 * script sample by sample, mixes overlays and optional noise into 10-bit samples, and returns the
 * voltage at the frame's last sample. OnOutput feeds each output frame to the decoder. Decoder
 * events are logged, added to the dialled string and can schedule an MF answer. One mutex guards
 * all state, so tests can read results while the simulator runs.
 */
#include "sim/TelephoneLineModel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kMfSymbolMs = 50;
constexpr int kFlashRecoverMs = 500;

// Converts milliseconds to samples at simsig::kRate; negative durations count as zero.
uint64_t Ms(int ms) { return static_cast<uint64_t>(std::max(ms, 0)) * simsig::kRate / 1000; }
}  // namespace

// A zero seed is replaced, so the noise and speech seeds never start at zero.
CTelephoneLineModel::CTelephoneLineModel(uint32_t seed) : m_seed(seed ? seed : 1) {}

// ---- Script -------------------------------------------------------------------------

void CTelephoneLineModel::Run(const CLineScript& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
    m_next = 0;
    m_busy = false;
    // m_step points into m_script.steps, so it must be cleared whenever the script is replaced.
    // Overlays and loop breaks that are already scheduled keep playing.
    m_step = nullptr;
    m_ringActive = false;  // a ringing of the script before ends with it
    m_done = m_script.steps.empty();
}

bool CTelephoneLineModel::RunText(const std::string& text, std::string* error) {
    CLineScript script;
    // A script that fails to parse leaves the running script untouched.
    if (!CLineScript::Parse(text, script, error)) return false;
    Run(script);
    return true;
}

bool CTelephoneLineModel::Done() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

bool CTelephoneLineModel::StepOver() {
    // A Ring step ends early once the handset is up or the recorder seizes the line. A WaitRequest
    // step ends as soon as a request-end arrives after the step started. Any other step ends when
    // the sample clock reaches m_stepEnd.
    if (!m_busy) return true;
    switch (m_step->kind) {
        case SimStep::Ring:
            // Lifting the handset (or the recorder seizing the line) trips the ring.
            if (m_handsetUp || m_decoder.Seized()) {
                m_ringActive = false;
                return true;
            }
            break;
        case SimStep::WaitRequest:
            if (m_requestsEnded > m_requestsAtStep) return true;
            break;
        default:
            break;
    }
    return m_sample >= m_stepEnd;
}

void CTelephoneLineModel::AdvanceScript() {
    // Keeps starting steps within the same sample while they take no time, such as voltage or
    // noise settings, and stops at the first step that needs time. "script-end" is logged once.
    while (!m_done) {
        if (!StepOver()) return;
        m_busy = false;
        if (m_next >= m_script.steps.size()) {
            m_done = true;
            AddEvent("script-end");
            return;
        }
        StartStep(m_script.steps[m_next++]);
    }
}

void CTelephoneLineModel::StartStep(const SimStep& step) {
    m_step = &step;
    // Steps that only change a setting keep this end time and finish immediately.
    m_stepEnd = m_sample;
    switch (step.kind) {
        case SimStep::Idle:
            m_idleVolts = step.a;
            break;
        case SimStep::OffHook:
            m_offHookVolts = step.a;
            break;
        case SimStep::Noise:
            m_noise = step.a;
            break;
        case SimStep::Wait:
            m_stepEnd = m_sample + Ms(step.a);
            break;
        case SimStep::Ring: {
            m_ringActive = true;
            m_ringStart = m_sample;
            m_ringOn = Ms(step.b);
            m_ringPeriod = std::max<uint64_t>(Ms(step.b) + Ms(step.c), 1);
            // Example: 3 rings of 1000 ms on and 4000 ms off give a 5000 ms period and an end
            // 15000 − 4000 = 11000 ms after the start, so the pause after the last ring is not
            // waited.
            m_ringEnd = m_ringStart + m_ringPeriod * static_cast<uint64_t>(step.a) - Ms(step.c);
            m_stepEnd = m_ringEnd;
            if (!step.text.empty()) {
                // The caller's number in the pause after the first ring.
                m_overlays.push_back({m_ringStart + m_ringOn + Ms(step.d),
                                      simsig::CallerIdSignal(step.text, step.multiple, step.v23), 0});
                AddEvent("fsk-sent " + step.text);
            }
            AddEvent("ring " + std::to_string(step.a));
            break;
        }
        case SimStep::Lift:
            SetHandset(true);
            break;
        case SimStep::HangUp:
            SetHandset(false);
            break;
        case SimStep::Speak:
            m_overlays.push_back({m_sample, {}, kTagScript,
                                  std::make_shared<simsig::SpeechSource>(step.a, m_seed + static_cast<uint32_t>(m_sample))});
            m_stepEnd = m_sample + Ms(step.a);
            break;
        case SimStep::Tone:
            Play(simsig::Tone(step.a, step.c, step.b));
            m_stepEnd = m_sample + Ms(step.b);
            break;
        case SimStep::Dtmf: {
            simsig::Audio keys = simsig::DtmfKeys(step.text, step.b, step.c);
            m_stepEnd = m_sample + keys.size();
            Play(keys);
            break;
        }
        case SimStep::Pulse: {
            uint64_t t = m_sample;
            for (char digit : step.text) {
                // Example: the text "20" with break b, make c and gap d gives 2 breaks, a gap of
                // d, 10 breaks, then another gap of d; each break lasts b ms and is followed by c
                // ms.
                const int pulses = digit == '0' ? 10 : digit - '0';
                for (int p = 0; p < pulses; ++p) {
                    m_loopOpen.push_back({t, t + Ms(step.b)});
                    t += Ms(step.b) + Ms(step.c);
                }
                t += Ms(step.d);
            }
            m_stepEnd = t;
            AddEvent("pulse " + step.text);
            break;
        }
        case SimStep::Flash:
            m_loopOpen.push_back({m_sample, m_sample + Ms(step.a)});
            // The step also waits 500 ms after the loop closes again.
            m_stepEnd = m_sample + Ms(step.a) + Ms(kFlashRecoverMs);
            AddEvent("flash-sent");
            break;
        case SimStep::Break:
            // Until m_brokenUntil, VoltageAt reports 127 whatever else the line is doing.
            m_brokenUntil = m_sample + Ms(step.a);
            m_stepEnd = m_brokenUntil;
            AddEvent("broken");
            break;
        case SimStep::Fsk: {
            simsig::Audio fsk = simsig::CallerIdSignal(step.text, step.multiple, step.v23);
            m_stepEnd = m_sample + fsk.size();
            Play(fsk);
            AddEvent("fsk-sent " + step.text);
            break;
        }
        case SimStep::Mf: {
            simsig::Audio mf = simsig::MfSymbols(simsig::MfSequenceFor(step.text), kMfSymbolMs);
            m_stepEnd = m_sample + mf.size();
            Play(mf);
            AddEvent("mf-sent " + step.text);
            break;
        }
        case SimStep::MfAnswer:
            m_mfAnswer = step.text;
            m_mfAnswerDelayMs = step.a;
            break;
        case SimStep::WaitRequest:
            m_requestsAtStep = m_requestsEnded;
            m_stepEnd = m_sample + Ms(step.a);
            break;
        case SimStep::Repeat:
            m_next = 0;
            // Without this extra sample, a script made only of "repeat" would restart forever
            // inside AdvanceScript without the clock moving.
            m_stepEnd = m_sample + 1;  // a script of nothing but "repeat" still lets time pass
            break;
        case SimStep::Exchange:
        case SimStep::Number:
            if (!OnSetupStep(step)) AddEvent("unsupported");
            break;
    }
    // A step that took no time leaves m_busy false, so AdvanceScript moves on to the next step in
    // the same sample.
    m_busy = m_stepEnd > m_sample || step.kind == SimStep::WaitRequest;
}

// ---- The line -------------------------------------------------------------------------

void CTelephoneLineModel::SetHandset(bool up) {
    // "lift" and "hangup" are logged only when the handset state actually changes.
    if (m_handsetUp == up) return;
    m_handsetUp = up;
    AddEvent(up ? "lift" : "hangup");
}

void CTelephoneLineModel::Play(const simsig::Audio& audio, int delayMs, int tag) {
    m_overlays.push_back({m_sample + Ms(delayMs), audio, tag});
}

void CTelephoneLineModel::StopPlaying(int tag) {
    // A negative tag removes every overlay, including the script's and the MF answer.
    if (tag < 0) {
        m_overlays.clear();
        return;
    }
    m_overlays.erase(std::remove_if(m_overlays.begin(), m_overlays.end(), [tag](const Overlay& o) { return o.tag == tag; }),
                     m_overlays.end());
}

void CTelephoneLineModel::AddEvent(const std::string& what) { m_events.push_back({m_sample, what}); }

// Adds up every overlay that covers sample s. A streaming overlay appends audio from its source
// until index i is covered. Expired overlays are removed only from the front, so an expired one
// behind a longer-running front overlay stays queued but fails the range check.
int CTelephoneLineModel::MixAt(uint64_t s) {
    int v = 0;
    for (Overlay& o : m_overlays) {
        if (s < o.start || s >= o.End()) continue;
        const size_t i = s - o.start;
        while (i >= o.audio.size() && o.more && !o.more->Done()) o.more->AppendNext(o.audio);
        v += o.audio[i];
    }
    while (!m_overlays.empty() && s + 1 >= m_overlays.front().End()) m_overlays.pop_front();
    return v;
}

bool CTelephoneLineModel::RingingAt(uint64_t s) const {
    // Lifting the handset (or the recorder seizing the line) trips the ring at once.
    if (!m_ringActive || m_handsetUp || m_decoder.Seized() || s < m_ringStart || s >= m_ringEnd) return false;
    // The ring is on during the first m_ringOn samples of each period, measured from m_ringStart.
    return (s - m_ringStart) % m_ringPeriod < m_ringOn;
}

bool CTelephoneLineModel::LoopOpenAt(uint64_t s) const {
    for (const auto& [from, to] : m_loopOpen)
        if (s >= from && s < to) return true;
    return false;
}

uint8_t CTelephoneLineModel::VoltageAt(uint64_t s) const {
    // 127 means 0 V. A broken line overrides ringing, which is a sine wave around 127.
    if (s < m_brokenUntil) return 127;
    if (RingingAt(s)) {
        const double phase = 2 * kPi * kRingHz * static_cast<double>(s) / simsig::kRate;
        return static_cast<uint8_t>(127 + std::lround(kRingAmplitude * std::sin(phase)));
    }
    // The loop is closed when the handset is up and not inside a scheduled break, or whenever the
    // recorder holds the line. Example: an offset of 60 gives 187, the value kIdleLineVoltage
    // names.
    const bool loopClosed = (m_handsetUp && !LoopOpenAt(s)) || m_decoder.Seized();
    return static_cast<uint8_t>(std::clamp(127 + (loopClosed ? m_offHookVolts : m_idleVolts), 0, 255));
}

uint8_t CTelephoneLineModel::OnInput(uint16_t (&samples)[kInSampleGroups]) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The script advances before OnTick and again before each sample, so a step starts on the
    // exact sample where the previous one ended.
    AdvanceScript();
    OnTick();
    for (uint16_t& out : samples) {
        AdvanceScript();
        int v = simsig::ToRecorder(MixAt(m_sample) + ExtraAudio(m_sample));
        if (m_noise > 0) {
            // A linear congruential step; the result is spread evenly over −noise to +noise.
            // Example: noise 3 takes the value mod 7, giving 0..6, then subtracts 3.
            m_seed = m_seed * 1664525u + 1013904223u;
            v += static_cast<int>((m_seed >> 16) % static_cast<uint32_t>(2 * m_noise + 1)) - m_noise;
        }
        out = static_cast<uint16_t>(std::clamp(v, 0, 1023));
        if (m_keep) m_sent.push_back(out);
        ++m_sample;
    }
    std::vector<SimLineEvent> fresh;
    // Lets a pulse digit end on the clock even when no output frames arrive.
    m_decoder.Tick(m_sample, fresh);
    TakeEvents(fresh);
    // Loop breaks that are over are forgotten.
    m_loopOpen.erase(std::remove_if(m_loopOpen.begin(), m_loopOpen.end(),
                                    [&](const auto& b) { return b.second <= m_sample; }),
                     m_loopOpen.end());
    // The frame reports the voltage at its last sample, because m_sample already points past it.
    return VoltageAt(m_sample - 1);
}

void CTelephoneLineModel::OnOutput(const uint8_t (&samples)[kOutSampleTimes], uint8_t control) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_keep) m_received.insert(m_received.end(), samples, samples + kOutSampleTimes);
    std::vector<SimLineEvent> fresh;
    // Output events are stamped with the input sample clock, so both directions share one time
    // base.
    m_decoder.Take(samples, control, m_sample, fresh);
    TakeEvents(fresh);
}

void CTelephoneLineModel::TakeEvents(std::vector<SimLineEvent>& fresh) {
    for (const SimLineEvent& e : fresh) {
        m_events.push_back(e);
        // Pulse digits and DTMF keys are added to the dialled string as they come; a flash adds
        // "F".
        if (e.what.rfind("pulse-digit ", 0) == 0) m_dialled += e.what.substr(12);
        if (e.what.rfind("dtmf ", 0) == 0) m_dialled += e.what.substr(5);
        if (e.what == "flash") m_dialled += "F";
        OnEngineEvent(e);
    }
}

void CTelephoneLineModel::OnEngineEvent(const SimLineEvent& event) {
    if (event.what == "request-start") {
        // The recorder asks again: an answer still under way is cut off.
        m_overlays.erase(std::remove_if(m_overlays.begin(), m_overlays.end(), [](const Overlay& o) { return o.tag == kTagMfAnswer; }),
                         m_overlays.end());
    } else if (event.what == "request-end") {
        // WaitRequest steps compare this count with the value saved when the step started.
        ++m_requestsEnded;
        if (!m_mfAnswer.empty()) {
            // The answer starts m_mfAnswerDelayMs after the request tone ends.
            m_overlays.push_back({m_sample + Ms(m_mfAnswerDelayMs),
                                  simsig::MfSymbols(simsig::MfSequenceFor(m_mfAnswer), kMfSymbolMs), kTagMfAnswer});
            AddEvent("mf-sent " + m_mfAnswer);
        }
    }
}

// ---- Results ---------------------------------------------------------------------------

uint64_t CTelephoneLineModel::Samples() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sample;
}

std::vector<SimLineEvent> CTelephoneLineModel::Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

int64_t CTelephoneLineModel::FindEvent(const std::string& what, uint64_t from) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SimLineEvent& e : m_events)
        if (e.sample >= from && e.what == what) return static_cast<int64_t>(e.sample);
    return -1;
}

int CTelephoneLineModel::CountEvents(const std::string& what) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                          [&](const SimLineEvent& e) { return e.what == what; }));
}

std::string CTelephoneLineModel::Dialled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dialled;
}

void CTelephoneLineModel::KeepSamples(bool keep) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // While keeping is on, m_sent and m_received grow with every frame and are never trimmed here.
    m_keep = keep;
}

std::vector<uint16_t> CTelephoneLineModel::SentSamples() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

std::vector<uint8_t> CTelephoneLineModel::ReceivedSamples() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool CTelephoneLineModel::EngineSeized() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoder.Seized();
}

bool CTelephoneLineModel::HandsetUp() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handsetUp;
}
