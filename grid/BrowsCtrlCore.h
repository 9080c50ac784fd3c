// CBrowsCtrlCore: everything of the grid list control that is not drawing:
// the column descriptions, the items of one page of a table order (one item a
// record, its record number in the trailing hidden column "Recno"), the
// focused and selected item as a single-selection report list keeps them, the
// remembered record, the keys, the wheel, the dialog's scroll bar and size
// changes. CBrowsCtrl (BrowsCtrl.h) is this class in a window.
//
// Guarantees: never more items than fit on a page; at most one page of
// records is read per page fill; without an order the fills do nothing.
#pragma once
#include <QPoint>
#include <deque>
#include <string>
#include <vector>

#include "grid/GridTypes.h"
#include "grid/HeadBase.h"
#include "platform/WindowMsg.h"

class CFoxLocate;

// One item of the list: its texts (the last one is "Recno"), its image and
// the record's percent position when it was noted (NaN otherwise).
struct CBrowsCtrlItem {
    long recno = 0;
    double pct = 0;
    int image = -1;
    std::vector<std::string> texts;
};

class CBrowsCtrlCore {
public:
    CBrowsCtrlCore();
    virtual ~CBrowsCtrlCore();
    CBrowsCtrlCore(const CBrowsCtrlCore&) = delete;
    CBrowsCtrlCore& operator=(const CBrowsCtrlCore&) = delete;

    // ---- Hooks, in this order of slots -------------------------------------
    // 1. Image index of a record's item.
    virtual int GetRowImage(long recno);
    // 2. After a right click on the list, with the screen point of the press.
    virtual void OnRClick(int x, int y);
    // 3. Double click on a record (0: on no item).
    virtual void OnRecordDblClk(long recno);
    // 4. The control's handling of a left double click at a client point.
    virtual void OnDblClk(UINT flags, QPoint point);
    // 5. The text of a computed column (0-based) for the current record.
    virtual std::string GetCalcText(int column);
    // 6. Called by SetTable after the order is stored.
    virtual void OnSetTable();

    // ---- Operations ----------------------------------------------------------
    void AddColumn(const HeadBase& column);
    void SetTable(CFoxLocate* order);
    CFoxLocate* GetTable() const { return m_pLocate; }
    void Reposition();
    void FillPage(bool reposition);
    void ReloadPage();
    long GetCurRecNo() const;
    void UpdateScrollPos();
    // The dialog's scroll bar codes (the window's OnScrollBar passes them on).
    void OnScrollCode(UINT code, int pos);
    // A key as a virtual-key code: the control's own handling, then the list's.
    void OnKeyDown(UINT nChar);
    void OnMouseWheel(bool forward);
    // The control's size changed: `perPage` items fit, `clientWidth` pixels wide.
    void OnSizeChanged(int perPage, int clientWidth);
    // Mouse, as a list control handles it (item -1: no item under the point).
    void OnLButtonDown(int item);
    void OnLButtonDblClk(int item, QPoint point);
    void OnRButtonDown(int item, QPoint screen);
    void OnRButtonUp();
    void OnColumnClick(int column);  // 1-based

    // ---- Members dialogs assign ----------------------------------------------
    CFoxLocate* m_pLocate = nullptr;
    HWND m_pNotifyWnd = 0;  // receiver of WM_BROWSCTRL_COLUMNCLICK

    // ---- State the window draws from (and tests read) ------------------------
    const std::deque<CBrowsCtrlItem>& GetItems() const { return m_arrItems; }
    int GetItemCount() const { return static_cast<int>(m_arrItems.size()); }
    std::string GetItemText(int item, int column) const;  // column 0-based
    int GetFocusedItem() const { return m_nFocused; }
    int GetSelectedItem() const { return m_nSelected; }
    long GetRememberedRecNo() const { return m_nRemembered; }
    int GetItemsPerPage() const { return m_nPerPage; }
    bool AreColumnsInserted() const { return m_bColumnsInserted; }
    // The inserted columns, "Recno" last.
    const std::vector<HeadBase>& GetInsertedColumns() const { return m_arrInserted; }
    int GetLastColumn() const { return m_nLastColumn; }
    int GetThumb() const { return m_nThumb; }
    QPoint GetRButtonPoint() const { return m_ptRButton; }
    int GetClientWidth() const { return m_nClientWidth; }

protected:
    // ---- What the window is asked to do ---------------------------------------
    virtual int CountPerPage() const { return 10; }
    virtual void OnColumnsInserted() {}
    virtual void OnItemsChanged() {}
    virtual void SetThumb(int pos) {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}

private:
    class CWaitScope;
    void InsertColumns();
    CBrowsCtrlItem ReadItem();
    void InsertItem(int index, CBrowsCtrlItem item);
    void DeleteItem(int index);
    void DeleteAllItems();
    void SetItems(std::deque<CBrowsCtrlItem>& items);
    bool PageFull() const { return static_cast<int>(m_arrItems.size()) >= m_nPerPage; }
    bool PageAtEnd() const { return !m_arrItems.empty() && !PageFull(); }
    size_t EndCount() const { return static_cast<size_t>(m_nPerPage / 2 + 1); }
    void BuildPage(size_t before);
    bool LineUp();
    bool LineDown();
    bool PageBack();
    bool PageForward();
    void ListKey(UINT nChar);

    std::vector<HeadBase> m_arrColumns;   // as described
    std::vector<HeadBase> m_arrInserted;  // as inserted, "Recno" last
    int m_nLastColumn = -1;
    bool m_bColumnsInserted = false;
    int m_nPerPage = 1;
    bool m_bSized = false;

    std::deque<CBrowsCtrlItem> m_arrItems;
    int m_nFocused = -1;
    int m_nSelected = -1;
    long m_nRemembered = 0;
    QPoint m_ptRButton;

    int m_nThumb = 0;
    int m_nLastThumb = 0;
    int m_nTrackPos = 0;
    bool m_bThumbMoved = false;
    bool m_bLastMoveDown = false;

    int m_nClientWidth = 0;
};
