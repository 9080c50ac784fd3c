/*
 * A Qt scroll area that paints list items as rows under a horizontal header and passes keys,
 * mouse, wheel and scroll-bar actions to handlers it inherits. The header's model gets one section
 * per inserted column, and the last section is hidden. Rows are drawn top-down at one fixed
 * height, with cell positions taken from the header so that horizontal scrolling moves the text
 * and the captions together. The vertical bar is not the scroll area's own: AttachScrollBar
 * connects an outside bar, whose step actions become SB_ codes, and the slider is then set back to
 * GetThumb().
 */
#include "grid/BrowsCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>
#include <algorithm>

#include "grid/Brows.h"

namespace {

// The alpha of the palette colour is dropped.
COLORREF PaletteColor(const QWidget* w, QPalette::ColorRole role) {
    const QColor c = w->palette().color(role);
    return RGB(c.red(), c.green(), c.blue());
}

// Only 1 and 2 pick right or centre; 0, -1 and any other value give left.
Qt::Alignment ListAlign(int align) {
    switch (align) {
        case 1: return Qt::AlignRight;
        case 2: return Qt::AlignHCenter;
        default: return Qt::AlignLeft;
    }
}

// A text cut to `room` pixels, ended with "..." when it loses characters.
QString CutText(const QString& text, const QFontMetrics& fm, int room, bool* cut) {
    *cut = false;
    // A text that fits comes back unchanged with *cut false; otherwise characters are taken off
    // the end one at a time until the text plus "..." fits, and with nothing left the result is
    // "..." alone.
    if (fm.horizontalAdvance(text) <= room) return text;
    *cut = true;
    QString s = text;
    while (!s.isEmpty() && fm.horizontalAdvance(s + "...") > room) s.chop(1);
    return s + "...";
}

}  // namespace

CBrowsCtrl::CBrowsCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The page is moved through the bar given to AttachScrollBar, so the area's own vertical bar
    // stays hidden.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pHeaderModel = new QStandardItemModel(0, 0, this);
    // The header is a child of this widget, not of the viewport; LayoutHeader places it in the top
    // viewport margin.
    m_pHeader = new QHeaderView(Qt::Horizontal, this);
    m_pHeader->setModel(m_pHeaderModel);
    m_pHeader->setSectionsClickable(true);
    m_pHeader->setMinimumSectionSize(0);
    m_pHeader->setStretchLastSection(false);
    m_pHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Header sections are 0-based, while OnColumnClick takes 1-based column numbers.
    connect(m_pHeader, &QHeaderView::sectionClicked, this, [this](int logical) { OnColumnClick(logical + 1); });
    connect(m_pHeader, &QHeaderView::sectionResized, this, [this] {
        UpdateHScroll();
        viewport()->update();
    });
    m_crText = PaletteColor(this, QPalette::Text);
    m_crTextBk = PaletteColor(this, QPalette::Base);
    // The text background and the client background both start as the palette's Base colour.
    m_crBk = PaletteColor(this, QPalette::Base);
    // Run once with no sections yet, so the header height comes from the font here.
    LayoutHeader();
}

CBrowsCtrl::~CBrowsCtrl() = default;

// ---------------------------------------------------------------- scroll bar

void CBrowsCtrl::OnScrollBar(UINT code, UINT pos, QScrollBar* bar) { OnScrollCode(code, static_cast<int>(pos)); }

void CBrowsCtrl::AttachScrollBar(QScrollBar* bar) {
    m_pScrollBar = bar;
    // A null bar detaches, and from then on SetThumb does nothing.
    if (!bar) return;
    bar->setRange(0, 100);
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
        // Connections to a bar replaced by a later call stay in place, so each handler first
        // checks that its bar is still the attached one.
        if (bar != m_pScrollBar) return;
        UINT code;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
            case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
            // Slider moves and releases come through the other two connections, and other actions
            // are dropped here.
            default: return;
        }
        OnScrollBar(code, 0, bar);
        // The thumb is reset to the position the handler settled on rather than where Qt's own
        // step would leave it.
        bar->setSliderPosition(GetThumb());
    });
    connect(bar, &QAbstractSlider::sliderMoved, this, [this, bar](int pos) {
        if (bar == m_pScrollBar) OnScrollBar(SB_THUMBTRACK, static_cast<UINT>(pos), bar);
    });
    connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar] {
        // On release, the slider's final position is sent as SB_THUMBPOSITION.
        if (bar == m_pScrollBar) OnScrollBar(SB_THUMBPOSITION, static_cast<UINT>(bar->sliderPosition()), bar);
    });
    bar->setValue(GetThumb());
}

void CBrowsCtrl::SetThumb(int pos) {
    if (m_pScrollBar) m_pScrollBar->setValue(pos);
}

// ---------------------------------------------------------------- colours, images

void CBrowsCtrl::SetTextColor(COLORREF c) {
    m_crText = c;
    viewport()->update();
}

void CBrowsCtrl::SetTextBkColor(COLORREF c) {
    m_crTextBk = c;
    viewport()->update();
}

void CBrowsCtrl::SetBkColor(COLORREF c) {
    m_crBk = c;
    viewport()->update();
}

// The images are indexed by each item's image number, and that number is checked against the
// list's size when an item is drawn.
void CBrowsCtrl::SetImageList(std::vector<QPixmap> images) {
    m_images = std::move(images);
    viewport()->update();
}

// ---------------------------------------------------------------- window side

int CBrowsCtrl::RowHeight() const { return std::max(18, fontMetrics().height() + 4); }

// Only whole rows count, and the result is never below 1; for example a viewport 100 high with
// 18-pixel rows gives 5.
int CBrowsCtrl::CountPerPage() const { return std::max(1, viewport()->height() / RowHeight()); }

// The x coordinate is ignored; y 40 with 18-pixel rows gives item 2, and a row past the last item
// gives -1.
int CBrowsCtrl::ItemAt(const QPoint& p) const {
    if (p.y() < 0) return -1;
    const int item = p.y() / RowHeight();
    return item < GetItemCount() ? item : -1;
}

QRect CBrowsCtrl::ItemRect(int item) const { return QRect(0, item * RowHeight(), viewport()->width(), RowHeight()); }

void CBrowsCtrl::OnColumnsInserted() {
    const std::vector<HeadBase>& cols = GetInsertedColumns();
    // Setting the count to the inserted columns' size also drops sections left from an earlier,
    // longer set of columns.
    m_pHeaderModel->setColumnCount(static_cast<int>(cols.size()));
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        const HeadBase& h = cols[static_cast<size_t>(i)];
        m_pHeaderModel->setHeaderData(i, Qt::Horizontal, QString::fromStdString(h.strTitle));
        m_pHeaderModel->setHeaderData(i, Qt::Horizontal, QVariant::fromValue(ListAlign(h.nAlign) | Qt::AlignVCenter),
                                      Qt::TextAlignmentRole);
        m_pHeader->resizeSection(i, h.nWidth);
    }
    // "Recno" holds every item's record number and is never seen.
    m_pHeader->setSectionHidden(GetLastColumn(), true);
    // The header's size hint changes once sections exist, so the margin and the scroll range are
    // computed again.
    LayoutHeader();
    UpdateHScroll();
    viewport()->update();
}

void CBrowsCtrl::OnItemsChanged() { viewport()->update(); }

void CBrowsCtrl::BeginWaitCursor() {
    m_waitCursor.Begin();
}

void CBrowsCtrl::EndWaitCursor() {
    m_waitCursor.End();
}

void CBrowsCtrl::LayoutHeader() {
    // A height of its own: the header's size hint is 0 while it has no sections.
    const int h = std::max(m_pHeader->sizeHint().height(), m_pHeader->fontMetrics().height() + 8);
    // The header height is reserved above the viewport, so item y coordinates start at 0 below the
    // header.
    setViewportMargins(0, h, 0, 0);
    const QRect cr = contentsRect();
    m_pHeader->setGeometry(cr.left(), cr.top(), viewport()->width(), h);
}

void CBrowsCtrl::UpdateHScroll() {
    const int total = m_pHeader->length();
    QScrollBar* h = horizontalScrollBar();
    // A header 500 wide in a 300-wide viewport gives the range 0..200; a narrower header gives
    // 0..0.
    h->setRange(0, std::max(0, total - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
}

void CBrowsCtrl::scrollContentsBy(int dx, int dy) {
    // dx and dy are ignored: the header offset follows the bar's value, and DrawItem reads section
    // positions that already include that offset.
    m_pHeader->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

// ---------------------------------------------------------------- events

void CBrowsCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    LayoutHeader();
    UpdateHScroll();
    // The handler gets the number of whole rows and the viewport width after the header and the
    // bar are laid out again.
    OnSizeChanged(CountPerPage(), viewport()->width());
}

void CBrowsCtrl::keyPressEvent(QKeyEvent* event) {
    const UINT vk = CBrows::KeyToVk(event->key(), event->text());
    switch (vk) {
        // Only these six navigation keys are taken and passed on, with the default repeat count
        // and flags; every other key goes to the scroll area.
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            OnKeyDown(vk);
            event->accept();
            return;
        default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void CBrowsCtrl::mousePressEvent(QMouseEvent* event) {
    // A click takes the focus; the item is -1 below the last row, and buttons other than left and
    // right are ignored.
    setFocus(Qt::MouseFocusReason);
    const int item = ItemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) OnLButtonDown(item);
    else if (event->button() == Qt::RightButton) OnRButtonDown(item, event->globalPosition().toPoint());
}

void CBrowsCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) OnRButtonUp();
}

void CBrowsCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonDblClk(ItemAt(p), p);
    else if (event->button() == Qt::RightButton) OnRButtonDown(ItemAt(p), event->globalPosition().toPoint());
}

void CBrowsCtrl::wheelEvent(QWheelEvent* event) {
    // With wheel handling off, the scroll area does its own scrolling.
    if (!m_bHandleWheel) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int dy = event->angleDelta().y();
    // Only the direction of the vertical delta counts, one call per event; a purely horizontal
    // wheel is accepted and dropped.
    if (dy != 0) OnMouseWheel(dy > 0);
    event->accept();
}

void CBrowsCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The selection colour and the focus frame depend on the focus, so every row is painted again.
    viewport()->update();
}

void CBrowsCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------- drawing

void CBrowsCtrl::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), CBrows::ToQColor(m_crBk));
    // Every item is drawn and the painter clips the rows below the viewport.
    for (int i = 0; i < GetItemCount(); ++i) DrawItem(p, i);
}

void CBrowsCtrl::DrawItem(QPainter& p, int item) {
    const std::vector<HeadBase>& cols = GetInsertedColumns();
    const int last = GetLastColumn();
    // With no column before the hidden record-number column there is nothing to draw.
    if (last <= 0) return;
    const QRect row = ItemRect(item);
    const bool highlighted = item == GetSelectedItem();
    const bool focus = hasFocus();
    // The label area runs from the first column to the end of the last one,
    // and on to the client's right edge.
    const int labelLeft = m_pHeader->sectionViewportPosition(0);
    const QRect area(labelLeft, row.top(), std::max(0, viewport()->width() - labelLeft), row.height());
    // A selected row is one colour from end to end, narrow cells and the room
    // between the texts included: the selection colour while the list has the
    // focus, the style's inactive selection colour while it has not.
    const QPalette::ColorGroup group = focus ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = palette().color(group, QPalette::Highlight);
    p.fillRect(area, highlighted ? highlight : CBrows::ToQColor(m_crTextBk));

    int left = labelLeft;
    const CBrowsCtrlItem& it = GetItems()[static_cast<size_t>(item)];
    // An image number outside the list draws no icon and leaves the label at the first column's
    // left edge.
    if (it.image >= 0 && it.image < static_cast<int>(m_images.size())) {
        const QRect icon(left, row.top() + (row.height() - 16) / 2, 16, 16);
        p.drawPixmap(icon, m_images[static_cast<size_t>(it.image)]);
        if (highlighted) {
            QColor blend = highlight;
            // The icon on a selected row is tinted with the selection colour at alpha 96.
            blend.setAlpha(96);
            p.fillRect(icon, blend);
        }
        left += 16;
    }

    const QFontMetrics fm = fontMetrics();
    for (int c = 0; c < last; ++c) {
        // The loop stops before the last column, and any other hidden sections are skipped too.
        if (m_pHeader->isSectionHidden(c)) continue;
        const int x = m_pHeader->sectionViewportPosition(c);
        const int w = m_pHeader->sectionSize(c);
        // The label is drawn 2 pixels in (after the image), the others 6 from both sides.
        const QRect text = c == 0 ? QRect(left + 2, row.top(), x + w - left - 2, row.height())
                                  : QRect(x + 6, row.top(), w - 12, row.height());
        // A column too narrow for its margins draws no text.
        if (text.width() <= 0) continue;
        bool cut = false;
        const QString s = CutText(QString::fromStdString(GetItemText(item, c)), fm, text.width(), &cut);
        // The label column and any text cut to "..." are left-aligned; other cells use their
        // column's alignment.
        const Qt::Alignment align = c == 0 || cut ? Qt::AlignLeft : ListAlign(cols[static_cast<size_t>(c)].nAlign);
        p.setPen(highlighted ? palette().color(group, QPalette::HighlightedText) : CBrows::ToQColor(m_crText));
        p.drawText(text, align | Qt::AlignVCenter | Qt::TextSingleLine, s);
    }
    if (item == GetFocusedItem() && focus) {
        // The dotted frame is drawn only on the focused item and only while the widget has the
        // focus; its rectangle is one pixel smaller on the right and bottom so it stays inside the
        // row.
        p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        p.drawRect(area.adjusted(0, 0, -1, -1));
    }
}
