// The list builder's window.
#include "notify/lists/DlgFormirSpiska.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdlib>

#include "notify/lists/DlgHotBtnSet.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/tables/ListFiles.h"
#include "notify/voice/DlgPleer.h"
#include "notify/voice/MessageFileList.h"
#include "notify/voice/MessageFileWidgets.h"
#include "platform/MessageService.h"
#include "platform/qt/DialogRunner.h"

namespace {
// Short converters between std::string and QString; the builder keeps its fields as std::string,
// so every control read or write goes through these two.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Both lists get the same six columns from the abonent fields. `all` changes only the last
// HeadBase argument of the position and department columns: 0 for the left list and 2 for the
// right one.
void AddAbonColumns(CBrowsCtrl& list, CFoxTblAbonent& t, bool all) {
    list.AddColumn(HeadBase(t.FieldNo("fam"), "Фамилия", 100, 2));
    list.AddColumn(HeadBase(t.FieldNo("name"), "И", 20, 0));
    list.AddColumn(HeadBase(t.FieldNo("otch"), "О", 20, 0));
    list.AddColumn(HeadBase(t.FieldNo("number1"), "Телефон", 90, 0));
    list.AddColumn(HeadBase(t.FieldNo("doljn"), "Должность", 90, all ? 0 : 2));
    list.AddColumn(HeadBase(t.FieldNo("otdel"), "Отдел", 90, all ? 0 : 2));
}
}  // namespace

// The list control posts its header clicks to a window; this one hands them to the dialog.
class CFormirNotify : public CWndBase {
public:
    explicit CFormirNotify(CDlgFormirSpiska* dlg) : m_dlg(dlg) {}
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        return m_dlg->OnListMessage(message, wParam, lParam);
    }

private:
    CDlgFormirSpiska* m_dlg;
};

// m_builder is constructed from the same root and register before the body runs, so its tables are
// ready when the columns are built from them.
CDlgFormirSpiska::CDlgFormirSpiska(const std::string& dataRoot, CFoxTblOpovesh* reg, bool newList, QWidget* parent,
                                   const std::vector<long>* marked)
    : QDialog(parent), m_root(dataRoot), m_builder(dataRoot, reg) {
    setWindowTitle(QString::fromUtf8("Список оповещения"));
    // Init must come before AddAbonColumns and SetTable, because both read the builder's tables A
    // and B. It also fills the fields that ToControls shows at the end.
    m_builder.Init(newList, marked);
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_pName = new QLineEdit(this);
    m_pComment = new QLineEdit(this);
    m_pLastEdit = new QLineEdit(this);
    m_pLastEdit->setReadOnly(true);
    m_pKrit = new QComboBox(this);
    // The combo's item order is the criterion number: ToControls selects m_nKrit by index and
    // FromControls stores the index back.
    for (const char* text : kOpovCriterionTexts) m_pKrit->addItem(QString::fromUtf8(text));
    m_pSms = new QLineEdit(this);
    // SMS text is capped at 70 characters in the edit itself. Save only trims it.
    m_pSms->setMaxLength(70);
    m_pSmsSend = new QCheckBox(QString::fromUtf8("Всегда отправлять SMS"), this);
    m_pVipFirst = new QCheckBox(QString::fromUtf8("Внеочередное оповещение VIP"), this);
    m_pFile = new QLineEdit(this);
    m_pFile->setReadOnly(true);
    form->addRow(QString::fromUtf8("Название списка"), m_pName);
    form->addRow(QString::fromUtf8("Коментарий"), m_pComment);
    form->addRow(QString::fromUtf8("Последняя редакция"), m_pLastEdit);
    form->addRow(QString::fromUtf8("Критерий оповещения"), m_pKrit);
    form->addRow(QString::fromUtf8("Текст SMS сообщения"), m_pSms);
    form->addRow(m_pSmsSend, m_pVipFirst);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_pFile);
    m_pChoose = new QPushButton("...", this);
    auto* listen = new QPushButton(QString::fromUtf8("Прослушать"), this);
    auto* record = new QPushButton(QString::fromUtf8("Записать"), this);
    auto* hot = new QPushButton(QString::fromUtf8("Горячая кнопка"), this);
    for (QPushButton* b : {m_pChoose, listen, record, hot}) fileRow->addWidget(b);
    form->addRow(QString::fromUtf8("Файл оповещения"), fileRow);
    top->addLayout(form);

    auto* lists = new QGridLayout;
    m_pAll = new CAbonFull(this);
    m_pSel = new CAbonSell(this);
    // The left list shows table A (subscribers not in the list) and the right one shows table B
    // (members). Both tables are filtered views of the builder.
    AddAbonColumns(*m_pAll, m_builder.A(), true);
    AddAbonColumns(*m_pSel, m_builder.B(), false);
    auto* barAll = new QScrollBar(Qt::Vertical, this);
    auto* barSel = new QScrollBar(Qt::Vertical, this);
    m_pAll->AttachScrollBar(barAll);
    m_pSel->AttachScrollBar(barSel);
    auto* moves = new QVBoxLayout;
    const char* texts[] = {"-->", "<--", "ВСЁ-->", "<--ВСЁ"};
    // texts[i] and acts[i] are paired by index, so button i runs acts[i].
    std::function<void()> acts[] = {[this] { OnMoveRight(); }, [this] { OnMoveLeft(); },
                                    [this] { OnMoveAllRight(); }, [this] { OnMoveAllLeft(); }};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(texts[i]), this);
        connect(b, &QPushButton::clicked, this, acts[i]);
        moves->addWidget(b);
    }
    lists->addWidget(m_pAll, 0, 0);
    lists->addWidget(barAll, 0, 1);
    lists->addLayout(moves, 0, 2);
    lists->addWidget(m_pSel, 0, 3);
    lists->addWidget(barSel, 0, 4);
    m_pFindAll = new QLineEdit(this);
    m_pFindSel = new QLineEdit(this);
    // Search keys are capped at 10 characters. CListBuilder::Find seeks the surname order with the
    // trimmed upper-cased key.
    m_pFindAll->setMaxLength(10);
    m_pFindSel->setMaxLength(10);
    auto* findAll = new QPushButton(QString::fromUtf8("Найти"), this);
    auto* findSel = new QPushButton(QString::fromUtf8("Найти"), this);
    auto* fa = new QHBoxLayout;
    fa->addWidget(m_pFindAll);
    fa->addWidget(findAll);
    auto* fs = new QHBoxLayout;
    fs->addWidget(m_pFindSel);
    fs->addWidget(findSel);
    lists->addLayout(fa, 1, 0);
    lists->addLayout(fs, 1, 3);
    top->addLayout(lists, 1);
    auto* bottom = new QHBoxLayout;
    auto* ok = new QPushButton(QString::fromUtf8("Сохранить"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    top->addLayout(bottom);
    resize(900, 600);

    connect(findAll, &QPushButton::clicked, this, [this] { OnFindAll(S(m_pFindAll->text())); });
    connect(findSel, &QPushButton::clicked, this, [this] { OnFindSelected(S(m_pFindSel->text())); });
    connect(m_pChoose, &QPushButton::clicked, this, &CDlgFormirSpiska::OnChooseFile);
    connect(listen, &QPushButton::clicked, this, &CDlgFormirSpiska::OnListen);
    connect(record, &QPushButton::clicked, this, &CDlgFormirSpiska::OnRecord);
    connect(hot, &QPushButton::clicked, this, &CDlgFormirSpiska::OnHotButton);
    connect(ok, &QPushButton::clicked, this, &CDlgFormirSpiska::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Only the left list gets the forwarding window, so only its header clicks reach
    // OnColumnClick. The right list keeps the surname order.
    m_pNotify = std::make_unique<CFormirNotify>(this);
    m_pAll->m_pNotifyWnd = m_pNotify->GetSafeHwnd();
    // Both lists start in surname order. A column click can later switch the left one to another
    // tag.
    m_pAll->SetTable(&m_builder.A().m_tagFam);
    m_pSel->SetTable(&m_builder.B().m_tagFam);
    ToControls();
}

CDlgFormirSpiska::~CDlgFormirSpiska() = default;

void CDlgFormirSpiska::ToControls() {
    m_pName->setText(Q(m_builder.m_strName));
    m_pComment->setText(Q(m_builder.m_strComment));
    m_pLastEdit->setText(Q(m_builder.m_strLastEdit));
    // m_nKrit is used directly as the combo index, so a stored criterion must match the order of
    // kOpovCriterionTexts.
    m_pKrit->setCurrentIndex(m_builder.m_nKrit);
    m_pSms->setText(Q(m_builder.m_strSmsText));
    m_pSmsSend->setChecked(m_builder.m_bSmsSend);
    m_pVipFirst->setChecked(m_builder.m_bVipFirst);
    m_pFile->setText(Q(m_builder.m_strFile));
}

// Copies the edits back before Save. The hot-button number is not here: OnHotButton writes it into
// the builder directly. m_strLastEdit is read-only and is not copied back.
void CDlgFormirSpiska::FromControls() {
    m_builder.m_strName = S(m_pName->text());
    m_builder.m_strComment = S(m_pComment->text());
    m_builder.m_nKrit = m_pKrit->currentIndex();
    m_builder.m_strSmsText = S(m_pSms->text());
    m_builder.m_bSmsSend = m_pSmsSend->isChecked();
    m_builder.m_bVipFirst = m_pVipFirst->isChecked();
    m_builder.m_strFile = S(m_pFile->text());
}

namespace {

// The record of the item next to the focused one (after it, or before it at
// the end of the page), where the list stays once the focused one has left it.
long Neighbour(const CBrowsCtrl& list) {
    // The neighbour is the next row, or the previous one when the focused row is the page's last.
    // With 10 rows and focus 3 it is row 4; with focus 9 it is row 8.
    const int f = list.GetFocusedItem();
    const int n = f + 1 < list.GetItemCount() ? f + 1 : f - 1;
    // No focus, a single row (f 0, n -1) or no columns gives 0, and ShowAround then starts from
    // the first record.
    if (f < 0 || n < 0 || list.GetLastColumn() < 0) return 0;
    // The row's last column is parsed as a record number. Text that is not a number gives 0 and
    // falls back to the first record.
    return std::atol(list.GetItemText(n, list.GetLastColumn()).c_str());
}

// Shows the list around a record of its table, or from its first record.
void ShowAround(CBrowsCtrl& list, CFoxTblAbonent& t, long recno) {
    // A record number positions the table on that record. Zero rewinds the surname tag, so the
    // list redraws from its top.
    if (recno > 0)
        t.Goto(recno);
    else
        t.m_tagFam.Rewind();
    list.Reposition();
}

}  // namespace

void CDlgFormirSpiska::OnMoveRight() {
    // Zero or a negative number means no current row, so there is nothing to move.
    const long rec = m_pAll->GetCurRecNo();
    if (rec <= 0) return;
    // Taken before the move: once the mark changes, the record leaves table A's filter and its row
    // can no longer serve as the anchor.
    const long stay = Neighbour(*m_pAll);
    m_builder.MoveRight(rec);
    // The left list stays near where the moved row was. The right list is shown around the moved
    // record, which is now in its filter.
    ShowAround(*m_pAll, m_builder.A(), stay);
    ShowAround(*m_pSel, m_builder.B(), rec);
}

void CDlgFormirSpiska::OnMoveLeft() {
    const long rec = m_pSel->GetCurRecNo();
    if (rec <= 0) return;
    // Same order as OnMoveRight, mirrored: the anchor is read from the right list before the
    // member is unmarked.
    const long stay = Neighbour(*m_pSel);
    m_builder.MoveLeft(rec);
    ShowAround(*m_pSel, m_builder.B(), stay);
    ShowAround(*m_pAll, m_builder.A(), rec);
}

// Both lists go back to their first records, because after a move of every row no old position is
// left to keep.
void CDlgFormirSpiska::RefreshLists() {
    ShowAround(*m_pAll, m_builder.A(), 0);
    ShowAround(*m_pSel, m_builder.B(), 0);
}

void CDlgFormirSpiska::OnMoveAllRight() {
    m_builder.MoveAllRight();
    RefreshLists();
}

void CDlgFormirSpiska::OnMoveAllLeft() {
    m_builder.MoveAllLeft();
    RefreshLists();
}

// Columns are numbered from 1 in the order of AddAbonColumns. The two initial columns (2 and 3)
// have no tag, so clicks on them are ignored.
void CDlgFormirSpiska::OnColumnClick(int column) {
    CFoxTblAbonent& a = m_builder.A();
    CFoxLocate* tags[] = {&a.m_tagFam, nullptr, nullptr, &a.m_tagNumber1, &a.m_tagDoljn, &a.m_tagOtdel};
    // Any number outside 1..6, or a column without a tag, leaves the order as it is.
    if (column < 1 || column > 6 || !tags[column - 1]) return;
    tags[column - 1]->Rewind();
    m_pAll->SetTable(tags[column - 1]);
}

LRESULT CDlgFormirSpiska::OnListMessage(UINT message, WPARAM wParam, LPARAM) {
    // Only column clicks are handled. Any other message is answered with 0.
    if (message == WM_BROWSCTRL_COLUMNCLICK) OnColumnClick(static_cast<int>(wParam));
    return 0;
}

void CDlgFormirSpiska::OnFindAll(const std::string& text) {
    // Find only positions the surname tag. SetTable then puts the left list back on surname order
    // even if a column click had chosen another.
    CListBuilder::Find(m_builder.A(), text);
    m_pAll->SetTable(&m_builder.A().m_tagFam);
}

void CDlgFormirSpiska::OnFindSelected(const std::string& text) {
    CListBuilder::Find(m_builder.B(), text);
    m_pSel->SetTable(&m_builder.B().m_tagFam);
}

void CDlgFormirSpiska::OnChooseFile() {
    // An empty result means the choice was cancelled, and the current file stays.
    const std::string chosen = msgfiles::ChooseMessage(m_root, this);
    if (chosen.empty()) return;
    m_builder.m_strFile = chosen;
    // The player's file is set to the chosen name as well, so a later listen in the player starts
    // from it.
    g_strPleerFile = chosen;
    m_pFile->setText(Q(m_builder.m_strFile));
}

void CDlgFormirSpiska::OnRecord() {
    const std::string recorded = msgfiles::RecordMessage(m_root, this);
    if (recorded.empty()) return;
    m_builder.m_strFile = recorded;
    m_pFile->setText(Q(m_builder.m_strFile));
}

void CDlgFormirSpiska::OnListen() {
    std::string p;
    // The file is taken from the edit, not the builder, so an unsaved choice can be heard. An
    // unreadable file or a name that does not resolve to a path gives the same message.
    if (!msgfiles::CanRead(m_root, S(m_pFile->text())) ||
        !listfiles::MessageFilePath(m_root, S(m_pFile->text()), p)) {
        AfxMessageBox(CListBuilder::kNoFile, MB_OK | MB_ICONSTOP);
        return;
    }
    // The player reads the resolved path from g_strPleerFile, so it must be set before the dialog
    // is built.
    g_strPleerFile = p;
    CDlgPleer dlg(this);
    dlg.Core().UseProgramThreads();
    dlg.Core().m_strRoot = m_root;
    RunModal(dlg);
}

void CDlgFormirSpiska::OnHotButton() {
    // The edit's current name is passed even before a save. m_nHotStart lets the choice skip the
    // list's own register row.
    CDlgHotBtnSet dlg(m_builder.m_nHotNum, S(m_pName->text()), m_builder.m_nHotStart, this);
    // Only OK takes the choice. Cancel keeps the previous number.
    if (RunModal(dlg) == IDOK) m_builder.m_nHotNum = dlg.Choice().Chosen();
}

void CDlgFormirSpiska::OnOK() {
    // The controls are copied first so that Save checks and writes what is on screen.
    FromControls();
    int focus = 0;
    const std::string error = m_builder.Save(&focus);
    if (!error.empty()) {
        AfxMessageBox(error, MB_OK);
        // Save reports 1058 for a missing name and 1068 for a message-file problem. The dialog
        // stays open with focus on the matching control.
        if (focus == 1058) m_pName->setFocus();
        if (focus == 1068) m_pChoose->setFocus();
        return;
    }
    done(QDialog::Accepted);
}
