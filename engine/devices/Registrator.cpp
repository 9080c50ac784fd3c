/*
 * Runs one device's splitter thread and wires up its reader, writer and lines when the device
 * starts. Frames flow from the reader's ring, woken through m_WakeEvent, to Run, which pops them
 * in batches of up to kSplitBatch; ProcessFrame then hands each line its samples and voltage while
 * all four line locks are held. SetPipes and SetLines must come before StartDevice, which hands
 * the pipes on and clears its own copies. StopDevice and StopInputThreads share m_stopMutex, so
 * only one thread at a time waits for the reader and the splitter.
 */
#include "engine/devices/Registrator.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/devices/ReadThread.h"
#include "engine/devices/ThreadPriority.h"
#include "engine/devices/WriteThread.h"
#include "engine/lines/LineFiles.h"
#include "engine/lines/PhoneLine.h"
#include "engine/lines/PlayFileStore.h"
#include "engine/lines/RecordFileWriter.h"
#include "platform/Text.h"

// m_Timing is read through m_pApp, which works because m_pApp is declared before m_Timing and so
// is already set.
CRegistrator::CRegistrator(int slot, CDeviceHost* app)
    : m_nSlot(slot),
      m_pApp(app ? app : &InstalledDeviceHost()),
      m_Timing(m_pApp->GetDeviceTiming()),
      m_pBatch(new UsbInFrame[kSplitBatch]) {}

// Only pipes never handed to the reader or writer are still held here; StartDevice sets the handed
// ones to kInvalidPipe.
CRegistrator::~CRegistrator() {
    StopDevice(m_Timing.stopWaitMs);
    CUsbIF::ClosePipe(m_hReadPipe);
    CUsbIF::ClosePipe(m_hWritePipe);
}

void CRegistrator::SetPipes(PipeHandle readPipe, PipeHandle writePipe) {
    // Passing the handle already held keeps it open; a different handle closes the old one first.
    if (m_hReadPipe != readPipe) CUsbIF::ClosePipe(m_hReadPipe);
    if (m_hWritePipe != writePipe) CUsbIF::ClosePipe(m_hWritePipe);
    m_hReadPipe = readPipe;
    m_hWritePipe = writePipe;
}

void CRegistrator::SetLines(int deviceNumber, std::array<std::unique_ptr<CPhoneLine>, 4> lines) {
    if (m_bStarted) return;
    m_nDeviceNumber = deviceNumber;
    m_Lines = std::move(lines);
    // m_LinePtrs mirrors the owned lines, so the threads keep using raw pointers even after
    // Abandon releases ownership.
    for (int i = 0; i < 4; ++i) {
        m_LinePtrs[i] = m_Lines[i].get();
        if (m_LinePtrs[i]) m_LinePtrs[i]->SetApp(m_pApp);  // its queues and settings are the device's
    }
}

void CRegistrator::CreateLines(int deviceNumber) {
    std::array<std::unique_ptr<CPhoneLine>, 4> lines;
    for (int i = 0; i < 4; ++i) lines[i] = std::make_unique<CPhoneLine>(deviceNumber * 4 + i + 1);
    SetLines(deviceNumber, std::move(lines));
}

CPhoneLine* CRegistrator::Line(int position) const {
    // Positions are 1-based, so 0 or 5 gives null.
    if (position < 1 || position > 4) return nullptr;
    return m_LinePtrs[position - 1];
}

bool CRegistrator::StartDevice() {
    if (m_bStarted || m_bStop || !HasLines() || m_hReadPipe == kInvalidPipe || m_hWritePipe == kInvalidPipe)
        return false;
    for (CPhoneLine* line : m_LinePtrs)
        if (!line) return false;
    m_pReadThread = std::make_unique<CReadThread>(this, m_nSlot, m_Timing);
    m_pReadThread->SetPipe(m_hReadPipe);
    m_pReadThread->SetWakeEvent(&m_WakeEvent);
    // Cleared so that neither the destructor nor SetPipes closes a pipe the reader now owns.
    m_hReadPipe = kInvalidPipe;
    m_pWriteThread = std::make_unique<CWriteThread>(this, *m_pApp, m_nSlot, m_nDeviceNumber, m_Timing);
    m_pWriteThread->SetPipe(m_hWritePipe);
    m_pWriteThread->SetLinesEvent(&m_LinesEvent);
    m_pWriteThread->SetLines(m_LinePtrs);
    m_hWritePipe = kInvalidPipe;
    for (CPhoneLine* line : m_LinePtrs) {
        std::lock_guard<std::mutex> lock(line->Mutex());
        line->SetLinesEvent(&m_LinesEvent);
    }
    // The lines' file work runs on threads of its own from now on; their answer
    // and hot-line files and the call script's prompts are read ahead here,
    // before any line's lock is taken for a frame.
    m_pApp->RecordWriter().Start();
    m_pApp->PlayFiles().Start();
    CWriteThread::PreloadPrompts(m_pApp->PlayFiles());
    for (CPhoneLine* line : m_LinePtrs) {
        std::string answer, hot;
        {
            std::lock_guard<std::mutex> lock(line->Mutex());
            answer = line->Config().answerFile;
            hot = line->Config().hotFile;
        }
        m_pApp->PlayFiles().Want(kOpovWaveFolder, answer);
        m_pApp->PlayFiles().Want(kOpovWaveFolder, hot);
    }
    // The splitter starts first and the reader last, so the splitter is already waiting on
    // m_WakeEvent when the first batch arrives.
    m_bStarted = true;
    CreateThread();
    if (m_Timing.startDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_Timing.startDelayMs));
    m_pWriteThread->CreateThread();
    m_pReadThread->CreateThread();
    return true;
}

void CRegistrator::RequestSplitterStop() {
    m_bStop = true;
    m_WakeEvent.Set();
    PostQuit();
}

bool CRegistrator::StopDevice(int timeoutMs) {
    m_bStop = true;
    // m_bStop stays set even on a device that never started, so a later StartDevice returns false.
    if (!m_bStarted) return true;
    if (m_pReadThread) m_pReadThread->RequestStop();
    if (m_pWriteThread) m_pWriteThread->RequestStop();
    RequestSplitterStop();
    // The writer first: its failure steps may themselves be waiting for the reader and the splitter.
    bool ended = !m_pWriteThread || m_pWriteThread->WaitForExit(timeoutMs);
    // The writer may be in StopInputThreads; the mutex makes these waits take turns.
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (m_pReadThread && !m_pReadThread->WaitForExit(timeoutMs)) ended = false;
    if (!WaitForExit(timeoutMs)) ended = false;
    return ended;
}

void CRegistrator::Abandon(CRegistrator* device) {
    if (!device) return;
    // Ownership is released so that the unique_ptr destructors never free threads that may still
    // be running.
    CWorkerThread::Abandon(device->m_pReadThread.release());
    CWorkerThread::Abandon(device->m_pWriteThread.release());
    for (auto& line : device->m_Lines) line.release();
    CWorkerThread::Abandon(device);
}

void CRegistrator::OnReaderGaveUp() {
    // Without a writer, nothing is done.
    if (m_pWriteThread) m_pWriteThread->RequestDeviceFailure();
}

bool CRegistrator::StopInputThreads(int timeoutMs) {
    if (m_pReadThread) m_pReadThread->RequestStop();
    RequestSplitterStop();
    std::lock_guard<std::mutex> lock(m_stopMutex);
    bool ended = !m_pReadThread || m_pReadThread->WaitForExit(timeoutMs);
    if (!WaitForExit(timeoutMs)) ended = false;
    return ended;
}

int CRegistrator::Run() {
    SetCurrentThreadName(txt::Format("lr-sp%02d", m_nSlot));
    SetCurrentThreadPriority(ThreadPriority::Highest);
    // A reader always exists here, because the splitter is only created by StartDevice after the
    // reader.
    CFrameRing& ring = m_pReadThread->Ring();
    // The reader wakes the splitter once a batch: every frame in the ring is taken
    // in a few locked steps and split in order.
    UsbInFrame* const batch = m_pBatch.get();
    while (!m_bStop) {
        m_WakeEvent.Wait();
        if (m_bStop) break;
        // The listened line is chosen once per wake-up; when it matches none, the count resets and
        // any partial block is dropped.
        const int spy = g_SpyLine.load();
        m_nListen = 0;
        for (int n = 1; n <= 4; ++n)
            if (spy != 0 && m_LinePtrs[n - 1]->LineNumber() == spy) m_nListen = n;
        if (m_nListen == 0) m_nListenCount = 0;
        while (!m_bStop) {
            const int n = ring.PopBatch(batch, kSplitBatch);
            if (n == 0) break;
            // Frames taken from the ring are split even when a stop comes meanwhile,
            // so a frame is either split or still in the ring, never lost between.
            for (int i = 0; i < n; ++i) ProcessFrame(batch[i]);
        }
    }
    return 0;
}

void CRegistrator::ProcessFrame(const UsbInFrame& frame) {
    CPhoneLine* const l1 = m_LinePtrs[0];
    CPhoneLine* const l2 = m_LinePtrs[1];
    CPhoneLine* const l3 = m_LinePtrs[2];
    CPhoneLine* const l4 = m_LinePtrs[3];
    CLinesLock lock(m_LinePtrs);
    const uint8_t* b = frame.bytes;
    for (int g = 0; g < kInSampleGroups; ++g, b += 5) {
        const uint8_t low = b[4];
        if (m_nListen != 0) {
            m_ListenBlock.data[m_nListenCount++] = b[m_nListen - 1];
            if (m_nListenCount == kOnePlaySamples) {
                // The level comes from the frame that completes the block: a voltage byte of 100
                // gives 27.
                m_ListenBlock.level = static_cast<uint8_t>(std::abs(frame.Voltage(m_nListen) - 127));
                m_ListenBlock.count = kOnePlaySamples;
                m_pApp->ListenQueue().Push(m_ListenBlock);
                m_nListenCount = 0;
            }
        }
        l1->OnSample(b[0], (low >> 6) & 3);
        l2->OnSample(b[1], (low >> 4) & 3);
        l3->OnSample(b[2], (low >> 2) & 3);
        l4->OnSample(b[3], low & 3);
    }
    for (int n = 1; n <= 4; ++n) {
        const uint8_t v = frame.Voltage(n);
        // The first argument is the distance from 0 V (127): v = 140 gives 13.
        m_LinePtrs[n - 1]->OnFrame(std::abs(v - 127), v);
    }
    ++m_nFramesSplit;
}
