/*
 * Runs the writer thread of one recorder and builds each output frame. Run loops: it checks the
 * stop flag, then a failure request, then builds a frame while holding the lines' lock, and writes
 * that frame only when m_bFrameChanged is set. With nothing to write, it sleeps or waits on the
 * lines event. RequestStop and RequestDeviceFailure set atomic flags from other threads and wake
 * the writer through m_Attention, which cuts a write short, and through the lines event, which
 * ends an idle wait. After a failure, DeviceFailure runs once and the thread falls into the base
 * class's idle loop until RequestStop posts a quit.
 */
#include "engine/devices/WriteThread.h"

#include <chrono>
#include <thread>

#include "engine/calls/CallResult.h"
#include "engine/devices/Registrator.h"
#include "engine/devices/ThreadPriority.h"
#include "engine/lines/LineTones.h"
#include "engine/lines/PhoneLine.h"
#include "platform/DayLog.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/WindowMsg.h"

namespace {
// Pause between passes when no lines event was given, so the loop does not spin building unchanged
// frames.
constexpr int kNoLinesEventSleepMs = 5;
}  // namespace

// Both tone generators start at phase 0, so their first samples are table entry 0, and for the
// beep that entry shifted right by 5.
CWriteThread::CWriteThread(CRegistrator* owner, CDeviceHost& app, int slot, int deviceNumber,
                           const DeviceTiming& timing)
    : m_pOwner(owner),
      m_App(app),
      m_nSlot(slot),
      m_nDeviceNumber(deviceNumber),
      m_Timing(timing),
      m_nSample500(linetone::g_ToneTable[0]),
      m_nSampleBeep(static_cast<uint8_t>(linetone::g_ToneTable[0] >> 5)) {}

CWriteThread::~CWriteThread() { CUsbIF::ClosePipe(m_hPipe); }

void CWriteThread::RequestStop() {
    // The flag is stored before the wake-ups, so a woken thread already sees it.
    m_bStop = true;
    m_Attention.Set();
    if (m_pLinesEvent) m_pLinesEvent->Set();
    PostQuit();  // ends the idle loop after a failure
}

// No PostQuit here: Run must still reach DeviceFailure, and only after that does it enter the idle
// loop that a quit ends.
void CWriteThread::RequestDeviceFailure() {
    m_bFailRequested = true;
    m_Attention.Set();
    if (m_pLinesEvent) m_pLinesEvent->Set();
}

int CWriteThread::Run() {
    SetCurrentThreadName(txt::Format("lr-wr%02d", m_nSlot));
    SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    m_Frame.FillSamples(0);
    for (;;) {
        if (m_bStop) break;
        if (m_bFailRequested) {
            DeviceFailure();
            // The base class loop keeps the thread alive, idle, until RequestStop posts its quit.
            return CWorkerThread::Run();
        }
        BuildFrame();
        if (m_bFrameChanged) {
            if (!WriteFrame()) {
                // A write cut short by a stop also returns 0; checking the flag again keeps a stop
                // from counting as a device failure.
                if (m_bStop) break;
                DeviceFailure();
                return CWorkerThread::Run();  // idle until stopped
            }
            m_bFrameChanged = false;
            // These control bytes are what BuildFrame compares against to find a control change
            // the device has not received.
            for (int n = 1; n <= kLinesPerDevice; ++n) m_nSentControl[n - 1] = m_Frame.Control(n);
        } else if (!m_pLinesEvent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kNoLinesEventSleepMs));
        } else {
            // Ends on the lines event or after idleWaitMs; marking the frame changed makes the
            // next pass write it, so an idle device still gets a frame at least that often.
            m_pLinesEvent->Wait(m_Timing.idleWaitMs);
            m_bFrameChanged = true;
        }
    }
    CUsbIF::ClosePipe(m_hPipe);
    return 0;
}

int CWriteThread::WriteFrame() {
    const auto start = std::chrono::steady_clock::now();
    TransferResult r = WriteFrameTo(m_hPipe, m_Frame.bytes, m_Timing.writeTimeoutMs, m_Attention.Fd());
    if (r == TransferResult::Failed) {
        // Why, beside the failure's own entry: a device that stopped taking frames, or a broken pipe.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The elapsed time tells a time-out from an error: with writeTimeoutMs = 500, a failure
        // after 502 ms logs the time-out text, and one after 3 ms logs the write error.
        WriteAppLog(waited.count() >= m_Timing.writeTimeoutMs
                        ? txt::Format("CWriteThread: устройство не приняло кадр за %d мс (DEV_NUM = %d) ",
                                      m_Timing.writeTimeoutMs, m_nSlot)
                        : txt::Format("CWriteThread: ошибка записи в устройство (DEV_NUM = %d) ", m_nSlot));
    }
    // Cancelled returns 0 without a log entry; Run then decides between a stop and a failure.
    if (r != TransferResult::Ok) return 0;
    ++m_nFramesWritten;
    return 1;
}

void CWriteThread::BuildFrame() {
    // Every frame starts as silence; the later steps overwrite samples per line, so
    // WritePlaySamples, which runs last, wins over tones and warnings on the same line.
    m_Frame.FillSamples(kSilenceSample);
    // Read before the lines are locked: nothing takes a line's lock while holding the application's.
    const DiallingSettings settings = m_App.Dialling();
    CLinesLock lock(m_Lines);
    FillSamples();
    WriteWarningSignals();
    SetControlBytes();
    DialLines();
    RunCallScripts(settings);
    WritePlaySamples();
    // A control byte the device does not have yet (a call that ended lets its line go) goes at once.
    for (int n = 1; n <= kLinesPerDevice; ++n)
        if (m_Frame.Control(n) != m_nSentControl[n - 1]) m_bFrameChanged = true;
}

void CWriteThread::FillSamples() {
    for (int t = 0; t < kOutSampleTimes; ++t) {
        for (int n = 1; n <= kLinesPerDevice; ++n) {
            CPhoneLine* line = m_Lines[n - 1];
            uint8_t sample;
            if (line && line->NextToneSample(m_nSample500, sample)) {
                m_Frame.Sample(t, n) = sample;
                m_bFrameChanged = true;
            }
        }
        // A 16-bit phase accumulator that wraps; its high byte indexes the tone table. The phase
        // advances every sample time even when no line uses the tone, so the tone stays continuous
        // across frames.
        m_nPhase500 = static_cast<uint16_t>(m_nPhase500 + linetone::kStep500Hz);
        m_nSample500 = linetone::g_ToneTable[m_nPhase500 >> 8];
    }
}

void CWriteThread::WriteWarningSignals() {
    // Notification lines get no warnings while a run uses them.
    const bool notifyRun = m_App.NotifyRunActive();
    bool warn[kLinesPerDevice];
    bool any = false;
    for (int n = 1; n <= kLinesPerDevice; ++n) {
        CPhoneLine* line = m_Lines[n - 1];
        // Decided once per frame, so every sample time of this frame treats the line the same way.
        warn[n - 1] = line && line->m_nWarnMode != WARNING_NONE && !(notifyRun && line->Config().notify);
        any = any || warn[n - 1];
    }
    // The warning counts its time in sample times of the frames built: while one
    // is due the device gets frames back to back, so that it comes on time and
    // not after the idle writer's occasional frames.
    for (int n = 1; n <= kLinesPerDevice; ++n)
        if (warn[n - 1] && m_Lines[n - 1]->WarningPending()) m_bFrameChanged = true;
    for (int t = 0; t < kOutSampleTimes; ++t) {
        if (any) {
            for (int n = 1; n <= kLinesPerDevice; ++n) {
                uint8_t sample;
                if (warn[n - 1] && m_Lines[n - 1]->NextWarningSample(m_nSampleBeep, sample)) {
                    m_Frame.Sample(t, n) = sample;
                    m_bFrameChanged = true;
                }
            }
        }
        m_nPhaseBeep = static_cast<uint16_t>(m_nPhaseBeep + linetone::kStep1400Hz);
        // Shifting right by 5 gives the beep a thirty-second of the table's amplitude.
        m_nSampleBeep = static_cast<uint8_t>(linetone::g_ToneTable[m_nPhaseBeep >> 8] >> 5);
    }
}

void CWriteThread::WriteDtmf(int position) {
    CPhoneLine* line = m_Lines[position - 1];
    if (!line) return;
    for (int t = 0; t < kOutSampleTimes; ++t) m_Frame.Sample(t, position) = line->GetPlaySample();
    m_bFrameChanged = true;
}

void CWriteThread::WriteSignalTone(int position) {
    CPhoneLine* line = m_Lines[position - 1];
    if (!line) return;
    for (int t = 0; t < kOutSampleTimes; ++t) m_Frame.Sample(t, position) = line->NextSignalSample();
    // The attention tone steps once per frame, after that frame's samples.
    line->NextSignalTone(m_App.AttentionTone());
    m_bFrameChanged = true;
}

void CWriteThread::SetControlBytes() {
    for (int n = 1; n <= kLinesPerDevice; ++n) {
        CPhoneLine* line = m_Lines[n - 1];
        if (!line) {
            m_Frame.Control(n) = CONTROL_RELEASED;
            continue;
        }
        // m_nLastSeized starts at -1, so on the first frame every present line counts as changed.
        if (line->m_nSeized != m_nLastSeized[n - 1]) {
            m_nLastSeized[n - 1] = line->m_nSeized;
            m_bFrameChanged = true;
        }
        uint8_t control = CONTROL_RELEASED;
        if (line->m_nSeized) control = line->m_bAttenuate ? CONTROL_SEIZED_ATTENUATED : CONTROL_SEIZED;
        // Place 4 on a microphone line overrides the seized states.
        if (n == 4 && line->m_nType == LINE_TYPE_MIC) control = CONTROL_MICROPHONE;
        m_Frame.Control(n) = control;
    }
}

void CWriteThread::WritePlaySamples() {
    for (int t = 0; t < kOutSampleTimes; ++t) {
        for (int n = 1; n <= kLinesPerDevice; ++n) {
            CPhoneLine* line = m_Lines[n - 1];
            uint8_t sample;
            if (line && line->NextPlaySample(sample)) {
                m_Frame.Sample(t, n) = sample;
                m_bFrameChanged = true;
            }
        }
    }
}

// The steps run in this order so that the reader is stopped before the lines are touched.
void CWriteThread::DeviceFailure() {
    m_bFailed = true;
    if (m_pOwner) m_pOwner->MarkFailed();
    SetCurrentThreadPriority(ThreadPriority::Lowest);
    WriteAppLog(txt::Format("Сбой подключения регистратора (линии %d - %d) DEV_NUM = %d ", m_nDeviceNumber * 4 + 1,
                            m_nDeviceNumber * 4 + 4, m_nSlot));

    // Nothing may read the device or feed its lines any more, so that a restore
    // never shares the device with this reader and the lines stay as left here.
    if (m_pOwner && !m_pOwner->StopInputThreads(m_Timing.stopWaitMs))
        WriteAppLog(txt::Format("CWriteThread: поток чтения не остановлен (DEV_NUM = %d) ", m_nSlot));

    // With the default of 1 the device is not queued; only an explicit 0 queues it for restore.
    if (GetProfileInt(kSettingsSection, "NOT_RESTORE", 1) == 0)
        m_App.FailedDevices().Push(ErrorDevs{m_nSlot, m_nDeviceNumber, 0});

    for (CPhoneLine* line : m_Lines) {
        if (!line) continue;
        // SetCallResult expects the line's lock to be held, and the reader is already stopped, so
        // nothing else changes the line in the meantime.
        std::lock_guard<std::mutex> lock(line->Mutex());
        line->m_bDeviceFailed = true;
        if (line->IsInCall()) SetCallResult(line, CALL_RESULT_INTERRUPTED);
        line->StopRecordingNow();
    }

    WriteAppLog(txt::Format("ErrorDevsSpis -> GetSize()= %d ", static_cast<int>(m_App.FailedDevices().Size())));
    if (HWND window = m_App.DeviceWindow(); window != 0)
        PostMessage(window, WM_DEVICE_FAILED, static_cast<WPARAM>(m_nSlot), 0);

    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CUsbIF::ClosePipe(m_hPipe);
}
