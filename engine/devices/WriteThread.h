// The writer of one recorder device: it builds one output frame after another
// from the four lines' output state and writes it to the device's write pipe.
//
// A frame is written when it differs from what the device last got (the
// frame-changed flag); an idle device still gets one at least every 500 ms, and
// a device with an active line gets frames back to back, paced by the device
// taking them. A write that fails or that the device does not take within
// 500 ms is a device failure (the log tells which of the two it was, before the
// failure's own entry); a reader that gives the device up reports one too. The
// failure steps run once, on this thread:
//   1. lowest priority; log "Сбой подключения регистратора (линии %d - %d) DEV_NUM = %d ";
//   2. the device's reader and splitter are stopped (nothing reads the device or
//      feeds its lines any more);
//   3. with NOT_RESTORE = 0 the device is queued for restore (ErrorDevs);
//   4. every line in a call gets the result 9 (once; window and cookie are
//      cleared when it is posted), and every recording in progress is finished;
//   5. log "ErrorDevsSpis -> GetSize()= %d "; WM_DEVICE_FAILED (slot) to the
//      registration window when there is one;
//   6. the write pipe is closed and the thread idles until it is stopped.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "engine/calls/DiallingSettings.h"
#include "engine/devices/DeviceHost.h"
#include "engine/devices/DeviceTiming.h"
#include "engine/devices/UsbFrames.h"
#include "engine/devices/UsbIF.h"
#include "engine/devices/WakeFd.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

class CPhoneLine;
class CPlayFileStore;
class CRegistrator;

class CWriteThread : public CWorkerThread {
public:
    // `owner` stops the device's other threads on a failure (may be null);
    // `app` holds the failed-device queue and the registration window.
    CWriteThread(CRegistrator* owner, CDeviceHost& app, int slot, int deviceNumber, const DeviceTiming& timing);
    ~CWriteThread() override;

    // Set before the thread starts. The writer owns the pipe from then on and closes it.
    void SetPipe(PipeHandle pipe) { m_hPipe = pipe; }
    void SetLinesEvent(CEvent* linesEvent) { m_pLinesEvent = linesEvent; }
    void SetLines(const std::array<CPhoneLine*, 4>& lines) { m_Lines = lines; }

    int Slot() const { return m_nSlot; }
    int DeviceNumber() const { return m_nDeviceNumber; }

    // Writes the current output frame: 1 on success, 0 on failure.
    int WriteFrame();
    // Ends the call of a line with a result code (the line's lock is held):
    // status 8 and the hold-off; the result's text is appended to the line text
    // and WM_CALL_RESULT (code, cookie) posted to the caller's window, once a
    // call (window and cookie are cleared when it is posted). An answering call
    // only loses its answering flag; the end of a closing prompt adds nothing.
    void SetCallResult(CPhoneLine* line, int code);
    // The line's 63 samples of this frame from its dual-tone generator (a DTMF
    // digit of the dialler), and from its attention signal (while the ring-back
    // tone is heard), which then steps once. `position` is the line's place 1..4.
    void WriteDtmf(int position);
    void WriteSignalTone(int position);

    // Has the play-file store keep the call script's prompts (when a device starts, with no lock held).
    static void PreloadPrompts(CPlayFileStore& files);

    // Ends the writer's work soon without a failure (device stop, restore, exit).
    void RequestStop();
    // Runs the device-failure steps on the writer's thread (the reader gave up).
    void RequestDeviceFailure();
    bool HasFailed() const { return m_bFailed.load(); }
    uint64_t FramesWritten() const { return m_nFramesWritten.load(); }

    // The frame being built (the last one built while the thread is stopped),
    // and whether it must be written.
    const UsbOutFrame& Frame() const { return m_Frame; }
    bool FrameChanged() const { return m_bFrameChanged; }

protected:
    int Run() override;

    // The steps of one output frame, in this order. A test may build frames
    // itself on a writer that does not run.
    void BuildFrame();
    void FillSamples();          // tone, DTMF and number-request samples
    void WriteWarningSignals();  // recording warning beeps and greetings
    void SetControlBytes();
    void DialLines();            // the dialler of outgoing calls
    void RunCallScripts(const DiallingSettings& settings);  // the notification call script
    void WritePlaySamples();

    // The dialler and the call script of one line at its place 1..4 (WriteThreadCalls.cpp).
    void DialStep(CPhoneLine* line, int position);
    void PulseDialStep(CPhoneLine* line);
    void ToneDialStep(CPhoneLine* line, int position);
    void FinishDialling(CPhoneLine* line, bool arm);
    void RunCallScript(CPhoneLine* line, int position, const DiallingSettings& settings);
    void WaitDigitsStep(CPhoneLine* line, int position);
    void NotifyCallStep(CPhoneLine* line, int position, const DiallingSettings& settings);
    void AnsweringStep(CPhoneLine* line);
    void EndAnswering(CPhoneLine* line);
    void SirenChallenge(CPhoneLine* line);
    void SirenConfirmation(CPhoneLine* line);
    // A siren call that failed: the line lets go and retries after its hold-off.
    void SirenFailed(CPhoneLine* line);
    int HoldOffFrames() const;

private:

    void DeviceFailure();

    CRegistrator* m_pOwner;
    CDeviceHost& m_App;
    const int m_nSlot;
    const int m_nDeviceNumber;
    const DeviceTiming m_Timing;
    PipeHandle m_hPipe = kInvalidPipe;
    CEvent* m_pLinesEvent = nullptr;
    std::array<CPhoneLine*, 4> m_Lines{};

    UsbOutFrame m_Frame{};
    // The device's 500-Hz tone (number request, line test) and warning beep (1400 Hz).
    uint16_t m_nPhase500 = 0;
    uint8_t m_nSample500;
    uint16_t m_nPhaseBeep = 0;
    uint8_t m_nSampleBeep;
    bool m_bFrameChanged = true;  // the frame being built must be written
    int m_nLastSeized[4] = {-1, -1, -1, -1};
    uint8_t m_nSentControl[4] = {0, 0, 0, 0};  // the control bytes of the last frame written

    CWakeFd m_Attention;  // cuts a waiting write short on a stop or a failure request
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bFailRequested{false};
    std::atomic<bool> m_bFailed{false};
    std::atomic<uint64_t> m_nFramesWritten{0};
};
