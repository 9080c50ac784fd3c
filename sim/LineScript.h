// What happens on a simulated telephone line, step by step: a script for
// CTelephoneLineModel, written as text or built in code.
//
// Text form: one step a line; "#" starts a comment; blank lines are skipped;
// words are separated by blanks; times are in milliseconds. Steps run one
// after another; a step with a duration holds the next one back until it is
// over.
//
//   idle V              line voltage on-hook, in device units of about 0.8 V (default 60)
//   offhook V           line voltage off-hook (default 10)
//   noise N             line noise of +-N units of the 10-bit sample (default 1; 0 none)
//   wait MS             nothing happens for MS
//   ring N [on MS] [off MS] [fsk NUMBER] [mdmf] [v23] [fskdelay MS]
//                       the exchange rings N times (default 1000 ms of ring, 4000 ms
//                       of pause between rings); with fsk the caller's number is sent
//                       as FSK caller identification in the pause after the first ring,
//                       FSKDELAY (default 500) after the ring ends (a single data
//                       message; mdmf: a multiple data message; v23: V.23 tones).
//                       Lifting the handset (or the recorder seizing the line) stops
//                       the ringing. The step ends with the last ring.
//   lift                the handset goes off-hook (an answer, or an extension that
//                       lifts to call out)
//   hangup              the handset goes on-hook
//   speak MS            the far party speaks (speech-like audio) for MS
//   tone HZ MS [DBM0]   a tone (default -10 dBm0)
//   dtmf KEYS [on MS] [off MS]
//                       keys pressed on the line (default 100 ms of tone, 100 ms between)
//   pulse DIGITS [break MS] [make MS] [pause MS]
//                       the extension dials by pulses: for each digit (0 = ten pulses)
//                       loop breaks of BREAK (60) with makes of MAKE (40) between them,
//                       then PAUSE (800) off-hook
//   flash [MS]          one loop break of MS (default 300), then 500 ms off-hook
//   break MS            the line is broken (no voltage) for MS
//   fsk NUMBER [mdmf] [v23]
//                       FSK caller identification now
//   mf NUMBER           the MF caller number now (three frames, 50 ms a symbol)
//   mfanswer NUMBER [delay MS]
//                       from now on the exchange answers every number request of the
//                       recorder (its 500-Hz tone) with the MF caller number, DELAY
//                       (default 30) after the request tone ends
//   mfanswer off        no more answers
//   waitrequest [MS]    wait until the recorder has sent a number request and ended it
//                       (at most MS, default 10000)
//   repeat              start the script again from its first step
//
// The exchange of the recorder's outgoing calls (CExchangeLineModel; these steps
// take no time and only set the exchange up):
//   exchange [dialtone HZ] [nodialtone] [pbx PREFIX] [pbxtone HZ] [nocity]
//            [ringon MS] [ringoff MS] [busyon MS] [busyoff MS]
//                       when the recorder seizes the line the exchange gives its dial
//                       tone (425 Hz; nodialtone: none). With pbx the line is behind a
//                       private exchange: its dial tone is PBXTONE (345 Hz), and the
//                       city's dial tone follows once PREFIX has been dialled (nocity:
//                       it never does). Ring-back is RINGON (1000) of tone and RINGOFF
//                       (4000) of pause, busy BUSYON and BUSYOFF (350 each).
//   number DIGITS [busy | noanswer | answer] [rings N] [hangup MS] [keys KEYS] [keysafter MS]
//          [aftermessage]
//                       the called party of DIGITS (after the prefix): busy, never
//                       answers, or answers (the default) after N (1) ring-back tones;
//                       then it hangs up HANGUP after answering, or listens until the
//                       recorder lets go; it keys KEYS (a confirmation code) KEYSAFTER
//                       (8000) after answering, or with aftermessage once the
//                       recorder's message is over: 1.5 s of silence after its sound
//                       (counted in the frames the device takes, so a PC that falls
//                       behind for a moment does not make a silence).
//   siren DIGITS [rings N] [challenge XY] [confirm KEYS] [confirm none] [delay MS]
//                       a siren unit at DIGITS: it answers after N (1) ring-back tones,
//                       sends its challenge "*XY#" (XY "3A") DELAY (500) later, takes
//                       the 12 DTMF symbols of a command, and when their first byte
//                       answers the challenge and their CRC is right it confirms with
//                       KEYS ("777"; none: it keeps silent).
//
// Example, an answered incoming call with an FSK number:
//   wait 1000
//   ring 2 fsk 4957001
//   wait 1000
//   lift
//   speak 4000
//   hangup
#pragma once
#include <string>
#include <vector>

// The exchange behind a line, for the recorder's outgoing calls.
struct SimExchange {
    int dialToneHz = 425;      // 0: no dial tone
    std::string pbxPrefix;     // not empty: a private exchange, left for the city with this prefix
    int pbxToneHz = 345;       // the private exchange's dial tone
    bool cityDialTone = true;  // the city's dial tone comes after the prefix
    int ringOnMs = 1000;
    int ringOffMs = 4000;
    int busyOnMs = 350;
    int busyOffMs = 350;
};

// A called party (or a siren unit) at a number of the exchange.
struct SimParty {
    enum Kind { Answer, Busy, NoAnswer, Siren };
    Kind kind = Answer;
    int rings = 1;                // ring-back tones before it answers
    int hangUpMs = -1;            // after answering; -1: listens until the recorder lets go
    std::string keys;             // keyed after answering (empty: none)
    int keysAfterMs = 8000;
    bool keysAfterMessage = false;  // keyed once the recorder's message is over (1.5 s of silence after its sound)
    std::string challenge = "3A";  // siren unit: X and Y of its challenge "*XY#"
    std::string confirm = "777";   // siren unit: its confirmation of a right command (empty: none)
    int delayMs = 500;             // siren unit: from answering to the challenge
};

struct SimStep {
    enum Kind {
        Idle,
        OffHook,
        Noise,
        Wait,
        Ring,
        Lift,
        HangUp,
        Speak,
        Tone,
        Dtmf,
        Pulse,
        Flash,
        Break,
        Fsk,
        Mf,
        MfAnswer,
        WaitRequest,
        Repeat,
        Exchange,
        Number,
    };
    Kind kind = Wait;
    int a = 0;  // the step's first number (count, milliseconds, volts, hertz)
    int b = 0;  // further numbers by kind (ring: on; tone: ms; dtmf/pulse: on/break)
    int c = 0;  // (ring: off; tone: dBm0; dtmf/pulse: off/make)
    int d = 0;  // (ring: fsk delay; pulse: pause)
    std::string text;     // number, keys or digits
    bool multiple = false;  // FSK: a multiple data message
    bool v23 = false;       // FSK: V.23 tones
    SimExchange exchange;   // exchange
    SimParty party;         // number, siren (text: the number)
};

class CLineScript {
public:
    // Parses the text form; false with the line and the reason in `error`.
    static bool Parse(const std::string& text, CLineScript& out, std::string* error = nullptr);
    static bool LoadFile(const std::string& path, CLineScript& out, std::string* error = nullptr);

    // The same steps from code.
    CLineScript& Voltages(int idle, int offHook);
    CLineScript& Noise(int units);
    CLineScript& Wait(int ms);
    CLineScript& Ring(int count, int onMs = 1000, int offMs = 4000);
    CLineScript& RingWithFsk(int count, const std::string& number, bool multiple = false, bool v23 = false,
                             int onMs = 1000, int offMs = 4000, int fskDelayMs = 500);
    CLineScript& Lift();
    CLineScript& HangUp();
    CLineScript& Speak(int ms);
    CLineScript& Tone(int hertz, int ms, int dbm0 = -10);
    CLineScript& Dtmf(const std::string& keys, int onMs = 100, int offMs = 100);
    CLineScript& Pulse(const std::string& digits, int breakMs = 60, int makeMs = 40, int pauseMs = 800);
    CLineScript& Flash(int ms = 300);
    CLineScript& Break(int ms);
    CLineScript& Fsk(const std::string& number, bool multiple = false, bool v23 = false);
    CLineScript& Mf(const std::string& number);
    CLineScript& MfAnswer(const std::string& number, int delayMs = 30);  // "" or "off": no more answers
    CLineScript& WaitRequest(int timeoutMs = 10000);
    CLineScript& Repeat();
    CLineScript& Exchange(const SimExchange& exchange);
    CLineScript& Number(const std::string& number, const SimParty& party);

    std::vector<SimStep> steps;

private:
    CLineScript& Add(SimStep step);
};
