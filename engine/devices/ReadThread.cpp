#include "engine/devices/ReadThread.h"

#include <vector>

#include "engine/devices/Registrator.h"
#include "engine/devices/ThreadPriority.h"
#include "platform/DayLog.h"
#include "platform/Text.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace {
// Frames one read may bring: all that gathered while the reader paused (a
// batch is about ten), and more after the thread itself was held up.
constexpr int kFramesPerRead = 64;
// Frames a batch gathers: the pause after a read is this many of the device's
// frame times (as measured), at most the batch time.
constexpr int kBatchFrames = 10;
// Frames lost to a full ring are logged at most once a second.
constexpr auto kDropReportInterval = std::chrono::seconds(1);
}  // namespace

CReadThread::CReadThread(CRegistrator* owner, int slot, const DeviceTiming& timing)
    : m_pOwner(owner),
      m_nSlot(slot),
      m_Timing(timing),
      m_pBuffer(new unsigned char[static_cast<size_t>(kFramesPerRead) * kFrameBytes]) {}

CReadThread::~CReadThread() { CUsbIF::ClosePipe(m_hPipe); }

void CReadThread::RequestStop() {
    m_bStop = true;
    m_Stop.Set();
    PostQuit();  // ends the idle loop of a reader that gave up
}

int CReadThread::Run() {
    SetCurrentThreadName(txt::Format("lr-rd%02d", m_nSlot));
    SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    unsigned char* const buffer = m_pBuffer.get();
    int failures = 0;
    // When the last read took frames; frame times are measured from the second read on.
    std::chrono::steady_clock::time_point lastRead{};
    while (!m_bStop) {
        int frames = 0;
        TransferResult r = ReadFrames(m_hPipe, buffer, kFramesPerRead, m_Timing.readTimeoutMs, m_Stop.Fd(), frames);
        if (r == TransferResult::Cancelled || m_bStop) break;
        if (r == TransferResult::Ok) {
            // The whole batch goes in under one lock, and the splitter is woken once for it.
            if (frames > 0) {
                m_Ring.PushBatch(buffer, frames);
                ++m_nReads;
                const auto now = std::chrono::steady_clock::now();
                if (lastRead != std::chrono::steady_clock::time_point{})
                    MeasureFrameTime(std::chrono::duration<double, std::milli>(now - lastRead).count() / frames);
                lastRead = now;
            }
            if (m_pWakeEvent) m_pWakeEvent->Set();
            failures = 0;
            ReportDroppedFrames();
            // A full read means more is waiting: take it at once; otherwise let the next batch gather.
            if (frames < kFramesPerRead && PauseForBatch()) break;
            continue;
        }
        lastRead = {};
        if (++failures >= kMaxFailedReads) {
            GiveUp();
            return CWorkerThread::Run();  // idle until stopped
        }
    }
    CUsbIF::ClosePipe(m_hPipe);
    return 0;
}

void CReadThread::MeasureFrameTime(double ms) {
    // A read that waited for a silent device says nothing about its pace: no
    // frame time counts as longer than the batch time allows.
    if (kBatchFrames > 0) ms = std::min(ms, static_cast<double>(m_Timing.batchMs) / kBatchFrames);
    // Smoothed, so that one late read does not stretch the next pause.
    m_dFrameMs = m_dFrameMs <= 0 ? ms : m_dFrameMs * 0.75 + ms * 0.25;
}

bool CReadThread::PauseForBatch() {
    // The pause is counted in the device's own frames, so a device that runs
    // faster (a simulator in a test) gets batches of the same length in frames.
    const double ms = std::min<double>(m_Timing.batchMs, kBatchFrames * m_dFrameMs);
    if (ms <= 0) return m_bStop;
    const long ns = static_cast<long>(ms * 1e6);
    const timespec pause{ns / 1000000000L, ns % 1000000000L};
    pollfd p{m_Stop.Fd(), POLLIN, 0};
    while (ppoll(&p, 1, &pause, nullptr) < 0 && errno == EINTR) {
    }
    return m_bStop;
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
    if (m_nDropsReported != 0 && now - m_tLastDropReport < kDropReportInterval) return;
    WriteAppLog(txt::Format("CReadThread: буфер кадров переполнен, отброшено старых кадров: %llu (DEV_NUM = %d) ",
                            static_cast<unsigned long long>(dropped - m_nDropsReported), m_nSlot));
    m_nDropsReported = dropped;
    m_tLastDropReport = now;
}
