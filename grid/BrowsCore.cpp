/*
 * Keeps a browse grid's state apart from any window: the columns with their cached cells, one page
 * of records read from a table order, the cursor record, the marked records and both scroll bars.
 * Key, mouse, wheel, scroll and size events enter through the On... methods, which move the cursor
 * or read another page. BuildPage, ReloadPage, PageBack and PageForward collect rows with
 * grid::CPageReader and hand them to CommitPage, which keeps m_arrPage, m_arrPercent and every
 * column's m_arrCells the same length. After each change the core calls its window-side hooks
 * (InvalidateBody, InvalidateRow, OnHeaderChanged, OnScrollChanged), and the view repaints from
 * the cache. Fonts must be made and columns completed before a page is read; FillPage does both
 * when they are missing.
 */
#include "grid/BrowsCore.h"

#include <algorithm>
#include <cstdlib>

#include "fox/Fox.h"
#include "grid/PageReader.h"
#include "platform/Text.h"

using grid::GotoRecord;
using grid::IsShownRecord;
using grid::StepFrom;

namespace {

// Default text colour of the cursor row; kMarkedText overrides the text of marked records while
// multi-select is on.
constexpr COLORREF kCursorText = RGB(245, 255, 245);
constexpr COLORREF kMarkedText = RGB(255, 0, 0);

// "NAME" -> "Name": the title of a column made for a field.
std::string FieldTitle(const std::string& name) {
    // Decoded to code points so that lowering acts on whole characters, not on UTF-8 bytes; the
    // first character is kept as it is, and an empty name stays empty.
    std::u32string s = txt::DecodeUtf8(name);
    for (size_t i = 1; i < s.size(); ++i) s[i] = txt::ToLower(s[i]);
    return txt::EncodeUtf8(s);
}

}  // namespace

// Shows the wait cursor while a page is read.
class CBrowsCore::CWaitScope {
public:
    // Begins the wait cursor on construction and ends it in the destructor, so it also ends when
    // the scope is left by an early return.
    explicit CWaitScope(CBrowsCore* grid) : m_grid(grid) { m_grid->BeginWaitCursor(); }
    ~CWaitScope() { m_grid->EndWaitCursor(); }

private:
    CBrowsCore* m_grid;
};

// Colours come from DefaultSysColor: during the base constructor a virtual call would not reach
// the view's SysColor override. TakeSystemColors reads them again through SysColor.
CBrowsCore::CBrowsCore() : m_strEmptyText("Нет записей...") {
    m_crText = DefaultSysColor(COLOR_WINDOWTEXT);
    m_crBack = DefaultSysColor(COLOR_WINDOW);
    m_crCurText = kCursorText;
    m_crCurBack = DefaultSysColor(COLOR_HIGHLIGHT);
}

CBrowsCore::~CBrowsCore() = default;

// Leaves m_crCurText alone and does not touch existing columns; only columns added afterwards copy
// these colours in AddColumnImpl.
void CBrowsCore::TakeSystemColors() {
    m_crText = SysColor(COLOR_WINDOWTEXT);
    m_crBack = SysColor(COLOR_WINDOW);
    m_crCurBack = SysColor(COLOR_HIGHLIGHT);
}

// ---------------------------------------------------------------- hooks

void CBrowsCore::OnRecordRButton(int x, int y) {}

// Default header font hook: with height 14 and width 8, MakeFonts gives a header 18 pixels high
// and 8 pixels per character.
void CBrowsCore::GetHeaderFont(LOGFONT* lf) {
    *lf = LOGFONT();
    lf->lfHeight = 14;
    lf->lfWidth = 8;
    lf->lfWeight = 400;
    lf->lfQuality = 2;
    lf->lfPitchAndFamily = 0x20;
    lf->SetFaceName("Courier");
}

// Needs the order positioned on the row's record. Columns for which IsComputed holds get their
// text from GetCalcText with a zero-based index (m_nColumn is one-based); the others read the
// bound field or field m_nField of the order, formatted by the picture, with trailing spaces
// trimmed.
std::string CBrowsCore::GetCellText(CBrowsHeader* column) {
    if (column->IsComputed()) return GetCalcText(column->m_nColumn - 1);
    CFoxValue value = column->m_pField ? column->m_pField->GetValue() : FoxGetVariant(m_pLocate, column->m_nField);
    CFoxString text;
    text.Format(column->m_strPicture, value);
    return txt::TrimRight(text, " ");
}

// Hook that receives the column's colours and may change them for the cell; the default keeps
// them.
void CBrowsCore::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) {}

void CBrowsCore::OnRecordDblClk(long recno) {}

// Text shown for every calculated cell when the view does not override this hook.
std::string CBrowsCore::GetCalcText(int column) { return "???"; }

// Also sets m_nRowHeight, but MakeFonts overwrites it from the returned height, so an override
// need not set it.
void CBrowsCore::GetBodyFont(LOGFONT* lf) {
    *lf = LOGFONT();
    lf->lfHeight = 15;
    lf->lfWidth = 7;
    lf->lfWeight = 400;
    lf->lfQuality = 2;
    lf->lfPitchAndFamily = 0x20;
    lf->SetFaceName("Courier");
    m_nRowHeight = 15;
}

// ---------------------------------------------------------------- columns

int CBrowsCore::AddColumnImpl(CFoxField* field, int fieldNo, const std::string& title, int width, int align,
                              const std::string& picture) {
    // A column bound to a field keeps m_nField at 0 and takes its number from the field itself
    // (see CompleteColumns). Colours are copied from the grid's current defaults, and m_nColumn is
    // the column's one-based position.
    auto col = std::make_unique<CBrowsHeader>();
    col->m_pField = field;
    col->m_nField = field ? 0 : fieldNo;
    col->m_strTitle = title;
    col->m_nWidth = width;
    col->m_nAlign = align;
    col->m_strPicture = picture;
    col->m_crText = m_crText;
    col->m_crBack = m_crBack;
    col->m_crCurText = m_crCurText;
    col->m_crCurBack = m_crCurBack;
    col->m_nColumn = GetColumnCount() + 1;
    col->m_pBrows = this;
    m_arrColumns.push_back(std::move(col));
    // Rows already on the page get an empty cell for the new column.
    m_arrColumns.back()->m_arrCells.resize(m_arrPage.size());
    // A column that still fits beside the others gets its header button at once.
    if (TotalWidth() <= m_nClientWidth) {
        // Example: client 300 wide with columns 100 and 120; adding one of 90 makes 310, so
        // nothing is laid out now, and CompleteColumns or OnSize does it later.
        LayoutColumns();
        OnHeaderChanged();
    }
    // The new count is also the new column's one-based number.
    return GetColumnCount();
}

int CBrowsCore::AddColumn(CFoxField* field, const std::string& title, int width, int align,
                          const std::string& picture) {
    // Passes field number 0; the field object supplies the column's data.
    return AddColumnImpl(field, 0, title, width, align, picture);
}

int CBrowsCore::AddCalcColumn(int fieldNo, const std::string& title, int width, int align,
                              const std::string& picture) {
    // Passes no field object, so the column reads field fieldNo of the order by number unless
    // IsComputed holds for it.
    return AddColumnImpl(nullptr, fieldNo, title, width, align, picture);
}

// Returns 1 on success and 0 for a column number outside 1..count; the tag is the order that
// OnHeaderClick switches to.
int CBrowsCore::SetColumnTag(int column, CFoxLocate* tag) {
    CBrowsHeader* col = GetColumn(column);
    if (!col) return 0;
    col->m_pTag = tag;
    return 1;
}

// Changes both the defaults for later columns and every existing column, then repaints.
void CBrowsCore::SetCursorColors(COLORREF text, COLORREF back) {
    m_crCurText = text;
    m_crCurBack = back;
    for (auto& col : m_arrColumns) {
        col->m_crCurText = text;
        col->m_crCurBack = back;
    }
    InvalidateBody();
}

// The cursor record goes back to -1 so the next BuildPage takes the record it is built on, and
// m_bColumnsDone is cleared so FillPage completes columns again, making one per field when none
// were added.
void CBrowsCore::RemoveAllColumns() {
    m_arrColumns.clear();
    m_nFirstVisible = 0;
    m_nVisibleCount = 0;
    m_nVisibleWidth = 0;
    m_nCurRecNo = -1;
    m_nPrevRecNo = -1;
    m_bColumnsDone = false;
    OnHeaderChanged();
    UpdateHScroll();
    InvalidateBody();
}

// Numbers are one-based; 0 or anything past the count gives null.
CBrowsHeader* CBrowsCore::GetColumn(int column) const {
    if (column < 1 || column > GetColumnCount()) return nullptr;
    return m_arrColumns[static_cast<size_t>(column - 1)].get();
}

// Needs an order. With no columns it makes one per field; otherwise it fills in each column's
// unset title, negative width or negative alignment.
void CBrowsCore::CompleteColumns() {
    if (!m_pLocate) return;
    if (m_arrColumns.empty()) {
        const int n = FoxFldCount(m_pLocate);
        for (int i = 1; i <= n; ++i) {
            std::string title = FieldTitle(FoxField(m_pLocate, i));
            // Example: a field 5 characters wide with 7-pixel body characters gives 35, and the
            // title "Name" with 8-pixel header characters gives 32, so the column is 35 wide.
            int width = std::max(FoxFldWidth(m_pLocate, i) * m_nBodyCharWidth, txt::Length(title) * m_nHeaderCharWidth);
            AddColumnImpl(nullptr, i, title, width, AlignOfFieldType(FoxFldType(m_pLocate, i)), std::string());
        }
    } else {
        for (size_t i = 0; i < m_arrColumns.size(); ++i) {
            CBrowsHeader& col = *m_arrColumns[i];
            const bool computed = col.IsComputed();
            const int fieldNo = col.m_pField ? col.m_pField->FieldNo() : col.m_nField;
            if (col.m_strTitle.empty()) {
                if (col.m_pField) col.m_strTitle = col.m_pField->Name();
                else if (!computed) col.m_strTitle = txt::Left(FoxField(m_pLocate, fieldNo), 10);
                else col.m_strTitle = txt::Format("Поле номер %d", static_cast<int>(i));
            }
            // A negative width means unset: calculated columns get 10 pixels, field columns their
            // field width in characters plus 4 (10 characters at 7 pixels → 74).
            if (col.m_nWidth < 0)
                col.m_nWidth = computed ? 10 : FoxFldWidth(m_pLocate, fieldNo) * m_nBodyCharWidth + 4;
            if (col.m_nAlign < 0) col.m_nAlign = computed ? 0 : AlignOfFieldType(FoxFldType(m_pLocate, fieldNo));
        }
    }
    // Set first so FillPage does not complete the columns again.
    m_bColumnsDone = true;
    LayoutColumns();
    OnHeaderChanged();
    UpdateHScroll();
}

// ---------------------------------------------------------------- fonts and size

void CBrowsCore::MakeFonts() {
    // Calls both font hooks, then derives the row height, header height and character widths that
    // layout and FitText count with.
    LOGFONT body, header;
    GetBodyFont(&body);
    GetHeaderFont(&header);
    // A zero height falls back to the defaults; a negative one counts by its absolute value.
    const int bodyHeight = body.lfHeight != 0 ? std::abs(body.lfHeight) : 15;
    const int headerHeight = header.lfHeight != 0 ? std::abs(header.lfHeight) : 14;
    m_nRowHeight = bodyHeight;
    m_nHeaderHeight = headerHeight + 4;
    // Without a width, half the height rounded up: height 15 gives 8.
    m_nBodyCharWidth = body.lfWidth > 0 ? body.lfWidth : (bodyHeight + 1) / 2;
    m_nHeaderCharWidth = header.lfWidth > 0 ? header.lfWidth : (headerHeight + 1) / 2;
    m_bFontsMade = true;
    OnFontsMade(body, header);
    // The rows that fit change with the row height.
    m_nRowsPerPage = ComputeRowsPerPage();
}

// Each row takes its height plus a one-pixel line, and the final +1 counts a partly shown last
// row. Example: client 200, header 18, row 15 → 182 / 16 = 11, plus 1 = 12 rows. A client no
// taller than the header gets 1.
int CBrowsCore::ComputeRowsPerPage() const {
    if (m_nClientHeight <= m_nHeaderHeight) return 1;
    return (m_nClientHeight - m_nHeaderHeight) / (m_nRowHeight + 1) + 1;
}

// Stores the client size; relays the columns when the width changes; then keeps the page to the
// new row count by rebuilding, filling further or trimming it.
void CBrowsCore::OnSize(int cx, int cy) {
    // A page made before the grid had a size holds one row: it is built again.
    const bool pageBeforeSize = m_bFirstSize && m_bPageMade;
    if (m_bFirstSize) {
        m_bFirstSize = false;
        m_nVScrollPage = 100;
        m_nVScrollPos = 0;
        m_nHScrollRange = 1;
        m_nHScrollPos = 0;
    }
    const int oldWidth = m_nClientWidth;
    m_nClientWidth = cx;
    m_nClientHeight = cy;
    if (!m_arrColumns.empty() && cx != oldWidth) {
        LayoutColumns();
        // Growing with the last column shown brings columns back in from the left, so there is no
        // empty space after the last column.
        if (cx > oldWidth && LastColumnVisible() && m_nFirstVisible > 0) TakeBackFromLeft();
        OnHeaderChanged();
        UpdateHScroll();
        InvalidateBody();
    }
    const int rows = ComputeRowsPerPage();
    // Before the first page, or without an order, only the row count is stored.
    if (!m_bPageMade || !m_pLocate) {
        m_nRowsPerPage = rows;
        OnScrollChanged();
        return;
    }
    // Same row count and no page made before the first size: nothing to do.
    if (rows == m_nRowsPerPage && !pageBeforeSize) return;
    if (pageBeforeSize || CursorOnLastRecord()) {
        // Around the cursor; with the cursor on the last record that is the
        // page at the end of the order, which keeps ending at the last record
        // (its last row empty) whether the window grows or shrinks.
        m_nRowsPerPage = rows;
        FillPage(true);
    } else if (rows > m_nRowsPerPage) {
        m_nRowsPerPage = rows;
        FillPage(m_arrPage.empty());
    } else {
        // Shrinking drops rows from the end away from the cursor. Example: 10 rows to 6 with the
        // cursor on row 7 → row 0 is dropped four times, leaving the cursor on row 3 of 6.
        m_nRowsPerPage = rows;
        while (static_cast<int>(m_arrPage.size()) > rows) {
            const int cur = GetCurRow();
            if (cur >= 0 && cur >= static_cast<int>(m_arrPage.size()) / 2) EraseRow(0);
            else EraseRow(static_cast<int>(m_arrPage.size()) - 1);
        }
        RowsChanged();
    }
}

// True when the cursor is on the page's last row and no record follows it in the order; as a side
// effect the order is left moved by the Skip.
bool CBrowsCore::CursorOnLastRecord() {
    const int cur = GetCurRow();
    if (cur < 0 || cur != GetPageRowCount() - 1) return false;
    if (!GotoRecord(m_pLocate, m_nCurRecNo) || !IsShownRecord(m_pLocate)) return false;
    return !m_pLocate->Skip(1);
}

// Replaces only colours still equal to the old system colours, so colours set by the view or
// GetCellColors stay; cells carry only text and background colours.
void CBrowsCore::OnSysColorChange() {
    const COLORREF oldText = m_crText, oldBack = m_crBack, oldCurBack = m_crCurBack;
    const COLORREF newText = SysColor(COLOR_WINDOWTEXT), newBack = SysColor(COLOR_WINDOW);
    const COLORREF newHighlight = SysColor(COLOR_HIGHLIGHT);
    const bool curBackIsSystem = m_crCurBack == oldCurBack;
    for (auto& col : m_arrColumns) {
        if (col->m_crText == oldText) col->m_crText = newText;
        if (col->m_crBack == oldBack) col->m_crBack = newBack;
        if (col->m_crCurBack == oldCurBack && curBackIsSystem) col->m_crCurBack = newHighlight;
        for (CBrowsCell& cell : col->m_arrCells) {
            if (cell.crText == oldText) cell.crText = newText;
            if (cell.crBack == oldBack) cell.crBack = newBack;
        }
    }
    m_crText = newText;
    m_crBack = newBack;
    m_crCurBack = newHighlight;
    InvalidateBody();
}

// ---------------------------------------------------------------- order and page

void CBrowsCore::SetTable(CFoxLocate* order) {
    // A new order: sort marks and record marks are dropped, fonts are made so the row height is
    // known, and a null order leaves an empty page.
    m_pLocate = order;
    for (auto& col : m_arrColumns) col->m_nSortState = 0;
    OnHeaderChanged();
    m_arrMarked.clear();
    if (!m_bFontsMade) MakeFonts();
    if (!m_pLocate) {
        ClearPage();
        RowsChanged();
        return;
    }
    Refresh();
}

// The cursor and previous records become the table's current record, or -1 when the order stands
// past its end.
void CBrowsCore::Refresh() {
    CFoxTable* table = grid::OpenedTable(m_pLocate, "Refresh");
    if (!table) return;
    const long rec = m_pLocate->Eof() ? -1 : table->RecNo();
    m_nCurRecNo = rec;
    m_nPrevRecNo = rec;
    // FillPage positions the order itself when the cursor is on the page.
    if (rec > 0 && GetCurRow() < 0) GotoRecord(m_pLocate, rec);
    FillPage(true);
}

// With reposition a new page is built around the cursor; without it the rows on the page are read
// again in place. Fonts, columns and the row count are made first if missing.
void CBrowsCore::FillPage(bool reposition) {
    if (!m_pLocate) return;
    m_bPageMade = true;
    if (!m_bFontsMade) MakeFonts();
    if (!m_bColumnsDone) CompleteColumns();
    if (m_nRowsPerPage <= 0) m_nRowsPerPage = ComputeRowsPerPage();
    if (reposition) {
        const int r = GetCurRow();
        // When the cursor is on the page it keeps its row on the new page; -1 lets the order's
        // current record start the page.
        if (r >= 0) GotoRecord(m_pLocate, m_nCurRecNo);
        BuildPage(r);
    } else {
        ReloadPage();
    }
    RowsChanged();
}

// A new page around the order's current record, which stands in row
// `cursorRow` (-1: the record starts the page).
void CBrowsCore::BuildPage(int cursorRow) {
    // Builds from the order's current position; an order that is at both Bof and Eof (no records)
    // leaves the page empty.
    ClearPage();
    InvalidateBody();
    if (m_pLocate->Bof() && m_pLocate->Eof()) return;
    CWaitScope wait(this);
    const size_t rows = static_cast<size_t>(std::max(1, m_nRowsPerPage));
    // Example: 12 rows per page → the end page holds 11 records; a one-row page holds 1.
    const size_t endCount = rows > 1 ? rows - 1 : 1;  // the end page leaves its last row empty
    std::deque<CPageRow> page;
    grid::CPageReader<CPageRow> reader(m_pLocate, [this] { return ReadCurrentRow(); });
    long centre = -1;
    bool cursorGone = false;
    // Before the first record: the page starts at the first record.
    if (m_pLocate->Bof()) {
        if (m_pLocate->Rewind()) {
            centre = m_pLocate->RecNo();
            reader.Forward(page, rows);
        }
    } else {
        bool atEnd = m_pLocate->Eof();
        // A record deleted by another table object since it was shown: the
        // page goes on from the record that follows it.
        if (!atEnd && !IsShownRecord(m_pLocate)) {
            cursorGone = m_pLocate->RecNo() == m_nCurRecNo;
            atEnd = !m_pLocate->Skip(1);
        }
        // Past the end: the page holds the last endCount records and is built on the last one.
        if (atEnd) {
            reader.AtEnd(page, endCount);
            if (!page.empty()) centre = page.back().recno;
        } else {
            centre = m_pLocate->RecNo();
            reader.Around(page, cursorRow < 0 ? 0 : static_cast<size_t>(cursorRow), rows, endCount);
        }
    }
    CommitPage(page);
    // Without a cursor record (the table stood past its end), or with one that
    // is gone, the cursor takes the record the page was built on.
    if ((cursorGone || m_nCurRecNo <= 0) && RowOf(centre) >= 0) {
        // The previous record is set only when there was none.
        if (m_nPrevRecNo <= 0) m_nPrevRecNo = centre;
        m_nCurRecNo = centre;
    }
}

// Re-reads every row in place, then fills the page up after its last row.
void CBrowsCore::ReloadPage() {
    const size_t rows = static_cast<size_t>(std::max(1, m_nRowsPerPage));
    const size_t endCount = rows > 1 ? rows - 1 : 1;
    grid::CPageReader<CPageRow> reader(m_pLocate, [this] { return ReadCurrentRow(); });
    std::deque<CPageRow> page;
    CWaitScope wait(this);
    // An empty page is read from the first record, and the cursor takes the first row if it had no
    // record.
    if (m_arrPage.empty()) {
        if (m_pLocate->Rewind()) reader.Forward(page, rows);
        CommitPage(page);
        if (m_nCurRecNo <= 0 && !m_arrPage.empty()) m_nCurRecNo = m_arrPage.front().nRecNo;
        return;
    }
    const int cursorRow = GetCurRow();
    // The two lambdas give the record number of an old row and copy nothing else from it into the
    // new one.
    reader.Again(
        page, m_arrPage, [](const RecInfo& ri) { return ri.nRecNo; }, [](CPageRow&, const RecInfo&) {}, rows,
        endCount);
    CommitPage(page);
    // The cursor's record went away: the cursor takes the row now in its place.
    if (cursorRow >= 0 && GetCurRow() < 0 && !m_arrPage.empty()) {
        // Clamped to the new page: a cursor on row 9 of a page now 7 rows long goes to row 6.
        const int row = std::min(cursorRow, static_cast<int>(m_arrPage.size()) - 1);
        m_nPrevRecNo = m_nCurRecNo;
        m_nCurRecNo = m_arrPage[static_cast<size_t>(row)].nRecNo;
    }
}

// Reads the order's current record. The percent is left unknown; callers that know it (LineUp,
// LineDown, CursorDown) set it. Cells start with the column colours and pass through
// GetCellColors.
CBrowsCore::CPageRow CBrowsCore::ReadCurrentRow() {
    CPageRow row;
    row.recno = m_pLocate->RecNo();
    row.pct = grid::kUnknownPercent;
    CFoxTable* table = m_pLocate->GetTable();
    row.deleted = table && table->Deleted();
    row.cells.reserve(m_arrColumns.size());
    for (auto& col : m_arrColumns) {
        CBrowsCell cell;
        cell.strText = GetCellText(col.get());
        cell.crText = col->m_crText;
        cell.crBack = col->m_crBack;
        GetCellColors(col.get(), &cell.crText, &cell.crBack);
        row.cells.push_back(std::move(cell));
    }
    return row;
}

// Reads the order's current record into an existing page row.
void CBrowsCore::ReadRowInto(int row) {
    // Keeps the row's record number and percent; only cells that both the columns and the read row
    // have are replaced.
    CPageRow r = ReadCurrentRow();
    const size_t i = static_cast<size_t>(row);
    m_arrPage[i].bDeleted = r.deleted;
    for (size_t c = 0; c < m_arrColumns.size() && c < r.cells.size(); ++c)
        m_arrColumns[c]->m_arrCells[i] = std::move(r.cells[c]);
}

// Replaces the whole page; InsertRow moves the cells out of `rows`, so the deque is left with
// emptied cells.
void CBrowsCore::CommitPage(std::deque<CPageRow>& rows) {
    ClearPage();
    for (CPageRow& r : rows) InsertRow(static_cast<int>(m_arrPage.size()), r);
}

// Keeps the three per-row arrays aligned; `index` must be from 0 to the page size, and a missing
// cell becomes an empty one.
void CBrowsCore::InsertRow(int index, CPageRow& row) {
    const auto at = static_cast<std::ptrdiff_t>(index);
    m_arrPage.insert(m_arrPage.begin() + at, RecInfo{row.recno, row.deleted});
    m_arrPercent.insert(m_arrPercent.begin() + at, row.pct);
    for (size_t c = 0; c < m_arrColumns.size(); ++c) {
        auto& cells = m_arrColumns[c]->m_arrCells;
        cells.insert(cells.begin() + at, c < row.cells.size() ? std::move(row.cells[c]) : CBrowsCell());
    }
}

// `index` must name an existing row; all three per-row arrays lose it.
void CBrowsCore::EraseRow(int index) {
    const auto at = static_cast<std::ptrdiff_t>(index);
    m_arrPage.erase(m_arrPage.begin() + at);
    m_arrPercent.erase(m_arrPercent.begin() + at);
    for (auto& col : m_arrColumns) col->m_arrCells.erase(col->m_arrCells.begin() + at);
}

void CBrowsCore::ClearPage() {
    m_arrPage.clear();
    m_arrPercent.clear();
    for (auto& col : m_arrColumns) col->m_arrCells.clear();
}

void CBrowsCore::RowsChanged() {
    InvalidateBody();
    UpdateVScroll();
}

// The vertical bar runs 0..100 with a page of m_nVScrollPage, so its largest position is 100 minus
// (page − 1): a page of 10 gives 91, a page of 100 gives 1.
int CBrowsCore::GetVScrollLimit() const { return 100 - std::max(m_nVScrollPage - 1, 0); }

// Page size is the rows' share of the records: 12 rows of 600 → 2; no more records than rows →
// 100. The position is 0 for an empty page, 100 at the end, otherwise ThumbPos of the first row,
// or of the last one after a move down.
void CBrowsCore::UpdateVScroll() {
    if (!m_pLocate) return;
    CFoxTable* table = m_pLocate->GetTable();
    const long count = table ? table->RecCount() : 0;
    const long rows = std::max(1, m_nRowsPerPage);
    m_nVScrollPage = count <= rows ? 100 : std::max(1L, rows * 100 / count);
    int pos = 0;
    if (m_arrPage.empty()) {
        pos = 0;
    } else if (PageAtEnd()) {
        pos = 100;
    } else {
        const size_t row = m_bLastMoveDown ? m_arrPage.size() - 1 : 0;
        pos = grid::ThumbPos(m_pLocate, m_arrPage[row].nRecNo, m_arrPercent[row]);
    }
    const int limit = GetVScrollLimit();
    if (limit != 100) {
        // Scaled into the limit: 50 with limit 91 → 45. A non-zero position never scales to 0 (1
        // with limit 91 → 0 → 1).
        const int scaled = pos * limit / 100;
        pos = scaled == 0 && pos > 0 ? 1 : scaled;
    }
    m_nVScrollPos = pos;
    // Kept so ThumbReleased can tell which way the thumb was dragged.
    m_nLastScrollPos = pos;
    OnScrollChanged();
}

void CBrowsCore::GotoCurrent() {
    // Only when the cursor is on the page; otherwise the order's position is left as it is.
    if (m_pLocate && GetCurRow() >= 0) GotoRecord(m_pLocate, m_nCurRecNo);
}

int CBrowsCore::RowOf(long recno) const {
    // Zero or negative means no record; the search is linear over the page.
    if (recno <= 0) return -1;
    for (size_t i = 0; i < m_arrPage.size(); ++i)
        if (m_arrPage[i].nRecNo == recno) return static_cast<int>(i);
    return -1;
}

int CBrowsCore::GetCurRow() const { return RowOf(m_nCurRecNo); }

void CBrowsCore::SetCurRecNo(long recno) {
    // A cursor set where there was none also becomes the previous record.
    if (m_nCurRecNo <= 0) m_nPrevRecNo = recno;
    m_nCurRecNo = recno;
}

bool CBrowsCore::IsMarked(long recno) const {
    return std::find(m_arrMarked.begin(), m_arrMarked.end(), recno) != m_arrMarked.end();
}

void CBrowsCore::EnableMultiSelect(bool on) {
    m_bMultiSelect = on;
    InvalidateBody();
}

// ---------------------------------------------------------------- moves

void CBrowsCore::MoveCursor(int row) {
    // Out-of-range rows and the cursor's own row do nothing. If GotoRecord fails the cursor still
    // moves, but the row keeps its cached cells.
    if (row < 0 || row >= static_cast<int>(m_arrPage.size())) return;
    const long rec = m_arrPage[static_cast<size_t>(row)].nRecNo;
    if (rec == m_nCurRecNo) return;
    const int old = GetCurRow();
    m_nPrevRecNo = m_nCurRecNo;
    m_nCurRecNo = rec;
    // The new cursor row is read again; the old one repaints from its cache.
    if (GotoRecord(m_pLocate, rec)) {
        if (!IsShownRecord(m_pLocate)) {
            // Deleted by another table object since the page was read: the
            // page is read again without it, the cursor on the row in its place.
            ReloadPage();
            RowsChanged();
            return;
        }
        ReadRowInto(row);
    }
    if (old >= 0) InvalidateRow(old);
    InvalidateRow(row);
}

// Used when the cursor record is off the page: the page is rebuilt starting at it. Nothing happens
// without a cursor record or when it can't be found.
void CBrowsCore::FillAroundCursor() {
    if (m_nCurRecNo <= 0 || !GotoRecord(m_pLocate, m_nCurRecNo)) return;
    BuildPage(-1);
    RowsChanged();
}

bool CBrowsCore::LineUp() {
    // Scrolls the page up by one record without moving the cursor; false at the first record of
    // the order.
    if (m_arrPage.empty() || !StepFrom(m_pLocate, m_arrPage.front().nRecNo, -1)) return false;
    CPageRow row = ReadCurrentRow();
    // The order stands on the new row's record, so its percent is known here.
    row.pct = m_pLocate->Percent();
    if (PageFull()) EraseRow(static_cast<int>(m_arrPage.size()) - 1);
    InsertRow(0, row);
    // The thumb follows the first row after a move up.
    m_bLastMoveDown = false;
    RowsChanged();
    return true;
}

bool CBrowsCore::LineDown() {
    if (m_arrPage.empty()) return false;
    // No record after the last row: the page is not read.
    if (!StepFrom(m_pLocate, m_arrPage.back().nRecNo, 1)) {
        // At the end a full page lets its last record move up one row, once.
        if (PageFull() && m_arrPage.size() > 1) {
            EraseRow(0);
            m_bLastMoveDown = true;
            RowsChanged();
        }
        return false;
    }
    CPageRow row = ReadCurrentRow();
    row.pct = m_pLocate->Percent();
    if (PageFull()) EraseRow(0);
    InsertRow(static_cast<int>(m_arrPage.size()), row);
    m_bLastMoveDown = true;
    RowsChanged();
    return true;
}

// The page before: it ends with the current first row (a one-row page moves
// by one record). False when no record precedes the first row.
bool CBrowsCore::PageBack() {
    // The first row is read again with its percent unknown; Skip(-1) failing at the first record
    // returns false with the page unchanged. Example: 12 rows → the new page is 11 earlier records
    // followed by the old first row.
    if (m_arrPage.empty()) return false;
    const size_t rows = static_cast<size_t>(std::max(1, m_nRowsPerPage));
    const long first = m_arrPage.front().nRecNo;
    if (!GotoRecord(m_pLocate, first)) return false;
    CPageRow firstRow = ReadCurrentRow();
    firstRow.recno = first;
    firstRow.pct = grid::kUnknownPercent;
    if (!m_pLocate->Skip(-1)) return false;
    CWaitScope wait(this);
    grid::CPageReader<CPageRow> reader(m_pLocate, [this] { return ReadCurrentRow(); });
    std::deque<CPageRow> page;
    reader.Before(page, std::move(firstRow), rows);
    CommitPage(page);
    m_bLastMoveDown = false;
    RowsChanged();
    return true;
}

// The page after: it starts with the current last row (a one-row page moves
// by one record). False when no record follows the last row.
bool CBrowsCore::PageForward() {
    // Like PageBack, mirrored: the new page starts with the old last row, which keeps the order's
    // percent.
    if (m_arrPage.empty()) return false;
    const size_t rows = static_cast<size_t>(std::max(1, m_nRowsPerPage));
    const long last = m_arrPage.back().nRecNo;
    if (!GotoRecord(m_pLocate, last)) return false;
    CPageRow lastRow = ReadCurrentRow();
    lastRow.recno = last;
    lastRow.pct = m_pLocate->Percent();
    if (!m_pLocate->Skip(1)) return false;
    CWaitScope wait(this);
    grid::CPageReader<CPageRow> reader(m_pLocate, [this] { return ReadCurrentRow(); });
    std::deque<CPageRow> page;
    reader.After(page, std::move(lastRow), rows);
    CommitPage(page);
    m_bLastMoveDown = true;
    RowsChanged();
    return true;
}

void CBrowsCore::CursorUp() {
    const int cur = GetCurRow();
    // Inside the page the cursor moves; on the top row the page scrolls one record and the cursor
    // takes the new first row. At the first record of the order nothing changes.
    if (cur > 0) {
        MoveCursor(cur - 1);
    } else if (LineUp()) {
        m_nPrevRecNo = m_nCurRecNo;
        m_nCurRecNo = m_arrPage.front().nRecNo;
        InvalidateBody();
    }
}

void CBrowsCore::CursorDown() {
    const int cur = GetCurRow();
    const int last = static_cast<int>(m_arrPage.size()) - 1;
    // A cursor above the last row just moves down one row.
    if (cur < last) {
        MoveCursor(cur + 1);
        return;
    }
    // On the last row the next record is appended; at the end of the order nothing happens and the
    // cursor stays, unlike LineDown.
    if (!StepFrom(m_pLocate, m_arrPage.back().nRecNo, 1)) return;
    CPageRow row = ReadCurrentRow();
    row.pct = m_pLocate->Percent();
    if (PageFull()) EraseRow(0);
    InsertRow(static_cast<int>(m_arrPage.size()), row);
    m_bLastMoveDown = true;
    m_nPrevRecNo = m_nCurRecNo;
    m_nCurRecNo = m_arrPage.back().nRecNo;
    RowsChanged();
}

void CBrowsCore::CursorPageUp() {
    const int cur = GetCurRow();
    // First to the top row of the page; from the top row a page back, with the cursor on the new
    // first row.
    if (cur > 0) {
        MoveCursor(0);
        return;
    }
    if (!PageBack()) return;
    m_nPrevRecNo = m_nCurRecNo;
    m_nCurRecNo = m_arrPage.front().nRecNo;
    InvalidateBody();
}

void CBrowsCore::CursorPageDown() {
    const int cur = GetCurRow();
    const int last = static_cast<int>(m_arrPage.size()) - 1;
    // First to the bottom row; from the bottom row a page forward, with the cursor on the new last
    // row.
    if (cur < last) {
        MoveCursor(last);
        return;
    }
    if (!PageForward()) return;
    m_nPrevRecNo = m_nCurRecNo;
    m_nCurRecNo = m_arrPage.back().nRecNo;
    InvalidateBody();
}

// Ctrl+Home: the first record becomes the cursor and starts the page.
void CBrowsCore::CursorFirst() {
    // An order without records can't be rewound, so nothing changes.
    if (!m_pLocate->Rewind()) return;
    m_nPrevRecNo = m_nCurRecNo;
    m_nCurRecNo = m_pLocate->RecNo();
    m_bLastMoveDown = false;
    BuildPage(-1);
    RowsChanged();
}

// Ctrl+End: the last record becomes the cursor, on the end page.
void CBrowsCore::CursorLast() {
    // Unwind failing (no records) leaves everything as it was.
    if (!m_pLocate->Unwind()) return;
    m_nPrevRecNo = m_nCurRecNo;
    m_nCurRecNo = m_pLocate->RecNo();
    m_bLastMoveDown = true;
    BuildPage(-1);
    RowsChanged();
}

void CBrowsCore::ToggleMark(long recno) {
    // Adds the record or removes it; marks stay in the order they were made.
    auto it = std::find(m_arrMarked.begin(), m_arrMarked.end(), recno);
    if (it != m_arrMarked.end()) m_arrMarked.erase(it);
    else m_arrMarked.push_back(recno);
}

void CBrowsCore::ClearMarksAndRefill() {
    // Without marks nothing is read, so a plain click with no marks costs no page read.
    if (m_arrMarked.empty()) return;
    m_arrMarked.clear();
    FillPage(true);
}

// Ctrl+A: every record of the order, in order.
void CBrowsCore::MarkAll() {
    {
        // The scope closes before FillPage, which shows its own wait cursor while reading.
        CWaitScope wait(this);
        m_arrMarked.clear();
        // Walks every record of the order, so the time grows with the order's size.
        for (bool on = m_pLocate->Rewind(); on; on = m_pLocate->Next()) m_arrMarked.push_back(m_pLocate->RecNo());
    }
    FillPage(true);
}

// ---------------------------------------------------------------- keys

void CBrowsCore::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // Ctrl is tracked with the grid's own flag from key down and key up. On an empty page only F5
    // acts.
    if (!m_pLocate) return;
    if (nChar == VK_CONTROL) {
        m_bCtrlDown = true;
        return;
    }
    if (m_arrPage.empty() && nChar != VK_F5) return;
    // With the cursor record off the page, the navigation keys first bring the page back around it
    // instead of moving.
    const bool onPage = GetCurRow() >= 0;
    switch (nChar) {
        case VK_RETURN:
            if (onPage) OnRecordDblClk(m_nCurRecNo);
            else FillAroundCursor();
            break;
        case VK_UP:
            if (onPage) CursorUp();
            else FillAroundCursor();
            break;
        case VK_DOWN:
            if (onPage) CursorDown();
            else FillAroundCursor();
            break;
        case VK_PRIOR:
            if (onPage) CursorPageUp();
            else FillAroundCursor();
            break;
        case VK_NEXT:
            if (onPage) CursorPageDown();
            else FillAroundCursor();
            break;
        case VK_HOME:
            if (m_bCtrlDown) CursorFirst();
            break;
        case VK_END:
            if (m_bCtrlDown) CursorLast();
            break;
        // Left and Right scroll the columns by one.
        case VK_LEFT: OnHScroll(SB_LINELEFT, 0); break;
        case VK_RIGHT: OnHScroll(SB_LINERIGHT, 0); break;
        case VK_INSERT:
            if (!m_bMultiSelect) break;
            if (!onPage) {
                FillAroundCursor();
                break;
            }
            // Marks the cursor record and steps down, so repeated Insert marks consecutive
            // records.
            ToggleMark(m_nCurRecNo);
            InvalidateRow(GetCurRow());
            CursorDown();
            break;
        case 'A':
            if (m_bCtrlDown) MarkAll();
            break;
        // F5 re-reads the rows in place; Ctrl+F5 rebuilds the page around the cursor.
        case VK_F5: FillPage(m_bCtrlDown); break;
        default: break;
    }
}

void CBrowsCore::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_CONTROL) m_bCtrlDown = false;
}

// ---------------------------------------------------------------- mouse

int CBrowsCore::RowAt(int x, int y) const {
    // Rows start under the header and its one-pixel line, each taking its height plus 1. Example:
    // header 18, row 15 → y 19..34 is row 0, y 35 row 1. Points right of the visible columns or
    // below the last row give -1.
    if (x < 0 || x >= m_nVisibleWidth || y < m_nHeaderHeight + 1) return -1;
    const int row = (y - m_nHeaderHeight - 1) / (m_nRowHeight + 1);
    return row < static_cast<int>(m_arrPage.size()) ? row : -1;
}

// Moves the cursor to the clicked row; with multi-select, Ctrl+click toggles the mark and a plain
// click drops all marks.
void CBrowsCore::OnLButtonDown(int x, int y) {
    if (!m_pLocate) return;
    const int row = RowAt(x, y);
    if (row < 0) return;
    MoveCursor(row);
    if (!m_bMultiSelect) return;
    if (m_bCtrlDown) {
        ToggleMark(m_nCurRecNo);
        InvalidateRow(row);
    } else {
        ClearMarksAndRefill();
    }
}

// Acts on the cursor record set by the button-down that came before.
void CBrowsCore::OnLButtonDblClk(int x, int y) {
    if (!m_pLocate || m_arrPage.empty()) return;
    if (!m_bMultiSelect) {
        OnRecordDblClk(m_nCurRecNo);
    } else if (!m_bCtrlDown) {
        ClearMarksAndRefill();
        OnRecordDblClk(m_nCurRecNo);
    } else {
        ToggleMark(m_nCurRecNo);
        InvalidateRow(GetCurRow());
    }
}

// The screen point is kept for the view's menu. If the cursor record is not marked, the marks are
// dropped, so a right click on a marked record keeps the selection.
void CBrowsCore::OnRButtonDown(int x, int y, QPoint screen) {
    m_ptRButton = screen;
    if (!m_pLocate) return;
    const int row = RowAt(x, y);
    if (row >= 0) MoveCursor(row);
    if (!IsMarked(m_nCurRecNo)) ClearMarksAndRefill();
}

void CBrowsCore::OnRButtonUp(int x, int y) {
    if (m_pLocate) OnRecordRButton(x, y);
}

// Forward scrolls the page up by one record; the cursor record does not change.
void CBrowsCore::OnMouseWheel(bool forward) {
    if (!m_pLocate) return;
    if (forward) LineUp();
    else LineDown();
}

// ---------------------------------------------------------------- vertical bar

void CBrowsCore::OnVScroll(UINT code, int pos) {
    if (!m_pLocate) return;
    switch (code) {
        case SB_LINEUP: LineUp(); break;
        case SB_LINEDOWN: LineDown(); break;
        case SB_PAGEUP: PageBack(); break;
        case SB_PAGEDOWN: PageForward(); break;
        // Dragging only moves the thumb; the order is sought once, on release.
        case SB_THUMBTRACK:
            m_nTrackPos = pos;
            m_bThumbMoved = true;
            m_nVScrollPos = pos;
            return;
        case SB_THUMBPOSITION: ThumbReleased(); break;
        default: break;
    }
    // Whatever happened, the thumb shows the page's position.
    OnScrollChanged();
}

// Does nothing unless the thumb was dragged. The position is scaled back to a percent: 45 with
// limit 91 → 49.
void CBrowsCore::ThumbReleased() {
    if (!m_bThumbMoved) return;
    m_bThumbMoved = false;
    const int limit = GetVScrollLimit();
    const long percent = limit ? static_cast<long>(m_nTrackPos) * 100 / limit : m_nTrackPos;
    m_bLastMoveDown = m_nTrackPos > m_nLastScrollPos;
    // The order is sought with the computed percent, and the page is built from the record it
    // lands on.
    m_pLocate->Seek("%", percent);
    // The sought record starts the page; the cursor keeps its record.
    BuildPage(-1);
    RowsChanged();
}

// ---------------------------------------------------------------- columns across

int CBrowsCore::ColumnWidth(int index) const {
    // A negative (unset) width counts as 0.
    return std::max(0, m_arrColumns[static_cast<size_t>(index)]->m_nWidth);
}

int CBrowsCore::TotalWidth() const {
    int w = 0;
    for (int i = 0; i < GetColumnCount(); ++i) w += ColumnWidth(i);
    return w;
}

// How far the horizontal position can go: total width less the client width, never below 0.
int CBrowsCore::GetHScrollLimit() const { return std::max(0, m_nHScrollRange - m_nClientWidth); }

// Lays columns out from m_nFirstVisible until the client width is reached; the last one may be
// cut. Example: client 300, widths 100, 120, 90 → all three count, 310 wide.
void CBrowsCore::LayoutColumns() {
    const int n = GetColumnCount();
    if (m_nFirstVisible >= n) m_nFirstVisible = std::max(0, n - 1);
    m_nVisibleCount = 0;
    m_nVisibleWidth = 0;
    for (int i = m_nFirstVisible; i < n && m_nVisibleWidth < m_nClientWidth; ++i) {
        m_nVisibleWidth += ColumnWidth(i);
        ++m_nVisibleCount;
    }
}

// While every column to the end is shown and one more on the left still fits, the first column
// steps left. Example: client 300, widths 150, 100, 80 with the first at 1 → 180, and 150 more
// would make 330, so it stays.
void CBrowsCore::TakeBackFromLeft() {
    LayoutColumns();
    while (m_nFirstVisible > 0 && LastColumnVisible() &&
           ColumnWidth(m_nFirstVisible - 1) + m_nVisibleWidth <= m_nClientWidth) {
        --m_nFirstVisible;
        LayoutColumns();
    }
}

void CBrowsCore::OnHScroll(UINT code, int pos) {
    const int n = GetColumnCount();
    if (n == 0) return;
    const int oldFirst = m_nFirstVisible;
    switch (code) {
        case SB_LINELEFT:
            if (m_nFirstVisible > 0) --m_nFirstVisible;
            break;
        case SB_LINERIGHT:
            // Stops once the last column is shown in full.
            if (m_nFirstVisible < n - 1 && !(LastColumnVisible() && m_nVisibleWidth <= m_nClientWidth))
                ++m_nFirstVisible;
            break;
        case SB_PAGERIGHT:
            // The last visible, possibly cut, column becomes the first; then columns are taken
            // back if the end is reached.
            if (m_nVisibleCount <= 1) {
                if (m_nFirstVisible < n - 1) ++m_nFirstVisible;
            } else {
                m_nFirstVisible += m_nVisibleCount - 1;
            }
            TakeBackFromLeft();
            break;
        case SB_PAGELEFT: {
            // Steps left over as many whole columns as fit in the client, at least one.
            int k = 0, w = 0;
            for (int i = m_nFirstVisible - 1; i >= 0; --i) {
                if (w + ColumnWidth(i) > m_nClientWidth) break;
                w += ColumnWidth(i);
                ++k;
            }
            if (k == 0 && m_nFirstVisible > 0) k = 1;
            m_nFirstVisible -= k;
            break;
        }
        case SB_THUMBTRACK:
            m_nHScrollPos = pos;
            return;
        // The position is mapped to a column by shares proportional to width, and the column
        // before the one hit becomes first, so the hit column is not at the left edge.
        case SB_THUMBPOSITION: {
            const int range = std::max(1, TotalWidth());
            const int limit = GetHScrollLimit();
            int acc = 0, hit = n - 1;
            for (int i = 0; i < n; ++i) {
                const int share = std::max(1, ColumnWidth(i) * limit / range);
                if (pos < acc + share) {
                    hit = i;
                    break;
                }
                acc += share;
            }
            m_nFirstVisible = hit > 0 ? hit - 1 : 0;
            TakeBackFromLeft();
            break;
        }
        default: break;
    }
    LayoutColumns();
    // Thumb release and page right rescroll even when the first column is unchanged, so the bar's
    // thumb moves back to the columns' place.
    if (m_nFirstVisible != oldFirst || code == SB_THUMBPOSITION || code == SB_PAGERIGHT) ColumnsScrolled();
    else UpdateHScroll();
}

void CBrowsCore::ColumnsScrolled() {
    OnHeaderChanged();
    UpdateHScroll();
    InvalidateBody();
}

// The range is the total width and the position the width of the columns left of the first;
// scrolled to the last column, the thumb goes to the end. The bar is disabled when every column
// fits from the first.
void CBrowsCore::UpdateHScroll() {
    m_nHScrollRange = std::max(1, TotalWidth());
    int left = 0;
    for (int i = 0; i < m_nFirstVisible && i < GetColumnCount(); ++i) left += ColumnWidth(i);
    m_nHScrollPos = LastColumnVisible() && m_nFirstVisible > 0 ? m_nHScrollRange : left;
    m_bHScrollEnabled = !(m_nFirstVisible == 0 && LastColumnVisible() && m_nVisibleWidth <= m_nClientWidth);
    OnScrollChanged();
}

// ---------------------------------------------------------------- header click

void CBrowsCore::OnHeaderClick(int column, int sortState) {
    // Only columns with a tag sort. State 1 and 2 alternate, and SetTable clears every state, so
    // the new one is set after it.
    if (m_arrColumns.empty()) return;
    CBrowsHeader* col = GetColumn(column);
    if (!col || !col->m_pTag) return;
    const int newState = col->m_nSortState == 1 ? 2 : 1;
    for (auto& c : m_arrColumns) c->m_nSortState = 0;
    col->m_pTag->SetDescending(newState == 2);
    // The new order is placed on the cursor record before SetTable, so Refresh keeps the cursor.
    if (m_nCurRecNo > 0) GotoRecord(col->m_pTag, m_nCurRecNo);
    SetTable(col->m_pTag);
    col->m_nSortState = newState;
    OnHeaderChanged();
}

// ---------------------------------------------------------------- painting helpers

void CBrowsCore::GetPaintColors(int row, const CBrowsHeader& column, COLORREF* text, COLORREF* back) const {
    // On the cursor row the background is the column's cursor colour, and the text keeps a colour
    // the hook changed from the column default, otherwise the cursor text colour. Marked records
    // get kMarkedText while multi-select is on.
    const CBrowsCell& cell = column.Cell(row);
    if (row == GetCurRow()) {
        *back = column.m_crCurBack;
        *text = cell.crText != column.m_crText ? cell.crText : column.m_crCurText;
    } else {
        *text = cell.crText;
        *back = cell.crBack;
    }
    if (m_bMultiSelect && IsMarked(m_arrPage[static_cast<size_t>(row)].nRecNo)) *text = kMarkedText;
}

// Leaves 2 pixels at each side and room for "..." as three characters. Example: width 60,
// characters 7 wide, 10 characters → 70 > 56, so 5 characters plus "...". A zero character width
// returns the text unchanged.
std::string CBrowsCore::FitText(const std::string& text, int width, int charWidth) {
    if (charWidth <= 0) return text;
    const int room = width - 4;
    const int len = txt::Length(text);
    if (len * charWidth <= room) return text;
    const int keep = std::max(0, room / charWidth - 3);
    return txt::Left(text, std::min(keep, len)) + "...";
}

