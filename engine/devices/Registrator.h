// The splitter of one recorder device, and the owner of the device's reader,
// writer, events and four lines.
//
// The splitter takes the input frames from the reader's ring in order, hands
// each of its four lines the frame's 50 samples (CPhoneLine::OnSample, lines 1
// to 4 for each sample time) and then the frame's line voltage
// (CPhoneLine::OnFrame), and fills the listening queue with blocks of 500
// samples of the line named by g_SpyLine. The reader wakes it once a batch
// of frames; it takes them from the ring a batch at a time, and a batch once
// taken is split whole, also when a stop comes meanwhile, so that a frame is
// always either split or still in the ring.
//
// Starting a device also starts the application's recording writer and
// play-file store, and has the store read the lines' answer and hot-line
// files ahead.
//
// Life of a device: made for a slot (suspended), given its two pipes and its
// lines, started (splitter, then after the start delay the writer, last the
// reader), and from then on served until it is stopped. A device failure stops
// its reader and splitter at once (the writer does the failure steps and then
// idles); StopDevice stops what is left, which a restore does before it opens
// the device again.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/devices/DeviceHost.h"
#include "engine/devices/DeviceTiming.h"
#include "engine/devices/OnePlay.h"
#include "engine/devices/UsbFrames.h"
#include "engine/devices/UsbIF.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

class CPhoneLine;
class CReadThread;
class CWriteThread;

class CRegistrator : public CWorkerThread {
public:
    // `app` (the application object) holds the queues the device threads fill
    // (the installed one when null).
    explicit CRegistrator(int slot, CDeviceHost* app = nullptr);
    ~CRegistrator() override;

    int Slot() const { return m_nSlot; }
    int DeviceNumber() const { return m_nDeviceNumber; }
    CDeviceHost& App() const { return *m_pApp; }

    // ---- Set-up, before StartDevice ----
    void SetTiming(const DeviceTiming& timing) { m_Timing = timing; }
    const DeviceTiming& Timing() const { return m_Timing; }
    // The two open pipes; the reader and the writer take them over at the start.
    // Pipes never handed on are closed with the device.
    void SetPipes(PipeHandle readPipe, PipeHandle writePipe);
    // The device's lines 1 to 4 (line numbers deviceNumber*4+1 to +4).
    void SetLines(int deviceNumber, std::array<std::unique_ptr<CPhoneLine>, 4> lines);
    // Plain lines for device number `deviceNumber`.
    void CreateLines(int deviceNumber);
    bool HasLines() const { return m_Lines[0] != nullptr; }
    // Line 1..4 of the device, or null.
    CPhoneLine* Line(int position) const;
    const std::array<CPhoneLine*, 4>& Lines() const { return m_LinePtrs; }

    // Starts the splitter, waits the start delay, starts the writer and then the
    // reader. False (nothing started) without both pipes and the lines, or when
    // already started.
    bool StartDevice();
    bool IsStarted() const { return m_bStarted.load(); }

    // Stops the reader, the splitter and the writer and waits for each up to
    // `timeoutMs`; true when all have ended. The pipes are closed.
    bool StopDevice(int timeoutMs);
    // Leaves threads that would not end: the device object and its lines are
    // never freed (call instead of deleting it).
    static void Abandon(CRegistrator* device);

    // True once the device has been asked to stop.
    bool StopRequested() const { return m_bStop.load(); }
    // True once the device has failed (failure steps begun).
    bool HasFailed() const { return m_bFailed.load(); }

    CReadThread* ReadThread() const { return m_pReadThread.get(); }
    CWriteThread* WriteThread() const { return m_pWriteThread.get(); }
    CEvent& WakeEvent() { return m_WakeEvent; }
    CEvent& LinesEvent() { return m_LinesEvent; }
    uint64_t FramesSplit() const { return m_nFramesSplit.load(); }

    // ---- Called by the device's own threads ----
    // The reader gave the device up: the writer runs the failure steps.
    void OnReaderGaveUp();
    // The writer's failure steps: stop the reader and the splitter and wait for them.
    bool StopInputThreads(int timeoutMs);
    // Marks the device failed; true the first time.
    bool MarkFailed() { return !m_bFailed.exchange(true); }

protected:
    int Run() override;

private:
    void RequestSplitterStop();
    void ProcessFrame(const UsbInFrame& frame);

    const int m_nSlot;
    CDeviceHost* m_pApp;
    int m_nDeviceNumber = 0;
    DeviceTiming m_Timing;

    CEvent m_WakeEvent;   // auto-reset: the reader has put frames into the ring
    CEvent m_LinesEvent;  // auto-reset: a line changed what the writer must send
    PipeHandle m_hReadPipe = kInvalidPipe;
    PipeHandle m_hWritePipe = kInvalidPipe;
    std::unique_ptr<CReadThread> m_pReadThread;
    std::unique_ptr<CWriteThread> m_pWriteThread;
    std::array<std::unique_ptr<CPhoneLine>, 4> m_Lines;
    std::array<CPhoneLine*, 4> m_LinePtrs{};

    // Frames the splitter takes from the ring in one locked step, into a buffer
    // made with the device (a thread that allocates nothing costs no memory arena of its own).
    static constexpr int kSplitBatch = 64;
    std::unique_ptr<UsbInFrame[]> m_pBatch;

    // Listening (splitter thread only).
    int m_nListen = 0;        // 1..4: the line being listened to; 0 none
    int m_nListenCount = 0;   // samples in the block being filled
    COnePlay m_ListenBlock;

    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bFailed{false};
    std::atomic<uint64_t> m_nFramesSplit{0};
    std::mutex m_stopMutex;  // one thread at a time waits for the reader and the splitter
};
