// The configuration of one telephone line: the values of its `lines` record.
//
// LinesRecord holds the fields as the table gives them (texts already
// trimmed of their padding by the table engine, logical fields as bool).
// MakeLineConfig() turns them into the units the line works in:
//   - `urab` and `uring` times 1.241, truncated (the device's voltage scale);
//     `umin` unscaled;
//   - `timotboj` (milliseconds as text) into input frames: value * 240 / 1000,
//     0 (or less) giving 96, more than 360 giving 360;
//   - `dlitaon` (milliseconds) into samples: * 12;
//   - `mintime` (seconds) into bytes of packed samples: mintime * 12000 + 12000;
//   - `aon` and `aontype` into one caller-number method;
//   - `antictc` above 2 taken as 2;
//   - `tonats` 0 taken as 425 Hz, `tonmini` 0 as 345 Hz;
//   - the siren numbers as whole numbers; the file and dial texts trimmed.
// A LineConfig made by its default constructor is what a line has before (or
// without) its record: type 0 and the built-in thresholds.
//
// File names (`answ_path`, `hot_path`, `f_privet`) stay names: the line
// resolves them inside their folder of the data root when it opens them, and
// refuses a name that would lead outside it.
#pragma once
#include <array>
#include <string>

// The fields of a `lines` record that configure a line.
struct LinesRecord {
    std::string name;
    int type = 0;
    bool noautodel = false;
    int mintime = 0;
    int urab = 0;
    int umin = 0;
    int uring = 0;
    std::string timotboj;
    bool aon = false;
    int aontype = 0;
    int aoncnt = 0;
    int dlitaon = 0;
    bool detpuls = false;
    bool dettone = false;
    bool actenable = false;
    int actvolum = 0;
    int acttime = 0;
    bool autoa_used = false;
    int autoa_ring = 0;
    bool autoa_wrt = false;
    std::string answ_path;
    int answ_time = 0;
    bool hot_enable = false;
    std::string hot_path;
    int hot_maxtim = 0;
    std::array<std::string, 7> hot_num;
    std::array<std::string, 7> hot_sym;
    std::string hot_defa;
    bool hot_endefa = false;
    std::string hot_inplin;
    int antictc = 0;
    bool en_privet = false;
    std::string f_privet;
    bool opovesh = false;
    bool net_8 = false;
    bool nabtone = false;
    bool enmini = false;
    std::string mprefix;
    bool bez_mini_8 = false;
    int gudoktime = 0;
    int tonats = 0;
    int tonmini = 0;
    int w_timeout = 0;
    bool sir_ctrl = false;
    std::string sir_ident;
    std::string sir_phone;
    std::array<std::string, 4> sir_num;
};

// How a line learns the caller's number.
enum class CallerIdMethod {
    None,
    Mf,   // requested from the exchange after answering, two-of-six MF symbols
    Fsk,  // sent by the exchange between the first rings, 1200-baud FSK
};

// A line's configuration in the units the line works in.
struct LineConfig {
    std::string name;          // channel name (recording header and register)
    int type = 0;              // LINE_TYPE_*
    bool noAutoDel = false;    // recordings exempt from automatic deletion
    int minBytes = 12000;      // shortest recording kept, bytes of packed samples

    int urab = 30;             // off-hook: line voltage from umin up to this (device units)
    int uring = 70;            // ring: peak-to-peak of the raw voltage byte above this
    int umin = 3;              // broken: line voltage below this
    int releaseFrames = 100;   // on-hook input frames that end a call

    CallerIdMethod callerId = CallerIdMethod::None;
    int aonCount = 0;          // MF request attempts as configured (0 none; 8 or more taken as 3)
    int mfRepeatSamples = 3000;  // length of a repeated MF request tone, samples

    bool detPulse = false;     // copied; pulse digits are decoded whatever it says
    bool detTone = false;      // DTMF digits of outgoing conversations go to the line text

    bool levelEnable = false;  // level detector (line types 5 and 7)
    int levelVolume = 0;
    int levelTime = 0;

    bool autoAnswer = false;   // answer automatically after autoAnswerRings rings
    int autoAnswerRings = 0;
    bool autoAnswerRecord = false;
    std::string answerFile;    // in "opovwave"
    int answerTime = 60;       // seconds the caller's message may last

    bool hotLine = false;
    std::string hotFile;       // greeting of the hot line, in "opovwave"
    int hotMaxMinutes = 0;     // longest hot-line call (0: ten minutes)
    std::array<std::string, 7> hotNumbers;
    std::array<std::string, 7> hotSymbols;
    std::string hotDefault;
    bool hotDialDefault = false;
    std::string hotBusyNumber;

    int warning = 1;           // warning signal: 0 none, 1 periodic beep, 2 greeting
    bool greetingEnable = false;
    std::string greetingFile;  // in "OPOVWAVE", a recording file (its header is skipped)

    bool notify = false;       // may place notification calls
    bool noTrunk8 = false;     // may not dial numbers that begin with "8"
    bool toneDial = false;     // tone dialling (else pulse)
    bool localExchange = false;
    std::string localPrefix;
    bool noPrefixFor8 = false;
    int dialToneWait = 0;      // units of 19 output frames
    int tone1Hz = 425;         // exchange's tone
    int tone2Hz = 345;         // local exchange's tone
    int wTimeout = 0;          // copied, not used

    bool sirenControl = false;
    std::string sirenIdent;
    std::string sirenPhone;
    std::array<int, 4> sirenNumbers{};
};

// The release time of `timotboj` in input frames.
int ReleaseFramesOf(const std::string& timotboj);

LineConfig MakeLineConfig(const LinesRecord& record);
