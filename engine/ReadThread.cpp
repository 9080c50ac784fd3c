/*
 * Runs one device's read loop on a time-critical thread: each pass reads up to 16 frames, pushes
 * them into the ring and sets the wake event. Read failures in a row are counted. At
 * kMaxFailedReads, GiveUp closes the pipe, sets the given-up flag, tells the owner, and the thread
 * drops into the worker's idle loop. RequestStop signals the stop descriptor passed to each read,
 * so that a waiting read returns.
 */
#include "engine/ReadThread.h"

#include <vector>

#include "engine/Registrator.h"
#include "engine/ThreadPriority.h"
#include "platform/DayLog.h"
#include "platform/Text.h"

namespace {
// Frames one read may bring when several are already waiting (after a pause of the thread).
constexpr int kFramesPerRead = 16;
// Frames lost to a full ring are logged at most once a second.
constexpr auto kDropReportInterval = std::chrono::seconds(1);
}  // namespace

CReadThread::CReadThread(CRegistrator* owner, int slot, const DeviceTiming& timing)
    : m_pOwner(owner), m_nSlot(slot), m_Timing(timing) {}

CReadThread::~CReadThread() { CUsbIF::ClosePipe(m_hPipe); }

void CReadThread::RequestStop() {
    m_bStop = true;
    m_Stop.Set();
    PostQuit();  // ends the idle loop of a reader that gave up
}

int CReadThread::Run() {
    SetCurrentThreadName(txt::Format("lr-rd%02d", m_nSlot));
    SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    std::vector<unsigned char> buffer(static_cast<size_t>(kFramesPerRead) * kFrameBytes);
    int failures = 0;
    while (!m_bStop) {
        int frames = 0;
        TransferResult r = ReadFrames(m_hPipe, buffer.data(), kFramesPerRead, m_Timing.readTimeoutMs, m_Stop.Fd(), frames);
        // The flag is checked as well, because a read that was waiting when RequestStop came may
        // still return Ok or fail.
        if (r == TransferResult::Cancelled || m_bStop) break;
        if (r == TransferResult::Ok) {
            // Frames lie back to back in the buffer: with frames = 3 the pushes start at offsets
            // 0, kFrameBytes and 2 * kFrameBytes.
            for (int i = 0; i < frames; ++i) m_Ring.Push(buffer.data() + i * kFrameBytes);
            if (m_pWakeEvent) m_pWakeEvent->Set();
            failures = 0;
            ReportDroppedFrames();
            continue;
        }
        // Only failures in a row count, since each Ok read sets the count back to zero.
        if (++failures >= kMaxFailedReads) {
            GiveUp();
            return CWorkerThread::Run();  // idle until stopped
        }
    }
    CUsbIF::ClosePipe(m_hPipe);
    return 0;
}

void CReadThread::GiveUp() {
    SetCurrentThreadPriority(ThreadPriority::Lowest);
    CUsbIF::ClosePipe(m_hPipe);
    WriteAppLog("CReadThread EXIT !!! ");
    m_bGaveUp = true;
    if (m_pOwner) m_pOwner->OnReaderGaveUp();
}

void CReadThread::ReportDroppedFrames() {
    uint64_t dropped = m_Ring.Dropped();
    if (dropped == m_nDropsReported) return;
    auto now = std::chrono::steady_clock::now();
    // The first drop is logged at once; later ones wait a second and add up meanwhile. With 10
    // reported and 25 dropped, the next line reports 15.
    if (m_nDropsReported != 0 && now - m_tLastDropReport < kDropReportInterval) return;
    WriteAppLog(txt::Format("CReadThread: буфер кадров переполнен, отброшено старых кадров: %llu (DEV_NUM = %d) ",
                            static_cast<unsigned long long>(dropped - m_nDropsReported), m_nSlot));
    m_nDropsReported = dropped;
    m_tLastDropReport = now;
}
