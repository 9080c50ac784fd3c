/*
 * Simulates the exchange end of outgoing calls on top of CTelephoneLineModel. Engine events
 * (seize, release, pulse digits, DTMF keys, flash) move each call through Dialling, Connecting,
 * Busy, Ringing, Answered and HungUp. OnTick makes the timed transitions, and ExtraAudio builds
 * the current tone sample by sample. StartCall appends a SimCall that Current() updates from then
 * on, so it must run before any other call step. Siren parties decode DTMF commands into
 * SimSirenCommand records.
 */
#include "sim/ExchangeLineModel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kToneDbm0 = -10;
constexpr int kDialToneDelayMs = 200;     // from the seizure to the dial tone
constexpr int kCityToneDelayMs = 300;     // from the prefix to the city's dial tone
constexpr int kConnectDelayMs = 300;      // from the last digit of a known number
constexpr int kUnknownNumberMs = 6000;    // without a further digit: the number is not known
constexpr int kAnswerAfterRingMs = 200;   // an answer comes this long after a ring-back tone

constexpr int kKeyOnMs = 100;
constexpr int kKeyOffMs = 100;
constexpr int kConfirmDelayMs = 500;
constexpr int kSirenSymbols = 12;
constexpr int kTagParty = 3;              // the party's keys
// A party waiting for the end of the message: output frames of the recorder.
constexpr uint8_t kSilentLow = 125;       // a frame of samples within these is silent
constexpr uint8_t kSilentHigh = 129;
constexpr int kMessageMinFrames = 38;     // 0.2 s of sound heard after answering
constexpr int kMessageEndFrames = 286;    // 1.5 s of silence after it

// Converts milliseconds to line samples. Negative values become 0, and the multiplication comes
// before the division so short times keep their precision: Ms(200) is 200 * kRate / 1000.
uint64_t Ms(int ms) { return static_cast<uint64_t>(std::max(ms, 0)) * simsig::kRate / 1000; }

// Returns the key's position in the table, so '0' is 0, '*' is 14 and '#' is 15. A key missing
// from the table also gives 0.
int KeyCode(char key) {
    static const char kKeys[] = "0123456789ABCD*#";
    for (int i = 0; i < 16; ++i)
        if (kKeys[i] == key) return i;
    return 0;
}
}  // namespace

CExchangeLineModel::CExchangeLineModel(uint32_t seed) : CTelephoneLineModel(seed) {}

uint8_t CExchangeLineModel::SirenCrc(const uint8_t* bytes, int count) {
    // The same CRC computed most significant bit first over the bit-reversed bytes
    // with the polynomial 0x31, and reversed at the end.
    auto reverse = [](uint8_t b) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>((r << 1) | ((b >> i) & 1));
        return r;
    };
    uint8_t crc = 0;
    // Each byte is XORed into the top of the register, then eight shifts apply the polynomial
    // whenever the bit shifted out is set. The register starts at 0, so an empty input gives 0.
    for (int i = 0; i < count; ++i) {
        crc ^= reverse(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x31 : crc << 1);
    }
    return reverse(crc);
}

void CExchangeLineModel::SetExchange(const SimExchange& exchange) {
    std::lock_guard<std::mutex> lock(ModelMutex());
    m_exchange = exchange;
}

void CExchangeLineModel::SetParty(const std::string& number, const SimParty& party) {
    std::lock_guard<std::mutex> lock(ModelMutex());
    // A party with the same number is replaced in place. Map nodes do not move, so m_party of a
    // call in progress still points at valid data.
    m_parties[number] = party;
}

std::vector<SimCall> CExchangeLineModel::Calls() const {
    std::lock_guard<std::mutex> lock(ModelMutex());
    // Returns a copy so the caller can use it after the lock is released.
    return m_calls;
}

std::vector<SimSirenCommand> CExchangeLineModel::SirenCommands() const {
    std::lock_guard<std::mutex> lock(ModelMutex());
    return m_sirenCommands;
}

// An exchange step replaces the exchange, and a number step adds or replaces a party; siren lines
// are parsed into Number steps too. Every other kind returns false.
bool CExchangeLineModel::OnSetupStep(const SimStep& step) {
    if (step.kind == SimStep::Exchange) {
        m_exchange = step.exchange;
        return true;
    }
    if (step.kind == SimStep::Number) {
        m_parties[step.text] = step.party;
        return true;
    }
    return false;
}

// ---- The call --------------------------------------------------------------------------

void CExchangeLineModel::SetTone(int hertz, int onMs, int offMs) {
    m_tone.hertz = hertz;
    m_tone.start = Now();
    m_tone.on = Ms(onMs);
    m_tone.off = Ms(offMs);
}

// A tone is silent before its start, which is how the dial tones are delayed, and in the off part
// of its cadence. With on = off = 1000 samples, t = 1500 gives 1500 % 2000 = 1500 >= 1000, which
// is silence. An off of 0 means a continuous tone.
int CExchangeLineModel::ExtraAudio(uint64_t s) {
    if (m_tone.hertz == 0 || s < m_tone.start) return 0;
    const uint64_t t = s - m_tone.start;
    if (m_tone.off != 0 && t % (m_tone.on + m_tone.off) >= m_tone.on) return 0;
    return static_cast<int>(std::lround(simsig::PeakOf(kToneDbm0) *
                                        std::sin(2 * kPi * m_tone.hertz * static_cast<double>(t) / simsig::kRate)));
}

void CExchangeLineModel::StartCall() {
    m_inCall = true;
    m_state = State::Dialling;
    m_prefixDone = false;
    m_digits.clear();
    m_party = nullptr;
    m_sirenSymbols.clear();
    m_calls.push_back(SimCall{});
    Current().seizedAt = Now();
    const bool pbx = !m_exchange.pbxPrefix.empty();
    const int hertz = pbx ? m_exchange.pbxToneHz : m_exchange.dialToneHz;
    SetTone(hertz);
    // SetTone stamps the start as now; moving it 200 ms later gives the gap between seizure and
    // dial tone. When a prefix is configured the line is behind a private exchange, so that
    // exchange's own tone is used.
    m_tone.start = Now() + Ms(kDialToneDelayMs);
    AddEvent("exchange-seized");
}

// Only reached with m_inCall set, and StartCall sets that after pushing a record, so Current()
// always has a call to close.
void CExchangeLineModel::EndCall() {
    m_inCall = false;
    m_state = State::Idle;
    m_keysAt = 0;
    m_hangUpAt = 0;
    m_waitMessageEnd = false;
    m_tone.hertz = 0;
    StopPlaying(kTagParty);
    Current().endedAt = Now();
    AddEvent("exchange-released");
}

void CExchangeLineModel::TakeDigit(char digit, char how) {
    // Every key goes into the call's record, including flashes and keys after connection. Only
    // digits dialled while the state is Dialling build the number.
    Current().dialled += digit;
    Current().how += how;
    if (digit == 'F' || m_state != State::Dialling) return;
    m_digits += digit;
    m_lastDigitAt = Now();
    const std::string& prefix = m_exchange.pbxPrefix;
    if (!prefix.empty() && !m_prefixDone && m_digits == prefix) {
        // Out to the city: its dial tone, when it gives one, until the next digit.
        m_prefixDone = true;
        m_digits.clear();
        m_tone.hertz = 0;
        if (m_exchange.cityDialTone) {
            SetTone(m_exchange.dialToneHz);
            m_tone.start = Now() + Ms(kCityToneDelayMs);
            Current().cityDialTone = true;
        }
        return;
    }
    m_tone.hertz = 0;
    // A known number that no longer one goes on from is connected at once.
    if (!m_parties.count(m_digits)) return;
    // With parties 123 and 1234, dialling 123 waits because 1234 continues from it. OnTick
    // connects 123 after 6 s without a digit, while 1234 connects 300 ms after its last digit.
    for (const auto& [number, party] : m_parties)
        if (number.size() > m_digits.size() && number.compare(0, m_digits.size(), m_digits) == 0) return;
    m_state = State::Connecting;
    m_connectAt = Now() + Ms(kConnectDelayMs);
}

void CExchangeLineModel::Connect() {
    SimCall& call = Current();
    call.number = m_digits;
    auto it = m_parties.find(m_digits);
    if (it == m_parties.end()) {
        m_state = State::Busy;
        call.outcome = "unknown";
        // An unknown number gets the busy cadence at the dial-tone frequency, or at 425 Hz when
        // the exchange gives no dial tone.
        SetTone(m_exchange.dialToneHz ? m_exchange.dialToneHz : 425, m_exchange.busyOnMs, m_exchange.busyOffMs);
        return;
    }
    m_party = &it->second;
    switch (m_party->kind) {
        case SimParty::Busy:
            m_state = State::Busy;
            call.outcome = "busy";
            SetTone(425, m_exchange.busyOnMs, m_exchange.busyOffMs);
            return;
        case SimParty::NoAnswer:
            m_state = State::Ringing;
            m_answerAt = 0;
            call.outcome = "ringing";
            SetTone(425, m_exchange.ringOnMs, m_exchange.ringOffMs);
            return;
        case SimParty::Answer:
        case SimParty::Siren:
            m_state = State::Ringing;
            call.outcome = "ringing";
            if (m_party->rings <= 0) {
                Answer();
                return;
            }
            SetTone(425, m_exchange.ringOnMs, m_exchange.ringOffMs);
            // The answer comes after rings-1 full cadences, one more on period and 200 ms. For
            // example, ringOn 1000, ringOff 4000 and rings 2 give 5000 + 1200 = 6200 ms after
            // connecting.
            m_answerAt = Now() + Ms(m_exchange.ringOnMs + m_exchange.ringOffMs) * (m_party->rings - 1) +
                         Ms(m_exchange.ringOnMs + kAnswerAfterRingMs);
            return;
    }
}

void CExchangeLineModel::Answer() {
    m_state = State::Answered;
    m_tone.hertz = 0;
    // A negative hangUpMs means the party never hangs up, because an m_hangUpAt of 0 means never.
    m_hangUpAt = m_party->hangUpMs >= 0 ? Now() + Ms(m_party->hangUpMs) : 0;
    AddEvent("party-answered");
    if (m_party->kind == SimParty::Siren) {
        Current().outcome = "siren";
        // The challenge plays under the party tag, so EndCall or a hang-up can stop it.
        Play(simsig::DtmfKeys("*" + m_party->challenge + "#", kKeyOnMs, kKeyOffMs), m_party->delayMs, kTagParty);
        return;
    }
    Current().outcome = "answered";
    // The keys are sent either at a fixed time after the answer or when the message ends, never
    // both. The frame counters restart here for the message detection in OnOutput.
    m_keysAt = m_party->keys.empty() || m_party->keysAfterMessage ? 0 : Now() + Ms(m_party->keysAfterMs);
    m_waitMessageEnd = !m_party->keys.empty() && m_party->keysAfterMessage;
    m_soundFrames = 0;
    m_silentFrames = 0;
}

void CExchangeLineModel::OnOutput(const uint8_t (&samples)[kOutSampleTimes], uint8_t control) {
    // The base class handles the frame first, outside this model's lock; the lock is taken only
    // for the message detection that follows.
    CTelephoneLineModel::OnOutput(samples, control);
    std::lock_guard<std::mutex> lock(ModelMutex());
    if (m_state != State::Answered || !m_waitMessageEnd) return;
    bool silent = true;
    for (uint8_t s : samples) silent = silent && s >= kSilentLow && s <= kSilentHigh;
    if (!silent) {
        ++m_soundFrames;
        m_silentFrames = 0;
        return;
    }
    // The keys follow only after at least 38 frames with sound, then 286 silent frames in a row;
    // any sound resets the silent count. Clearing m_waitMessageEnd makes this happen once per
    // call.
    if (m_soundFrames < kMessageMinFrames || ++m_silentFrames < kMessageEndFrames) return;
    m_waitMessageEnd = false;
    Play(simsig::DtmfKeys(m_party->keys, kKeyOnMs, kKeyOffMs), 0, kTagParty);
    AddEvent("party-keys " + m_party->keys);
}

void CExchangeLineModel::SirenSymbol(char key) {
    m_sirenSymbols += key;
    if (static_cast<int>(m_sirenSymbols.size()) < kSirenSymbols) return;
    SimSirenCommand c;
    c.symbols = m_sirenSymbols;
    m_sirenSymbols.clear();
    for (int i = 0; i < 6; ++i)
        c.bytes[i] = static_cast<uint8_t>(KeyCode(c.symbols[2 * i]) | (KeyCode(c.symbols[2 * i + 1]) << 4));
    const std::string& xy = m_party->challenge;
    // Byte 0 must equal the challenge packed the same way, so a challenge that is not exactly two
    // keys never matches.
    c.challengeRight = xy.size() == 2 && c.bytes[0] == (KeyCode(xy[0]) | (KeyCode(xy[1]) << 4));
    c.crcRight = SirenCrc(c.bytes.data(), 5) == c.bytes[5];
    // Confirmation needs both checks and a non-empty confirm code, and it plays 500 ms later.
    // Refused commands are recorded too.
    c.confirmed = c.challengeRight && c.crcRight && !m_party->confirm.empty();
    if (c.confirmed) Play(simsig::DtmfKeys(m_party->confirm, kKeyOnMs, kKeyOffMs), kConfirmDelayMs, kTagParty);
    AddEvent(c.confirmed ? "siren-command" : "siren-refused");
    m_sirenCommands.push_back(c);
}

void CExchangeLineModel::OnEngineEvent(const SimLineEvent& event) {
    CTelephoneLineModel::OnEngineEvent(event);
    const std::string& what = event.what;
    if (what == "seize") {
        m_released = false;
        // A break that was neither a dial pulse nor a flash ended the call before.
        if (m_inCall && Decoder().LastBreakWasRelease()) EndCall();
        if (!m_inCall) StartCall();
        return;
    }
    if (what == "release") {
        m_released = true;
        m_releasedAt = Now();
        // A loop break while the exchange gives its dial tone ends the tone (the first pulse).
        if (m_inCall && m_state == State::Dialling) m_tone.hertz = 0;
        return;
    }
    if (!m_inCall) return;
    // The key follows a fixed prefix in the event text: it is at index 12 after "pulse-digit " and
    // at index 5 after "dtmf ".
    if (what.rfind("pulse-digit ", 0) == 0) {
        TakeDigit(what[12], 'p');
    } else if (what == "flash") {
        TakeDigit('F', 'f');
    } else if (what.rfind("dtmf ", 0) == 0) {
        const char key = what[5];
        // Once a siren party has answered, DTMF keys go to its command decoder instead of the
        // dialled number.
        if (m_state == State::Answered && m_party && m_party->kind == SimParty::Siren)
            SirenSymbol(key);
        else
            TakeDigit(key, 't');
    }
}

void CExchangeLineModel::OnTick() {
    if (!m_inCall) return;
    const uint64_t now = Now();
    // A release held longer than kReleaseSamples ends the call before any timed step is checked.
    if (m_released && now - m_releasedAt > CSimOutputDecoder::kReleaseSamples) {
        EndCall();
        return;
    }
    switch (m_state) {
        case State::Dialling:
            // The timeout only runs while digits are waiting. After the prefix the buffer is
            // empty, so nothing times out until the next digit.
            if (!m_digits.empty() && now - m_lastDigitAt > Ms(kUnknownNumberMs)) Connect();
            break;
        case State::Connecting:
            if (now >= m_connectAt) Connect();
            break;
        case State::Ringing:
            if (m_answerAt != 0 && now >= m_answerAt) Answer();
            break;
        case State::Answered:
            if (m_keysAt != 0 && now >= m_keysAt) {
                Play(simsig::DtmfKeys(m_party->keys, kKeyOnMs, kKeyOffMs), 0, kTagParty);
                AddEvent("party-keys " + m_party->keys);
                // Clearing m_keysAt stops the timed keys from repeating.
                m_keysAt = 0;
            }
            if (m_hangUpAt != 0 && now >= m_hangUpAt) {
                // The party hangs up: the exchange sends the busy tone.
                m_state = State::HungUp;
                Current().outcome = "hung up";
                StopPlaying(kTagParty);
                SetTone(425, m_exchange.busyOnMs, m_exchange.busyOffMs);
                AddEvent("party-hung-up");
            }
            break;
        default:
            break;
    }
}
