// The external-base view: the base's grid and the operator's commands.
#include "notify/extbase/ExtOpovView.h"

#include <QFileDialog>

#include "notify/extbase/DlgRaspExtOpv.h"
#include "platform/MessageService.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace {
// Shown with a stop icon when an import file cannot be read and when MakeReport returns an empty
// path.
const char* const kCannotOpen = "Файл отсутствует ,поврежден или нет доступа!!!\r\nРабота невозможна.";
// GetCalcText is handed this value, 1, while GetCellColors compares the header's m_nColumn with 2,
// one more, for the same status column, the second one ShowBase adds.
constexpr int kStatusColumn = 1;  // the computed column's number (AddCalcColumn)
}  // namespace

// Each operator command is registered with the router under its menu ID. Import, report and
// renotify also take the notRunning predicate, so they depend on the core not running. The DOS
// code command gets a fourth callable that reads the DOS_CODE setting on each query, defaulting to
// 1. The core then gets two callbacks: onCaption forwards captions to the frame title, and
// onRefresh redraws the grid.
CExtOpovView::CExtOpovView(QWidget* parent, INotifyLines* lines, SwitchCommandFn switchCommand)
    : CBrows(parent), m_core(lines, std::move(switchCommand)) {
    m_pCommands = new CCommandRouter(this);
    auto notRunning = [this] { return !m_core.Running(); };
    m_pCommands->Add(ID_EXT_STATE, [this] { OnShowState(); });
    m_pCommands->Add(ID_EXT_SET_BUS, [this] { m_core.SetBusyFlag(true); });
    m_pCommands->Add(ID_EXT_RESET_BUS, [this] { m_core.SetBusyFlag(false); });
    m_pCommands->Add(ID_EXT_SET_START, [this] { m_core.SetStartFlag(true); });
    m_pCommands->Add(ID_EXT_RESET_START, [this] { m_core.SetStartFlag(false); });
    // The timer is killed before the core stops, so no tick follows the stop; nothing here
    // restarts it, and only import or renotify rearm it.
    m_pCommands->Add(ID_EXT_STOP, [this] {
        KillTimer(kTimer);
        m_core.OnStopOpov();
    });
    m_pCommands->Add(ID_EXT_IMPORT, [this] { OnImportText(); }, notRunning);
    m_pCommands->Add(ID_EXT_DOS_CODE, [this] { OnDosCode(); }, {},
                     [] { return GetProfileInt(kSettingsSection, "DOS_CODE", 1) == 1; });
    m_pCommands->Add(ID_EXT_REPORT, [this] { OnMakeReportFile(); }, notRunning);
    m_pCommands->Add(ID_EXT_RENOTIFY, [this] { OnRenotify(); }, notRunning);
    m_pCommands->Add(ID_EXT_SCHEDULE, [this] { OnEditSchedule(); });
    m_core.onCaption = [this](const std::string& text) { SetDocTitle(text); };
    // A closed base detaches the grid so it holds no table. An open one is moved back to the
    // remembered record number before the redraw, when that number is positive and a locator
    // exists.
    m_core.onRefresh = [this] {
        if (!m_core.Rows().IsOpen()) {
            SetTable(nullptr);
            return;
        }
        if (m_nCurRecNo > 0 && m_pLocate) m_pLocate->Goto(m_nCurRecNo);
        Refresh();
    };
}

// Columns hold pointers to the table's fields, so they and the table link are dropped here, while
// m_core, a member destroyed after this body, still holds the table.
CExtOpovView::~CExtOpovView() {
    KillTimer(kTimer);
    RemoveAllColumns();
    SetTable(nullptr);
}

// Only 0, 2, 3, 6, 7, 8 and 9 have texts here; every other value falls to the default string.
std::string CExtOpovView::StatusText(int status) {
    switch (status) {
        case 0: return "--------";
        case 2: return "занято";
        case 3: return "нет ответа";
        case 6: return "оповещ недосл.";
        case 7: return "попытка";
        case 8: return "оповещен";
        case 9: return "остановлено";
        default: return "sdbgfksdhgvksd";
    }
}

std::string CExtOpovView::GetCalcText(int column) {
    // Empty for any other column and while no base is open; otherwise the status of the current
    // record, read as long and narrowed to int.
    if (column != kStatusColumn || !m_core.Rows().IsOpen()) return std::string();
    return StatusText(static_cast<int>(m_core.Rows().Table().m_Opv_st.GetLng()));
}

void CExtOpovView::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF*) {
    // Only the text colour of the status cell is changed, and only while a base is open; the
    // background pointer is not touched. StatusColor is told whether the status is calling, or
    // hung up or notified, with the incoming colour as its last argument.
    if (!column || column->m_nColumn != kStatusColumn + 1 || !m_core.Rows().IsOpen()) return;
    // A base row is never removed: its status alone chooses the colour.
    const long st = m_core.Rows().Table().m_Opv_st.GetLng();
    *text = CJobTableGrid::StatusColor(false, st == EXT_STATUS_CALLING,
                                       st == EXT_STATUS_HUNG_UP || st == EXT_STATUS_NOTIFIED, *text);
}

void CExtOpovView::SetDocTitle(const std::string& title) {
    m_strDocTitle = title;
    // window() is the top-level widget; the title is set only when the view sits inside another
    // frame, never when it is its own top window. The stored title is what ViewCaption returns.
    if (QWidget* frame = window(); frame && frame != this) frame->setWindowTitle(QString::fromUtf8(title));
}

void CExtOpovView::focusInEvent(QFocusEvent* event) {
    // Focus restores the fixed caption, replacing any title the core set through onCaption.
    SetDocTitle(kCaption);
    CBrows::focusInEvent(event);
}

void CExtOpovView::ShowBase() {
    CFoxTblExtopv& t = m_core.Rows().Table();
    // The grid is detached and the old columns removed before new ones are added, since the
    // columns point at fields of the table; with no base open the grid is left with no table and
    // no columns.
    SetTable(nullptr);
    RemoveAllColumns();
    if (!t.IsOpen()) return;
    AddColumn(&t.m_Opv_phone, "Номер", 130);
    AddCalcColumn(0, "Статус", 100);
    // The organisation column appears only when the base has that field, so the column set depends
    // on the base that is open.
    if (m_core.Rows().HasFirma()) AddColumn(&t.m_Firma, "Организация", 450);
    AddColumn(&t.m_Opv_och, "Очер", 50);
    AddColumn(&t.m_Opv_zan, "Занято", 60);
    AddColumn(&t.m_Opv_na, "Неотвеч", 60);
    AddColumn(&t.m_Opv_ned, "Недосл", 60);
    AddColumn(&t.m_Opv_tim, "Время оповещения", 140);
    AddColumn(&t.m_Opv_lst, "Последняя попытка", 140);
    AddColumn(&t.m_Sms_time, "Время смс", 140);
    SetCursorColors(RGB(10, 10, 10), RGB(221, 221, 221));
    // The table is rewound before it is attached, so the grid starts at the first record.
    t.Rewind();
    SetTable(&t);
}

void CExtOpovView::OnInitialUpdate() {
    // Only the first call opens the core and arms a 200 ms timer with the first-tick flag set;
    // every call rebuilds the grid, and the first tick rebuilds it once more.
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        m_core.Open();
        m_bFirstTick = true;
        SetTimer(kTimer, 200);
    }
    ShowBase();
}

void CExtOpovView::OnTimer(UINT id) {
    if (id != kTimer) return;
    // While the frame shows another view the timer keeps running and the tick rests.
    if (window() != this && g_ActiveView != 6) return;
    // The timer is stopped for the whole tick, so no further timer event comes while Tick runs. It
    // is armed again at 1000 ms afterwards unless the core has halted, and in that case ticking
    // stays off until a command rearms it.
    KillTimer(kTimer);
    if (m_bFirstTick) {
        m_bFirstTick = false;
        ShowBase();
    }
    // The table path before and after Tick shows whether the base changed. An empty path before
    // and a path after means a base was opened, and a path before with an empty one after means it
    // was released. Either difference rebuilds the columns.
    const std::string before = m_core.Rows().IsOpen() ? m_core.Rows().Table().Path() : std::string();
    m_core.Tick();
    // A base opened or released on this tick: its own columns.
    const std::string after = m_core.Rows().IsOpen() ? m_core.Rows().Table().Path() : std::string();
    if (before != after) ShowBase();
    if (!m_core.Halted()) SetTimer(kTimer, 1000);
}

void CExtOpovView::OnShowState() { AfxMessageBox(m_core.StateReport(), MB_OK); }

void CExtOpovView::OnDosCode() {
    // Any value other than 0 becomes 0, so a missing setting, read as 1, is written as 0, and 0 is
    // written as 1.
    const int dos = GetProfileInt(kSettingsSection, "DOS_CODE", 1);
    WriteProfileInt(kSettingsSection, "DOS_CODE", dos == 0 ? 1 : 0);
}

void CExtOpovView::OnImportText() {
    std::string file;
    // m_chooseFile replaces the file dialog when it is set. An empty name, from it or from a
    // cancelled dialog, returns with the timer untouched.
    if (m_chooseFile)
        file = m_chooseFile();
    else
        file = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Import text file(*.txt)"))
                   .toStdString();
    if (file.empty()) return;
    // Ticks are stopped during the import. The second argument passes whether the DOS_CODE setting
    // equals 1, the same test the menu item's predicate uses.
    KillTimer(kTimer);
    const ExtImportResult r = m_core.Import(file, GetProfileInt(kSettingsSection, "DOS_CODE", 1) == 1);
    // The grid is rebuilt on either outcome, so it matches whatever base the core now holds.
    ShowBase();
    if (r.outcome != ExtImportResult::Imported) {
        AfxMessageBox(kCannotOpen, MB_OK | MB_ICONSTOP);
        // A file that could not be read left the run as it was.
        if (!m_core.Halted()) SetTimer(kTimer, 1000);
        return;
    }
    // A successful import rearms at 200 ms, so the next tick comes soon instead of after the usual
    // second.
    SetTimer(kTimer, 200);
}

void CExtOpovView::OnMakeReportFile() {
    // An empty path from MakeReport means the report could not be written. Otherwise the
    // operator's OK opens the path through m_openText when it is set, or through a text viewer.
    const std::string path = m_core.MakeReport();
    if (path.empty()) {
        AfxMessageBox(kCannotOpen, MB_OK | MB_ICONSTOP);
        return;
    }
    if (AfxMessageBox("Отчёт успешно сформирован\r\n\r\n" + path + "\r\nОткрыть в текстовом редакторе для печати?",
                      MB_OKCANCEL) != IDOK)
        return;
    if (m_openText)
        m_openText(path);
    else
        proc::OpenInTextViewerOrTell(path);
}

void CExtOpovView::OnRenotify() {
    // A false result from Renotify is shown as the run being over. On success the grid is rebuilt
    // and the timer is reset to a 200 ms tick.
    if (!m_core.Renotify()) {
        AfxMessageBox("Оповещение окончено!");
        return;
    }
    ShowBase();
    KillTimer(kTimer);
    SetTimer(kTimer, 200);
}

void CExtOpovView::OnEditSchedule() {
    CDlgRaspExtOpv dlg(m_core.Schedule(), this);
    // The schedule is written back only when the dialog is accepted; cancelling leaves the core's
    // schedule as it was.
    if (RunModal(dlg) == QDialog::Accepted) m_core.WriteSchedule(dlg.Days());
}

QMenu* CExtOpovView::BuildContextMenu() {
    // Entries with an inner list become submenus. Every ID resolves through m_pCommands, so the
    // predicates registered with each command in the constructor apply to its entry.
    const std::vector<GridMenuItem> items = {
        {"Текущее состояние", ID_EXT_STATE},
        {"Flag B_US", {{"Установить", ID_EXT_SET_BUS}, {"Сбросить", ID_EXT_RESET_BUS}}},
        {"START", {{"Установить", ID_EXT_SET_START}, {"Сбросить", ID_EXT_RESET_START}}},
        {"Остановить оповещение", ID_EXT_STOP},
        {"Импорт из текста", ID_EXT_IMPORT},
        {"Входной текст в  Dos коде", ID_EXT_DOS_CODE},
        {"Создать отчёт", ID_EXT_REPORT},
        {"Дооповестить", ID_EXT_RENOTIFY},
        {"Редактирование расписания", ID_EXT_SCHEDULE},
    };
    return BuildGridMenu(*m_pCommands, items, this, "==RBUTTON_ext_opv");
}

void CExtOpovView::OnRecordRButton(int, int) {
    // The clicked record is made current first, so the command chosen from the menu acts on it.
    GotoCurrent();
    PopupGridMenu(BuildContextMenu(), m_ptRButton);
}
