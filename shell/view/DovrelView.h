// CDovrelView: the registration window, Dovrel's first view. A grid over the
// table `lines` (one row a telephone line) that shows every line's live status,
// its line text and its type, and the owner of the recorder devices:
//
//   - at its initial update it finds the recorders, registers new ones
//     (CDlgAppendDevs), matches the known ones to their `devs` records, starts
//     each device (its threads and four lines, each line configured from its
//     `lines` record) and marks the lines' statuses in `lines`;
//   - its one-second timer copies every running line's state into the window,
//     writes every finished recording into the register `speak`, retries failed
//     devices every 11 ticks and writes a status line into the application log
//     once a minute;
//   - it reacts to a failed device (WM_DEVICE_FAILED), reconfigures a line after
//     its channel has been edited, and starts and stops operator recordings.
//
// In view-only mode (data root on a network drive) no recorder is opened and
// nothing here writes the `lines` table.
//
// Threads: everything here runs on the user-interface thread. Line state is
// read under each line's lock; the finished-recording and failed-device queues
// are the application object's guarded queues.
#pragma once
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "engine/devices/ErrorDevs.h"
#include "engine/devices/UsbIF.h"
#include "fox/Fox.h"
#include "grid/Brows.h"
#include "platform/qt/ViewCaption.h"
#include "shell/tables/FoxTblDevs.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/TableFaults.h"

struct CBaseRec;
class CCommandRouter;
class CPhoneLine;
class CRegistrator;
class QMenu;

// Commands of the registration window.
constexpr UINT ID_EDIT_SETTINGS = 32772;    // "Редактировать настройки"
constexpr UINT ID_STOP_RECORDING = 32776;   // "Остановить регистрацию"
constexpr UINT ID_START_RECORDING = 32777;  // "Начать регистрацию"
constexpr UINT ID_SPY = 32793;              // "Шпион" (the application's line test)

class CDovrelView : public CBrows, public IViewCaption {
    Q_OBJECT
public:
    std::string ViewCaption() const override { return kTitle; }
    static constexpr int kMaxLines = 128;      // lines the window keeps state for
    static constexpr int kLogLines = 32;       // lines in the minute status line
    static constexpr UINT kTimerId = 1;
    static constexpr UINT kTimerMs = 1000;
    static constexpr int kRestoreAfterTicks = 10;  // a failed device is retried when its count exceeds this
    static constexpr int kRegisterRetryTicks = 10; // ticks to wait after the register could not be written

    explicit CDovrelView(QWidget* parent = nullptr);
    ~CDovrelView() override;

    // ---- Start-up ----
    // Discovers and starts the recorders, marks the line statuses, builds the
    // columns and starts the timer.
    void OnInitialUpdate() override;

    // ---- Devices ----
    void DiscoverDevices();
    void MarkLineStatus();
    // Builds and starts a device over its two open pipes; its lines are configured from `lines`.
    CRegistrator* StartDevice(int slot, int deviceNumber, PipeHandle readPipe, PipeHandle writePipe);
    // Copies the line's `lines` record into the line (nothing when the table has no such record).
    void ConfigureLine(CPhoneLine* line);
    // The channel editor for line `line`, then the reconfiguration of its running lines.
    void EditLineSettings(int line);
    // WM_DEVICE_FAILED: the device's recordings are finished and its lines shown as failed.
    void OnDeviceFailed(int slot);
    // Opens the failed device again and starts it with new lines; true on success.
    virtual bool ReopenDevice(const ErrorDevs& device);

    // ---- The timer ----
    void OnTimer(UINT id) override;
    // One tick's work (the timer stops itself around it).
    void Tick();
    // Copies one line's status, text and recording flag into the window.
    void UpdateLineState(CPhoneLine* line);
    // Writes every queued finished recording into `speak`; false when the
    // register could not be written (the recording stays queued). A row whose
    // line the register cannot hold (made with two digits by an earlier
    // version) waits while the others are written, and the register is widened
    // as soon as nobody else has it open (tried every 11 ticks). The journal
    // then keeps only the rows still waiting.
    bool WriteRegister();
    // Widens the register for lines up to 128 (at most every 11 ticks); true
    // when it was widened now. A register held by another program is told once.
    bool WidenRegister();
    // The restore step: every queued failed device is retried once its count
    // exceeds 10; the first success ends the step.
    void RestoreStep();
    // The minute status line: the running time and the shown statuses of lines 1 to 32.
    std::string MinuteLogLine(int64_t uptimeSeconds) const;

    // ---- Commands ----
    void OnEditSettings();
    void OnStartRecording();
    void OnStopRecording();
    void OnRemoteStart();
    // The end of the program: the device threads are stopped, the recordings
    // in progress finished and every finished recording written to `speak`;
    // the rows that still cannot be written stay in the journal beside the
    // register for the next start (CSpeakBacklog). Runs once.
    void FinishForExit();
    // Closes the journal: the queued rows stay in its file for the next start
    // (and leave the queue), and the file goes when none waits; false when no
    // file took them.
    bool SaveUnwrittenRows();

    // ---- Grid hooks ----
    std::string GetCalcText(int column) override;
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override;
    void OnRecordDblClk(long recno) override;
    void OnRecordRButton(int x, int y) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt = 1, UINT nFlags = 0) override;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- Display texts ----
    // The status text of a row: its shown status, the row's `type` and, for
    // status 12, the line's script countdown.
    static std::string StatusText(int status, int rowType, int countdown = 0);
    // The type text of a row's `type`, `hot_enable` and `sir_ctrl`.
    static std::string TypeText(int type, bool hotEnable, bool sirenControl);

    // ---- What the window shows (tests, the control folder) ----
    int ShownStatus(int line) const;
    int RecordingFlag(int line) const;
    std::string LineText(int line) const;
    // One text line per row of `lines`: "number<TAB>status<TAB>recording<TAB>text".
    std::string LineStatesText();

    // The running line of that number (a started device that has not failed), or null.
    static CPhoneLine* FindRunningLine(int number);

    // ---- Wiring ----
    CCommandRouter& Commands() { return *m_pCommands; }
    // The frame's commands: the context menu's "Шпион" and the start views are sent there.
    void SetFrameCommands(CCommandRouter* frame) { m_pFrameCommands = frame; }
    // The context menu (its actions dispatch the commands); the caller owns it.
    QMenu* BuildContextMenu();

    // The channel editor: runs modally for a line and returns IDOK when it wrote
    // the record. With `readOnly` (view-only mode) it must not write it.
    struct LineEditRequest {
        int line = 0;
        bool readOnly = false;
    };
    std::function<int(const LineEditRequest&)> m_runLineEditor;
    // The external request handler's step for a running line, once a tick.
    std::function<void(CPhoneLine&)> m_serveLine;
    // Tells the operator about a table that failed while the program runs
    // (once per file and reason) without stopping the timer: by default a box
    // that does not wait; tests replace it.
    std::function<void(const std::string&)> m_showNotice;
    const CTableFaults& TableFaults() const { return m_faults; }

    CUsbIF& Usb() { return m_usb; }
    CFoxTblLines& Lines() { return m_lines; }
    CFoxTblSpeak& Speak() { return *m_pSpeak; }
    CFoxTblDevs& Devs() { return m_devs; }

    static const char* const kTitle;  // "Окно регистрации"
    // The notice of a register another program holds while lines above 99 wait (its path).
    static const char* const kRegisterInUseText;

private:
    struct LineState {
        int status = -2;
        int recording = 0;
        std::string text;
    };
    LineState* State(int line);
    const LineState* State(int line) const;
    bool DevsHaveSystem(const std::string& devicePath);
    void RegisterNewDevice(const std::string& devicePath);
    void TellTableFaults(const std::vector<std::string>& boxes);
    // What the log says of rows that wait for the register (the outcome of a
    // batch that wrote `written` rows): once a minute while they wait, and once they are in.
    void NoteRegisterOutcome(bool ok, int written);
    void LogRowsWaiting() const;
    void AddColumns();
    void PostStartView();
    template <class F>
    void ForEachRunningLine(F f);

    CFoxWorkplace m_workplace{6};
    CFoxDatabase m_database;
    // The register as the queue's rows are written into it: a new object after
    // a batch that failed, so the next try starts as the next start would.
    std::unique_ptr<CFoxTblSpeak> m_pSpeak = std::make_unique<CFoxTblSpeak>();
    CFoxTblLines m_lines;     // the grid's order
    CFoxTblLines m_linesCfg;  // configuration and statuses, so the grid keeps its position
    CFoxTblDevs m_devs;
    CUsbIF m_usb;

    std::array<LineState, kMaxLines + 1> m_state;  // by line number 1..128
    CCommandRouter* m_pCommands = nullptr;
    CCommandRouter* m_pFrameCommands = nullptr;
    int64_t m_nLastMinute = -1;
    int m_nRegisterWait = 0;
    std::time_t m_tmRowsWait = 0;  // since when rows wait for a register that refuses them (0: none)
    int m_nRowsWaitTries = 0;      // batches refused since then
    int m_nRowsWaitWritten = 0;    // rows written since then
    int m_nWidenWait = 0;
    bool m_bWidenTold = false;
    CTableFaults m_faults;
    bool m_bInitialUpdateDone = false;
    bool m_bFinished = false;
};
