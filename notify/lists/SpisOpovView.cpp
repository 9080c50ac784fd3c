// The list catalogue view.
#include "notify/lists/SpisOpovView.h"

#include <QMenu>

#include "fox/Fox.h"
#include "notify/lists/DlgFormirSpiska.h"
#include "platform/AccessCheck.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Process.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

const char* const CSpisOpovView::kTitle = "Списки оповещения ";

// Every command needs administrator rights; edit, delete, clone and export also need a grid row
// under the cursor.
CSpisOpovView::CSpisOpovView(QWidget* parent) : CBrows(parent), m_cat(g_strRootDir) {
    m_pCommands = new CCommandRouter(this);
    auto row = [this] { return rights::AdminCommandEnabled() && HasCursorRow(); };
    m_pCommands->Add(ID_LIST_EDIT, [this] { OnEditList(); }, row);
    m_pCommands->Add(ID_LIST_ADD, [this] { OnAddList(); }, [] { return rights::AdminCommandEnabled(); });
    m_pCommands->Add(ID_LIST_DELETE, [this] { OnDeleteList(); }, row);
    m_pCommands->Add(ID_LIST_CLONE, [this] { OnCloneList(); }, row);
    // The start entry is registered so the menu shows it, but its enabler returns false, so it
    // stays greyed out.
    m_pCommands->Add(ID_LIST_START, [] {}, [] { return false; });  // no action
    m_pCommands->Add(ID_LIST_EXPORT, [this] { OnExportText(); }, row);
}

bool CSpisOpovView::HasCursorRow() const { return GetCurRow() >= 0; }

void CSpisOpovView::OnInitialUpdate() {
    FoxSetDefault(g_strDbfsDir);
    CFoxTblOpovesh& r = m_cat.Register();
    AddColumn(&r.m_Spisname, "Имя списка", 180);
    AddColumn(&r.m_Comment, "Комментарий", 180);
    AddColumn(&r.m_Filename, "Файл оповещения", 180);
    AddColumn(&r.m_Username, "Редактировал", 180);
    AddColumn(&r.m_Lastupdate, "Последняя редакция", 190);
    // The columns are bound first; the register itself is shown by the first tick of timer 1, once
    // the view is up.
    SetTimer(1, 100);
}

void CSpisOpovView::OnTimer(UINT id) {
    if (id != 1) return;
    // Killed before showing, so the register is loaded once from this timer.
    KillTimer(1);
    ShowRegister();
}

void CSpisOpovView::ShowRegister() {
    CFoxTblOpovesh& r = m_cat.Register();
    // When the register does not open the grid keeps the table it had.
    if (!r.EnsureOpen("Rewind")) return;
    r.Rewind();
    SetTable(&r);
}

void CSpisOpovView::focusInEvent(QFocusEvent* event) {
    m_strTitle = kTitle;
    // The frame's caption is set only when the view sits inside another window.
    if (QWidget* frame = window(); frame && frame != this) frame->setWindowTitle(QString::fromUtf8(kTitle));
    CBrows::focusInEvent(event);
}

QMenu* CSpisOpovView::BuildContextMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(m_pCommands->MakeAction(ID_LIST_EDIT, "Редактировать список", menu));
    menu->addAction(m_pCommands->MakeAction(ID_LIST_ADD, "Добавить список", menu));
    menu->addAction(m_pCommands->MakeAction(ID_LIST_DELETE, "Удалить список", menu));
    menu->addAction(m_pCommands->MakeAction(ID_LIST_CLONE, "Клонирование списка", menu));
    menu->addAction(m_pCommands->MakeAction(ID_LIST_START, "Запуск оповещения", menu));
    menu->addAction(m_pCommands->MakeAction(ID_LIST_EXPORT, "В текстовый файл", menu));
    // Enablement is evaluated as the menu is built, so it reflects the rights and cursor row of
    // this moment.
    m_pCommands->UpdateActions();
    return menu;
}

void CSpisOpovView::OnRecordRButton(int x, int y) {
    // The register moves to the clicked row first, so enablement and the chosen command act on it.
    GotoCurrent();
    QMenu* menu = BuildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_ptRButton);
}

void CSpisOpovView::OnRecordDblClk(long recno) {
    // Only a real record opens the editor; zero or less means no record was hit.
    if (recno > 0) OnEditList();
}

// Edit is (false, true), add (true, false), clone (true, true); edit and clone need the current
// row's list file open, add starts from cleared marks.
void CSpisOpovView::EditList(bool newList, bool load) {
    if (!rights::CheckAdmin()) return;
    if (load || !newList) {
        GotoCurrent();
        if (!HasCursorRow() || !m_cat.OpenCurrentListFile()) {
            AfxMessageBox(CSpisOpovCatalog::kListMissing, MB_OK | MB_ICONSTOP);
            return;
        }
    }
    // Every other mark goes first (the members' own are kept as they are).
    std::vector<long> marked;
    // Loading marks the list's members and clears every other mark; add clears all marks; either
    // way marked gets the records still marked, which the dialog starts from.
    if (load)
        m_cat.LoadMembers(&marked);
    else
        CSpisOpovCatalog::ClearMarks(m_cat.Subscribers(), &marked);
    CDlgFormirSpiska dlg(g_strRootDir, &m_cat.Register(), newList, this, &marked);
    // The grid is reloaded and g_bListsChanged set only when the dialog ends with OK.
    if (RunModal(dlg) != IDOK) return;
    ShowRegister();
    g_bListsChanged = 1;
}

void CSpisOpovView::OnDeleteList() {
    if (!rights::CheckAdmin()) return;
    // Confirmation comes before the cursor is moved; the grid and flag are updated only when
    // DeleteCurrent reports the file removed.
    if (AfxMessageBox(CSpisOpovCatalog::kAskDelete, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    GotoCurrent();
    if (!m_cat.DeleteCurrent()) return;
    ShowRegister();
    g_bListsChanged = 1;
}

void CSpisOpovView::OnExportText() {
    if (!rights::CheckAdmin()) return;
    GotoCurrent();
    const std::string file = m_cat.ExportCurrent();
    // An empty path covers both a list file that does not open and a failed write, so both show
    // the same message.
    if (file.empty()) {
        AfxMessageBox(CSpisOpovCatalog::kListMissing, MB_OK | MB_ICONSTOP);
        return;
    }
    proc::OpenInTextViewerOrTell(file);
}
