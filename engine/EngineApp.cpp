/*
 * Implements the engine application object. The device slots, retired devices, line factory,
 * timing and dialling settings share one mutex. Devices are always stopped after that lock is
 * released, and replaced devices are kept rather than destroyed. A device whose threads will not
 * end is released from its owner and never deleted. Line lookups walk the slots through
 * Registrator and take one line's lock inside each predicate. EngineApp() returns the installed
 * instance, or a function-local static while none is installed.
 */
#include "engine/EngineApp.h"

#include "engine/calls/CallResult.h"
#include "engine/devices/Registrator.h"
#include "engine/lines/PhoneLine.h"
#include "platform/Sync.h"

std::atomic<int> g_SpyLine{0};
// Holds no state: each [] forwards to the object installed at the time of the call.
const CRegistratorSlots g_Registrators{};

namespace {
std::atomic<CEngineApp*> g_pInstalledApp{nullptr};

CEngineApp& BuiltInApp() {
    // Built on first use; at process exit its destructor stops whatever devices it holds.
    static CEngineApp app;
    return app;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < CEngineApp::kDeviceSlots; }

// Stops a device; one whose threads will not end is left alone for ever.
bool StopOrAbandon(std::unique_ptr<CRegistrator>& device, int timeoutMs) {
    if (!device) return true;
    if (device->StopDevice(timeoutMs)) return true;
    // release() empties the pointer, so nothing deletes a device whose threads may still be
    // running. false tells the caller there is nothing left to keep.
    CRegistrator::Abandon(device.release());
    return false;
}
}  // namespace

// The writer enters rows in m_Journal, which is declared before it and so already exists here.
CEngineApp::CEngineApp() { m_RecordWriter.SetJournal(&m_Journal); }

CEngineApp::~CEngineApp() {
    // Devices stop first, so no line hands the writer new work after the writer's Stop.
    StopAllDevices();
    // Every recording handed to the writer is on disk and its row queued before the queues go.
    m_RecordWriter.Stop();
    m_PlayFiles.Stop();
    // Only the installed object clears the global, so destroying another instance leaves the
    // installation alone.
    if (g_pInstalledApp.load() == this) g_pInstalledApp = nullptr;
}

CRegistrator* CEngineApp::Registrator(int slot) const {
    if (!ValidSlot(slot)) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pointer is used after the lock is released. It stays valid because a replaced device
    // moves to m_Retired instead of being destroyed.
    return m_Registrators[slot].get();
}

void CEngineApp::SetRegistrator(int slot, std::unique_ptr<CRegistrator> device) {
    if (!ValidSlot(slot)) return;
    std::unique_ptr<CRegistrator> old;
    int timeoutMs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap happens under the lock, so readers see either the old device or the new one.
        old = std::move(m_Registrators[slot]);
        m_Registrators[slot] = std::move(device);
        timeoutMs = m_DeviceTiming.stopWaitMs;
    }
    if (!old) return;
    // Stopped outside the lock: its writer may still be finishing its failure steps.
    if (!StopOrAbandon(old, timeoutMs)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Retired.push_back(std::move(old));
}

bool CEngineApp::StopAllDevices() {
    // Pointers are gathered under the lock and stopped after it. Each stop may wait up to
    // timeoutMs, and holding the lock that long would stall every Registrator call.
    std::vector<CRegistrator*> devices;
    int timeoutMs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& d : m_Registrators)
            if (d) devices.push_back(d.get());
        for (auto& d : m_Retired)
            if (d) devices.push_back(d.get());
        timeoutMs = m_DeviceTiming.stopWaitMs;
    }
    bool all = true;
    std::vector<CRegistrator*> stuck;
    for (CRegistrator* d : devices)
        if (!d->StopDevice(timeoutMs)) {
            stuck.push_back(d);
            all = false;
        }
    if (!stuck.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stuck devices are found again by address in both containers, since a device may have
        // moved from its slot to m_Retired while the lock was free.
        auto abandon = [&](std::unique_ptr<CRegistrator>& p) {
            for (CRegistrator* s : stuck)
                if (p.get() == s) CRegistrator::Abandon(p.release());
        };
        for (auto& d : m_Registrators) abandon(d);
        for (auto& d : m_Retired) abandon(d);
    }
    // What the lines handed over is on disk, and its rows queued, when the devices have stopped.
    m_RecordWriter.Flush();
    return all;
}

CRegistrator* CEngineApp::StartDevice(int slot, int deviceNumber, PipeHandle readPipe, PipeHandle writePipe,
                                      const LineSetup& setup) {
    if (!ValidSlot(slot)) {
        // No device exists to take ownership of the pipes, so they are closed here.
        CUsbIF::ClosePipe(readPipe);
        CUsbIF::ClosePipe(writePipe);
        return nullptr;
    }
    auto device = std::make_unique<CRegistrator>(slot, this);
    device->SetPipes(readPipe, writePipe);
    LineFactory factory;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The factory is copied under the lock and called outside it.
        factory = m_LineFactory;
    }
    std::array<std::unique_ptr<CPhoneLine>, 4> lines;
    for (int i = 0; i < 4; ++i) {
        const int number = deviceNumber * 4 + i + 1;
        lines[i] = factory ? factory(number) : std::make_unique<CPhoneLine>(number);
        // A null line from the factory leaves that position empty, and it gets neither SetApp nor
        // setup.
        if (!lines[i]) continue;
        lines[i]->SetApp(this);
        if (setup) setup(*lines[i]);
    }
    device->SetLines(deviceNumber, std::move(lines));
    CRegistrator* p = device.get();
    // The device goes into the slot before it starts. A failed start still leaves it there, and
    // the function then returns null.
    SetRegistrator(slot, std::move(device));
    return p->StartDevice() ? p : nullptr;
}

bool CEngineApp::ReopenDevice(const CUsbIF& usb, const ErrorDevs& failed, const LineSetup& setup) {
    if (!ValidSlot(failed.slot)) return false;
    if (CRegistrator* old = Registrator(failed.slot)) {
        // Returning before the pipes are opened keeps a second reader off the device; the slot
        // keeps the failed device.
        if (!old->StopDevice(GetDeviceTiming().stopWaitMs)) return false;
    }
    PipeHandle readPipe = usb.OpenPipe(kReadPipeName, failed.slot);
    if (readPipe == kInvalidPipe) return false;
    PipeHandle writePipe = usb.OpenPipe(kWritePipeName, failed.slot);
    if (writePipe == kInvalidPipe) {
        // The read pipe has no owner yet, so it is closed here.
        CUsbIF::ClosePipe(readPipe);
        return false;
    }
    return StartDevice(failed.slot, failed.deviceNumber, readPipe, writePipe, setup) != nullptr;
}

void CEngineApp::StopLineRecording(CPhoneLine* line) {
    if (!line) return;
    bool pending;
    {
        std::lock_guard<std::mutex> lock(line->Mutex());
        line->StopRecordingNow();
        // Also a recording the line finished itself a moment ago, still on its way to the disk.
        pending = line->IsFileBeingWritten();
    }
    // Waited for outside the line's lock: the file is complete and its row queued on return.
    if (pending) line->App().RecordWriter().Flush();
}

void CEngineApp::SetJobFolder(const std::string& folder) {
    // A separate mutex, so that reading the job folder never waits on the slot mutex.
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_strJobFolder = folder;
}

std::string CEngineApp::JobFolder() const {
    std::lock_guard<std::mutex> lock(m_jobMutex);
    return m_strJobFolder;
}

void CEngineApp::SetLineFactory(LineFactory factory) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_LineFactory = std::move(factory);
}

void CEngineApp::SetDeviceTiming(const DeviceTiming& timing) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_DeviceTiming = timing;
}

DeviceTiming CEngineApp::GetDeviceTiming() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_DeviceTiming;
}

CEngineApp& EngineApp() {
    CEngineApp* app = g_pInstalledApp.load();
    return app ? *app : BuiltInApp();
}

// Returns the previous object, so a caller can install it again later.
CEngineApp* SetEngineApp(CEngineApp* app) { return g_pInstalledApp.exchange(app); }

CLineHost& InstalledLineHost() { return EngineApp(); }
CDeviceHost& InstalledDeviceHost() { return EngineApp(); }

CEngineAppScope::CEngineAppScope(CEngineApp& app) : m_app(app), m_pPrevious(SetEngineApp(&app)) {}

CEngineAppScope::~CEngineAppScope() {
    // The devices are stopped while this object is still installed, before the previous one
    // returns.
    m_app.StopAllDevices();
    SetEngineApp(m_pPrevious);
}

CRegistrator* CRegistratorSlots::operator[](int slot) const { return EngineApp().Registrator(slot); }

DiallingSettings CEngineApp::Dialling() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Dialling;
}

void CEngineApp::SetDialling(const DiallingSettings& settings) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Dialling = settings;
        m_Dialling.Normalise();
    }
    // The two values the device threads read on every frame are kept apart as well.
    SetLineHangupTime(settings.vremyaOtboyaLinii);
    SetAttentionTone(settings.tonMezhduKpv);
}

// ---- Notification calls and line lookups --------------------------------------------------

CPhoneLine* CEngineApp::FindLineWhere(bool working, const std::function<bool(CPhoneLine&)>& f) const {
    for (int slot = 0; slot < kDeviceSlots; ++slot) {
        // Registrator takes and releases the slot lock on each call, so f always runs without it.
        CRegistrator* device = Registrator(slot);
        // Unstarted devices and devices without lines are skipped even when working is false.
        if (!device || !device->IsStarted() || !device->HasLines()) continue;
        if (working && device->HasFailed()) continue;
        for (int position = 1; position <= 4; ++position) {
            CPhoneLine* line = device->Line(position);
            if (line && f(*line)) return line;
        }
    }
    return nullptr;
}

CPhoneLine* CEngineApp::FindFreeOpovLine() const {
    return FindLineWhere(true, [](CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        // The status is read under the line's lock but can change once the lock is dropped.
        // StartOpovCall checks it again for that reason.
        return line.IsFreeForNotification() && !line.m_bDeviceFailed;
    });
}

CPhoneLine* CEngineApp::FindFreeLine() const {
    return FindLineWhere(true, [](CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return line.IsFreeForNotification() && !line.m_bDeviceFailed && !line.Config().noTrunk8;
    });
}

CPhoneLine* CEngineApp::FindLine(int lineNumber) const {
    // Looks over failed devices' lines as well.
    return FindLineWhere(false, [lineNumber](CPhoneLine& line) { return line.LineNumber() == lineNumber; });
}

void CEngineApp::GetNotifyLines(std::vector<CPhoneLine*>& lines) const {
    lines.clear();
    FindLineWhere(false, [&lines](CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        if (line.Config().notify && line.m_nType != LINE_TYPE_OFF) lines.push_back(&line);
        // Returning false keeps the walk going over every line; FindLineWhere's result is not
        // used.
        return false;
    });
}

void CEngineApp::ResetLines() {
    FindLineWhere(false, [](CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        // Only lines with a notification call in progress are stopped.
        if (line.Config().notify && line.m_bNotifyCall) line.StopOutput();
        return false;
    });
}

void CEngineApp::GetOpovLines(std::vector<CPhoneLine*>& lines) const {
    lines.clear();
    FindLineWhere(true, [&lines](CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        if (line.m_nType == LINE_TYPE_NOTIFY && line.Config().sirenControl) lines.push_back(&line);
        return false;
    });
}

bool CEngineApp::StartOpovCall(CPhoneLine* line, const std::string& number, HWND window, int cookie,
                               const uint8_t* samples, int count, bool record, const std::string& code) {
    // A call that cannot start still gives its caller its one result, which queues it again.
    auto refuse = [&] {
        // No result is posted without both a window and a non-zero cookie.
        if (window != 0 && cookie != 0)
            PostMessage(window, WM_CALL_RESULT, static_cast<WPARAM>(static_cast<LPARAM>(CALL_RESULT_REQUEUE)),
                        static_cast<LPARAM>(cookie));
        return false;
    };
    // Each refusal posts CALL_RESULT_REQUEUE once.
    if (!line || !samples || count <= 0) return refuse();
    // Read before the line is locked: nothing takes a line's lock while holding the application's.
    const DiallingSettings settings = Dialling();
    {
        // The line may have been taken since it was found free (a ring, or another
        // start): a call in progress keeps its window and cookie, and this one is refused.
        std::lock_guard<std::mutex> lock(line->Mutex());
        if (!line->m_bDeviceFailed && line->CanStartCall()) {
            // The settings copy goes in, so the line need not reach back into the application
            // object under its own lock.
            line->StartOpovCall(number, window, cookie, samples, count, record, code, settings);
            return true;
        }
    }
    return refuse();
}
