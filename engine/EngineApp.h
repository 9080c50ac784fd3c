// The engine-side part of Dovrel's application object: the engine-wide state
// that the device threads touch, and the steps of the registration window that
// build, stop and restore devices. Dovrel's application object derives from it;
// tests and benchmarks use it alone.
//
// What it holds, each guarded for the threads that share it:
//   - the 32 device slots (g_Registrators): written by the user-interface thread
//     (discovery, restore), read by any thread. A device replaced in its slot is
//     stopped and kept until the application object ends, because line pointers
//     taken from it may still be held;
//   - the failed-device queue m_arrErrorDevs (the writer thread appends, the
//     registration window's timer walks it) and the registration window's handle
//     that WM_DEVICE_FAILED goes to;
//   - the listening queue m_arrOnePlay (the splitter appends, the line test
//     dialog takes);
//   - the finished-recording queue m_arrBaseRec (the recording writer appends
//     a line's row once its file is complete, the registration window's timer
//     drains it; never limited, so no finished recording is dropped) and the
//     journal that keeps those rows on disk until they are in the register;
//   - the recording writer (CRecordFileWriter) and the play-file store
//     (CPlayFileStore): the lines' file writes and reads, done on threads of
//     their own (started with the first device) so that no line waits for the
//     disk under its lock;
//   - the waits of the device threads (DeviceTiming) and the settings the lines
//     and the writer read: the dialling settings, whether a notification run
//     is active, and the current job folder;
//   - the line lookups and the start of notification calls, which the
//     notification code uses through the application object.
//
// The lines reach it only through CLineHost (engine/lines/LineHost.h), the devices
// and their threads only through CDeviceHost (engine/devices/DeviceHost.h).
//
// One instance is installed for the process (SetEngineApp); EngineApp() returns
// it, or a built-in instance while none is installed.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/calls/DiallingSettings.h"
#include "engine/devices/DeviceHost.h"
#include "engine/devices/DeviceTiming.h"
#include "engine/devices/ErrorDevs.h"
#include "engine/devices/OnePlay.h"
#include "engine/devices/UsbIF.h"
#include "engine/lines/BaseRec.h"
#include "engine/lines/LockedQueue.h"
#include "engine/lines/PlayFileStore.h"
#include "engine/lines/RecordFileWriter.h"
#include "engine/lines/RecordJournal.h"
#include "platform/WindowMsg.h"

class CPhoneLine;
class CRegistrator;

// Blocks the listening queue keeps when nobody takes them (50 s of audio); older ones are dropped.
constexpr size_t kOnePlayQueueLimit = 1200;

class CEngineApp : public CDeviceHost {
public:
    static constexpr int kDeviceSlots = 32;

    using LineFactory = std::function<std::unique_ptr<CPhoneLine>(int lineNumber)>;
    using LineSetup = std::function<void(CPhoneLine& line)>;

    CEngineApp();
    ~CEngineApp() override;  // stops every device it holds
    CEngineApp(const CEngineApp&) = delete;
    CEngineApp& operator=(const CEngineApp&) = delete;

    // ---- Device slots ----
    CRegistrator* Registrator(int slot) const;
    // Puts a device into a slot (null empties it). A device that was there is
    // stopped and kept until this object ends.
    void SetRegistrator(int slot, std::unique_ptr<CRegistrator> device);
    // Stops every device (exit, tests) and waits until the recording writer has
    // done what the lines handed it; true when all threads ended.
    bool StopAllDevices();

    // ---- Building and restoring devices ----
    // Makes the device of `slot` over its two open pipes (the device owns them
    // from here on, also when it cannot start): its four lines, numbered
    // deviceNumber*4+1 to +4, are made by the line factory and set up by `setup`
    // (the channel configuration), and its threads are started. The device is
    // put into the slot in any case; returns it, or null when it did not start.
    CRegistrator* StartDevice(int slot, int deviceNumber, PipeHandle readPipe, PipeHandle writePipe,
                              const LineSetup& setup = {});
    // Restore of a failed device: its old threads are stopped first (so no two
    // readers ever share the device), then its pipes are opened again through
    // `usb` and a new device with new lines is started in the slot. False when
    // the old threads would not end or a pipe does not open (the slot keeps the
    // failed device).
    bool ReopenDevice(const CUsbIF& usb, const ErrorDevs& device, const LineSetup& setup = {});
    // The lines new devices get (plain CPhoneLine objects by default).
    void SetLineFactory(LineFactory factory);

    void SetDeviceTiming(const DeviceTiming& timing);
    DeviceTiming GetDeviceTiming() const override;

    // ---- Failed devices ----
    CLockedQueue<ErrorDevs> m_arrErrorDevs;
    void SetDeviceWindow(HWND window) { m_hDeviceWindow = window; }
    HWND DeviceWindow() const override { return m_hDeviceWindow.load(); }
    CLockedQueue<ErrorDevs>& FailedDevices() override { return m_arrErrorDevs; }

    // ---- Listening ----
    CLockedQueue<COnePlay> m_arrOnePlay{kOnePlayQueueLimit};
    CLockedQueue<COnePlay>& ListenQueue() override { return m_arrOnePlay; }

    // ---- Finished recordings ----
    CLockedQueue<CBaseRec> m_arrBaseRec;
    CLockedQueue<CBaseRec>& FinishedRecords() override { return m_arrBaseRec; }
    // Finishes the recording in progress of `line` at once (device failure, exit):
    // the file is complete and its record queued on return, even when no sample
    // comes any more. Takes the line's lock, then waits for the recording writer.
    static void StopLineRecording(CPhoneLine* line);
    // The writer of the lines' recording files, and the store of their play files.
    CRecordFileWriter& RecordWriter() override { return m_RecordWriter; }
    // The journal of the finished recordings' rows (CRecordJournal): the
    // recording writer enters every registered recording in it; it keeps no
    // file until the program gives it one (SetFiles).
    CRecordJournal& Journal() { return m_Journal; }
    CPlayFileStore& PlayFiles() override { return m_PlayFiles; }

    // ---- Notification calls and line lookups (user-interface thread) ----
    // The lookups go over the device slots 0 to 31 and their lines 1 to 4,
    // skipping slots without started lines; each takes one line's lock at a time.
    //
    // Starts a notification call on `line` (found free by FindFreeOpovLine or
    // FindFreeLine): `number`, the result window and cookie (the job row), the
    // message samples (the caller's buffer, kept until the result has come) and
    // their count, the record flag and the expected code (empty: none). The
    // window gets exactly one WM_CALL_RESULT (code, cookie) for the call. False,
    // and nothing started, without a line, without a message, on a line whose
    // device has failed, or on a line with a call in progress (taken since it was
    // found free); such a call gets result 4 (CALL_RESULT_REQUEUE) as its one
    // result, and the call in progress keeps its own. Takes the line's lock.
    bool StartOpovCall(CPhoneLine* line, const std::string& number, HWND window, int cookie, const uint8_t* samples,
                       int count, bool record, const std::string& code);
    // The first free notification line (`opovesh` set, type not 0, status 0) of
    // a working device, or null.
    CPhoneLine* FindFreeOpovLine() const;
    // The same among the lines that may dial numbers beginning with "8" (`net_8` clear).
    CPhoneLine* FindFreeLine() const;
    // The line with that number, or null.
    CPhoneLine* FindLine(int lineNumber) const;
    // Every notification line (`opovesh` set, type not 0) of the started
    // devices, busy or free, failed devices' lines included (they may come back).
    void GetNotifyLines(std::vector<CPhoneLine*>& lines) const;
    // Stops every notification call in progress, without a result; conversations
    // being recorded on notification lines go on.
    void ResetLines();
    // Every siren line (type 6 with `sir_ctrl`) of a working device.
    void GetOpovLines(std::vector<CPhoneLine*>& lines) const;

    // ---- Settings used by the device threads ----
    // The dialling settings (a copy; set at start-up and by the settings page).
    DiallingSettings Dialling() const override;
    void SetDialling(const DiallingSettings& settings);
    // Время_отбоя_линии: line hang-up time in tenths of a second (default 12).
    void SetLineHangupTime(int tenths) { m_nLineHangupTime = tenths; }
    int LineHangupTime() const override { return m_nLineHangupTime.load(); }
    // ТонМеждуКПВ: the attention signal while the ring-back tone is heard (0 none, 1, 2; default 2).
    void SetAttentionTone(int mode) { m_nAttentionTone = mode; }
    int AttentionTone() const override { return m_nAttentionTone.load(); }
    // A notification run is active (notification lines then take rings and get no warnings).
    void SetNotifyRunActive(bool active) { m_bNotifyRunActive = active; }
    bool NotifyRunActive() const override { return m_bNotifyRunActive.load(); }
    // The folder of the current notification job (answer recordings go to its "ZVUK").
    void SetJobFolder(const std::string& folder);
    std::string JobFolder() const override;

private:
    // Calls `f` for every line of the started devices in slot and line order
    // (with `working`, only of devices that have not failed) until it returns true;
    // returns that line or null. `f` runs without any lock held.
    CPhoneLine* FindLineWhere(bool working, const std::function<bool(CPhoneLine&)>& f) const;

    mutable std::mutex m_mutex;  // the slots, the retired devices, the factory and the timing
    std::array<std::unique_ptr<CRegistrator>, kDeviceSlots> m_Registrators;
    std::vector<std::unique_ptr<CRegistrator>> m_Retired;
    LineFactory m_LineFactory;
    DeviceTiming m_DeviceTiming;
    std::atomic<HWND> m_hDeviceWindow{0};
    DiallingSettings m_Dialling;  // under m_mutex
    std::atomic<int> m_nLineHangupTime{12};
    std::atomic<int> m_nAttentionTone{2};
    std::atomic<bool> m_bNotifyRunActive{false};
    mutable std::mutex m_jobMutex;
    std::string m_strJobFolder;
    // The journal outlives the writer, whose last jobs still enter their rows in it.
    CRecordJournal m_Journal;
    // After the queues, so that they are ended (every job done) first.
    CRecordFileWriter m_RecordWriter;
    CPlayFileStore m_PlayFiles;
};

// The installed application object (a built-in one while none is installed).
CEngineApp& EngineApp();
// Installs `app` (null returns to the built-in one); returns the one installed before.
CEngineApp* SetEngineApp(CEngineApp* app);

// Installs an application object for a scope (tests): at the end its devices are
// stopped and the previous object is installed again.
class CEngineAppScope {
public:
    explicit CEngineAppScope(CEngineApp& app);
    ~CEngineAppScope();
    CEngineAppScope(const CEngineAppScope&) = delete;
    CEngineAppScope& operator=(const CEngineAppScope&) = delete;

private:
    CEngineApp& m_app;
    CEngineApp* m_pPrevious;
};

// The device slots of the installed application object: g_Registrators[slot]
// is the slot's device or null.
class CRegistratorSlots {
public:
    CRegistrator* operator[](int slot) const;
};
extern const CRegistratorSlots g_Registrators;

// g_SpyLine (the line being listened to) is declared in engine/devices/DeviceHost.h.
