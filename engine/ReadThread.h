// The reader of one recorder device: it reads input frames from the device's
// read pipe into the frame ring and wakes the splitter.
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

#include "engine/DeviceTiming.h"
#include "engine/FrameRing.h"
#include "engine/UsbIF.h"
#include "engine/WakeFd.h"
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

protected:
    int Run() override;

private:
    void GiveUp();
    void ReportDroppedFrames();

    CRegistrator* m_pOwner;
    const int m_nSlot;
    const DeviceTiming m_Timing;
    PipeHandle m_hPipe = kInvalidPipe;
    CEvent* m_pWakeEvent = nullptr;
    CFrameRing m_Ring;
    CWakeFd m_Stop;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bGaveUp{false};
    uint64_t m_nDropsReported = 0;
    std::chrono::steady_clock::time_point m_tLastDropReport{};
};
