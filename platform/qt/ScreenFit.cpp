#include "platform/qt/ScreenFit.h"

#include "platform/qt/CaptionFit.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Set on a dialog whose content was put into a scrolling pane.
const char* const kScrollsProperty = "screenFitScrolls";

// The window manager's frame around a window (none until it has drawn one).
QMargins FrameOf(const QWidget& w) {
    const QRect f = w.frameGeometry(), g = w.geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

bool Fractional(qreal scale) { return std::abs(scale - std::round(scale)) > 1e-6; }

// The span a window's frame may take in one direction of the free area
// [from, to) (the screen's pixels) at a fractional `scale`. Qt rounded the free
// area's device pixels to these pixels, so it holds at least the device pixels
// from floor((from + 0.5) * scale) to ceil((to - 0.5) * scale); a frame from x
// to x + w is put at device pixel qRound(x * scale), qRound(w * scale) wide:
// at most one device pixel more than (x + w) * scale, wherever it starts.
std::pair<int, int> DeviceSafeSpan(int from, int to, qreal scale) {
    const int deviceFrom = static_cast<int>(std::floor((from + 0.5) * scale));
    const int deviceTo = static_cast<int>(std::ceil((to - 0.5) * scale));
    int a = from, b = to;
    while (a < b && qRound(a * scale) < deviceFrom) ++a;
    while (b > a && b * scale + 1 > deviceTo) --b;
    return {a, b};
}

// The smallest size a form asks for.
QSize Least(const QWidget& form) { return form.minimumSizeHint().expandedTo(form.minimumSize()); }

int BarExtent(const QWidget& w) { return w.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &w); }

// The row of buttons a dialog's layout ends with (OK, Cancel), taken out of
// it; null when the layout ends otherwise.
QDialogButtonBox* TakeButtonRow(QLayout& layout) {
    const int last = layout.count() - 1;
    QLayoutItem* item = last >= 0 ? layout.itemAt(last) : nullptr;
    auto* row = item ? qobject_cast<QDialogButtonBox*>(item->widget()) : nullptr;
    if (row) delete layout.takeAt(last);
    return row;
}

// Moves the dialog's content (its layout and the widgets in it) into a pane
// that scrolls both ways, and gives the dialog the size of the whole content
// within `room`. A row of buttons at the end stays below the pane, always in sight.
void ScrollContent(QDialog& dialog, QSize room) {
    const QSize whole = dialog.size().expandedTo(dialog.minimumSizeHint());
    QLayout* content = dialog.layout();
    const QMargins margins = content->contentsMargins();
    QDialogButtonBox* buttons = TakeButtonRow(*content);
    auto* form = new QWidget;
    form->setLayout(content);  // a layout set on another widget moves there with its widgets
    auto* pane = new CScrollingPane(form, Qt::Horizontal | Qt::Vertical, &dialog);
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pane);
    if (buttons) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
        row->addWidget(buttons);
        outer->addLayout(row);
    }
    pane->show();
    outer->activate();
    dialog.setProperty(kScrollsProperty, true);
    // The scroll bar of one direction takes room from the other.
    QSize size = whole;
    if (whole.height() > room.height()) size.rwidth() += BarExtent(*pane);
    if (whole.width() > room.width()) size.rheight() += BarExtent(*pane);
    if (!CScreenFit::LeftToTheWindowManager(dialog)) dialog.resize(size.boundedTo(room));
}

}  // namespace

// ---------------------------------------------------------------- CScreenFit

QRect CScreenFit::Room(const QWidget& widget) {
    const QWidget& window = *widget.window();
    QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QMargins frame = FrameOf(window);
    if (frame.isNull() && window.parentWidget()) frame = FrameOf(*window.parentWidget()->window());
    if (frame.isNull()) {
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            if (other->isVisible() && !FrameOf(*other).isNull()) {
                frame = FrameOf(*other);
                break;
            }
        }
    }
    return RoomWithin(screen->availableGeometry(), frame, screen->devicePixelRatio());
}

QRect CScreenFit::RoomWithin(const QRect& available, const QMargins& frame, qreal scale) {
    if (!Fractional(scale)) return available.marginsRemoved(frame);
    const auto [left, right] = DeviceSafeSpan(available.left(), available.left() + available.width(), scale);
    const auto [top, bottom] = DeviceSafeSpan(available.top(), available.top() + available.height(), scale);
    return QRect(left, top, right - left, bottom - top).marginsRemoved(frame);
}

QRect CScreenFit::KeptWithin(const QRect& geometry, const QMargins& frame, const QRect& available, qreal scale) {
    const QRect room = RoomWithin(available, frame, scale);
    if (room.isEmpty()) return geometry;  // no screen to speak of
    QRect kept(geometry.topLeft(), geometry.size().boundedTo(room.size()));
    kept.moveLeft(std::clamp(kept.left(), room.left(), room.left() + room.width() - kept.width()));
    kept.moveTop(std::clamp(kept.top(), room.top(), room.top() + room.height() - kept.height()));
    return kept;
}

bool CScreenFit::LeftToTheWindowManager(const QWidget& window) {
    return window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

bool CScreenFit::Scrolls(const QDialog& dialog) { return dialog.property(kScrollsProperty).toBool(); }

void CScreenFit::FitDialog(QDialog& dialog) {
    const QSize room = Room(dialog).size();
    // What the content needs at the least (its layout's smallest size).
    const QSize least = dialog.minimumSizeHint();
    if ((least.width() > room.width() || least.height() > room.height()) && dialog.layout() && !Scrolls(dialog))
        ScrollContent(dialog, room);
    // A smallest size set for other reasons (a long caption's) gives way too.
    if (dialog.minimumWidth() > room.width()) dialog.setMinimumWidth(room.width());
    if (dialog.minimumHeight() > room.height()) dialog.setMinimumHeight(room.height());
    if (LeftToTheWindowManager(dialog)) return;
    if (dialog.width() > room.width() || dialog.height() > room.height()) dialog.resize(dialog.size().boundedTo(room));
}

QString CScreenFit::BreakableText(const QString& text, const QFont& font, int width) {
    const QChar kBreak(0x200B);  // zero-width space: a place to break a line that shows nothing
    const QFontMetrics metrics(font);
    QString out;
    out.reserve(text.size());
    auto addWord = [&](const QString& word) {
        if (metrics.horizontalAdvance(word) <= width) {
            out += word;
            return;
        }
        // Between whole characters only (a letter and its accent stay together).
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
            if (from > 0) out += kBreak;
            out += word.mid(from, to - from);
            from = to;
        }
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace()) continue;
        if (i > start) addWord(text.mid(start, i - start));
        if (i < text.size()) out += text[i];
        start = i + 1;
    }
    return out;
}

void CScreenFit::ResizeWithin(QWidget& window, QSize size) { window.resize(size.boundedTo(Room(window).size())); }

void CScreenFit::Install() {
    static CScreenFit* filter = nullptr;
    if (filter || !QCoreApplication::instance()) return;
    filter = new CScreenFit(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

namespace {
// Set on a dialog while a look at where it now stands is waiting.
const char* const kKeepQueuedProperty = "screenFitKeepQueued";
// Set on a dialog the user has just restored from maximised (or full screen):
// the size it had then, which it keeps until the window manager gives it the
// size it had before.
const char* const kRestoringFromProperty = "screenFitRestoringFrom";

// A dialog shown is kept with its frame within the free area of its screen,
// unless it is maximised or full screen, or on its way back from it.
void KeepDialogWithin(QDialog& dialog) {
    QScreen* screen = dialog.screen();
    if (!dialog.isVisible() || !screen || CScreenFit::LeftToTheWindowManager(dialog)) return;
    if (const QVariant from = dialog.property(kRestoringFromProperty); from.isValid()) {
        if (dialog.size() == from.toSize()) return;
        dialog.setProperty(kRestoringFromProperty, QVariant());
    }
    const QRect kept = CScreenFit::KeptWithin(dialog.geometry(), FrameOf(dialog), screen->availableGeometry(),
                                              screen->devicePixelRatio());
    if (kept != dialog.geometry()) dialog.setGeometry(kept);
}

// Looks at the dialog once the window system's events that came with this
// move or resize are all in. A window manager tells a change of a window's
// state, place and size in several events, and in between the window seems
// larger than its room: maximised, its new size with the frame it had before
// (or, at a fractional scale, a pixel beyond the room); restored, its place
// before with its size maximised (until the size before comes, in events of
// their own). A correction then would take the dialog out of the state the
// user asked for, or leave it at the maximised size less a pixel.
void KeepDialogWithinLater(QDialog& dialog) {
    if (dialog.property(kKeepQueuedProperty).toBool()) return;
    dialog.setProperty(kKeepQueuedProperty, true);
    QMetaObject::invokeMethod(
        &dialog,
        [d = &dialog] {
            d->setProperty(kKeepQueuedProperty, false);
            KeepDialogWithin(*d);
        },
        Qt::QueuedConnection);
}
}  // namespace

bool CScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if (dialog && dialog->isWindow() && (before & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
            !LeftToTheWindowManager(*dialog))
            dialog->setProperty(kRestoringFromProperty, dialog->size());
    }
    // Wherever Qt or the window manager puts a dialog shown, and whatever frame it gives it.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && dialog->isVisible()) KeepDialogWithinLater(*dialog);
    }
    // Before the dialog's own show handling, which places it on its screen at its final size:
    // as wide as its caption first (never beyond the room), then within the room.
    // A message box sizes itself when shown; the message service gives it the room instead.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && !qobject_cast<QMessageBox*>(dialog)) {
            CCaptionFit::Fit(*dialog);
            FitDialog(*dialog);
        }
    }
    return false;
}

// ---------------------------------------------------------------- CScrollingPane

CScrollingPane::CScrollingPane(QWidget* form, Qt::Orientations scrolls, QWidget* parent)
    : QScrollArea(parent), m_scrolls(scrolls) {
    setFrameShape(QFrame::NoFrame);
    // The pane is no stop of the tab order; a control it hides is scrolled to when it takes the focus.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setWidget(form);
    if (!(scrolls & Qt::Horizontal)) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(scrolls & Qt::Vertical)) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool CScrollingPane::BarShown(Qt::Orientation o) const {
    if (!(m_scrolls & o) || !widget()) return false;
    const QSize least = Least(*widget());
    const QSize room = size();
    const int bar = BarExtent(*this);
    const bool wide = (m_scrolls & Qt::Horizontal) && room.width() < least.width();
    const bool tall = (m_scrolls & Qt::Vertical) && room.height() < least.height();
    // One scroll bar narrows the room of the other direction.
    if (o == Qt::Horizontal) return wide || ((m_scrolls & Qt::Horizontal) && tall && room.width() - bar < least.width());
    return tall || ((m_scrolls & Qt::Vertical) && wide && room.height() - bar < least.height());
}

int CScrollingPane::Bars() const { return (BarShown(Qt::Horizontal) ? 1 : 0) | (BarShown(Qt::Vertical) ? 2 : 0); }

QSize CScrollingPane::minimumSizeHint() const {
    QSize hint = QScrollArea::minimumSizeHint();
    if (!widget()) return hint;
    const QSize least = Least(*widget());
    const int bar = BarExtent(*this);
    if (!(m_scrolls & Qt::Horizontal)) hint.setWidth(least.width() + (BarShown(Qt::Vertical) ? bar : 0));
    if (!(m_scrolls & Qt::Vertical)) hint.setHeight(least.height() + (BarShown(Qt::Horizontal) ? bar : 0));
    return hint;
}

QSize CScrollingPane::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    QSize hint = widget()->sizeHint().expandedTo(Least(*widget()));
    const int bar = BarExtent(*this);
    if (!(m_scrolls & Qt::Horizontal) && BarShown(Qt::Vertical)) hint.rwidth() += bar;
    if (!(m_scrolls & Qt::Vertical) && BarShown(Qt::Horizontal)) hint.rheight() += bar;
    return hint;
}

void CScrollingPane::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A scroll bar came or went: the size the pane asks for follows.
    if (Bars() != m_nBars) {
        m_nBars = Bars();
        updateGeometry();
    }
}

// ---------------------------------------------------------------- CViewStack

CViewStack::CViewStack(QWidget* parent) : QStackedWidget(parent) {}

void CViewStack::AddView(QWidget* view) { addWidget(new CScrollingPane(view, Qt::Horizontal | Qt::Vertical, this)); }

CScrollingPane* CViewStack::PaneOf(const QWidget* view) const {
    for (int i = 0; i < count(); ++i) {
        auto* pane = dynamic_cast<CScrollingPane*>(widget(i));
        if (pane && pane->Form() == view) return pane;
    }
    return nullptr;
}

void CViewStack::ShowView(QWidget* view) {
    if (CScrollingPane* pane = PaneOf(view)) {
        setCurrentWidget(pane);
        updateGeometry();
    }
}

QWidget* CViewStack::CurrentView() const {
    auto* pane = dynamic_cast<CScrollingPane*>(currentWidget());
    return pane ? pane->Form() : nullptr;
}

QSize CViewStack::minimumSizeHint() const {
    return currentWidget() ? currentWidget()->minimumSizeHint() : QStackedWidget::minimumSizeHint();
}

QSize CViewStack::sizeHint() const { return currentWidget() ? currentWidget()->sizeHint() : QStackedWidget::sizeHint(); }
