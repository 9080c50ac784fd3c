// One telephone line of a recorder device (four a device, numbered from 1 over
// all devices).
//
// So far this is the part of the line the device threads work with: what the
// splitter hands it (OnSample, OnFrame), what the writer reads to build output
// frames (seized and attenuation flags, line type, playback samples), the call
// state the writer ends on a device failure, and the immediate end of a
// recording. The state machine, the recording files, the signal detectors, the
// line output and the outgoing calls are added to this class as they are built.
//
// Guarding. Each line has one lock, Mutex(). The device threads hold it while
// they call into the line for one frame: the splitter around the 50 OnSample
// calls and the OnFrame call of an input frame, the writer while it builds an
// output frame and while it ends calls. Those two lock a device's four lines
// together, in line order (CLinesLock). Any other thread (the user-interface
// thread) takes one line's lock at a time for each read or change of the line's
// state, and never holds it while it waits for a device thread. Methods called
// by the device threads expect the lock to be held; the lock is not recursive.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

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

class CPhoneLine {
public:
    explicit CPhoneLine(int lineNumber = 0);
    virtual ~CPhoneLine();
    CPhoneLine(const CPhoneLine&) = delete;
    CPhoneLine& operator=(const CPhoneLine&) = delete;

    std::mutex& Mutex() const { return m_mutex; }
    int LineNumber() const { return m_nLineNumber; }

    // The device's lines' event: set whenever the line changes what the writer
    // must send (its seized flag), so the next output frame is built at once.
    void SetLinesEvent(CEvent* linesEvent) { m_pLinesEvent = linesEvent; }
    CEvent* LinesEvent() const { return m_pLinesEvent; }

    // ---- Input side (splitter thread, lock held) ----
    // Virtual so that tests and benchmarks can watch what the splitter hands a line.
    // One sample: the high 8 bits and the low 2 bits as the device sent them.
    virtual void OnSample(uint8_t high, uint8_t low);
    // Once an input frame, after its samples: the line voltage |v - 127| and the raw byte v.
    virtual void OnFrame(int voltage, uint8_t raw);

    // ---- Recording ----
    // Takes one sample into the recording in progress; also finishes it when its
    // end has been asked for (splitter thread, lock held).
    void RecordSample(uint8_t high, uint8_t low);
    // Finishes the recording in progress at once, so that it is complete and
    // handed on even when no further sample comes (device failure). Lock held.
    void StopRecordingNow();
    bool IsRecording() const { return m_bRecording; }

    // ---- Output side (writer thread, lock held) ----
    // Seized flag: 0, or kLineSeized while the device holds the line off-hook.
    void SetSeized(bool seized);
    // The next playback sample for the output frame; false when nothing plays.
    bool NextPlaySample(uint8_t& sample);

    // ---- Calls ----
    // The line is in a call that a result ends: an outgoing call or an answer in progress.
    bool IsInCall() const { return m_bOutputActive || m_bAnswering; }

    // Line state. Read and changed under the lock.
    int m_nType = LINE_TYPE_OFF;
    int m_nStatus = LINE_STATUS_IDLE;
    std::string m_strText;  // the line text shown by the registration window

    // Output state.
    int m_nSeized = 0;             // 0 or kLineSeized
    bool m_bAttenuate = false;     // a seized line's control byte is 0x80 while set, 0xC0 while clear
    bool m_bOutputActive = false;  // the line places a call or plays
    bool m_bDialled = false;       // the whole dial string has been sent
    bool m_bAnswered = false;      // the called party answered: playback runs only while set
    const uint8_t* m_pPlay = nullptr;  // samples being played (the line's buffer or a caller's)
    int m_nPlayPos = 0;
    int m_nPlayLen = 0;

    // Call state.
    HWND m_hResultWnd = 0;  // the window WM_CALL_RESULT goes to
    int m_nCookie = 0;      // the caller's cookie (its job row)
    bool m_bAnswering = false;  // the line answers a caller with a file
    int m_nHoldOff = 1;         // input frames of status 8 left

    // Recording state.
    bool m_bRecording = false;
    bool m_bStopRequest = false;

private:
    const int m_nLineNumber;
    mutable std::mutex m_mutex;
    CEvent* m_pLinesEvent = nullptr;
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
