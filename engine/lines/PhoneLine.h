// One telephone line of a recorder device (four a device, numbered from 1 over
// all devices).
//
// Input side (splitter thread): every sample goes to OnSample (recording,
// digits, caller-number receivers, call-progress tones) and once an input
// frame the line voltage goes to OnFrame, whose state machine follows the
// telephone line: ringing, answered, lifted for an outgoing call, dial pulses
// and flash, hung up, broken. It requests and decodes the caller's number
// (MF after answering, FSK between the first rings), starts and stops the
// recordings and answers calls on answering-machine and hot lines.
//
// Recordings: a recording is armed (no file yet), gathers its packed samples
// in a buffer of 240000 bytes, becomes a file at its first full buffer or at
// its end, and is finished when its stop is asked for. A recording shorter
// than the line's minimum leaves no file. Files are created exclusively: when
// the name is taken (two recordings of a line in one second) the later one
// gets a suffix ("10203001_1.puk"), so no recording replaces another. A
// registered recording is handed on as a CBaseRec to the application's
// finished-recording queue once its file is complete on disk.
//
// Files. The line never waits for the disk under its lock: its full buffers
// and finished recordings go to the application's recording writer
// (CRecordFileWriter), which creates, writes and closes the files on its own
// thread, and the answer files and prompts it plays come from the play-file
// store (CPlayFileStore), which reads them ahead.
//
// Output side (writer thread): the playback buffer, the 500-Hz number
// request, the dual-tone generator, the attention signal and the recording
// warnings, read sample by sample by the device's writer (CWriteThread).
//
// Outgoing calls: the user-interface thread starts a notification call
// (StartOpovCall, through the application object) or a siren-control call
// (SirenCommand); the writer's dialler and call script carry it on frame by
// frame and end it with its result (CWriteThread::SetCallResult), which
// reaches the caller once as WM_CALL_RESULT. Hot-line callers choose a number
// with their keys (Dial); level and microphone lines record by loudness.
//
// Guarding. Each line has one lock, Mutex(). The device threads hold it while
// they call into the line for one frame: the splitter around the 50 OnSample
// calls and the OnFrame call of an input frame, the writer while it builds an
// output frame and while it ends calls. Those two lock a device's four lines
// together, in line order (CLinesLock). Any other thread (the user-interface
// thread, the contact-unit thread) takes one line's lock at a time for each
// read or change of the line's state, and never holds it while it waits for a
// device thread. Every method expects the lock to be held, except those marked
// "takes the line's lock"; the lock is not recursive.
//
// Memory: the recording buffer (240000 bytes) and the play buffer (2000000
// bytes) are allocated when the line first records or plays, so idle lines of
// a large installation cost little.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/calls/DiallingSettings.h"
#include "engine/detectors/AonDetector.h"
#include "engine/detectors/DtmfDetector.h"
#include "engine/detectors/FskDetector.h"
#include "engine/detectors/KpvDetector.h"
#include "engine/lines/BaseRec.h"
#include "engine/lines/LineConfig.h"
#include "engine/lines/LineHost.h"
#include "engine/lines/PukHeader.h"
#include "engine/lines/RecordFileWriter.h"
#include "platform/WindowMsg.h"

class CEvent;

// Line types (lines.type).
constexpr int LINE_TYPE_OFF = 0;
constexpr int LINE_TYPE_IN = 1;
constexpr int LINE_TYPE_OUT = 2;
constexpr int LINE_TYPE_ALL = 3;
constexpr int LINE_TYPE_ANSWERER = 4;
constexpr int LINE_TYPE_LEVEL = 5;
constexpr int LINE_TYPE_NOTIFY = 6;
constexpr int LINE_TYPE_MIC = 7;
constexpr int LINE_TYPE_DEVICE = 8;

// Line statuses.
constexpr int LINE_STATUS_NO_CONNECTION = -2;
constexpr int LINE_STATUS_BROKEN = -1;
constexpr int LINE_STATUS_IDLE = 0;
constexpr int LINE_STATUS_INCOMING = 1;
constexpr int LINE_STATUS_OUTGOING = 2;
constexpr int LINE_STATUS_LEVEL_RECORD = 3;
constexpr int LINE_STATUS_OPERATOR_RECORD = 4;
constexpr int LINE_STATUS_RING = 5;
constexpr int LINE_STATUS_CALLER_ID = 6;
constexpr int LINE_STATUS_NOTIFY = 7;
constexpr int LINE_STATUS_STOP = 8;
constexpr int LINE_STATUS_ANSWER_FILE = 9;
constexpr int LINE_STATUS_ANSWER = 10;
constexpr int LINE_STATUS_COLLECT_NUMBER = 11;
constexpr int LINE_STATUS_WAIT_DIGITS = 12;
constexpr int LINE_STATUS_WAIT_RESULT = 13;
constexpr int LINE_STATUS_REQUEST_READY = 14;
constexpr int LINE_STATUS_DEVICE_ERROR = 77;

// The seized flag's value while the device holds the line off-hook.
constexpr int kLineSeized = 0xFF;

// Warning signals during a conversation.
constexpr int WARNING_NONE = 0;
constexpr int WARNING_BEEP = 1;
constexpr int WARNING_GREETING = 2;

// Siren modes of a siren-control call.
constexpr int SIREN_NONE = 0;
constexpr int SIREN_WAIT_CHALLENGE = 12;
constexpr int SIREN_WAIT_CONFIRMATION = 16;
constexpr int SIREN_FAILED = 17;

class CPhoneLine {
public:
    // ---- Sizes and counts ----
    static constexpr int kRecordBufferBytes = 240000;  // 16 s of packed samples
    static constexpr int kPlayBufferBytes = 2000000;
    static constexpr int kMaxFileBytes = 1940000;      // longest file played
    static constexpr int kPlayTailSilence = 6000;      // 0.5 s after a prompt or message
    static constexpr int kHotLineTailSilence = 24000;  // 2 s after a hot-line greeting
    static constexpr int kAnswerBeepSamples = 8000;    // beep after an answer file
    static constexpr int kRingHold = 1061;             // input frames without ring that end a ringing
    static constexpr int kMaxBreakFrames = 250;        // frames below umin before a line counts as broken
    static constexpr int kRequestToneSamples = 1600;   // the first MF request tone
    static constexpr int kMaxNumberChars = 99;         // line text kept in a recording header
    static constexpr uint8_t kSilence = 127;           // an output sample of silence
    static constexpr size_t kTextRoom = 256;           // line text kept without allocating

    explicit CPhoneLine(int lineNumber = 0);
    virtual ~CPhoneLine();
    CPhoneLine(const CPhoneLine&) = delete;
    CPhoneLine& operator=(const CPhoneLine&) = delete;

    std::mutex& Mutex() const { return m_mutex; }
    int LineNumber() const { return m_nLineNumber; }

    // The host (the application object) whose queues and settings the line
    // uses (the installed one when none is set). Set before the device starts.
    void SetApp(CLineHost* app) { m_pApp = app; }
    CLineHost& App() const;

    // The device's lines' event: set whenever the line changes what the writer
    // must send (its seized flag), so the next output frame is built at once.
    void SetLinesEvent(CEvent* linesEvent) { m_pLinesEvent = linesEvent; }
    CEvent* LinesEvent() const { return m_pLinesEvent; }

    // ---- Configuration (user-interface thread) ----
    // Takes the line's lock. Applies a `lines` record: reads the greeting file
    // first (outside the lock), then changes the running line in place. A line
    // switched to type 0 ends its recording and its output.
    void Configure(const LineConfig& config);
    const LineConfig& Config() const { return m_Config; }

    // ---- Input side (splitter thread) ----
    // Virtual so that tests and benchmarks can watch what the splitter hands a line.
    // One sample: the high 8 bits and the low 2 bits as the device sent them.
    virtual void OnSample(uint8_t high, uint8_t low);
    // Once an input frame, after its samples: the line voltage |v - 127| and the raw byte v.
    virtual void OnFrame(int voltage, uint8_t raw);

    void BeginIncomingCall();
    void BeginOutgoingCall();

    // ---- Recording ----
    // Arms a registered recording of `callType` in the day folder of
    // `recordingsFolder` (the data root's "zvuk\"); false while one is in progress.
    bool StartCallRecord(int callType, const std::string& recordingsFolder);
    // A call recording of type 4 and status 4 (the operator's command).
    bool StartOperatorRecord();
    // Arms an unregistered answer recording of a notification job, named by
    // the cookie (the job row) in the job folder's "ZVUK"; false while one is
    // in progress or without a job folder.
    bool StartOpovRecord(int callType, int cookie);
    // Arms an unregistered recording "<name>.puk" in the data root's "ZVUK"; a
    // finished one replaces an earlier file of that name. False while one is
    // in progress or when the name is not a plain file name.
    bool StartNamedRecord(int callType, const std::string& name);
    // Takes one sample into the recording in progress; also finishes it when its
    // end has been asked for.
    void RecordSample(uint8_t high, uint8_t low);
    // Asks the recording in progress to end (taken at the next sample); the
    // status becomes 0 and the output stops being active.
    void StopRecord();
    // Asks the recording in progress to end at its next sample, nothing else.
    void RequestRecordStop() {
        if (m_bRecording) m_bStopRequest = true;
    }
    // Finishes the recording in progress at once, so that it is complete and
    // handed on even when no further sample comes (device failure).
    void StopRecordingNow();
    // Writes the missed-call file (header only) and queues its record.
    void RecordMissedCall();
    bool IsRecording() const { return m_bRecording; }
    // A recording is in progress, or the file of the last one is still being
    // written by the recording writer (it is not complete on disk yet).
    bool IsFileBeingWritten() const;
    // The registered file of the recording in progress, relative to "zvuk\"
    // (empty for an unregistered one).
    const std::string& RecordFileName() const { return m_strRelPath; }

    // ---- Output side (writer thread) ----
    // Seized flag: 0, or kLineSeized while the device holds the line off-hook;
    // sets the lines' event.
    void SetSeized(bool seized);
    // Loads a prompt of "EXT_DBF\wave" or of "OPOVWAVE" and plays it (status
    // 10); a file that does not open ends the output (StopOutput).
    void PlayExtWave(const std::string& name);
    void PlayOpovWave(const std::string& name);
    // Loads the hot-line greeting or the answer file of "opovwave" and plays it
    // (status 10); false (nothing changed) when it does not open.
    bool PlayAnswerFile();
    // Ends playback and dialling: status 8.
    void StopOutput();
    // The next playback sample for the output frame; false when nothing plays.
    bool NextPlaySample(uint8_t& sample);
    // The line's tone, DTMF or number-request sample of one sample time (the
    // device's current 500-Hz sample given); false when the line sends none.
    bool NextToneSample(uint8_t tone500, uint8_t& sample);
    // The line's recording-warning sample of one sample time (the device's
    // current beep sample given); false when the warning writes none.
    bool NextWarningSample(uint8_t beep, uint8_t& sample);
    // Starts the warning signal of a conversation now: mode as configured, the
    // first signal after `countdown` samples (the line test starts it at once).
    void StartWarning(bool incoming);
    void StartWarningNow(int countdown);
    // A warning signal is still to come in this conversation.
    bool WarningPending() const {
        return m_nWarnMode == WARNING_BEEP || (m_nWarnMode == WARNING_GREETING && m_nWarnCountdown >= 0);
    }

    // Dual-tone generator: the next sample; both steps of one frequency (0
    // silences); the row and column of a DTMF symbol (phases from 0; any other
    // symbol silences).
    uint8_t GetPlaySample();
    void SetTone(int hertz);
    void SetDtmfDigit(char symbol);
    // The attention signal's sample of the dual-tone generator (signed / 4, 1 for 0).
    uint8_t NextSignalSample();
    // Steps the attention signal once an output frame (`mode` = ТонМеждуКПВ).
    void NextSignalTone(int mode);
    void StartSignalTone() {
        m_nSignalFrame = 0;
        m_nSignalStep = 7;
    }

    // ---- Calls ----
    // The line is in a call that a result ends: an outgoing call or an answer in progress.
    bool IsInCall() const { return m_bOutputActive || m_bAnswering; }

    // Starts a notification call (status 7): the dialler seizes the line, waits
    // for the dial tone and dials `number` (with the local exchange's exit
    // prefix where the rules call for it); the call script follows the ring-back,
    // plays the `count` samples of `samples` (the caller's buffer, which must stay
    // valid until the result has come) and judges `code` when it is not empty.
    // The result goes to `window` as WM_CALL_RESULT with `cookie`, once.
    void StartOpovCall(const std::string& number, HWND window, int cookie, const uint8_t* samples, int count,
                       bool record, const std::string& code, const DiallingSettings& settings);
    // The dial string of `number` on a line of `config`: "<prefix>W<number>" on
    // a line behind a local exchange with a prefix, for numbers of 5 characters
    // or more, except numbers beginning with "8" on a line that dials those
    // without the prefix; otherwise the number itself.
    static std::string DialStringFor(const LineConfig& config, const std::string& number);
    // The line is free for a new notification call: configured for it, of a type, idle.
    bool IsFreeForNotification() const { return m_Config.notify && m_nType != LINE_TYPE_OFF && m_nStatus == LINE_STATUS_IDLE; }
    // No call is in progress on the line (none dialling, speaking, ending with
    // its prompt, and no conversation or hold-off): a new one may start.
    bool CanStartCall() const {
        return m_nStatus == LINE_STATUS_IDLE && !IsInCall() && !m_bNotifyCall && !m_bClosingPrompt;
    }
    // Lets the line dial its dial string from the next output frame (the
    // dialled flag cleared, the attenuation set, the call-progress detector reset).
    void SetToDial();

    // ---- Siren control ----
    // Starts a siren-control call for the first of `numbers` (whole numbers
    // separated by blanks, at most 10 looked at) that this line serves: the
    // line dials the siren unit (`sir_phone`), reads its challenge "*XY#",
    // sends the command (`a`, `b`) with its CRC as 12 DTMF symbols and waits for
    // the confirmation "777". A line that is busy takes the command when it is
    // free again. False (and a line in the notification log) when the line
    // serves none of the numbers.
    bool SirenCommand(int a, int b, const std::string& numbers);
    // CRC-8 of the 1-Wire bus (reflected polynomial 0x8C, initial value 0).
    static uint8_t Crc8(const uint8_t* bytes, int count);
    // The 4-bit code of a DTMF symbol: "0".."9" 0..9, "A".."D" 10..13, "*" 14, "#" 15, else 0.
    static int DtmfCode(char symbol);
    // The 6-byte siren command: challenge code, siren number (low, high),
    // parameter b, command byte, CRC-8 of the five.
    static std::array<uint8_t, 6> MakeSirenCommand(char x, char y, int sirenNumber, uint8_t b, uint8_t a);
    // The 12 DTMF symbols of a command, two a byte, low half first.
    static std::string SirenSymbols(const std::array<uint8_t, 6>& command);
    // The command byte sent for the command a: a shifted right by 1, 2 when a is below 2.
    static uint8_t SirenCommandByte(int a) { return static_cast<uint8_t>(a < 2 ? 2 : (a >> 1) & 0xFF); }

    // ---- Hot-line digits (splitter thread, or the writer's call script) ----
    // Dials `number` for a caller who keyed `symbol`: a number with "N" first
    // collects the rest of the caller's digits, one with "#" takes the caller's
    // request, any other is dialled as it is.
    void Dial(const std::string& number, char symbol);
    // The answer to the caller's request (the external request handler, on the
    // user-interface thread): copies the `length` samples into the play buffer
    // and plays them (status 10); the hot line's limit on a call holds again
    // from there. False (nothing changed) unless the line waits for the result
    // (status 13), or when the samples do not fit.
    bool PlayRequestAnswer(const uint8_t* samples, int length);

    // ---- State (read and changed under the lock) ----
    int m_nType = LINE_TYPE_OFF;
    int m_nStatus = LINE_STATUS_IDLE;
    std::string m_strText;  // the line text shown by the registration window

    // Output state.
    int m_nSeized = 0;             // 0 or kLineSeized
    bool m_bAttenuate = false;     // a seized line's control byte is 0x80 while set, 0xC0 while clear
    bool m_bOutputActive = false;  // the line places a call or plays
    bool m_bDialled = false;       // the whole dial string has been sent
    bool m_bDialToneWait = false;  // the dialler waits for the dial tone
    bool m_bTone500 = false;       // line test: a continuous 500-Hz tone (before any other output)
    bool m_bDtmfGenerator = false; // line test: the dual-tone generator sounds
    const uint8_t* m_pPlay = nullptr;  // samples being played (the line's buffer or a caller's)
    int m_nPlayPos = 0;
    int m_nPlayLen = 0;
    int m_nScriptCountdown = 0;    // output frames (call script)

    // Call state.
    HWND m_hResultWnd = 0;  // the window WM_CALL_RESULT goes to
    int m_nCookie = 0;      // the caller's cookie (its job row)
    bool m_bNotifyCall = false;     // a notification call started here is in progress (until its result or a stop)
    bool m_bClosingPrompt = false;  // the closing prompt of a judged call plays: its end gives no second result
    bool m_bDeviceFailed = false;   // the line's device has failed: no call starts on it any more
    bool m_bAnswering = false;  // the line answers a caller with a file
    bool m_bHotDigits = false;  // the caller's keys may choose a hot-line number
    bool m_bCodeExpected = false;   // a confirmation code is expected
    std::string m_strExpectedCode;
    std::string m_strDigits;        // collected digits
    int m_nDigitCount = 0;
    int m_nHoldOff = 1;         // input frames of status 8 left

    // Dialler (output frames: one is 63 samples, 1/190.48 s).
    std::string m_strDial;       // the dial string, taken from its front
    int m_nDialPause = 0;
    int m_nPulseBreak = 0;       // the break of a dial pulse, or the tone of a DTMF digit
    int m_nPulsesLeft = 0;       // of the digit being pulsed (-1: without end, the line test)
    int m_nFlash = 0;            // frames on-hook left of a flash
    int m_nDialToneCount = 0;    // frames the dialler still waits for the dial tone
    int64_t m_nDialToneSince = -1;  // the tone detector's block of the last digit sent (-1: none yet)
    bool m_bForcePulse = false;  // line test: pulses even on a tone line
    bool m_bFirstRingBack = false;  // the first ring-back tone of the call is still to come
    int m_nNoAnswer = 0;         // frames until the call ends unanswered
    bool m_bHotTransferred = false;    // a number has been dialled for the hot line's caller (a transfer)
    bool m_bHotTransferFlash = false;  // ... with a flash: the exchange has taken the caller over

    // Siren control.
    int m_nSirenMode = SIREN_NONE;
    int m_nSirenNumber = 0;
    uint8_t m_nSirenA = 0;        // the command byte (already shifted)
    uint8_t m_nSirenB = 0;        // the parameter byte
    std::time_t m_tSirenTime = 0; // when the command was given
    std::array<uint8_t, 6> m_SirenCmd{};

    // Level detector (types 5 and 7).
    int m_nLevelWindow = 0;  // samples of the open window (0: none open)
    int m_nLevelCredit = 0;
    int m_nLevelHold = 0;    // samples of silence left before a level recording ends

    // Caller-number request.
    int m_nMfTime = 0;       // input frames the MF decoder still listens
    int m_nMfAttempts = 0;   // request attempts left
    int m_nRequestTone = 0;  // samples of the 500-Hz request tone left (the writer plays them)
    int m_nMfSteps = 0;      // input frames the request may still take

    // Line-state counters (input frames).
    int m_nWinCount = 0;     // voltage window: frames gathered (0..8)
    int m_nWinMax = 0;
    int m_nWinMin = 0;
    int m_nPeakToPeak = 0;   // of the raw voltage byte over the last window
    int m_nBreakCount = 0;   // frames below umin
    int m_nOffHookCount = 0;
    int m_nRingHold = kRingHold;
    int m_nRingCount = 0;
    int m_nOnHookCount = 0;  // pulse-digit decoder
    int m_nPulseCount = 0;
    std::time_t m_tRingStart = 0;

    // Warning signals.
    int m_nWarnMode = WARNING_NONE;
    int m_nWarnCountdown = 0;  // samples; -1: the greeting has been played in this conversation
    int m_nWarnBudget = 0;     // samples of beep left
    int m_nGreetingPlayed = 0;

    // The signal detectors.
    CDtmfDetector m_Dtmf;
    CAonDetector m_Aon;
    CFskDetector m_Fsk;
    CKpvDetector m_Kpv;

protected:
    // Steps of the input side.
    void ProcessLineState(int f, uint8_t raw);
    void DecodeDigits(uint8_t high);
    void DetectLevel(uint8_t high, uint8_t low);
    void OnHotLineDigit(char symbol);
    void SirenRetry();
    // Sets up the siren call of the stored command (status 7, siren mode 12).
    void StartSirenCall(const DiallingSettings& settings);
    // Seizes and dials `number`: status 7, dial pause 400, dial-tone wait.
    void SetUpDial(const std::string& number, const DiallingSettings& settings);
    // Samples of silence that end a level recording.
    int LevelHoldSamples() const;

private:
    void UpdateVoltageWindow(uint8_t raw);
    // f below umin counts towards a break (status -1 after 250 frames); with
    // `lower` a good frame takes one off.
    void CountBreak(int f, bool lower);
    bool IsOffHook(int f) const { return f >= m_Config.umin && f <= m_Config.urab; }
    bool RingPresent() const { return m_nPeakToPeak > m_Config.uring; }

    void OnBroken(int f);
    void OnIdle(int f);
    void OnConversation(int f);
    void OnRinging(int f);
    void OnCallerIdRequest();
    void OnAnswerWithFile();
    void AnswerIncoming();
    void StartMfRequest(int attempts, int decodingTime);
    void EndRinging();
    void TakeFskNumber();
    int MfAttemptsOf(int aonCount) const;

    // Whether the answer file (or the hot-line greeting) opens (as the play-file store last read it).
    bool AnswerFileOpens(bool hotLine) const;
    // Logs once that the answer file (or the hot-line greeting) does not open,
    // until it opens again.
    void CheckAnswerFile(bool hotLine);
    // Output frames a hot-line call may last (`hot_maxtim`, 0: ten minutes).
    int HotLineFrames() const;
    // Loads a prompt of `folder` into the play buffer and plays it (with a short
    // silence after it); a prompt that does not open ends the output.
    void PlayPromptFrom(const char* folder, const std::string& name);
    // Answers with the answer file, or puts the file error into the line text.
    void StartAutoAnswer();
    // Copies a file of a data-root folder from the play-file store into the
    // play buffer; returns its bytes, or -1 when it does not open.
    int LoadPlayFile(const char* folder, const std::string& name);
    void StartPlayback(int length);
    uint8_t* PlayBuffer();

    // Recording files.
    bool ArmRecording(int callType, std::time_t now, RecordFileTarget target);
    // The common fields of a recording header: magic, start time, site and channel names, line.
    void FillHeader(PukHeader& header, std::time_t now);
    void FlushRecordBuffer();
    void FinishRecording();
    void QueueRecord(CBaseRec rec);

    const int m_nLineNumber;
    mutable std::mutex m_mutex;
    CEvent* m_pLinesEvent = nullptr;
    CLineHost* m_pApp = nullptr;
    LineConfig m_Config;

    // Recording.
    bool m_bRecording = false;
    bool m_bStopRequest = false;
    std::unique_ptr<uint8_t[]> m_pRecBuffer;  // kRecordBufferBytes, taken with the first recording
    int m_nRecFill = 0;
    PukGroupPacker m_Packer;
    std::shared_ptr<CRecordFile> m_pRecFile;      // the file of the recording in progress (on the writer)
    std::shared_ptr<CRecordFile> m_pLastRecFile;  // the file of the last finished recording
    std::string m_strRelPath;        // registered name relative to "zvuk\", empty when not registered
    uint32_t m_nStartTick = 0;
    PukHeader m_Header;

    // Playback.
    std::unique_ptr<uint8_t[]> m_pPlayBuffer;  // kPlayBufferBytes, allocated with the first playback

    // Dual-tone generator and attention signal.
    uint16_t m_nPhase1 = 0, m_nStep1 = 0, m_nPhase2 = 0, m_nStep2 = 0;
    int m_nSignalFrame = 0;
    int m_nSignalStep = 0;

    // A missing answer file or hot-line greeting has been logged.
    bool m_bAnswerFileLogged = false;
    bool m_bHotFileLogged = false;

    // The greeting: the greeting file's samples followed by the built-in warning sound.
    std::vector<uint8_t> m_Greeting;
};

// Holds the locks of a device's lines (missing lines skipped), taken in line order.
class CLinesLock {
public:
    explicit CLinesLock(const std::array<CPhoneLine*, 4>& lines);
    ~CLinesLock();
    CLinesLock(const CLinesLock&) = delete;
    CLinesLock& operator=(const CLinesLock&) = delete;

private:
    std::array<CPhoneLine*, 4> m_lines;
};
