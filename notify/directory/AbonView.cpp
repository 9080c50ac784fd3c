// The subscriber directory view.
#include "notify/directory/AbonView.h"

#include <QMenu>

#include "fox/Fox.h"
#include "notify/directory/DlgAbonEdit.h"
#include "notify/directory/DlgSearchParam.h"
#include "notify/job/NotifyProgram.h"
#include "notify/views/DlgStartOpov.h"
#include "notify/views/OpovStartCore.h"
#include "platform/AccessCheck.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/WindowMsg.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

const char* const CAbonView::kTitleByName = "Работа с абонентами (по фамилии)";
const char* const CAbonView::kTitle = "Работа с абонентами ";

CAbonView::CAbonView(QWidget* parent) : CBrows(parent) {
    // Each command pairs a handler with an enable test. Commands marked admin need only the rights
    // check; edit and delete also need a current grid row.
    m_pCommands = new CCommandRouter(this);
    auto admin = [] { return rights::AdminCommandEnabled(); };
    auto onPage = [this] { return OnUpdateEdit(); };
    m_pCommands->Add(ID_SEARCH_BY_NAME, [this] { OnSearchByName(); }, admin);
    m_pCommands->Add(ID_SEARCH_BY_NUMBER, [this] { OnSearchByNumber(); }, admin);
    m_pCommands->Add(ID_ABON_EDIT, [this] { OnEdit(); }, onPage);
    m_pCommands->Add(ID_ABON_ADD, [this] { OnAdd(); }, admin);
    m_pCommands->Add(ID_ABON_DELETE, [this] { OnDelete(); }, onPage);
    // Notifying is enabled only while g_NotifyIdle is set and a row is current.
    m_pCommands->Add(ID_NOTIFY_SELECTED, [this] { OnNotifySelected(); }, [this] { return g_NotifyIdle && OnUpdateEdit(); });
    m_pCommands->Add(ID_ABON_EXPORT, [this] { OnExportText(); }, admin);
}

void CAbonView::SetTitle(const std::string& title) {
    m_strTitle = title;
    // The title goes to the top-level window only when the view sits inside another window.
    // Otherwise it is only stored for ViewCaption.
    if (QWidget* frame = window(); frame && frame != this) frame->setWindowTitle(QString::fromStdString(title));
}

void CAbonView::OnInitialUpdate() {
    EnableMultiSelect(true);
    FoxSetDefault(g_strDbfsDir);
    // Column 0 is calculated: its text comes from GetCalcText(0). Each SetColumnTag pairs a column
    // with an index tag of the table.
    const int vip = AddCalcColumn(0, "V", 30, 1);
    SetColumnTag(vip, &m_tbl.m_tagVip);
    SetColumnTag(AddColumn(&m_tbl.m_Fam, "Фамилия ", 180, -1), &m_tbl.m_tagFam);
    AddColumn(&m_tbl.m_Name, "Имя ", 110, -1);
    SetColumnTag(AddColumn(&m_tbl.m_Number1, "Номер основной", 120, -1), &m_tbl.m_tagNumber1);
    AddColumn(&m_tbl.m_Number2, "Номер доп. ", 120, -1);
    SetColumnTag(AddColumn(&m_tbl.m_Otdel, "Отдел", 160, -1), &m_tbl.m_tagOtdel);
    SetColumnTag(AddColumn(&m_tbl.m_Doljn, "Должность", 160, -1), &m_tbl.m_tagDoljn);
    AddColumn(&m_tbl.m_Sms_num, "Номер SMS", 120, -1);
    AddColumn(&m_tbl.m_Kod_otv, "Код отв.", 60, -1);
    AddColumn(&m_tbl.m_No_opvdat, "Неоповещ.", 80, 1);
    AddColumn(&m_tbl.m_Lastupdate, "Последняя редакция", 190, -1);
    // The table is not opened here but by the one-shot timer 1 after 200 ms.
    SetTimer(1, 200);
}

void CAbonView::OnTimer(UINT id) {
    if (id != 1) return;
    // The timer is killed first, so this runs once. If EnsureOpen fails, the grid stays without a
    // table and no retry is scheduled.
    KillTimer(1);
    if (!m_tbl.EnsureOpen("Rewind")) return;
    m_tbl.m_tagFam.Rewind();
    SetTable(&m_tbl.m_tagFam);
    SetTitle(kTitleByName);
}

void CAbonView::focusInEvent(QFocusEvent* event) {
    // Taking focus replaces the "(по фамилии)" title set after opening with the plain one.
    SetTitle(kTitle);
    CBrows::focusInEvent(event);
}

std::string CAbonView::GetCalcText(int column) {
    // Only the V column is calculated; it shows "+" for a nonzero Vip value and is empty
    // otherwise.
    if (column == 0) return m_tbl.m_Vip.GetLng() != 0 ? "+" : "";
    return "---";
}

// GetCurRow is negative when no row is current, which disables edit, delete and notify.
bool CAbonView::OnUpdateEdit() const { return rights::AdminCommandEnabled() && GetCurRow() >= 0; }

QMenu* CAbonView::BuildContextMenu() {
    auto* menu = new QMenu(this);
    QMenu* search = menu->addMenu(QString::fromUtf8("Поиск по"));
    search->addAction(m_pCommands->MakeAction(ID_SEARCH_BY_NAME, "Фамилии", search));
    search->addAction(m_pCommands->MakeAction(ID_SEARCH_BY_NUMBER, "Номеру тел.", search));
    menu->addSeparator();
    menu->addAction(m_pCommands->MakeAction(ID_ABON_EDIT, "Редактировать ", menu));
    menu->addAction(m_pCommands->MakeAction(ID_ABON_ADD, "Добавить", menu));
    menu->addAction(m_pCommands->MakeAction(ID_ABON_DELETE, "Удалить", menu));
    menu->addSeparator();
    menu->addAction(m_pCommands->MakeAction(ID_NOTIFY_SELECTED, "Оповестить выбраных", menu));
    menu->addSeparator();
    menu->addAction(m_pCommands->MakeAction(ID_ABON_EXPORT, "В текстовый файл", menu));
    // The enabled states are computed once all actions exist, so they reflect the rights and the
    // row at the moment the menu is built.
    m_pCommands->UpdateActions();
    return menu;
}

void CAbonView::OnRecordRButton(int x, int y) {
    GotoCurrent();
    QMenu* menu = BuildContextMenu();
    // A new menu is built on every right click, and WA_DeleteOnClose frees it when it closes. It
    // pops up at m_ptRButton; x and y are not used.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_ptRButton);
}

void CAbonView::OnRecordDblClk(long recno) {
    // Double clicks that carry no record (recno 0 or less) are ignored.
    if (recno > 0) EditRecord(recno);
}

void CAbonView::OnEdit() {
    // GotoCurrent moves the table to the grid's row, so RecNo names the record under the cursor.
    GotoCurrent();
    EditRecord(m_tbl.RecNo());
}

void CAbonView::EditRecord(long recno) {
    if (!rights::CheckAdmin()) return;
    CDlgAbonEdit dlg(recno, this);
    if (RunModal(dlg) != IDOK) return;
    // The grid is refreshed around the record just edited.
    m_tbl.Goto(recno);
    Refresh();
}

void CAbonView::OnAdd() {
    if (!rights::CheckAdmin()) return;
    CDlgAbonEdit dlg(0, this);
    if (RunModal(dlg) != IDOK) return;
    // The new subscriber becomes the cursor; marks and sort marks are cleared.
    m_tbl.Goto(dlg.Card().RecNo());
    // When no locate table is set, the grid falls back to the Fam tag.
    SetTable(m_pLocate ? m_pLocate : &m_tbl.m_tagFam);
}

void CAbonView::OnDelete() {
    if (!rights::CheckAdmin()) return;
    // The question is asked before GotoCurrent, so the delete acts on the row that is current when
    // OK is pressed. The grid is reset whether or not the delete succeeded.
    if (AfxMessageBox(CAbonDirectory::kAskDelete, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    GotoCurrent();
    m_dir.DeleteCurrent();
    SetTable(m_pLocate);
}

void CAbonView::Search(const char* key, bool byNumber) {
    if (!rights::CheckAdmin()) return;
    CDlgSearchParam dlg(this);
    // The last text searched under this key is offered again; surname and number are kept apart in
    // the settings section.
    dlg.SetText(GetProfileString(kSettingsSection, key, ""));
    if (RunModal(dlg) != IDOK) return;
    const std::string text = CAbonDirectory::SearchKey(dlg.Text());
    // The stored text is the normalised key, so the next dialog shows it upper-cased and without
    // trailing blanks.
    WriteProfileString(kSettingsSection, key, text);
    const bool found = byNumber ? m_dir.SearchByNumber(text) : m_dir.SearchByName(text);
    // The grid is refreshed after a miss too; the tag then sits at its end.
    if (!found) AfxMessageBox(CAbonDirectory::kNotFound, MB_OK);
    // The grid follows the table's current record in its own order.
    Refresh();
}

void CAbonView::OnSearchByName() { Search(CAbonDirectory::kKeySurname, false); }
void CAbonView::OnSearchByNumber() { Search(CAbonDirectory::kKeyNumber, true); }

void CAbonView::OnExportText() {
    if (!rights::CheckAdmin()) return;
    // The report goes to the REPORT folder under g_strRootDir.
    const std::string file = m_dir.ExportText(g_strRootDir);
    if (file.empty()) {
        AfxMessageBox("Отчёт не сформирован", MB_OK | MB_ICONSTOP);
        return;
    }
    // The file is opened only if the operator answers OK.
    if (AfxMessageBox("Отчёт успешно сформирован\r\n\r\n" + file + "\r\nОткрыть в текстовом редакторе для печати?",
                      MB_OKCANCEL) == IDOK)
        proc::OpenInTextViewerOrTell(file);
}

void CAbonView::OnNotifySelected() {
    if (!rights::CheckAdmin()) return;
    GotoCurrent();
    // Marked records come first. Only when none are marked is the current record used, and with
    // neither the list stays empty.
    std::vector<long> records = m_arrMarked;
    if (records.empty() && m_nCurRecNo > 0) records.push_back(m_nCurRecNo);
    std::vector<long> ids;
    for (long rec : records)
        if (m_tbl.Goto(rec)) ids.push_back(m_tbl.m_Uniccod.GetLng());
    COpovStartCore start(g_strRootDir);
    // The ids go to a temporary list before the dialog; if that write fails, the dialog is never
    // shown.
    if (!start.WriteTempList(ids)) return;
    CDlgStartOpov dlg(g_strRootDir, start.Register(), 0, this);
    if (RunModal(dlg) != IDOK) return;
    // Any result other than Started returns here, leaving the marks and the grid as they were.
    if (start.StartOneOff(dlg.Core().Choice(), dlg.Core().m_strMessage,
                          [](const std::string& c) { return SendProgramSwitchCommand(c); }) !=
        NotificationJob::StartResult::Started)
        return;
    // Only after a start are the marks cleared and, when a locate table is set, the grid
    // refreshed.
    m_arrMarked.clear();
    if (m_pLocate) Refresh();
    // Without a callback, ID_VIEW_OPOVESH is posted to the frame, so it runs after this handler
    // returns. A window that is not a CWndBase gets nothing.
    if (m_showRunView)
        m_showRunView();
    else if (auto* frame = dynamic_cast<CWndBase*>(window()))
        PostMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_VIEW_OPOVESH);
}
