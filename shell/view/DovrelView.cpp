/*
 * Runs the registration window: at start-up it marks every known device absent, finds the USB
 * recorders, has the operator register unknown ones, starts each registered recorder in the slot
 * of its USB index and writes the line status into the lines table. A timer then drives Tick,
 * which copies each running line's state into m_state, moves queued recordings into the register
 * (widening it when a line number does not fit), retries failed devices and logs an uptime line
 * each minute. The grid never reads the engine directly: its calculated columns and colours come
 * from m_state and the `lines` table. FinishForExit stops the timer and the devices, writes the
 * register once more and saves the rows still waiting to the journal. Table errors raised while a
 * tick or the exit runs are collected by a CFoxErrorCatcher and passed to TellTableFaults.
 */
#include "shell/view/DovrelView.h"

#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/EngineApp.h"
#include "engine/devices/Registrator.h"
#include "engine/lines/BaseRec.h"
#include "engine/lines/LineConfig.h"
#include "engine/lines/PhoneLine.h"
#include "platform/AccessCheck.h"
#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"
#include "shell/app/DovrelApp.h"
#include "shell/tables/FoxErrorCatcher.h"
#include "shell/tables/SpeakBacklog.h"
#include "shell/view/DlgAppendDevs.h"

// Set on the enclosing frame by OnInitialUpdate, not on the view itself.
const char* const CDovrelView::kTitle = "Окно регистрации";
// Filled with the register path by WidenRegister; it is told at most once per window, since
// m_bWidenTold is never reset here.
const char* const CDovrelView::kRegisterInUseText =
    "Реестр %s открыт другой программой и не принимает линии выше 99.\r\n"
    "Их записи ждут и будут внесены, когда реестр освободится.";

namespace {

// Columns (1-based, in display order).
enum Column { COL_SPY = 1, COL_NUMBER, COL_NAME, COL_STATUS, COL_TEXT, COL_TYPE };

// Used by GetCellColors; a recording line gets this background and text in its number cell, but a
// line in notify status then has its text colour replaced by kNotifyText while the background
// stays.
constexpr COLORREF kRecordingBack = RGB(64, 255, 255);
constexpr COLORREF kRecordingText = RGB(255, 0, 0);
constexpr COLORREF kNotifyText = RGB(0, 0, 255);
constexpr COLORREF kDeviceErrorText = RGB(240, 0, 0);
// Passed to SetCursorColors in OnInitialUpdate for the grid's current row.
constexpr COLORREF kCursorText = RGB(10, 10, 10);
constexpr COLORREF kCursorBack = RGB(221, 221, 221);

// What the four lines of a failed device show.
const char* const kFailureTexts[4] = {"Проверьте подключение", "регистратора к USB2.0", "и наличие заземления",
                                      "   компьютера !!!"};

// The device of a slot when it runs: started and not failed.
CRegistrator* RunningDevice(int slot) {
    // Empty, not started, failed or line-less slots give null, so ForEachRunningLine and
    // FindRunningLine skip the lines of a failed device. Callers pass slots in 0..kDeviceSlots-1.
    CRegistrator* dev = g_Registrators[slot];
    if (!dev || !dev->IsStarted() || dev->HasFailed() || !dev->HasLines()) return nullptr;
    return dev;
}

// A box that does not wait for the operator, so the timer goes on while it is
// shown. Unattended runs print it instead, as they print every box.
void ShowNoticeBox(QWidget* owner, const std::string& text) {
    // Any non-empty value other than "0" means an unattended run: LR_AUTO_ANSWER=1 prints the text
    // to stderr, LR_AUTO_ANSWER=0 or an unset variable shows the box.
    if (const char* a = std::getenv("LR_AUTO_ANSWER"); a && *a && std::string(a) != "0") {
        std::fprintf(stderr, "[%s] %s\n", GetAppTitle().c_str(), text.c_str());
        return;
    }
    // Parented to the owner and freed by WA_DeleteOnClose; show() on a non-modal box returns at
    // once, so the caller does not wait.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(GetAppTitle()),
                                QString::fromStdString(text), QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

}  // namespace

CDovrelView::CDovrelView(QWidget* parent) : CBrows(parent) {
    // Default notice hook; m_showNotice is replaced to change how notices reach the operator.
    m_showNotice = [this](const std::string& text) { ShowNoticeBox(this, text); };
    // The router behind the context menu: each ID maps to the handler of the current grid row.
    m_pCommands = new CCommandRouter(this);
    m_pCommands->Add(ID_EDIT_SETTINGS, [this] { OnEditSettings(); });
    m_pCommands->Add(ID_START_RECORDING, [this] { OnStartRecording(); });
    m_pCommands->Add(ID_STOP_RECORDING, [this] { OnStopRecording(); });
    // The device slots belong to this window from now on.
    for (int slot = 0; slot < CEngineApp::kDeviceSlots; ++slot) App().SetRegistrator(slot, nullptr);
}

// The device window is cleared only while it is still this view's handle, so a window registered
// since is left as it is.
CDovrelView::~CDovrelView() {
    if (App().DeviceWindow() == GetSafeHwnd()) App().SetDeviceWindow(0);
}

// ---------------------------------------------------------------- start-up

void CDovrelView::OnInitialUpdate() {
    // Guard so a second call does not run discovery again or start a second timer.
    if (m_bInitialUpdateDone) return;
    m_bInitialUpdateDone = true;
    if (QWidget* frame = window(); frame && frame != this) frame->setWindowTitle(kTitle);
    App().SetDeviceWindow(GetSafeHwnd());

    // Order matters: DiscoverDevices sets each device's Notfound flag, which MarkLineStatus then
    // reads.
    DiscoverDevices();
    MarkLineStatus();

    // Names are rebuilt from records 1..min(count, size): record 3 goes to g_LineNames[2]. A
    // record whose Goto fails keeps an empty name, and a lines table that does not open leaves all
    // names empty.
    for (auto& name : g_LineNames) name.clear();
    const long count = m_linesCfg.EnsureOpen("OnInitialUpdate") ? m_linesCfg.RecCount() : 0;
    for (long rec = 1; rec <= std::min<long>(count, static_cast<long>(g_LineNames.size())); ++rec)
        if (m_linesCfg.Goto(rec)) g_LineNames[static_cast<size_t>(rec - 1)] = m_linesCfg.m_Name.GetString();

    AddColumns();
    SetTable(&m_lines);
    // Seeds the minute counter, so Tick logs only when the next minute begins.
    m_nLastMinute = Clock::Now() / 60;
    SetTimer(kTimerId, kTimerMs);
    SetCursorColors(kCursorText, kCursorBack);
    PostStartView();
}

// Order must match the Column enum, because GetCalcText maps the 0-based grid column to it by
// adding 1; the name column is a field column and takes no calculated text.
void CDovrelView::AddColumns() {
    AddCalcColumn(0, "Ш", 20, 1);
    AddCalcColumn(0, "№", 30, 1);
    AddColumn(&m_lines.m_Name, "Название", 250);
    AddCalcColumn(0, "Статус канала", 160);
    AddCalcColumn(0, "Номер", 210);
    AddCalcColumn(0, "Тип канала", 210);
}

void CDovrelView::PostStartView() {
    UINT command = 0;
    // ZAPUSK_VID picks the start view: 4, 2 or 3, or 1 post a frame command, any other value posts
    // none.
    switch (GetProfileInt(kSettingsSection, "ZAPUSK_VID", 0)) {
    case 4: command = ID_VIEW_AUTOOPOV; break;
    case 2:
    case 3: command = ID_VIEW_OPOVSTART; break;
    case 1: command = ID_VIEW_EXTOPOV; break;
    default: break;
    }
    if (command == 0) {
        g_StartViewPending = 0;
        return;
    }
    if (m_pFrameCommands) m_pFrameCommands->Post(command);
    // Set to 1 whenever a command was chosen, including when no frame router exists to post it.
    g_StartViewPending = 1;
}

// ---------------------------------------------------------------- devices

bool CDovrelView::DevsHaveSystem(const std::string& devicePath) {
    // Scans the device table from its first record and compares paths exactly; it moves the
    // table's current record, so callers cannot rely on the position afterwards.
    for (bool on = m_devs.Rewind(); on && !m_devs.Eof(); on = m_devs.Next())
        if (m_devs.m_Devsystem.GetString() == devicePath) return true;
    return false;
}

void CDovrelView::RegisterNewDevice(const std::string& devicePath) {
    // The dialog gets m_devs by reference and runs modally, so any record it adds is in the table
    // when DiscoverDevices scans it again in step 4.
    CDlgAppendDevs dlg(m_devs, devicePath, this);
    RunModal(dlg);
}

void CDovrelView::DiscoverDevices() {
    // A view-only window touches no device and no table flag.
    if (g_ViewOnly) return;

    // 1. Every known device counts as absent until it is found.
    for (bool on = m_devs.Rewind(); on && !m_devs.Eof(); on = m_devs.Next()) {
        // A record that cannot be edited keeps the Notfound value it had.
        if (!m_devs.Edit(-1)) continue;
        m_devs.m_Notfound = true;
        m_devs.Write();
    }

    // 2. The recorders present.
    m_usb.SetGuid(kRecorderClassGuid);
    // With no recorders every record stays marked absent. The box is shown only when no start view
    // is set, so a start into another view is not held by it.
    if (!m_usb.FindDevices()) {
        const char* text = "Регистраторы не найдены.";
        CDovrelApp::WriteLog(text);
        if (GetProfileInt(kSettingsSection, "ZAPUSK_VID", 0) == 0) AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int count = m_usb.DeviceCount();

    // 3. New recorders are registered by the operator.
    for (int slot = 0; slot < count; ++slot) {
        // The USB enumeration index is the slot a device will be started in.
        const std::string path = m_usb.DevicePath(slot);
        if (!DevsHaveSystem(path)) RegisterNewDevice(path);
    }

    // 4. Each registered device that is present is started in its slot.
    for (bool on = m_devs.Rewind(); on && !m_devs.Eof(); on = m_devs.Next()) {
        const std::string system = m_devs.m_Devsystem.GetString();
        const std::string name = m_devs.m_Devname.GetString();
        int slot = -1;
        // Takes the first USB index whose path matches the record; -1 when none does.
        for (int s = 0; s < count && slot < 0; ++s)
            if (system == m_usb.DevicePath(s)) slot = s;
        if (slot < 0) {
            CDovrelApp::WriteLog(txt::Format("Устройство \"%s\" не обнаружено.", name.c_str()));
            continue;
        }
        // Found devices are cleared of Notfound before the slot limit is checked, so one beyond
        // the limit still counts as present.
        if (m_devs.Edit(-1)) {
            m_devs.m_Notfound = false;
            m_devs.Write();
        }
        if (slot >= CEngineApp::kDeviceSlots) {
            // The window serves 32 devices; one found further on is left alone.
            CDovrelApp::WriteLog(
                txt::Format("Устройство \"%s\" не подключено: больше %d регистраторов.", name.c_str(),
                            CEngineApp::kDeviceSlots));
            continue;
        }
        // Both pipes must open; the failures are only logged, and the loop goes on with the next
        // record.
        PipeHandle readPipe = m_usb.OpenPipe(kReadPipeName, slot);
        if (readPipe == kInvalidPipe)
            CDovrelApp::WriteLog(txt::Format(
                "Error opening Read device: %s\n\nApplication is aborting.\nReset hardware and try again.",
                kReadPipeName));
        PipeHandle writePipe = m_usb.OpenPipe(kWritePipeName, slot);
        if (writePipe == kInvalidPipe)
            CDovrelApp::WriteLog(txt::Format(
                "Error opening Write device: %s\n\nApplication is aborting.\nReset hardware and try again.",
                kWritePipeName));
        if (readPipe == kInvalidPipe || writePipe == kInvalidPipe) {
            CUsbIF::ClosePipe(readPipe);
            CUsbIF::ClosePipe(writePipe);
            continue;
        }
        StartDevice(slot, static_cast<int>(m_devs.m_Devid.GetLng()) - 1, readPipe, writePipe);
    }
}

// For each device, seeks its first lines record by devid and writes Status on up to four records
// in index order: -1 for an absent device, else the position 1..4. A devid with no lines record is
// skipped.
void CDovrelView::MarkLineStatus() {
    // A view-only window leaves the shared table to the recording one.
    if (g_ViewOnly) return;
    if (!m_linesCfg.EnsureOpen("MarkLineStatus")) return;
    for (bool on = m_devs.Rewind(); on && !m_devs.Eof(); on = m_devs.Next()) {
        const long devid = m_devs.m_Devid.GetLng();
        const bool notFound = m_devs.m_Notfound.GetLng() != 0;
        if (!m_linesCfg.m_tagDevid.Seek("==", devid)) continue;
        for (int lins = 1; lins <= 4 && !m_linesCfg.m_tagDevid.Eof(); ++lins) {
            if (m_linesCfg.Edit(-1)) {
                m_linesCfg.m_Status = notFound ? -1 : lins;
                m_linesCfg.Write();
            }
            m_linesCfg.m_tagDevid.Skip(1);
        }
    }
}

CRegistrator* CDovrelView::StartDevice(int slot, int deviceNumber, PipeHandle readPipe, PipeHandle writePipe) {
    // The callback configures each line from the lines table as the engine creates it.
    return App().StartDevice(slot, deviceNumber, readPipe, writePipe,
                             [this](CPhoneLine& line) { ConfigureLine(&line); });
}

void CDovrelView::ConfigureLine(CPhoneLine* line) {
    if (!line || !m_linesCfg.EnsureOpen("ConfigureLine")) return;
    const int number = line->LineNumber();
    if (number < 1 || number > m_linesCfg.RecCount() || !m_linesCfg.Goto(number)) return;
    const LinesRecord record = m_linesCfg.ReadLinesRecord();
    // The greeting and answer file names are checked and resolved inside their folder by the line.
    line->Configure(MakeLineConfig(record));
    if (number == 4 && App().m_nAutoStart == 1 && record.type == LINE_TYPE_DEVICE)
        App().RestartBskThread(GetSafeHwnd());
}

void CDovrelView::EditLineSettings(int line) {
    // The admin check comes first, so a non-admin never reaches the editor, even to view.
    if (!rights::CheckAdmin()) return;
    if (line <= 0 || !m_runLineEditor) return;
    LineEditRequest request;
    request.line = line;
    request.readOnly = g_ViewOnly != 0;
    // The editor is opened read-only in a view-only window; confirming it there only brings the
    // box, and no line is reconfigured.
    if (m_runLineEditor(request) != IDOK) return;
    if (g_ViewOnly) {
        AfxMessageBox("Доступно только для просмотра!");
        return;
    }
    // Every running line with that number reads its record again; then the page is redrawn.
    ForEachRunningLine([&](CPhoneLine* l) {
        if (l->LineNumber() == line) ConfigureLine(l);
    });
    FillPage(false);
}

// Reached through WM_DEVICE_FAILED with the slot in wParam.
void CDovrelView::OnDeviceFailed(int slot) {
    CRegistrator* dev = g_Registrators[slot];
    // A late message about a slot whose device has been replaced since changes nothing.
    if (!dev || !dev->HasFailed()) return;
    for (int position = 1; position <= 4; ++position) {
        CPhoneLine* line = dev->Line(position);
        if (!line) continue;
        // Each line's recording is stopped and its row marked with a device error; the four rows
        // show the four kFailureTexts in order, so together they read as one message.
        CEngineApp::StopLineRecording(line);
        if (LineState* s = State(line->LineNumber())) {
            s->status = LINE_STATUS_DEVICE_ERROR;
            s->recording = 0;
            s->text = kFailureTexts[position - 1];
        }
    }
    FillPage(false);
}

bool CDovrelView::ReopenDevice(const ErrorDevs& device) {
    // Uses the same configuring callback as StartDevice, so a restored line gets its table
    // settings again.
    return App().ReopenDevice(m_usb, device, [this](CPhoneLine& line) { ConfigureLine(&line); });
}

// ---------------------------------------------------------------- timer

void CDovrelView::OnTimer(UINT id) {
    if (id != kTimerId) return;
    // Stopped while it works, so ticks never overlap (a box shown by a tick included).
    KillTimer(kTimerId);
    Tick();
    // Rearmed only while the window is not finished, so no tick runs after FinishForExit.
    if (!m_bFinished) SetTimer(kTimerId, kTimerMs);
}

void CDovrelView::Tick() {
    // While cleaning runs the whole tick is skipped; OnTimer still rearms the timer.
    if (g_CleaningActive) return;
    // A table that fails is told once, without a box that would stop this timer.
    CFoxErrorCatcher catcher;

    // 1. The lines' state.
    ForEachRunningLine([this](CPhoneLine* line) {
        // State is copied first, then the optional serve hook sees the line.
        UpdateLineState(line);
        if (m_serveLine) m_serveLine(*line);
    });

    // 2. The register.
    if (m_nRegisterWait > 0) {
        // After a failed write, kRegisterRetryTicks ticks pass before the next try.
        --m_nRegisterWait;
    } else {
        if (!WriteRegister()) m_nRegisterWait = kRegisterRetryTicks;
    }
    // A `lines` table that did not open was reported once at start-up, not every second.
    if (m_lines.IsOpen()) FillPage(false);

    // 3. Failed devices.
    RestoreStep();

    // 4. The status line, on the first tick of every minute.
    const std::time_t now = Clock::Now();
    // Minutes by integer division: at now = 125 the minute is 2, and the line is logged when now
    // reaches 180.
    if (now / 60 != m_nLastMinute) {
        m_nLastMinute = now / 60;
        // Uptime is measured from g_tmStart, the program start.
        CDovrelApp::WriteLog(MinuteLogLine(now - g_tmStart));
        LogRowsWaiting();
    }
    // Errors caught during this tick are told after all steps are done.
    TellTableFaults(catcher.Errors());
}

void CDovrelView::TellTableFaults(const std::vector<std::string>& boxes) {
    // Every notice is logged; it reaches the operator only while the window is not finished, so
    // during exit faults go to the log alone.
    for (const std::string& notice : m_faults.Take(boxes)) {
        CDovrelApp::WriteLog(notice);
        if (m_showNotice && !m_bFinished) m_showNotice(notice);
    }
}

// Visits positions 1..4 of every running device in slot order, skipping positions without a line.
template <class F>
void CDovrelView::ForEachRunningLine(F f) {
    for (int slot = 0; slot < CEngineApp::kDeviceSlots; ++slot) {
        CRegistrator* dev = RunningDevice(slot);
        if (!dev) continue;
        for (int position = 1; position <= 4; ++position)
            if (CPhoneLine* line = dev->Line(position)) f(line);
    }
}

// Returns the first running line with this number; null when none, including when its device has
// failed.
CPhoneLine* CDovrelView::FindRunningLine(int number) {
    for (int slot = 0; slot < CEngineApp::kDeviceSlots; ++slot) {
        CRegistrator* dev = RunningDevice(slot);
        if (!dev) continue;
        for (int position = 1; position <= 4; ++position) {
            CPhoneLine* line = dev->Line(position);
            if (line && line->LineNumber() == number) return line;
        }
    }
    return nullptr;
}

void CDovrelView::UpdateLineState(CPhoneLine* line) {
    // Rows are indexed by line number; a null line or one outside 1..kMaxLines changes nothing.
    LineState* s = line ? State(line->LineNumber()) : nullptr;
    if (!s) return;
    // The line's fields are read under its own mutex, the same one the recording handlers take.
    std::lock_guard<std::mutex> lock(line->Mutex());
    // A line with no type shows no connection and no text, whatever status the engine holds.
    if (line->m_nType <= 0) {
        s->status = LINE_STATUS_NO_CONNECTION;
        s->text.clear();
    } else {
        s->status = line->m_nStatus;
        s->text = line->m_strText;
    }
    s->recording = line->IsRecording() ? 1 : 0;
}

// Returns false only when the register cannot be opened or a row cannot be appended; rows passed
// over for width do not count as failure. m_nWidenWait counts down on every call, empty queue
// included.
bool CDovrelView::WriteRegister() {
    CLockedQueue<CBaseRec>& queue = App().m_arrBaseRec;
    if (m_nWidenWait > 0) --m_nWidenWait;
    if (queue.Empty()) {
        NoteRegisterOutcome(true, 0);
        return true;
    }
    // The register is opened afresh for every batch: opening checks its header
    // against the file, so a register damaged since the last call (cut short,
    // header overwritten, replaced) is found before a row goes into it.
    CFoxTblSpeak& speak = *m_pSpeak;
    speak.Close();
    // Only this thread takes from the queue, and the recording writer only adds
    // at its end, so the entries before `waiting` stay put: rows whose line the
    // register cannot hold yet, passed over until it has been widened.
    size_t waiting = 0;
    size_t written = 0;
    bool ok = true;
    for (;;) {
        CBaseRec rec;
        const bool any = queue.Modify([&](std::deque<CBaseRec>& items) {
            // Stops once every row left has been passed over. For three rows where the first does
            // not fit and widening is refused: waiting becomes 1, the other two are written and
            // erased, the size is 1 and the loop ends.
            if (waiting >= items.size()) return false;
            rec = items[waiting];
            return true;
        });
        if (!any) break;
        if (!speak.EnsureOpen("WriteRegister")) {
            ok = false;
            break;
        }
        // A row whose line does not fit tries a widening; after a successful one the same row is
        // tried again, and EnsureOpen reopens the register WidenRegister closed.
        if (!speak.HoldsLine(rec.lineNumber)) {
            if (!WidenRegister()) ++waiting;
            continue;
        }
        if (!speak.AppendRecording(rec)) {
            ok = false;
            break;
        }
        // A row written marks the register's path as cleared in m_faults.
        m_faults.Cleared(speak.Path());
        // A recording leaves the queue only once its row is in the register.
        queue.Modify([waiting](std::deque<CBaseRec>& items) {
            // Erases the row read at the same index, since rows are removed only on this thread.
            if (waiting < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(waiting));
        });
        ++written;
    }
    // The rows on the disk first (a power cut loses none of them), then the
    // journal keeps only what still waits.
    if (written > 0 && speak.Flush()) App().Journal().Settle(queue);
    NoteRegisterOutcome(ok, static_cast<int>(written));
    // The next try starts from a new object, as the next start of the program
    // would: nothing this one kept of the failure (or of a register mended or
    // put back meanwhile) carries over.
    if (!ok) m_pSpeak = std::make_unique<CFoxTblSpeak>();
    return ok;
}

// A failure opens a waiting period at its first time and counts tries and rows written meanwhile;
// the first success logs the totals and resets them. Fail with 2 written, fail with 0, succeed
// with 3: logs 5 rows and 2 tries.
void CDovrelView::NoteRegisterOutcome(bool ok, int written) {
    if (!ok) {
        if (m_tmRowsWait == 0) m_tmRowsWait = Clock::Now();
        ++m_nRowsWaitTries;
        m_nRowsWaitWritten += written;
        return;
    }
    if (m_tmRowsWait == 0) return;
    m_nRowsWaitWritten += written;
    CDovrelApp::WriteLog(txt::Format("Записано в реестр %d записей, ожидавших записи с %s (неудачных попыток: %d)",
                                     m_nRowsWaitWritten, Clock::Format("%d.%m.%Y %H:%M:%S", m_tmRowsWait).c_str(),
                                     m_nRowsWaitTries));
    m_tmRowsWait = 0;
    m_nRowsWaitTries = 0;
    m_nRowsWaitWritten = 0;
}

// Called each minute by Tick while a waiting period is open; the count is the queue's current
// size.
void CDovrelView::LogRowsWaiting() const {
    if (m_tmRowsWait == 0) return;
    CDovrelApp::WriteLog(txt::Format("Ждут записи в реестр %d записей: с %s, неудачных попыток: %d",
                                     static_cast<int>(App().m_arrBaseRec.Size()),
                                     Clock::Format("%d.%m.%Y %H:%M:%S", m_tmRowsWait).c_str(), m_nRowsWaitTries));
}

bool CDovrelView::WidenRegister() {
    // At most one attempt per kRegisterRetryTicks calls to WriteRegister, which counts
    // m_nWidenWait down; a success zeroes it so the next row may widen again at once.
    if (m_nWidenWait > 0) return false;
    m_nWidenWait = kRegisterRetryTicks;
    // Nothing of this program may hold the register while it is widened.
    m_pSpeak->Close();
    // The app's own register table is closed too.
    App().m_tblSpeak.Close();
    const FoxWidenOutcome out = App().WidenRegister();
    if (out.result == FoxWiden::Widened) {
        m_nWidenWait = 0;
        return true;
    }
    // An in-use register is told once per window; other outcomes only return false.
    if (out.result == FoxWiden::InUse && !m_bWidenTold) {
        m_bWidenTold = true;
        const std::string notice = txt::Format(kRegisterInUseText, CDovrelApp::RegisterPath().c_str());
        CDovrelApp::WriteLog(notice);
        if (m_showNotice && !m_bFinished) m_showNotice(notice);
    }
    return false;
}

// Each call ages every entry by one tick and retries an entry whose count passes
// kRestoreAfterTicks, resetting it to 0. A success ends the call, so entries after it are not aged
// this tick; a failure goes on to the next entry.
void CDovrelView::RestoreStep() {
    CLockedQueue<ErrorDevs>& queue = App().m_arrErrorDevs;
    // Entries are only appended by the device writers and removed here, so an
    // index stays valid between the locked steps. The queue is never locked
    // while a device is being opened.
    for (size_t i = 0;; ++i) {
        ErrorDevs due;
        bool attempt = false;
        const bool inRange = queue.Modify([&](std::deque<ErrorDevs>& items) {
            if (i >= items.size()) return false;
            ErrorDevs& e = items[i];
            if (++e.ticks > kRestoreAfterTicks) {
                e.ticks = 0;
                due = e;
                attempt = true;
            }
            return true;
        });
        if (!inRange) return;
        if (!attempt) continue;
        const int first = due.deviceNumber * 4 + 1;
        const int last = due.deviceNumber * 4 + 4;
        CDovrelApp::WriteLog(txt::Format("Попытка восстановления %d - %d !!!", first, last));
        // Runs outside the queue lock, so device writers can append while the device is reopened.
        if (ReopenDevice(due)) {
            queue.Modify([i](std::deque<ErrorDevs>& items) {
                if (i < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            });
            CDovrelApp::WriteLog(txt::Format("Регистратор на линии %d - %d подключен", first, last));
            return;
        }
        CDovrelApp::WriteLog(txt::Format("Ошибка восстановления на линии %d - %d ", first, last));
    }
}

// Below 25 hours the hours are shown whole, else as days plus h % 24: s = 3725 gives 01:02:05, s =
// 90061 gives 1 day 01:01:01.
std::string CDovrelView::MinuteLogLine(int64_t s) const {
    const int64_t h = s / 3600;
    std::string line;
    if (h < 25)
        line = txt::Format("В работе: %02d:%02d:%02d  ", static_cast<int>(h), static_cast<int>((s / 60) % 60),
                           static_cast<int>(s % 60));
    else
        line = txt::Format("В работе: %d дней %02d:%02d:%02d  ", static_cast<int>(s / 86400),
                           static_cast<int>(h % 24), static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
    for (int n = 1; n <= kLogLines; ++n) {
        const int status = ShownStatus(n);
        line += status < 0 ? std::string("^") : txt::Format("%d", status);
        if (n % 4 == 0) line += ' ';
    }
    return line;
}

// ---------------------------------------------------------------- commands

void CDovrelView::OnEditSettings() { EditLineSettings(static_cast<int>(m_nCurRecNo)); }

// Starts an operator recording on the current row's line. A line that is off gives the same box as
// a missing one; a started recording gives no box.
void CDovrelView::OnStartRecording() {
    const int n = static_cast<int>(m_nCurRecNo);
    if (n <= 0) return;
    CPhoneLine* line = FindRunningLine(n);
    int result = 0;  // 0 no line, 1 started (or could not arm), 2 records already
    if (line) {
        // Type and recording state are checked and changed under the line's mutex.
        std::lock_guard<std::mutex> lock(line->Mutex());
        if (line->m_nType != LINE_TYPE_OFF) {
            if (line->IsRecording())
                result = 2;
            else {
                line->StartOperatorRecord();
                result = 1;
            }
        }
    }
    if (result == 2)
        AfxMessageBox(txt::Format("Канал %d уже регистрируется !!!", n));
    else if (result == 0)
        AfxMessageBox(txt::Format(
            "Регистрация по каналу %d невозможна !!!\r\nВозможно он заблокирован или неисправность в оборудовании", n));
}

// Stops the current row's line, with a box when the line is not running or is not recording.
void CDovrelView::OnStopRecording() {
    const int n = static_cast<int>(m_nCurRecNo);
    if (n <= 0) return;
    CPhoneLine* line = FindRunningLine(n);
    if (!line) {
        AfxMessageBox(txt::Format(
            "Канал %d не найден !!!\r\nВозможно он заблокирован или неисправность в оборудовании", n));
        return;
    }
    bool recorded = false;
    {
        std::lock_guard<std::mutex> lock(line->Mutex());
        recorded = line->IsRecording();
        if (recorded) line->StopRecord();
    }
    if (!recorded) AfxMessageBox(txt::Format("Канал %d не регистрируется !!!", n));
}

// Remote start is refused in this window with a box.
void CDovrelView::OnRemoteStart() { AfxMessageBox("Данный режим включается только в окне \"Оповещение\""); }

// Runs once; m_bFinished is set before any table work so faults found during exit are only logged.
void CDovrelView::FinishForExit() {
    if (m_bFinished) return;
    m_bFinished = true;
    KillTimer(kTimerId);
    // No line may start a recording after the register has been written.
    App().StopAllDevices();
    // Every non-null slot is visited, failed devices included, unlike ForEachRunningLine.
    for (int slot = 0; slot < CEngineApp::kDeviceSlots; ++slot) {
        CRegistrator* dev = g_Registrators[slot];
        if (!dev) continue;
        for (int position = 1; position <= 4; ++position)
            if (CPhoneLine* line = dev->Line(position)) CEngineApp::StopLineRecording(line);
    }
    CFoxErrorCatcher catcher;
    // One last write, then whatever is still queued goes to the journal.
    WriteRegister();
    SaveUnwrittenRows();
    TellTableFaults(catcher.Errors());
}

// Returns true when nothing waits or the rows were saved; on failure the queue is kept and the
// count logged.
bool CDovrelView::SaveUnwrittenRows() {
    CLockedQueue<CBaseRec>& queue = App().m_arrBaseRec;
    CRecordJournal& journal = App().Journal();
    // The journal gets its main and fallback files only if none are set yet.
    if (!journal.HasFiles()) journal.SetFiles({CDovrelApp::BacklogPath(), CDovrelApp::BacklogFallbackPath()});
    const size_t rows = queue.Size();
    // The journal keeps the rows still waiting (its file goes when none waits).
    const bool saved = journal.Close(queue);
    // Close runs before this check, so the journal file is handled even when no rows wait.
    if (rows == 0) return true;
    if (!saved) {
        CDovrelApp::WriteLog(txt::Format("Не записано в реестр %d записей, сохранить их не удалось",
                                         static_cast<int>(rows)));
        return false;
    }
    // Saved rows leave the queue, so nothing writes them twice.
    queue.Clear();
    CDovrelApp::WriteLog(txt::Format("Не записано в реестр %d записей: сохранены в %s до следующего запуска",
                                     static_cast<int>(rows), journal.File().c_str()));
    return true;
}

// ---------------------------------------------------------------- grid hooks

std::string CDovrelView::GetCalcText(int column) {
    // The grid asks row by row with m_lines on the row, and the record number is the line number.
    const long rec = m_lines.RecNo();
    const int line = static_cast<int>(rec);
    switch (column + 1) {
    // '+' marks the line whose number is in g_SpyLine.
    case COL_SPY: return line == g_SpyLine.load() ? "+" : " ";
    case COL_NUMBER: return txt::Format("%02d", line);
    case COL_STATUS: {
        const int status = ShownStatus(line);
        int countdown = 0;
        // The countdown is read only for a waiting-for-digits line that is running, under its
        // mutex; otherwise it stays 0.
        if (status == LINE_STATUS_WAIT_DIGITS)
            if (CPhoneLine* l = FindRunningLine(line)) {
                std::lock_guard<std::mutex> lock(l->Mutex());
                countdown = l->m_nScriptCountdown;
            }
        return StatusText(status, static_cast<int>(m_lines.m_Type.GetLng()), countdown);
    }
    case COL_TEXT: return LineText(line);
    case COL_TYPE:
        // The type column comes from the table's fields, not from the engine.
        return TypeText(static_cast<int>(m_lines.m_Type.GetLng()), m_lines.m_Hot_enable.GetLng() != 0,
                        m_lines.m_Sir_ctrl.GetLng() != 0);
    default: return CBrows::GetCalcText(column);
    }
}

// Only overrides the colours for the three cases below; other cells keep those the caller passed
// in.
void CDovrelView::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) {
    const int line = static_cast<int>(m_lines.RecNo());
    const int c = column->m_nColumn;
    const int status = ShownStatus(line);
    // Column numbers here are the 1-based Column values.
    if (c == COL_NUMBER && RecordingFlag(line)) {
        *back = kRecordingBack;
        *text = kRecordingText;
    }
    if ((c == COL_NUMBER || c == COL_STATUS) && status == LINE_STATUS_NOTIFY) *text = kNotifyText;
    if (c == COL_STATUS && status == LINE_STATUS_DEVICE_ERROR) *text = kDeviceErrorText;
}

void CDovrelView::OnRecordDblClk(long recno) { EditLineSettings(static_cast<int>(recno)); }

void CDovrelView::OnRecordRButton(int x, int y) {
    // Records the current row before the menu opens, for the menu's commands.
    g_MenuLine = static_cast<int>(m_nCurRecNo);
    QMenu* menu = BuildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_ptRButton);
}

// The spy action comes from the frame router when there is one, else a disabled item;
// UpdateActions refreshes each router's enabled states.
QMenu* CDovrelView::BuildContextMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(m_pCommands->MakeAction(ID_EDIT_SETTINGS, "Редактировать настройки", menu));
    menu->addAction(m_pCommands->MakeAction(ID_START_RECORDING, "Начать регистрацию", menu));
    menu->addAction(m_pCommands->MakeAction(ID_STOP_RECORDING, "Остановить регистрацию", menu));
    if (m_pFrameCommands) {
        menu->addAction(m_pFrameCommands->MakeAction(ID_SPY, "Шпион", menu));
        m_pFrameCommands->UpdateActions();
    } else {
        menu->addAction("Шпион")->setEnabled(false);
    }
    m_pCommands->UpdateActions();
    return menu;
}

void CDovrelView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // Escape stops the current row's recording, then the key goes on to the base grid.
    if (nChar == VK_ESCAPE) OnStopRecording();
    CBrows::OnKeyDown(nChar, nRepCnt, nFlags);
}

LRESULT CDovrelView::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The slot of the failed device arrives in wParam.
    if (message == WM_DEVICE_FAILED) {
        OnDeviceFailed(static_cast<int>(wParam));
        return 0;
    }
    return CBrows::OnWindowMessage(message, wParam, lParam);
}

// ---------------------------------------------------------------- texts

std::string CDovrelView::StatusText(int status, int rowType, int countdown) {
    // A broken line whose row type is 0 reads as not used; an unknown status shows its number.
    switch (status) {
    case LINE_STATUS_NO_CONNECTION: return "НЕТ ПОДКЛЮЧЕНИЯ";
    case LINE_STATUS_BROKEN: return rowType != 0 ? "ОБРЫВ ЛИНИИ" : "Не используется";
    case LINE_STATUS_IDLE: return "Ожидание события";
    case LINE_STATUS_INCOMING: return "Входящий разговор";
    case LINE_STATUS_OUTGOING: return "Исходящий разговор";
    case LINE_STATUS_LEVEL_RECORD: return "Запись по уровню";
    case LINE_STATUS_OPERATOR_RECORD: return "Запись оператором";
    case LINE_STATUS_RING: return "Звонок";
    case LINE_STATUS_CALLER_ID: return "Определение номера";
    case LINE_STATUS_NOTIFY: return "ОПОВЕЩЕНИЕ !";
    case LINE_STATUS_STOP: return "ОСТАНОВ";
    case LINE_STATUS_ANSWER_FILE: return "Автоответчик файл";
    case LINE_STATUS_ANSWER: return "Автоответчик";
    case LINE_STATUS_WAIT_DIGITS: return txt::Format("Ожидание набора %d", countdown);
    case LINE_STATUS_WAIT_RESULT: return "Ожидание рез.";
    case LINE_STATUS_DEVICE_ERROR: return "Ошибка УСТРОЙСТВА!";
    default: return txt::Format("Не определено %d", status);
    }
}

std::string CDovrelView::TypeText(int type, bool hotEnable, bool sirenControl) {
    // Hot-line and siren flags only change the all-calls and notify texts; an unknown type shows
    // its number.
    switch (type) {
    case LINE_TYPE_OFF: return "Отключен";
    case LINE_TYPE_IN: return "Телефон (входящие)";
    case LINE_TYPE_OUT: return "Телефон (исходящие)";
    case LINE_TYPE_ALL: return hotEnable ? "ГОРЯЧАЯ ЛИНИЯ" : "Телефон (все)";
    case LINE_TYPE_ANSWERER: return "Автоответчик";
    case LINE_TYPE_LEVEL: return "Регистрация по уровню сигнала";
    case LINE_TYPE_NOTIFY: return sirenControl ? "Управление электросиреной" : "Оповещение";
    case LINE_TYPE_MIC: return "Микрофон";
    case LINE_TYPE_DEVICE: return "Мелвар БПР П-739";
    default: return txt::Format("неизвестный тип = %d", type);
    }
}

// ---------------------------------------------------------------- state

CDovrelView::LineState* CDovrelView::State(int line) {
    // m_state is indexed by line number directly, so index 0 is never used; numbers outside
    // 1..kMaxLines give null.
    return line >= 1 && line <= kMaxLines ? &m_state[static_cast<size_t>(line)] : nullptr;
}

const CDovrelView::LineState* CDovrelView::State(int line) const {
    return line >= 1 && line <= kMaxLines ? &m_state[static_cast<size_t>(line)] : nullptr;
}

// A line without state shows no connection, no recording and no text.
int CDovrelView::ShownStatus(int line) const {
    const LineState* s = State(line);
    return s ? s->status : LINE_STATUS_NO_CONNECTION;
}

int CDovrelView::RecordingFlag(int line) const {
    const LineState* s = State(line);
    return s ? s->recording : 0;
}

std::string CDovrelView::LineText(int line) const {
    const LineState* s = State(line);
    return s ? s->text : std::string();
}

std::string CDovrelView::LineStatesText() {
    const long rows = m_lines.IsOpen() ? m_lines.RecCount() : 0;
    std::string out;
    for (int n = 1; n <= std::min<long>(rows, kMaxLines); ++n)
        out += txt::Format("%d\t%d\t%d\t%s\n", n, ShownStatus(n), RecordingFlag(n), LineText(n).c_str());
    return out;
}
