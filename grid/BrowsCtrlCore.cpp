/*
 * Holds the grid list's logic apart from drawing: it builds the columns once, reads one item from
 * the order's current record each time, and keeps the page as a deque of at most m_nPerPage items.
 * Line moves step the order from the first or last item's record and shift the deque by one item;
 * page moves, BuildPage and FillPage rebuild the deque through grid::CPageReader. Focus and
 * selection are item indices, and every insert and delete shifts them. Changes end in
 * OnItemsChanged, and most also end in UpdateScrollPos, so the window can redraw and move the
 * thumb. ReadItem depends on m_arrInserted and m_nLastColumn, so the fills call InsertColumns
 * first when it has not yet run.
 */
#include "grid/BrowsCtrlCore.h"

#include <algorithm>

#include "fox/Fox.h"
#include "grid/PageReader.h"
#include "platform/Text.h"

using grid::GotoRecord;
using grid::IsShownRecord;
using grid::StepFrom;

// Calls BeginWaitCursor when created and EndWaitCursor when destroyed, so the cursor is restored
// on every path out of the scope.
class CBrowsCtrlCore::CWaitScope {
public:
    explicit CWaitScope(CBrowsCtrlCore* list) : m_list(list) { m_list->BeginWaitCursor(); }
    ~CWaitScope() { m_list->EndWaitCursor(); }

private:
    CBrowsCtrlCore* m_list;
};

CBrowsCtrlCore::CBrowsCtrlCore() = default;
CBrowsCtrlCore::~CBrowsCtrlCore() = default;

// ---------------------------------------------------------------- hooks

int CBrowsCtrlCore::GetRowImage(long recno) { return -1; }

void CBrowsCtrlCore::OnRClick(int x, int y) {}

void CBrowsCtrlCore::OnRecordDblClk(long recno) {}

void CBrowsCtrlCore::OnDblClk(UINT flags, QPoint point) {
    // The list's own handling has selected the item under the point.
    if (m_nFocused >= 0 && m_pLocate) {
        // The record number comes from the item itself, not from its "Recno" text, and the order
        // is moved to it before the hook runs.
        const long recno = m_arrItems[static_cast<size_t>(m_nFocused)].recno;
        GotoRecord(m_pLocate, recno);
        OnRecordDblClk(recno);
    } else {
        // The hook gets 0 when no item has the focus or no order is set.
        OnRecordDblClk(0);
    }
}

// Every computed column gets this same default text until a subclass overrides it.
std::string CBrowsCtrlCore::GetCalcText(int column) { return "Колонка "; }

void CBrowsCtrlCore::OnSetTable() {}

// ---------------------------------------------------------------- columns

void CBrowsCtrlCore::AddColumn(const HeadBase& column) { m_arrColumns.push_back(column); }

void CBrowsCtrlCore::InsertColumns() {
    m_arrInserted.clear();
    if (!m_arrColumns.empty()) {
        for (size_t i = 0; i < m_arrColumns.size(); ++i) {
            HeadBase h = m_arrColumns[i];
            // A field number of 0 or less marks a computed column, so its title, width and
            // alignment cannot be taken from the order's fields.
            const bool computed = h.nField <= 0;
            if (h.strTitle.empty())
                h.strTitle = computed ? txt::Format("Поле номер %d", static_cast<int>(i))
                                      : txt::Left(FoxField(m_pLocate, h.nField), 10);
            // A width outside 0..2000 counts as unset. A computed column with a 10-character title
            // gets 10*8+20 = 100, and a field with a 6-character title and width 20 gets
            // max(6,20)*5 = 100.
            if (h.nWidth > 2000 || h.nWidth < 0)
                h.nWidth = computed ? txt::Length(h.strTitle) * 8 + 20
                                    : std::max(txt::Length(h.strTitle), FoxFldWidth(m_pLocate, h.nField)) * 5;
            // An alignment outside 0..2 counts as unset: character and memo fields get 0, and
            // numeric-like fields and computed columns (type 0) get 1.
            if (h.nAlign < 0 || h.nAlign > 2) {
                const char type = computed ? 0 : FoxFldType(m_pLocate, h.nField);
                h.nAlign = type == 'C' || type == 'M' ? 0 : 1;
            }
            m_arrInserted.push_back(h);
        }
    } else {
        // With no described columns, each of the order's fields becomes a column, numbered from 1.
        // Memo fields get a fixed width of 20, and the others get max(name length, field width)*8.
        const int n = FoxFldCount(m_pLocate);
        for (int i = 1; i <= n; ++i) {
            const std::string name = FoxField(m_pLocate, i);
            const char type = FoxFldType(m_pLocate, i);
            HeadBase h(i, txt::Left(name, 10));
            h.nWidth = type == 'M' ? 20 : std::max(txt::Length(name), FoxFldWidth(m_pLocate, i)) * 8;
            h.nAlign = type == 'C' || type == 'M' ? 0 : 1;
            m_arrInserted.push_back(h);
        }
    }
    // "Recno" is always appended last with field 0, so m_nLastColumn indexes it and ReadItem
    // treats the indices below it as data columns.
    m_arrInserted.push_back(HeadBase(0, "Recno", 0, 1));
    m_nLastColumn = static_cast<int>(m_arrInserted.size()) - 1;
    m_bColumnsInserted = true;
    // Keeps the page at one item or more even when the window reports no room.
    m_nPerPage = std::max(1, CountPerPage());
    OnColumnsInserted();
}

// ---------------------------------------------------------------- items

CBrowsCtrlItem CBrowsCtrlCore::ReadItem() {
    CBrowsCtrlItem item;
    // Reads whatever record the order is on, so callers must position the order first.
    item.recno = m_pLocate->RecNo();
    item.pct = grid::kUnknownPercent;
    CFoxTable* table = m_pLocate->GetTable();
    for (int i = 0; i < m_nLastColumn; ++i) {
        const HeadBase& h = m_arrInserted[static_cast<size_t>(i)];
        if (h.nField > 0) item.texts.push_back(FoxAllTrim(table->Field(h.nField).GetString()));
        else item.texts.push_back(GetCalcText(i));
    }
    // GetCurRecNo parses this text back with Atoi.
    item.texts.push_back(txt::Format("%ld ", item.recno));
    item.image = GetRowImage(item.recno);
    return item;
}

void CBrowsCtrlCore::InsertItem(int index, CBrowsCtrlItem item) {
    // An index out of range is moved to the nearest end of the page.
    index = std::clamp(index, 0, GetItemCount());
    const long recno = item.recno;
    m_arrItems.insert(m_arrItems.begin() + index, std::move(item));
    // Shifting keeps focus and selection on the same items; a focused item 2 becomes 3 after an
    // insert at 0.
    if (m_nFocused >= index) ++m_nFocused;
    if (m_nSelected >= index) ++m_nSelected;
    // The remembered record takes focus and selection whenever its item is inserted.
    if (recno == m_nRemembered) m_nFocused = m_nSelected = index;
    // Never more than one page of items.
    while (GetItemCount() > m_nPerPage) DeleteItem(GetItemCount() - 1);
}

void CBrowsCtrlCore::DeleteItem(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    m_arrItems.erase(m_arrItems.begin() + index);
    if (m_nFocused == index) m_nFocused = -1;
    else if (m_nFocused > index) --m_nFocused;
    if (m_nSelected == index) m_nSelected = -1;
    else if (m_nSelected > index) --m_nSelected;
}

void CBrowsCtrlCore::DeleteAllItems() {
    m_arrItems.clear();
    m_nFocused = m_nSelected = -1;
}

void CBrowsCtrlCore::SetItems(std::deque<CBrowsCtrlItem>& items) {
    DeleteAllItems();
    // The caller's items are moved out, and InsertItem drops any beyond one page.
    for (CBrowsCtrlItem& item : items) InsertItem(GetItemCount(), std::move(item));
    OnItemsChanged();
}

std::string CBrowsCtrlCore::GetItemText(int item, int column) const {
    if (item < 0 || item >= GetItemCount()) return std::string();
    const auto& texts = m_arrItems[static_cast<size_t>(item)].texts;
    return column >= 0 && column < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(column)] : std::string();
}

long CBrowsCtrlCore::GetCurRecNo() const {
    // Returns 0 when nothing is focused or the columns are not yet inserted.
    if (m_nFocused < 0 || m_nLastColumn < 0) return 0;
    return txt::Atoi(GetItemText(m_nFocused, m_nLastColumn));
}

// ---------------------------------------------------------------- order and page

void CBrowsCtrlCore::SetTable(CFoxLocate* order) {
    m_pLocate = order;
    OnSetTable();
    Reposition();
}

// Positions the order on the table's current record itself and fills the
// page around it. (Seeking that record's key instead would land on the first
// of several equal keys, and a natural order has no key to seek.)
void CBrowsCtrlCore::Reposition() {
    CFoxTable* table = grid::OpenedTable(m_pLocate, "Reposition");
    if (!table) return;
    // At Eof the order is not moved, and BuildPage then takes the end-of-order path.
    if (!m_pLocate->Eof()) GotoRecord(m_pLocate, table->RecNo());
    FillPage(true);
}

void CBrowsCtrlCore::FillPage(bool reposition) {
    if (!m_pLocate) return;
    if (!m_bColumnsInserted) InsertColumns();
    if (reposition) {
        // Repositioning puts up to half a page before the current record; with 10 per page, that
        // is up to 5 records.
        BuildPage(static_cast<size_t>(m_nPerPage / 2));
        UpdateScrollPos();
        return;
    }
    // Re-read every item from its record (its image stays), then fill up.
    CWaitScope wait(this);
    // Again refills using the old items matched by record number, and the lambda carries each old
    // image over to its new item.
    grid::CPageReader<CBrowsCtrlItem> reader(m_pLocate, [this] { return ReadItem(); });
    std::deque<CBrowsCtrlItem> items;
    const size_t perPage = static_cast<size_t>(m_nPerPage);
    reader.Again(
        items, m_arrItems, [](const CBrowsCtrlItem& old) { return old.recno; },
        [](CBrowsCtrlItem& item, const CBrowsCtrlItem& old) { item.image = old.image; }, perPage, EndCount());
    // These records are captured before SetItems, because SetItems clears focus and selection to
    // -1.
    const int focused = m_nFocused, selected = m_nSelected;
    const long focusedRec = focused >= 0 ? m_arrItems[static_cast<size_t>(focused)].recno : 0;
    const long selectedRec = selected >= 0 ? m_arrItems[static_cast<size_t>(selected)].recno : 0;
    SetItems(items);
    // Focus and selection stay with their records.
    for (int i = 0; i < GetItemCount(); ++i) {
        // A record number of 0 means nothing was focused or selected, so no item is matched.
        if (focusedRec && m_arrItems[static_cast<size_t>(i)].recno == focusedRec) m_nFocused = i;
        if (selectedRec && m_arrItems[static_cast<size_t>(i)].recno == selectedRec) m_nSelected = i;
    }
    OnItemsChanged();
    UpdateScrollPos();
}

void CBrowsCtrlCore::ReloadPage() {
    if (!m_pLocate) return;
    if (!m_bColumnsInserted) InsertColumns();
    BuildPage(0);
    UpdateScrollPos();
}

// The page around the order's current record c, with up to `before` records
// before it; c becomes the remembered record (at the end: the last record).
void CBrowsCtrlCore::BuildPage(size_t before) {
    DeleteAllItems();
    std::deque<CBrowsCtrlItem> items;
    // An order that is at Bof and Eof at once gives an empty page without the wait cursor.
    if (m_pLocate->Bof() && m_pLocate->Eof()) {
        OnItemsChanged();
        return;
    }
    CWaitScope wait(this);
    grid::CPageReader<CBrowsCtrlItem> reader(m_pLocate, [this] { return ReadItem(); });
    const size_t perPage = static_cast<size_t>(m_nPerPage);
    if (m_pLocate->Bof()) {
        // If the order cannot rewind, the page stays empty.
        if (m_pLocate->Rewind()) {
            m_nRemembered = m_pLocate->RecNo();
            reader.Forward(items, perPage);
        }
    } else {
        bool atEnd = m_pLocate->Eof();
        // If the current record is not a shown one, the order moves forward; when no record
        // follows, it is treated as the end.
        if (!atEnd && !IsShownRecord(m_pLocate)) atEnd = !m_pLocate->Skip(1);
        if (atEnd) {
            // At the end, EndCount items are read (perPage/2+1, so 6 for 10 per page), and the
            // last one is remembered.
            reader.AtEnd(items, EndCount());
            m_nRemembered = items.empty() ? 0 : items.back().recno;
        } else {
            m_nRemembered = m_pLocate->RecNo();
            reader.Around(items, before, perPage, EndCount());
        }
    }
    SetItems(items);
}

// ---------------------------------------------------------------- moves

bool CBrowsCtrlCore::LineUp() {
    // When the order cannot step back from the first item's record, the page is already at the top
    // and nothing changes.
    if (m_arrItems.empty() || !StepFrom(m_pLocate, m_arrItems.front().recno, -1)) return false;
    CBrowsCtrlItem item = ReadItem();
    // The order's position is known here, so the percent is noted for the thumb.
    item.pct = m_pLocate->Percent();
    // The bottom item is dropped so that the new top item fits.
    if (PageFull()) DeleteItem(GetItemCount() - 1);
    InsertItem(0, std::move(item));
    m_bLastMoveDown = false;
    OnItemsChanged();
    return true;
}

bool CBrowsCtrlCore::LineDown() {
    if (m_arrItems.empty()) return false;
    if (!StepFrom(m_pLocate, m_arrItems.back().recno, 1)) {
        // At the end a full page lets its last record move up one item, once.
        if (PageFull() && GetItemCount() > 1) {
            DeleteItem(0);
            m_bLastMoveDown = true;
            OnItemsChanged();
        }
        return false;
    }
    CBrowsCtrlItem item = ReadItem();
    item.pct = m_pLocate->Percent();
    if (PageFull()) DeleteItem(0);
    InsertItem(GetItemCount(), std::move(item));
    m_bLastMoveDown = true;
    OnItemsChanged();
    return true;
}

// ReloadPage from items-per-page - 1 records before the first item (the first
// record when there are fewer): the page ends with the old first item.
bool CBrowsCtrlCore::PageBack() {
    if (m_arrItems.empty()) return false;
    const size_t perPage = static_cast<size_t>(m_nPerPage);
    const long first = m_arrItems.front().recno;
    // The first item's record is read again so that the new page ends with fresh texts for it; at
    // the first record Skip(-1) fails and the page stays.
    if (!GotoRecord(m_pLocate, first)) return false;
    CBrowsCtrlItem firstItem = ReadItem();
    if (!m_pLocate->Skip(-1)) return false;
    CWaitScope wait(this);
    grid::CPageReader<CBrowsCtrlItem> reader(m_pLocate, [this] { return ReadItem(); });
    std::deque<CBrowsCtrlItem> items;
    reader.Before(items, std::move(firstItem), perPage);
    m_nRemembered = items.front().recno;
    m_bLastMoveDown = false;
    SetItems(items);
    return true;
}

// ReloadPage starting with the last item's record, when a record follows it.
bool CBrowsCtrlCore::PageForward() {
    if (m_arrItems.empty()) return false;
    const size_t perPage = static_cast<size_t>(m_nPerPage);
    const long last = m_arrItems.back().recno;
    if (!GotoRecord(m_pLocate, last)) return false;
    CBrowsCtrlItem lastItem = ReadItem();
    lastItem.pct = m_pLocate->Percent();
    // When no record follows the last item, the page stays; otherwise the old last item becomes
    // the first of the new page.
    if (!m_pLocate->Skip(1)) return false;
    CWaitScope wait(this);
    grid::CPageReader<CBrowsCtrlItem> reader(m_pLocate, [this] { return ReadItem(); });
    std::deque<CBrowsCtrlItem> items;
    reader.After(items, std::move(lastItem), perPage);
    m_nRemembered = items.front().recno;
    m_bLastMoveDown = true;
    SetItems(items);
    return true;
}

// ---------------------------------------------------------------- keys, wheel, bar

void CBrowsCtrlCore::OnKeyDown(UINT nChar) {
    // The page moves only when the focus is at its edge. With 10 items and the focus on item 9,
    // VK_DOWN calls LineDown, and then ListKey moves the focus.
    if (m_pLocate && m_bColumnsInserted) {
        const int last = GetItemCount() - 1;
        switch (nChar) {
            case VK_UP:
                if (m_nFocused == 0) LineUp();
                break;
            case VK_DOWN:
                if (last >= 0 && m_nFocused == last) LineDown();
                break;
            case VK_PRIOR:
                if (m_nFocused == 0) PageBack();
                break;
            case VK_NEXT:
                if (last >= 0 && m_nFocused == last) PageForward();
                break;
            case VK_HOME:
                if (m_pLocate->Rewind()) {
                    m_bLastMoveDown = false;
                    // Home builds from the first record with none before it; End unwinds and
                    // builds with up to half a page before.
                    BuildPage(0);
                }
                break;
            case VK_END:
                if (m_pLocate->Unwind()) {
                    m_bLastMoveDown = true;
                    BuildPage(static_cast<size_t>(m_nPerPage / 2));
                }
                break;
            default: break;
        }
        UpdateScrollPos();
    }
    // Runs even without an order, so the focus still moves within the items already shown.
    ListKey(nChar);
}

// The list's own movement of the focus (and with it the single selection).
void CBrowsCtrlCore::ListKey(UINT nChar) {
    const int n = GetItemCount();
    if (n == 0) return;
    int f = m_nFocused;
    switch (nChar) {
        // Up from -1 or 0 gives 0; Down from -1 gives 0, and never goes past the last item.
        case VK_UP: f = f <= 0 ? 0 : f - 1; break;
        case VK_DOWN: f = f < 0 ? 0 : std::min(f + 1, n - 1); break;
        case VK_PRIOR:
        case VK_HOME: f = 0; break;
        case VK_NEXT:
        case VK_END: f = n - 1; break;
        // Keys that do not move the focus return without notifying the window.
        default: return;
    }
    m_nFocused = m_nSelected = f;
    OnItemsChanged();
}

void CBrowsCtrlCore::OnMouseWheel(bool forward) {
    if (!m_pLocate) return;
    // A forward wheel turn scrolls one line up.
    if (forward) LineUp();
    else LineDown();
    UpdateScrollPos();
}

void CBrowsCtrlCore::OnScrollCode(UINT code, int pos) {
    if (!m_pLocate) return;
    switch (code) {
        case SB_LINEUP: LineUp(); break;
        case SB_LINEDOWN: LineDown(); break;
        case SB_PAGEUP: PageBack(); break;
        case SB_PAGEDOWN: PageForward(); break;
        case SB_THUMBTRACK:
            // Dragging only moves the thumb. The return skips UpdateScrollPos, which would put the
            // thumb back, and no records are read until the drop.
            m_nTrackPos = pos;
            m_bThumbMoved = true;
            m_nThumb = pos;
            SetThumb(pos);
            return;
        case SB_THUMBPOSITION:
            if (m_bThumbMoved) {
                m_bThumbMoved = false;
                // The drop position compared with the last thumb gives the direction, which
                // decides whether UpdateScrollPos measures the first or the last item.
                m_bLastMoveDown = m_nTrackPos > m_nLastThumb;
                m_pLocate->Seek("%", static_cast<long>(std::clamp(m_nTrackPos, 0, 100)));
                FillPage(true);
            }
            break;
        default: break;
    }
    UpdateScrollPos();
}

void CBrowsCtrlCore::UpdateScrollPos() {
    if (!m_pLocate) return;
    int pos = 0;
    if (m_arrItems.empty()) {
        pos = 0;
    } else if (PageAtEnd()) {
        // A page that has items but is not full is treated as being at the end.
        pos = 100;
    } else {
        CBrowsCtrlItem& item = m_bLastMoveDown ? m_arrItems.back() : m_arrItems.front();
        pos = grid::ThumbPos(m_pLocate, item.recno, item.pct);
    }
    m_nThumb = pos;
    m_nLastThumb = pos;
    SetThumb(pos);
}

// ---------------------------------------------------------------- size and mouse

void CBrowsCtrlCore::OnSizeChanged(int perPage, int clientWidth) {
    m_nClientWidth = clientWidth;
    // The width is stored even before the columns exist, but the page is sized only after
    // InsertColumns.
    if (!m_bColumnsInserted) return;
    perPage = std::max(1, perPage);
    // Growing refills the page, around the remembered record the first time and keeping focus by
    // record afterwards.
    if (perPage > m_nPerPage) {
        m_nPerPage = perPage;
        if (!m_bSized) {
            // The first real size: the page is built again around the record
            // it was built on (the order has moved on while it was read).
            m_bSized = true;
            if (m_nRemembered > 0) GotoRecord(m_pLocate, m_nRemembered);
            FillPage(true);
        } else {
            FillPage(false);
        }
    } else if (perPage < m_nPerPage) {
        // Shrinking also counts as sized, so a later growth refills instead of repositioning. With
        // 10 items, the selection on item 7 and a new size of 6, the top item is dropped four
        // times and the selection ends on item 3.
        m_bSized = true;
        m_nPerPage = perPage;
        // One at a time: from the top while the selection is in the lower
        // half, else from the bottom (the last item, so that a larger step
        // never leaves a gap inside the page).
        while (GetItemCount() > perPage) {
            if (m_nSelected >= 0 && m_nSelected >= GetItemCount() / 2) DeleteItem(0);
            else DeleteItem(GetItemCount() - 1);
        }
        OnItemsChanged();
    }
}

void CBrowsCtrlCore::OnLButtonDown(int item) {
    // Clicks that hit no item leave focus and selection unchanged.
    if (item < 0 || item >= GetItemCount()) return;
    m_nFocused = m_nSelected = item;
    OnItemsChanged();
}

void CBrowsCtrlCore::OnLButtonDblClk(int item, QPoint point) {
    OnLButtonDown(item);
    // The item is selected first, so OnDblClk reads the clicked item's record.
    OnDblClk(0, point);
}

void CBrowsCtrlCore::OnRButtonDown(int item, QPoint screen) {
    // The press point is kept, so OnRClick gets the point of the press and not of the release.
    m_ptRButton = screen;
    OnLButtonDown(item);
}

void CBrowsCtrlCore::OnRButtonUp() { OnRClick(m_ptRButton.x(), m_ptRButton.y()); }

void CBrowsCtrlCore::OnColumnClick(int column) {
    // The column travels in WPARAM, and nothing is posted while no receiver is set.
    if (m_pNotifyWnd) PostMessage(m_pNotifyWnd, WM_BROWSCTRL_COLUMNCLICK, static_cast<WPARAM>(column), 0);
}
