// CBrowsCtrl: the grid list control for dialogs. An owner-drawn, single-
// selection report list (header with one section a column plus the hidden
// "Recno" column) showing one page of a table order; the dialog moves through
// the order with the keys, the wheel and a scroll bar of its own that it hands
// over in m_pScrollBar (range 0..100) and whose codes it passes to
// OnScrollBar (or lets AttachScrollBar connect). A header click posts
// WM_BROWSCTRL_COLUMNCLICK to m_pNotifyWnd. The logic is CBrowsCtrlCore.
#pragma once
#include <QAbstractScrollArea>
#include <QPixmap>
#include <vector>

#include "grid/BrowsCtrlCore.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/Wnd.h"

class QHeaderView;
class QScrollBar;
class QStandardItemModel;

class CBrowsCtrl : public QAbstractScrollArea, public CWndBase, public CBrowsCtrlCore {
    Q_OBJECT
public:
    explicit CBrowsCtrl(QWidget* parent = nullptr);
    ~CBrowsCtrl() override;

    // The dialog's scroll bar (range 0..100); none until the dialog sets it.
    QScrollBar* m_pScrollBar = nullptr;
    // Whether the wheel moves the page (Brenvik's list leaves the wheel alone).
    bool m_bHandleWheel = true;
    // The dialog forwards its vertical scroll codes here.
    void OnScrollBar(UINT code, UINT pos, QScrollBar* bar);
    // Sets m_pScrollBar and forwards the bar's arrows, page clicks and thumb.
    void AttachScrollBar(QScrollBar* bar);

    // The colours of the list (text, text background, background).
    void SetTextColor(COLORREF c);
    void SetTextBkColor(COLORREF c);
    void SetBkColor(COLORREF c);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetTextBkColor() const { return m_crTextBk; }
    COLORREF GetBkColor() const { return m_crBk; }
    // The small images (16 x 16) that GetRowImage indexes.
    void SetImageList(std::vector<QPixmap> images);

    QHeaderView* Header() const { return m_pHeader; }
    int RowHeight() const;
    int ItemAt(const QPoint& viewportPoint) const;  // -1 when no item is there
    QRect ItemRect(int item) const;

protected:
    int CountPerPage() const override;
    void OnColumnsInserted() override;
    void OnItemsChanged() override;
    void SetThumb(int pos) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void DrawItem(class QPainter& painter, int item);
    void LayoutHeader();
    void UpdateHScroll();

    QHeaderView* m_pHeader;
    QStandardItemModel* m_pHeaderModel;
    std::vector<QPixmap> m_images;
    COLORREF m_crText;
    COLORREF m_crTextBk;
    COLORREF m_crBk;
    CWaitCursor m_waitCursor;
};
