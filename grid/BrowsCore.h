// CBrowsCore: everything of the grid view that is not drawing: the columns,
// the page of one table order (never more than the rows that fit), the cursor,
// the marks, the header sorting, the keys, the mouse, the scroll positions and
// the column layout. CBrows (Brows.h) is this class in a window; a test drives
// this class directly and sees what a window would have been asked to redraw.
//
// Guarantees: a page holds at most GetRowsPerPage() rows; the texts and colours
// of every page row are cached in the columns when the row is read, so drawing
// reads no records; a cursor move inside the page reads only the new cursor
// row. Without an order every operation does nothing. A page asked for before
// the first size is built again at that size; with the cursor on the last
// record, every resize keeps the page ending at the last record.
#pragma once
#include <QPoint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "grid/BrowsHeader.h"
#include "grid/GridTypes.h"
#include "grid/RecInfo.h"

class CFoxField;
class CFoxLocate;

class CBrowsCore {
public:
    CBrowsCore();
    virtual ~CBrowsCore();
    CBrowsCore(const CBrowsCore&) = delete;
    CBrowsCore& operator=(const CBrowsCore&) = delete;

    // ---- Hooks, in this order of slots -------------------------------------
    // 1. The right button was released at client point (x, y).
    virtual void OnRecordRButton(int x, int y);
    // 2. The header font: height 14, width 8, Courier.
    virtual void GetHeaderFont(LOGFONT* lf);
    // 3. A cell's text for the order's current record.
    virtual std::string GetCellText(CBrowsHeader* column);
    // 4. A cell's colours for the current record; both come in as the column's.
    virtual void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back);
    // 5. Double click or Enter on a record.
    virtual void OnRecordDblClk(long recno);
    // 6. The text of a computed column (0-based column index).
    virtual std::string GetCalcText(int column);
    // 7. The body font: height 15, width 7, Courier; sets the row height to 15.
    virtual void GetBodyFont(LOGFONT* lf);

    // ---- Columns (before the first page; column numbers are 1-based) -------
    int AddColumn(CFoxField* field, const std::string& title = std::string(), int width = -1, int align = -1,
                  const std::string& picture = std::string());
    int AddCalcColumn(int fieldNo, const std::string& title = std::string(), int width = -1, int align = -1,
                      const std::string& picture = std::string());
    int SetColumnTag(int column, CFoxLocate* tag);
    void SetCursorColors(COLORREF text, COLORREF back);
    void RemoveAllColumns();

    // ---- Order and page -----------------------------------------------------
    void SetTable(CFoxLocate* order);
    void Refresh();
    void FillPage(bool reposition);
    void GotoCurrent();
    int GetCurRow() const;
    int RowOf(long recno) const;  // page row of a record, -1 when it is not on the page
    void SetCurRecNo(long recno);
    int GetPageRowCount() const { return static_cast<int>(m_arrPage.size()); }
    bool IsMarked(long recno) const;
    void EnableMultiSelect(bool on = true);
    int GetRowsPerPage() const { return m_nRowsPerPage; }

    // Keys as virtual-key codes; views that take the key messages themselves
    // pass them on here.
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt = 1, UINT nFlags = 0);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt = 1, UINT nFlags = 0);

    // ---- Mouse, scroll bars, size and header (client coordinates) ----------
    void OnLButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void OnRButtonDown(int x, int y, QPoint screen);
    void OnRButtonUp(int x, int y);
    void OnMouseWheel(bool forward);
    void OnVScroll(UINT code, int pos);
    void OnHScroll(UINT code, int pos);
    void OnSize(int cx, int cy);
    void OnHeaderClick(int column, int sortState);
    // The system colours changed: columns still in the old defaults follow.
    void OnSysColorChange();

    // ---- Members derived views use ------------------------------------------
    CFoxLocate* m_pLocate = nullptr;
    long m_nCurRecNo = -1;
    std::vector<long> m_arrMarked;
    bool m_bMultiSelect = false;
    QPoint m_ptRButton;
    std::string m_strEmptyText;

    // ---- State the window draws from (and tests read) ------------------------
    long GetPrevRecNo() const { return m_nPrevRecNo; }
    int GetColumnCount() const { return static_cast<int>(m_arrColumns.size()); }
    CBrowsHeader* GetColumn(int column) const;  // 1-based; nullptr outside
    int GetFirstVisible() const { return m_nFirstVisible; }
    int GetVisibleCount() const { return m_nVisibleCount; }
    int GetVisibleWidth() const { return m_nVisibleWidth; }
    const std::deque<RecInfo>& GetPage() const { return m_arrPage; }
    int GetRowHeight() const { return m_nRowHeight; }
    int GetHeaderHeight() const { return m_nHeaderHeight; }
    int GetBodyCharWidth() const { return m_nBodyCharWidth; }
    int GetHeaderCharWidth() const { return m_nHeaderCharWidth; }
    int GetClientWidth() const { return m_nClientWidth; }
    int GetClientHeight() const { return m_nClientHeight; }
    bool IsCtrlDown() const { return m_bCtrlDown; }
    bool AreColumnsComplete() const { return m_bColumnsDone; }
    COLORREF GetDefaultTextColor() const { return m_crText; }
    COLORREF GetDefaultBackColor() const { return m_crBack; }
    // Vertical bar: position 0..limit, page (percent of the records in a page).
    int GetVScrollPos() const { return m_nVScrollPos; }
    int GetVScrollPage() const { return m_nVScrollPage; }
    int GetVScrollLimit() const;
    // Horizontal bar: range = all column widths, page = client width.
    int GetHScrollPos() const { return m_nHScrollPos; }
    int GetHScrollRange() const { return m_nHScrollRange; }
    int GetHScrollPage() const { return m_nClientWidth; }
    int GetHScrollLimit() const;
    bool IsHScrollEnabled() const { return m_bHScrollEnabled; }

    // The colours a cell is painted in (cursor row, marks).
    void GetPaintColors(int row, const CBrowsHeader& column, COLORREF* text, COLORREF* back) const;
    // A text cut to a width of `width` pixels less 2 on each side, with "..."
    // when it loses characters, measured in character cells of `charWidth`.
    static std::string FitText(const std::string& text, int width, int charWidth);
    // The page row under a client point, -1 outside the rows and the visible columns.
    int RowAt(int x, int y) const;
    // Top of a page row in client coordinates.
    int RowTop(int row) const { return m_nHeaderHeight + 1 + row * (m_nRowHeight + 1); }

protected:
    // ---- What the window is asked to do (nothing without a window) ---------
    virtual void InvalidateBody() {}
    virtual void InvalidateRow(int row) {}
    virtual void OnHeaderChanged() {}  // visible columns or captions changed
    virtual void OnScrollChanged() {}  // bar positions or ranges changed
    virtual void OnFontsMade(const LOGFONT& body, const LOGFONT& header) {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    virtual COLORREF SysColor(int index) const { return DefaultSysColor(index); }

    // Colours the window reads once it exists (the constructor cannot ask it).
    void TakeSystemColors();

    // The row height a view's GetBodyFont may set, as the default hook does.
    int m_nRowHeight = 10;

private:
    struct CPageRow {
        long recno = -1;
        double pct = 0;
        bool deleted = false;
        std::vector<CBrowsCell> cells;
    };
    class CWaitScope;

    int AddColumnImpl(CFoxField* field, int fieldNo, const std::string& title, int width, int align,
                      const std::string& picture);
    void MakeFonts();
    void CompleteColumns();
    int ComputeRowsPerPage() const;
    // The cursor is the last row of the page and the last record of the order
    // (the order is left positioned anywhere).
    bool CursorOnLastRecord();

    CPageRow ReadCurrentRow();
    void ReadRowInto(int row);
    void CommitPage(std::deque<CPageRow>& rows);
    void InsertRow(int index, CPageRow& row);
    void EraseRow(int index);
    void ClearPage();
    bool PageFull() const { return static_cast<int>(m_arrPage.size()) >= m_nRowsPerPage; }
    bool PageAtEnd() const { return !m_arrPage.empty() && !PageFull(); }

    void BuildPage(int cursorRow);
    void ReloadPage();
    void RowsChanged();
    void UpdateVScroll();

    void MoveCursor(int row);
    void FillAroundCursor();
    bool LineUp();
    bool LineDown();
    bool PageBack();
    bool PageForward();
    void CursorUp();
    void CursorDown();
    void CursorPageUp();
    void CursorPageDown();
    void CursorFirst();
    void CursorLast();
    void ToggleMark(long recno);
    void ClearMarksAndRefill();
    void MarkAll();
    void ThumbReleased();

    int ColumnWidth(int index) const;
    int TotalWidth() const;
    void LayoutColumns();
    bool LastColumnVisible() const { return m_nFirstVisible + m_nVisibleCount >= GetColumnCount(); }
    void TakeBackFromLeft();
    void ColumnsScrolled();
    void UpdateHScroll();

    std::vector<std::unique_ptr<CBrowsHeader>> m_arrColumns;
    int m_nFirstVisible = 0;
    int m_nVisibleCount = 0;
    int m_nVisibleWidth = 0;

    std::deque<RecInfo> m_arrPage;
    std::deque<double> m_arrPercent;  // percent position of each page row, NaN when not known
    long m_nPrevRecNo = -1;

    int m_nRowsPerPage = 0;
    int m_nHeaderHeight = 30;
    int m_nBodyCharWidth = 7;
    int m_nHeaderCharWidth = 8;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;

    COLORREF m_crText;
    COLORREF m_crBack;
    COLORREF m_crCurText;
    COLORREF m_crCurBack;

    bool m_bCtrlDown = false;

    int m_nVScrollPos = 0;
    int m_nVScrollPage = 100;
    int m_nLastScrollPos = 0;
    int m_nTrackPos = 0;
    bool m_bThumbMoved = false;
    bool m_bLastMoveDown = false;

    int m_nHScrollPos = 0;
    int m_nHScrollRange = 1;
    bool m_bHScrollEnabled = false;

    bool m_bFontsMade = false;
    bool m_bColumnsDone = false;
    bool m_bFirstSize = true;
    bool m_bPageMade = false;
};
