// The reader of one recorder device: it reads input frames from the device's
// read pipe into the frame ring and wakes the splitter.
//
// It reads in batches: after each read it lets about ten of the device's frames
// gather in the pipe (ten frame times as it measures them, at most
// DeviceTiming::batchMs, 40 ms), then takes all that are there in one read,
// puts them into the ring under one lock and wakes the splitter once. A read
// that comes back full is followed by the next one at once, so a reader that
// was held up catches up without pausing.
//
// Eleven failed reads in a row (time-outs of 2 s, errors, a device that is
// gone) end its work: it closes the read pipe, logs "CReadThread EXIT !!! " and
// reports the device as failed, so that the device's calls are ended, its
// recordings finished and the device is queued for restore like a device whose
// writes fail. Then it idles until it is stopped.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/devices/DeviceTiming.h"
#include "engine/devices/FrameRing.h"
#include "engine/devices/UsbIF.h"
#include "engine/devices/WakeFd.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

class CRegistrator;

class CReadThread : public CWorkerThread {
public:
    // `owner` is told when the reader gives the device up (may be null); `slot` names the device in log lines.
    CReadThread(CRegistrator* owner, int slot, const DeviceTiming& timing);
    ~CReadThread() override;

    // Set before the thread starts. The reader owns the pipe from then on and closes it.
    void SetPipe(PipeHandle pipe) { m_hPipe = pipe; }
    void SetWakeEvent(CEvent* wakeEvent) { m_pWakeEvent = wakeEvent; }

    CFrameRing& Ring() { return m_Ring; }
    const CFrameRing& Ring() const { return m_Ring; }

    // Ends the reader's work soon (a waiting read is cut short); it closes its pipe.
    void RequestStop();
    bool HasGivenUp() const { return m_bGaveUp.load(); }
    // Reads that brought frames.
    uint64_t Reads() const { return m_nReads.load(); }

protected:
    int Run() override;

private:
    // Waits the batch time or until a stop; true when the reader is being stopped.
    bool PauseForBatch();
    // Takes in the time one frame took to come, measured over the last read.
    void MeasureFrameTime(double ms);
    void GiveUp();
    void ReportDroppedFrames();

    CRegistrator* m_pOwner;
    const int m_nSlot;
    const DeviceTiming m_Timing;
    PipeHandle m_hPipe = kInvalidPipe;
    CEvent* m_pWakeEvent = nullptr;
    // What one read brings, made with the reader (a thread that allocates
    // nothing costs no memory arena of its own).
    std::unique_ptr<unsigned char[]> m_pBuffer;
    CFrameRing m_Ring;
    CWakeFd m_Stop;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bGaveUp{false};
    std::atomic<uint64_t> m_nReads{0};
    double m_dFrameMs = 0;  // the device's frame time as measured (0 before the first frames)
    uint64_t m_nDropsReported = 0;
    std::chrono::steady_clock::time_point m_tLastDropReport{};
};
