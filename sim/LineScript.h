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
    };
    Kind kind = Wait;
    int a = 0;  // the step's first number (count, milliseconds, volts, hertz)
    int b = 0;  // further numbers by kind (ring: on; tone: ms; dtmf/pulse: on/break)
    int c = 0;  // (ring: off; tone: dBm0; dtmf/pulse: off/make)
    int d = 0;  // (ring: fsk delay; pulse: pause)
    std::string text;     // number, keys or digits
    bool multiple = false;  // FSK: a multiple data message
    bool v23 = false;       // FSK: V.23 tones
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

    std::vector<SimStep> steps;

private:
    CLineScript& Add(SimStep step);
};
