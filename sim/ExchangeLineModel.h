// A telephone line whose far end is an exchange that the recorder calls out
// through: everything CTelephoneLineModel does for incoming calls, plus the
// exchange side of outgoing calls and the parties behind its numbers.
//
// A call, as the exchange sees it: the recorder seizes the line; the exchange
// gives its dial tone (425 Hz; on a line behind a private exchange its 345-Hz
// tone, and the city's 425 Hz once the exit prefix has been dialled) until the
// first digit; it decodes the recorder's dial pulses and DTMF keys into the
// dialled number; a number it knows is connected 300 ms after its last digit
// (a number it does not know, 6 s after it, gets the busy tone); then the
// party's behaviour: busy tone, ring-back without end, or ring-back and an
// answer, after which the party listens, hangs up (the exchange then sends the
// busy tone) or keys a confirmation code (at a time, or once the recorder's
// message is over). A siren unit answers, sends its
// challenge "*XY#", takes the 12 DTMF symbols of a command and confirms a right
// one with "777". The call is over when the recorder takes the line again after
// a break that was neither a pulse nor a flash, or has let it go for 3 s.
//
// Tones are -10 dBm0 and made sample by sample, so a tone without end costs no
// memory. Parties are set from test code (SetExchange, SetParty) or by the
// script steps "exchange", "number" and "siren" (LineScript.h).
//
// Threads: as CTelephoneLineModel (one lock; the results may be read from any thread).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/TelephoneLineModel.h"

// One outgoing call as the exchange saw it.
struct SimCall {
    uint64_t seizedAt = 0;    // line time (samples)
    uint64_t endedAt = 0;     // 0 while the call goes on
    std::string dialled;      // every digit and key in order, "F" for a flash, the prefix included
    std::string how;          // for each character of `dialled`: 'p' pulses, 't' a DTMF key, 'f' a flash
    std::string number;       // the number that was connected (after the prefix)
    std::string outcome;      // "", "busy", "ringing", "answered", "hung up", "unknown", "siren"
    bool cityDialTone = false;  // a line behind a private exchange got the city's dial tone
};

// A siren command a siren unit took.
struct SimSirenCommand {
    std::string symbols;            // the 12 DTMF symbols
    std::array<uint8_t, 6> bytes{};  // two symbols a byte, low half first
    bool challengeRight = false;    // byte 0 answers the challenge
    bool crcRight = false;          // byte 5 is the CRC-8 of bytes 0 to 4
    bool confirmed = false;         // the unit sent its confirmation
};

class CExchangeLineModel : public CTelephoneLineModel {
public:
    explicit CExchangeLineModel(uint32_t seed = 1);

    void SetExchange(const SimExchange& exchange);
    void SetParty(const std::string& number, const SimParty& party);

    std::vector<SimCall> Calls() const;
    std::vector<SimSirenCommand> SirenCommands() const;

    // The 1-Wire CRC-8 (polynomial x^8 + x^5 + x^4 + 1) of the siren commands.
    static uint8_t SirenCrc(const uint8_t* bytes, int count);

    void OnOutput(const uint8_t (&samples)[kOutSampleTimes], uint8_t control) override;

protected:
    void OnEngineEvent(const SimLineEvent& event) override;
    void OnTick() override;
    int ExtraAudio(uint64_t s) override;
    bool OnSetupStep(const SimStep& step) override;

private:
    enum class State { Idle, Dialling, Connecting, Busy, Ringing, Answered, HungUp };
    struct Tone {
        int hertz = 0;       // 0: none
        uint64_t start = 0;  // line time it began
        uint64_t on = 0;     // samples on and off of its cadence (off 0: continuous)
        uint64_t off = 0;
    };

    void StartCall();
    void EndCall();
    void TakeDigit(char digit, char how);
    void Connect();
    void SetTone(int hertz, int onMs = 0, int offMs = 0);
    void Answer();
    void SirenSymbol(char key);
    SimCall& Current() { return m_calls.back(); }

    SimExchange m_exchange;
    std::map<std::string, SimParty> m_parties;

    State m_state = State::Idle;
    bool m_inCall = false;
    uint64_t m_releasedAt = 0;      // when the recorder last let go (while m_released)
    bool m_released = true;
    bool m_prefixDone = false;      // behind a private exchange: the prefix has been dialled
    std::string m_digits;           // digits towards the number being dialled
    uint64_t m_lastDigitAt = 0;
    uint64_t m_connectAt = 0;       // Connecting: when the number is connected
    const SimParty* m_party = nullptr;
    uint64_t m_answerAt = 0;        // Ringing: when the party answers
    uint64_t m_hangUpAt = 0;        // Answered: when the party hangs up (0 never)
    uint64_t m_keysAt = 0;          // Answered: when the party keys its code (0 never)
    bool m_waitMessageEnd = false;  // Answered: the party keys its code when the message is over
    int m_soundFrames = 0;          // ... output frames with sound since answering
    int m_silentFrames = 0;         // ... silent output frames since the last sound
    Tone m_tone;
    std::string m_sirenSymbols;     // symbols of the command being taken
    std::vector<SimCall> m_calls;
    std::vector<SimSirenCommand> m_sirenCommands;
};
