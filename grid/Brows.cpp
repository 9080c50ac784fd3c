#include "grid/Brows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "platform/qt/DialogRunner.h"

namespace {

constexpr COLORREF kGridLine = RGB(180, 180, 180);
constexpr COLORREF kCursorFrame = RGB(64, 0, 255);
const char* const kColumnProperty = "browsColumn";

Qt::Alignment ToQtAlign(int align) {
    switch (align) {
        case 1: return Qt::AlignHCenter;
        case 2: return Qt::AlignRight;
        default: return Qt::AlignLeft;
    }
}

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace

CBrows::CBrows(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    TakeSystemColors();
    // Until the view asks for its fonts, the default requests.
    LOGFONT body, header;
    body.lfHeight = 15;
    body.lfWidth = 7;
    body.SetFaceName("Courier");
    header.lfHeight = 14;
    header.lfWidth = 8;
    header.SetFaceName("Courier");
    m_bodyFont = MakeFont(body);
    m_headerFont = MakeFont(header);

    QScrollBar* v = verticalScrollBar();
    v->setRange(0, 100);
    v->setPageStep(100);
    connect(v, &QAbstractSlider::actionTriggered, this, &CBrows::OnVBarAction);
    connect(v, &QAbstractSlider::sliderMoved, this, [this](int pos) {
        if (!m_bSettingBars) OnVScroll(SB_THUMBTRACK, pos);
    });
    connect(v, &QAbstractSlider::sliderReleased, this,
            [this] { OnVScroll(SB_THUMBPOSITION, verticalScrollBar()->sliderPosition()); });
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, 1);
    connect(h, &QAbstractSlider::actionTriggered, this, &CBrows::OnHBarAction);
    connect(h, &QAbstractSlider::sliderMoved, this, [this](int pos) {
        if (!m_bSettingBars) OnHScroll(SB_THUMBTRACK, pos);
    });
    connect(h, &QAbstractSlider::sliderReleased, this,
            [this] { OnHScroll(SB_THUMBPOSITION, horizontalScrollBar()->sliderPosition()); });
}

CBrows::~CBrows() = default;

QColor CBrows::ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

namespace {

// `preferred` best first, then the requested face (unless listed), then `generic`.
QStringList FamiliesFor(QStringList preferred, const QString& requested, const char* generic) {
    if (!requested.isEmpty() && !preferred.contains(requested)) preferred << requested;
    preferred << QString::fromLatin1(generic);
    return preferred;
}

}  // namespace

QStringList CBrows::MonospacedFamilies(const QString& requested) {
    return FamiliesFor({"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "FreeMono"}, requested, "Monospace");
}

QStringList CBrows::ProportionalFamilies(const QString& requested, bool serif) {
    if (serif) return FamiliesFor({"Liberation Serif"}, requested, "Serif");
    return FamiliesFor({"Liberation Sans"}, requested, "Sans Serif");
}

int CBrows::CellPixelSize(const QFont& font, int cellHeight) {
    // Letters that reach highest and lowest: capitals with marks, tails.
    static const QString kTallest = QStringLiteral("ЁЙÅÉЩЦДрутgjy");
    QFont f(font);
    int size = std::max(cellHeight, 1);
    for (; size > 1; --size) {
        f.setPixelSize(size);
        const QFontMetrics fm(f);
        const int spare = cellHeight - fm.height();
        if (spare < 0) continue;
        // The line is centred in the cell (by half of the spare pixels, either
        // way rounded), and the marks may stand a pixel above the ascent. The
        // ink is taken letter by letter: the tight box of a mixed string may
        // leave out the tails below the baseline.
        QRect ink;
        for (const QChar c : kTallest) ink |= fm.boundingRect(c);
        bool inside = true;
        for (int offset : {spare / 2, (spare + 1) / 2})
            inside = inside && offset + fm.ascent() + ink.top() >= 0 && offset + fm.ascent() + ink.bottom() < cellHeight;
        if (inside) break;
    }
    return size;
}

QFont CBrows::MakeFont(const LOGFONT& lf) {
    QFont font(QString::fromLatin1(lf.lfFaceName));
    font.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    const int pitch = lf.lfPitchAndFamily & 0x03, family = lf.lfPitchAndFamily & 0xF0;
    const QString face = QString::fromLatin1(lf.lfFaceName);
    // A face is asked for by a list, so it does not resolve to whatever the
    // machine maps the name to (with the URW fonts a thin, faint Courier, and
    // an Arial whose line is so tall that the letters come out a third smaller
    // than the row): first a face of the same metrics that the install script
    // installs, then the requested one.
    if (pitch == 1 || family == 0x30 || face.contains("Courier", Qt::CaseInsensitive)) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFamilies(MonospacedFamilies(face));
    } else {
        const bool serif = family == 0x10 || face.contains("Times", Qt::CaseInsensitive);
        font.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
        font.setFamilies(ProportionalFamilies(face, serif));
    }
    // A positive height is the whole character cell, accents included (the
    // row of the grid is that high); a negative one is the letters' own size.
    if (lf.lfHeight < 0)
        font.setPixelSize(-lf.lfHeight);
    else
        font.setPixelSize(CellPixelSize(font, lf.lfHeight != 0 ? lf.lfHeight : 15));
    if (lf.lfWidth > 0) {
        const int real = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
        if (real > 0 && real != lf.lfWidth) font.setStretch(std::clamp(100 * lf.lfWidth / real, 1, 4000));
    }
    return font;
}

UINT CBrows::KeyToVk(int key, const QString& text) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Tab: return VK_TAB;
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Space: return VK_SPACE;
        default: break;
    }
    // A letter of the Russian layout: the code of the key it sits on.
    static const QString kRussian = QStringLiteral("ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ");
    static const char kLatin[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    QChar c = key > 0 && key < 0x10000 ? QChar(key) : (text.isEmpty() ? QChar() : text.at(0));
    const int i = kRussian.indexOf(c.toUpper());
    return i >= 0 ? static_cast<UINT>(kLatin[i]) : 0;
}

// ---------------------------------------------------------------- window side

void CBrows::InvalidateBody() {
    viewport()->update(0, GetHeaderHeight(), viewport()->width(), std::max(0, viewport()->height() - GetHeaderHeight()));
}

void CBrows::InvalidateRow(int row) {
    if (row < 0) return;
    // The row with its frame lines above and below.
    viewport()->update(0, RowTop(row) - 1, viewport()->width(), GetRowHeight() + 2);
}

void CBrows::OnHeaderChanged() {
    const int first = GetFirstVisible(), count = GetVisibleCount();
    for (int c = 1; c <= GetColumnCount(); ++c) GetColumn(c)->m_pButton = nullptr;
    while (static_cast<int>(m_buttons.size()) < count) {
        auto* b = new QPushButton(viewport());
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, b] {
            // The header button tells its grid which column it is and how it is sorted.
            CBrowsHeader* col = GetColumn(b->property(kColumnProperty).toInt());
            if (col) SendMessage(WM_BROWS_HEADER_CLICK, static_cast<WPARAM>(col->m_nColumn), col->m_nSortState);
            setFocus();
        });
        m_buttons.push_back(b);
    }
    int left = 0;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        QPushButton* b = m_buttons[i];
        if (static_cast<int>(i) >= count) {
            b->hide();
            continue;
        }
        CBrowsHeader* col = GetColumn(first + static_cast<int>(i) + 1);
        const int w = std::max(0, col->m_nWidth);
        col->m_pButton = b;
        b->setProperty(kColumnProperty, col->m_nColumn);
        b->setFont(m_headerFont);
        b->setText(QString::fromStdString(FitText(col->Caption(), w, GetHeaderCharWidth())));
        b->setGeometry(left, 0, w, GetHeaderHeight());
        b->show();
        left += w;
    }
    viewport()->update();
}

void CBrows::OnScrollChanged() {
    m_bSettingBars = true;
    QScrollBar* v = verticalScrollBar();
    const int limit = GetVScrollLimit();
    v->setRange(0, limit);
    v->setPageStep(GetVScrollPage());
    v->setValue(std::min(GetVScrollPos(), limit));
    QScrollBar* h = horizontalScrollBar();
    const int hlimit = GetHScrollLimit();
    h->setRange(0, hlimit);
    h->setPageStep(std::max(1, GetHScrollPage()));
    h->setValue(std::min(GetHScrollPos(), hlimit));
    h->setEnabled(IsHScrollEnabled());
    m_bSettingBars = false;
}

void CBrows::OnFontsMade(const LOGFONT& body, const LOGFONT& header) {
    m_bodyFont = MakeFont(body);
    m_headerFont = MakeFont(header);
    // Every letter shows whole: a row is never lower than the body font's line.
    m_nRowHeight = std::max(m_nRowHeight, QFontMetrics(m_bodyFont).height());
    OnHeaderChanged();
}

void CBrows::BeginWaitCursor() {
    m_waitCursor.Begin();
}

void CBrows::EndWaitCursor() {
    m_waitCursor.End();
}

COLORREF CBrows::SysColor(int index) const {
    const QPalette& p = palette();
    switch (index) {
        case COLOR_WINDOW: return FromQColor(p.color(QPalette::Base));
        case COLOR_WINDOWTEXT: return FromQColor(p.color(QPalette::Text));
        case COLOR_HIGHLIGHT: return FromQColor(p.color(QPalette::Highlight));
        case COLOR_HIGHLIGHTTEXT: return FromQColor(p.color(QPalette::HighlightedText));
        case COLOR_BTNFACE: return FromQColor(p.color(QPalette::Button));
        default: return DefaultSysColor(index);
    }
}

LRESULT CBrows::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_BROWS_HEADER_CLICK) {
        OnHeaderClick(static_cast<int>(wParam), static_cast<int>(lParam));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- scroll bars

void CBrows::OnVBarAction(int action) {
    if (m_bSettingBars) return;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: OnVScroll(SB_LINEUP, 0); break;
        case QAbstractSlider::SliderSingleStepAdd: OnVScroll(SB_LINEDOWN, 0); break;
        case QAbstractSlider::SliderPageStepSub: OnVScroll(SB_PAGEUP, 0); break;
        case QAbstractSlider::SliderPageStepAdd: OnVScroll(SB_PAGEDOWN, 0); break;
        case QAbstractSlider::SliderToMinimum: OnVScroll(SB_TOP, 0); break;
        case QAbstractSlider::SliderToMaximum: OnVScroll(SB_BOTTOM, 0); break;
        default: return;  // thumb moves come through sliderMoved
    }
    // The bar shows where the page is, not where Qt's step would have put it.
    verticalScrollBar()->setSliderPosition(std::min(GetVScrollPos(), GetVScrollLimit()));
}

void CBrows::OnHBarAction(int action) {
    if (m_bSettingBars) return;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: OnHScroll(SB_LINELEFT, 0); break;
        case QAbstractSlider::SliderSingleStepAdd: OnHScroll(SB_LINERIGHT, 0); break;
        case QAbstractSlider::SliderPageStepSub: OnHScroll(SB_PAGELEFT, 0); break;
        case QAbstractSlider::SliderPageStepAdd: OnHScroll(SB_PAGERIGHT, 0); break;
        default: return;
    }
    horizontalScrollBar()->setSliderPosition(std::min(GetHScrollPos(), GetHScrollLimit()));
}

// ---------------------------------------------------------------- events

void CBrows::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    OnSize(viewport()->width(), viewport()->height());
}

void CBrows::keyPressEvent(QKeyEvent* event) {
    const UINT vk = KeyToVk(event->key(), event->text());
    if (vk == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    OnKeyDown(vk, static_cast<UINT>(event->count()), event->isAutoRepeat() ? 0x4000u : 0u);
    // Esc belongs to the window around the grid: a dialog closes on it.
    if (vk == VK_ESCAPE) {
        event->ignore();
        return;
    }
    event->accept();
}

void CBrows::keyReleaseEvent(QKeyEvent* event) {
    const UINT vk = KeyToVk(event->key(), event->text());
    if (vk != 0 && !event->isAutoRepeat()) OnKeyUp(vk);
    event->accept();
}

void CBrows::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonDown(p.x(), p.y());
    else if (event->button() == Qt::RightButton) OnRButtonDown(p.x(), p.y(), event->globalPosition().toPoint());
}

void CBrows::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) OnRButtonUp(p.x(), p.y());
}

void CBrows::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonDblClk(p.x(), p.y());
    // A quick second right click is still a right click.
    else if (event->button() == Qt::RightButton) OnRButtonDown(p.x(), p.y(), event->globalPosition().toPoint());
}

void CBrows::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy != 0) OnMouseWheel(dy > 0);
    event->accept();
}

void CBrows::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) OnSysColorChange();
}

// ---------------------------------------------------------------- painting

void CBrows::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    DrawGrid(painter, false);
}

void CBrows::DrawGrid(QPainter& p, bool withHeader) {
    const int width = withHeader ? std::max(GetVisibleWidth(), 1) : viewport()->width();
    const int height = withHeader ? RowTop(GetPageRowCount()) + 1 : viewport()->height();
    const QColor window = ToQColor(SysColor(COLOR_WINDOW));
    const int header = GetHeaderHeight();
    if (!m_pLocate) {
        // No table: the empty page, its text included (a view's state shows there).
        p.fillRect(0, 0, width, height, window);
        DrawEmptyText(p, width, height);
        return;
    }
    const std::deque<RecInfo>& page = GetPage();
    const int rows = static_cast<int>(page.size());
    const int rowHeight = GetRowHeight();
    const int first = GetFirstVisible(), count = GetVisibleCount();
    const int visibleWidth = GetVisibleWidth();
    const int bottom = RowTop(rows);  // just below the last row's line

    // The viewport paints opaquely: every pixel of it is painted here, or it keeps
    // what lay there before (another view's text). Under the header buttons (their
    // rounded edges let it through) the button colour; between the cells the grid
    // line's, for at a fractional scale (144 DPI) the cells and the one-pixel lines
    // between them, each on whole logical pixels, leave device pixel rows that
    // neither covers.
    if (!withHeader) p.fillRect(0, 0, width, std::min(header, height), ToQColor(SysColor(COLOR_BTNFACE)));
    if (rows > 0) p.fillRect(0, header, std::min(visibleWidth, width), bottom - header, ToQColor(kGridLine));

    if (withHeader) {
        int left = 0;
        p.setFont(m_headerFont);
        for (int v = 0; v < count; ++v) {
            CBrowsHeader* col = GetColumn(first + v + 1);
            const int w = std::max(0, col->m_nWidth);
            const QRect r(left, 0, w, header);
            p.fillRect(r, ToQColor(SysColor(COLOR_BTNFACE)));
            p.setPen(ToQColor(kGridLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(ToQColor(SysColor(COLOR_WINDOWTEXT)));
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                       QString::fromStdString(FitText(col->Caption(), w, GetHeaderCharWidth())));
            left += w;
        }
    }

    // 1-3. The cells of every visible column.
    p.setFont(m_bodyFont);
    int left = 0;
    for (int v = 0; v < count; ++v) {
        const CBrowsHeader& col = *GetColumn(first + v + 1);
        const int w = std::max(0, col.m_nWidth);
        for (int row = 0; row < rows; ++row) {
            const QRect cell(left, RowTop(row), w, rowHeight);
            COLORREF text, back;
            GetPaintColors(row, col, &text, &back);
            p.fillRect(cell, ToQColor(back));
            p.setPen(ToQColor(text));
            p.save();
            p.setClipRect(cell);
            p.drawText(cell.adjusted(2, 0, -2, 0), ToQtAlign(col.m_nAlign) | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(FitText(col.Cell(row).strText, w, GetBodyCharWidth())));
            p.restore();
        }
        left += w;
    }

    // 4. Grid lines.
    p.setPen(ToQColor(kGridLine));
    if (rows > 0) {
        left = 0;
        for (int v = 0; v < count; ++v) {
            left += std::max(0, GetColumn(first + v + 1)->m_nWidth);
            p.drawLine(left - 1, header, left - 1, bottom - 1);
        }
        p.drawLine(0, header, visibleWidth - 1, header);
        for (int row = 0; row < rows; ++row) {
            const int y = RowTop(row) + rowHeight;
            p.drawLine(0, y, visibleWidth - 1, y);
        }
    }

    // 5. The cursor frame.
    const int cur = GetCurRow();
    if (cur >= 0) {
        p.setPen(ToQColor(kCursorFrame));
        const int top = RowTop(cur) - 1, low = RowTop(cur) + rowHeight;
        p.drawLine(0, top, visibleWidth - 1, top);
        p.drawLine(0, low, visibleWidth - 1, low);
        p.drawLine(visibleWidth - 1, top, visibleWidth - 1, low);
    }

    // 6. What lies right of the columns and below the rows.
    if (visibleWidth < width) p.fillRect(visibleWidth, 0, width - visibleWidth, height, window);
    const int below = rows > 0 ? bottom : header;
    if (below < height) p.fillRect(0, below, std::min(visibleWidth, width), height - below, window);

    // 7. The empty page.
    if (rows == 0) DrawEmptyText(p, width, height);
}

void CBrows::DrawEmptyText(QPainter& p, int width, int height) {
    p.setFont(m_bodyFont);
    p.setPen(ToQColor(SysColor(COLOR_WINDOWTEXT)));
    const QString text = QString::fromStdString(m_strEmptyText);
    p.drawText(EmptyTextRect(QFontMetrics(m_bodyFont), text, width, height), Qt::AlignLeft | Qt::AlignVCenter, text);
}

QRect CBrows::EmptyTextRect(const QFontMetrics& fm, const QString& text, int width, int height) {
    // As high as the font's whole line: a row's height may be less (before
    // the first table the row is the default 10 pixels), and the text is
    // clipped to this rectangle, tails below the baseline included.
    const int tw = fm.horizontalAdvance(text);
    const int x = tw > width ? 0 : (width - tw) / 2;
    const int line = fm.height();
    return QRect(x, height / 2 - line / 2, std::max(tw, width - x), line);
}

// ---------------------------------------------------------------- printing

void CBrows::OnPrint(QPainter& painter, QPrinter* printer) {
    const int gridWidth = std::max(GetVisibleWidth(), 1);
    const int gridHeight = RowTop(GetPageRowCount()) + 1;
    if (printer) {
        // The page as on screen, scaled to the paper's width when it is wider.
        const QRectF paper = printer->pageRect(QPrinter::DevicePixel);
        const double scale = std::min(paper.width() / gridWidth, paper.height() / gridHeight);
        painter.scale(std::min(scale, printer->resolution() / 96.0), std::min(scale, printer->resolution() / 96.0));
    }
    DrawGrid(painter, true);
}

void CBrows::OnFilePrint() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (RunModal(dialog) != IDOK) return;
    QPainter painter(&printer);
    OnPrint(painter, &printer);
}

void CBrows::OnFilePrintDirect() {
    QPrinter printer;
    QPainter painter;
    if (!painter.begin(&printer)) return;
    OnPrint(painter, &printer);
}

void CBrows::OnFilePrintPreview() {
    QPrintPreviewDialog dialog(this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        OnPrint(painter, printer);
    });
    RunModal(dialog);
}
