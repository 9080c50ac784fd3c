/*
 * Implements the register grid over the speak table. OnInitialUpdate opens the table, applies the
 * document's filter and builds the columns. OnUpdate reacts to the document's hints, either
 * reapplying the filter with an optional tag range or moving on during play-all. Commands come
 * from keys, double-click or the popup built from PalomirMenu, and RunCommand checks
 * IsCommandEnabled first. Commands position m_pLocate on the cursor row before reading m_speak's
 * fields, and protection and deletion go through m_arrMarked when it is not empty. Playing passes
 * the file path to the other views through the document and HINT_PLAY_FILE.
 */
#include "viewer/Palomir.h"

#include <QMenu>
#include <cstdio>

#include "fox/Fox.h"
#include "grid/PageReader.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "viewer/DlgComment.h"
#include "viewer/SpeakRegister.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

namespace {
const char* const kAdminOnly = "Доступно только для администратора !!!!";
const char* const kProtectedAsk =
    "Запись защищена от удаления!\r\nРазрешите автоудаление данной записи и повторите операцию.\r\nПродолжить "
    "удаление ?";
const char* const kProtectedOne =
    "Запись защищена от удаления!\r\nРазрешите автоудаление данной записи и повторите операцию. ";

// Computed columns (0-based): protection mark, length, call type.
constexpr int kColMark = 0;
constexpr int kColLength = 4;
constexpr int kColType = 6;
}  // namespace

const std::vector<MenuItem>& PalomirMenu() {
    static const std::vector<MenuItem> items = {
        {ID_PLAY, "Воспроизвести  \t<Enter>"},
        {ID_PLAY_ALL, "Воспроизвести  всё"},
        {0, ""},
        {ID_SHOW_COMMENT, "Комментарий показать          <F3>"},
        {ID_EDIT_COMMENT, "Комментарий редактировать < F4>"},
        {0, ""},
        {ID_ALLOW_AUTODELETE, "Разрешить автоудаление"},
        {ID_FORBID_AUTODELETE, "Запретить автоудаление"},
        {0, ""},
        {ID_REPORT, "Отчет по текущей выборке"},
        {ID_EXPORT_SELECTED, "Экспорт выбранных\t<F2>"},
        {0, ""},
        {ID_DELETE, "Удалить\t<Delete>"},
    };
    return items;
}

// The view registers with the document so that it receives OnUpdate; the destructor unregisters
// it.
CPalomir::CPalomir(CUsbDoc* doc, QWidget* parent) : CBrows(parent), m_pDoc(doc) {
    if (m_pDoc) m_pDoc->AddView(this);
    // The default editor writes the text back only when the dialog returns IDOK. As a public
    // member, it can be replaced.
    m_editComment = [this](std::string& text) {
        CDlgComment dlg(this);
        dlg.SetText(text);
        if (dlg.Run() != IDOK) return false;
        text = dlg.Text();
        return true;
    };
}

CPalomir::~CPalomir() {
    if (m_pDoc) m_pDoc->RemoveView(this);
}

void CPalomir::OnInitialUpdate() {
    CBrows::OnInitialUpdate();
    FoxSetDefault(g_strDbfsPath);
    if (m_pDoc) m_pDoc->m_strTitle = "База переговоров \"" + g_strDataRoot + "\"";
    // Columns and table are dropped first, so a repeated initial update rebuilds them from
    // scratch.
    RemoveAllColumns();
    m_speak.Close();
    bool opened;
    // In read-only mode the table is opened by its resolved path with these flags, instead of
    // through the default Open().
    if (g_bReadOnly)
        // Deleted rows stay hidden in read-only mode too.
        opened = m_speak.Open(path::Resolve(g_strDbfsPath + "speak.dbf"), UM_DELE | UM_CP866);
    else
        opened = m_speak.Open();
    // A table that fails to open leaves the grid with no columns, and the frame then sees Speak()
    // not open.
    if (!opened) return;
    // A positive field number means the COMMENT field exists; it decides the comment column and
    // the comment commands.
    m_bHasComment = m_speak.FieldNo("COMMENT") > 0;
    m_speak.SetFilter(m_pDoc ? m_pDoc->m_strFilter : std::string());

    // The calculated columns land at 0, 4 and 6, matching kColMark, kColLength and kColType in
    // GetCalcText, so adding a column before them shifts those constants.
    AddCalcColumn(0, "З", 20, 1);
    SetColumnTag(AddColumn(&m_speak.m_Channel, "№", 30, -1), &m_speak.m_tagChannel);
    SetColumnTag(AddColumn(&m_speak.m_Channame, "Название", 160, -1), &m_speak.m_tagChanname);
    SetColumnTag(AddColumn(&m_speak.m_Timestart, "Начало ", 160, 1), &m_speak.m_tagTimestart);
    SetColumnTag(AddCalcColumn(0, "Прод.", 80, 1), &m_speak.m_tagProdolg);
    SetColumnTag(AddColumn(&m_speak.m_Number, "номер", 240, -1), &m_speak.m_tagNumber);
    SetColumnTag(AddCalcColumn(0, "Тип записи", 130, 0), &m_speak.m_tagSpektype);
    SetColumnTag(AddColumn(&m_speak.m_Place, "Место записи", 180, -1), &m_speak.m_tagPlace);
    if (m_bHasComment) AddColumn(&m_speak.m_Comment, "Коментарий", 180, -1);

    m_speak.Unwind();
    EnableMultiSelect(true);
    SetTable(&m_speak);
    SetCursorColors(RGB(10, 10, 10), RGB(221, 221, 221));
}

void CPalomir::OnUpdate(IUsbView* sender, int hint) {
    // Hints this view sent itself are ignored, as are hints that arrive before a table is set,
    // while m_pLocate is null.
    if (sender == this || !m_pLocate) return;
    if (hint == HINT_NEW_FILTER) {
        CFoxLocate* order = ApplyFilter();
        order->Rewind();
        SetTable(order);
    } else if (hint == HINT_PLAY_NEXT) {
        // Play-all goes from the cursor record one step forward in the current order; if there is
        // no such record or no next one, play-all stops with a message.
        if (!grid::GotoRecord(m_pLocate, m_nCurRecNo) || !m_pLocate->Skip(1)) {
            g_bPlayAll = false;
            AfxMessageBox("Проигрывание завершено...");
            return;
        }
        const long next = m_pLocate->RecNo();
        if (!PlayCurrentRecord()) g_bPlayAll = false;  // a row that cannot be played ends play-all
        // The locate is put back on the next record before SetTable, so the grid follows the
        // record just played.
        grid::GotoRecord(m_pLocate, next);
        SetTable(m_pLocate);
    }
}

bool CPalomir::NumbersBeginWithABlank() {
    // Numbers that begin with a blank sort below "!", the blank ones first: the
    // last key below "!" belongs to a blank number unless there are such numbers.
    if (!m_speak.m_tagNumber.Seek("<", "!")) return false;
    // Example: with keys "" and " 5", the last key below "!" is " 5", which trims to "5", so the
    // result is true and the number range is not used.
    return !txt::Trim(m_speak.m_Number.GetString()).empty();
}

CFoxLocate* CPalomir::ApplyFilter() {
    grid::GotoRecord(m_pLocate, m_nCurRecNo);
    // Scopes left by the previous search are cleared on both tags before a new one may be set.
    for (CFoxTag* tag : {&m_speak.m_tagTimestart, &m_speak.m_tagNumber}) tag->ClearScope();
    // If the grid was on the previous search's range tag, it falls back to the table's own order;
    // any order the user chose stays.
    CFoxLocate* order = m_pLocate == m_pRangeOrder ? &m_speak : m_pLocate;
    m_pRangeOrder = nullptr;
    const SearchRange& r = m_pDoc->m_range;
    CFoxTag* tag = r.kind == SearchRange::Timestart ? &m_speak.m_tagTimestart
                   : r.kind == SearchRange::Number  ? &m_speak.m_tagNumber
                                                    : nullptr;
    // A range on a tag the table lacks is dropped, and the filter alone limits the rows.
    if (tag && !tag->Exists()) tag = nullptr;
    // A pattern is matched against the number without its leading blanks; the
    // programs store numbers trimmed, but a register written elsewhere may not:
    // then its range would miss rows, and the filter alone decides.
    if (tag == &m_speak.m_tagNumber) {
        // The filter is lifted for the check so that rows outside it still count; it is set again
        // right after.
        m_speak.SetFilter(std::string());
        if (NumbersBeginWithABlank()) tag = nullptr;
    }
    m_speak.SetFilter(m_pDoc->m_strFilter);
    if (!tag) return order;
    const bool limited = r.kind == SearchRange::Timestart
                             ? tag->SetScope(CFoxValue::Number(static_cast<double>(r.low)),
                                             CFoxValue::Number(static_cast<double>(r.high)))
                             : tag->SetScope(CFoxValue::Text(r.prefix), CFoxValue::Text(r.prefix));
    // If the scope cannot be set, the order stays as chosen and only the filter limits the rows.
    if (!limited) return order;
    // The tag is remembered so the next ApplyFilter can drop this range order.
    m_pRangeOrder = tag;
    return tag;
}

void CPalomir::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) {
    // Only the column whose m_nColumn is 1 changes, and only its text, for rows with Noautodel
    // set; the back colour is left as given.
    if (column->m_nColumn == 1 && m_speak.m_Noautodel.GetLng() != 0) *text = RGB(255, 0, 0);
}

std::string CPalomir::GetCalcText(int column) {
    switch (column) {
        // Protected rows show "!" in the mark column, and other rows show nothing.
        case kColMark: return m_speak.m_Noautodel.GetLng() != 0 ? "!" : "";
        case kColLength: return LengthText(m_speak.m_Dlit.GetLng());
        case kColType: return CallTypeText(static_cast<int>(m_speak.m_Speektype.GetLng()));
        default: return CBrows::GetCalcText(column);
    }
}

void CPalomir::OnRecordDblClk(long recno) {
    // A double-click plays one record and ends any play-all.
    g_bPlayAll = false;
    PlayCursorRecord();
}

void CPalomir::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    switch (nChar) {
        // Each key runs its command first; the base grid still gets every key afterwards.
        case VK_DELETE:
            if (!g_bReadOnly) OnDelete();
            break;
        case VK_F3: OnShowComment(); break;
        case VK_F4:
            if (!g_bReadOnly) OnEditComment();
            break;
        case VK_F2: OnExportSelected(); break;
        default: break;
    }
    CBrows::OnKeyDown(nChar, nRepCnt, nFlags);
}

bool CPalomir::PositionOnCursor() {
    // Commands that need a record stop here on an empty page or without a table; otherwise the
    // locate moves to the cursor record, so m_speak's fields read that row.
    if (!RecordsShown() || !m_pLocate) return false;
    return grid::GotoRecord(m_pLocate, m_nCurRecNo);
}

bool CPalomir::PlayCurrentRecord() {
    std::string file;
    const std::string name = m_speak.m_Filename.GetString();
    // RecordingPath sorts the stored name into unsafe, empty or a usable path; an unsafe name is
    // shown in a box and nothing is played.
    switch (RecordingPath(name, file)) {
        case RecordingName::Unsafe: {
            char b[512];
            std::snprintf(b, sizeof b, kUnsafeNameText, name.c_str());
            AfxMessageBox(b, MB_OK | MB_ICONSTOP);
            return false;
        }
        case RecordingName::Empty:
            // A missed call has no file: the player says it found none.
            file = ZvukFolder() + "/";
            break;
        case RecordingName::Ok: break;
    }
    // Without a document nothing is sent, yet the record still counts as played.
    if (m_pDoc) {
        m_pDoc->m_strFile = file;
        m_pDoc->UpdateAllViews(this, HINT_PLAY_FILE);
    }
    return true;
}

void CPalomir::PlayCursorRecord() {
    if (PositionOnCursor()) PlayCurrentRecord();
}

void CPalomir::OnPlay() {
    g_bPlayAll = false;
    PlayCursorRecord();
}

void CPalomir::OnPlayAll() {
    // Play-all starts from the cursor record; the following records come through HINT_PLAY_NEXT in
    // OnUpdate.
    if (!RecordsShown()) return;
    g_bPlayAll = true;
    PlayCursorRecord();
}

void CPalomir::OnShowComment() {
    if (!m_bHasComment || !PositionOnCursor()) return;
    const std::string comment = m_speak.m_Comment.GetString();
    // A comment made only of blanks counts as none.
    if (txt::Trim(comment).empty())
        AfxMessageBox("НЕТ КОММЕНТАРИЯ !!!");
    else
        AfxMessageBox(comment);
}

void CPalomir::OnEditComment() {
    if (!m_bHasComment || g_bReadOnly || !PositionOnCursor()) return;
    // The editor gets the trimmed comment, and the text it returns is trimmed again before saving.
    std::string text = txt::Trim(m_speak.m_Comment.GetString());
    if (!m_editComment || !m_editComment(text)) return;
    // If the record cannot enter edit mode, the edited text is dropped.
    if (!m_speak.Edit()) return;
    m_speak.m_Comment = txt::Trim(text);
    m_speak.Write();
    // The page is refilled so the new comment shows.
    FillPage(false);
}

void CPalomir::SetProtection(bool on) {
    if (g_bReadOnly || !m_pLocate) return;
    auto set = [this, on]() {
        if (!m_speak.Edit()) return;
        m_speak.m_Noautodel = on;
        m_speak.Write();
    };
    if (!m_arrMarked.empty()) {
        BeginWaitCursor();
        // Marked records are reached by record number on the table itself, and deleted ones are
        // skipped; the marks are cleared afterwards.
        for (long recno : m_arrMarked)
            if (grid::GotoRecord(&m_speak, recno) && !m_speak.Deleted()) set();
        EndWaitCursor();
        m_arrMarked.clear();
    } else {
        if (!PositionOnCursor()) return;
        set();
    }
    FillPage(false);
}

bool CPalomir::DeleteCurrentRecord() {
    const std::string name = m_speak.m_Filename.GetString();
    std::string file;
    switch (RecordingPath(name, file)) {
        case RecordingName::Unsafe: {
            // The row stays: its file cannot be told apart from files elsewhere.
            char b[512];
            std::snprintf(b, sizeof b, kUnsafeNameText, name.c_str());
            AfxMessageBox(b, MB_OK | MB_ICONSTOP);
            return false;
        }
        case RecordingName::Empty: break;  // a missed call: no file to delete
        case RecordingName::Ok: fsys::DeleteRegularFile(file); break;  // a failure is ignored
    }
    // The row is deleted even when there was no file or its deletion failed.
    if (!m_speak.Edit()) return false;
    m_speak.Delete(1);
    return m_speak.Write();
}

void CPalomir::OnDelete() {
    if (g_bReadOnly) return;
    // Limited rights may not delete, whether records are marked or not.
    if (g_nRights == RIGHTS_LIMITED) {
        AfxMessageBox(kAdminOnly);
        return;
    }
    if (!RecordsShown() || !m_pLocate) return;
    // With marks, one question covers them all. Each protected record then asks again: OK skips
    // only that record, while Cancel stops the rest, keeps the deletions already made and keeps
    // the marks.
    if (!m_arrMarked.empty()) {
        char ask[64];
        // For example, three marks ask "Удалить 3 записей?".
        std::snprintf(ask, sizeof ask, "Удалить %d записей?", static_cast<int>(m_arrMarked.size()));
        if (AfxMessageBox(ask, MB_OKCANCEL) != IDOK) return;
        BeginWaitCursor();
        const std::vector<long> marked = m_arrMarked;
        for (long recno : marked) {
            if (!grid::GotoRecord(&m_speak, recno) || m_speak.Deleted()) continue;
            if (m_speak.m_Noautodel.GetLng() != 0) {
                if (AfxMessageBox(kProtectedAsk, MB_OKCANCEL | MB_ICONSTOP) != IDOK) {
                    EndWaitCursor();
                    FillPage(false);
                    return;
                }
                continue;
            }
            DeleteCurrentRecord();
        }
        EndWaitCursor();
        m_arrMarked.clear();
        FillPage(false);
        return;
    }
    if (!PositionOnCursor()) return;
    if (m_speak.m_Noautodel.GetLng() != 0) {
        AfxMessageBox(kProtectedOne, MB_OK | MB_ICONSTOP);
        return;
    }
    if (AfxMessageBox("Удалить запись?", MB_OKCANCEL) != IDOK) return;
    // The record number is taken before deletion so the cursor can find its place again.
    const long deleted = m_pLocate->RecNo();
    if (!DeleteCurrentRecord()) return;
    // The cursor goes to the following record, or to the one before at the end.
    grid::GotoRecord(m_pLocate, deleted);
    // If Skip(1) fails, the deleted record was the last one, so the locate returns to it and steps
    // back one.
    if (!m_pLocate->Skip(1)) {
        grid::GotoRecord(m_pLocate, deleted);
        m_pLocate->Skip(-1);
    }
    SetTable(m_pLocate);
}

void CPalomir::OnExportSelected() {
    // Export needs marked records on a shown page and a hook from the application; otherwise F2
    // and the menu item do nothing.
    if (!RecordsShown() || m_arrMarked.empty() || !m_onExportSelected) return;
    m_onExportSelected(m_arrMarked);
}

void CPalomir::OnReport() {
    if (m_onReport) m_onReport();
}

bool CPalomir::IsCommandEnabled(UINT id) {
    switch (id) {
        // Play stays off while records are marked, since it plays only the cursor record; play-all
        // is always on.
        case ID_PLAY: return RecordsShown() && m_arrMarked.empty();
        case ID_PLAY_ALL: return true;
        case ID_SHOW_COMMENT: return RecordsShown() && m_bHasComment;
        case ID_EDIT_COMMENT: return RecordsShown() && m_bHasComment && !g_bReadOnly;
        case ID_ALLOW_AUTODELETE:
        case ID_FORBID_AUTODELETE:
        // Protection and delete depend only on read-only mode; the rights check happens inside
        // OnDelete.
        case ID_DELETE: return !g_bReadOnly;
        case ID_REPORT: return static_cast<bool>(m_onReport);
        case ID_EXPORT_SELECTED: return RecordsShown() && !m_arrMarked.empty() && m_onExportSelected;
        default: return false;
    }
}

bool CPalomir::RunCommand(UINT id) {
    // Commands that are disabled now are refused, so a menu built earlier cannot run one that has
    // since become unavailable.
    if (!IsCommandEnabled(id)) return false;
    switch (id) {
        case ID_PLAY: OnPlay(); break;
        case ID_PLAY_ALL: OnPlayAll(); break;
        case ID_SHOW_COMMENT: OnShowComment(); break;
        case ID_EDIT_COMMENT: OnEditComment(); break;
        case ID_ALLOW_AUTODELETE: OnAllowAutoDelete(); break;
        case ID_FORBID_AUTODELETE: OnForbidAutoDelete(); break;
        case ID_REPORT: OnReport(); break;
        case ID_EXPORT_SELECTED: OnExportSelected(); break;
        case ID_DELETE: OnDelete(); break;
        default: return false;
    }
    return true;
}

QMenu* CPalomir::BuildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const MenuItem& item : PalomirMenu()) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromUtf8(item.text));
        a->setData(static_cast<uint>(item.id));
        // The enabled state is taken once, when the menu is built.
        a->setEnabled(IsCommandEnabled(item.id));
        const UINT id = item.id;
        // Each action routes through RunCommand, which checks the enabled state again when the
        // item is chosen.
        connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    return menu;
}

void CPalomir::OnRecordRButton(int x, int y) {
    QMenu* menu = BuildMenu(this);
    // Each right-click builds a new menu, and WA_DeleteOnClose frees it once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QSize size = menu->sizeHint();
    // The menu opens at m_ptRButton, shifted left by half its width so it is centred on the click.
    menu->popup(m_ptRButton - QPoint(size.width() / 2, 0));
}

}  // namespace viewer
