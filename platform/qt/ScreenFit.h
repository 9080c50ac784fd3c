// Windows that fit their screen, however small it is or however large its
// sizes are drawn. The programs' sizes are pixels at 96 DPI (a dialog unit of
// the forms is 1.5 of them: a hot button of 110 x 39 units is 165 x 58); Qt
// scales every size by the screen's DPI, so at 144 DPI a 1024x768 screen gives
// the windows 683x512 of these pixels and a form grows by half against it.
//
// - CScreenFit::Room: the part of its screen a window may take: the screen's
//   free area (without panels and the taskbar) less the window manager's frame,
//   and at a fractional scale (144 DPI: 1.5 device pixels a pixel) no more
//   than what stays within the free area's device pixels once Qt has rounded
//   the window's place and size to them (the 1024 device pixels of a screen
//   are 683 of these pixels, but 683 of them are 1025 device pixels).
// - CScreenFit::Install (every program at start-up): each dialog is fitted
//   when it is shown, first as wide as its caption (CCaptionFit, never beyond
//   the room), then into the room. It is never larger than the room;
//   when its content needs more, the content sits in a pane that scrolls
//   (CScrollingPane), so every control is reached by scrolling, and a row of
//   buttons (QDialogButtonBox) that ends the dialog stays below the pane, in
//   sight; Qt then centres the dialog inside the room as before. A dialog that
//   fits is left as it is. Once shown, wherever it is put (by Qt or the window
//   manager) and whatever frame the window manager gives it (its own may be
//   larger than the frame of the maximised main window its first fit went by),
//   its frame is kept within the free area (CScreenFit::KeptWithin). A dialog
//   the user maximises or makes full screen is left where the window manager
//   puts it, and so gets its size back when restored.
// - CScreenFit::BreakableText: a text whose words too wide for a box (a long
//   folder name) wrap inside it; the message service gives it to every box.
// - CScreenFit::ResizeWithin: the size a main window takes when it is not
//   maximised, limited to the room.
// - CScrollingPane: a form in a pane that scrolls it when the pane is smaller
//   than the form, in the directions asked for. In a direction that does not
//   scroll, the pane asks for the form's whole extent (with the other
//   direction's scroll bar while that one is shown), so nothing is cut there.
// - CViewStack: a main window's views, one shown at a time, each in a pane that
//   scrolls both ways. The stack asks for the smallest size of the view shown
//   only, so a large form never makes the window larger than its screen, and
//   leaving it gives the window back the smaller minimum of the next view.
#pragma once
#include <QObject>
#include <QRect>
#include <QScrollArea>
#include <QStackedWidget>

class QDialog;

class CScreenFit : public QObject {
public:
    // The room `window` (or the window it belongs to) may take on its screen, in
    // the screen's coordinates. The frame is the window's own once the window
    // manager has drawn it, otherwise that of its parent's window or of another
    // window of the program; none on the offscreen platform.
    static QRect Room(const QWidget& window);
    // The room inside `frame` within the free area `available` (both in the
    // screen's pixels) on a screen of `scale` device pixels a pixel: a window
    // of that room, anywhere in it, has its frame within the free area, its
    // device pixels too.
    static QRect RoomWithin(const QRect& available, const QMargins& frame, qreal scale);
    // Where a window now at `geometry` (without its `frame`) is put to have
    // its frame within its room: made smaller, then moved, only as needed.
    static QRect KeptWithin(const QRect& geometry, const QMargins& frame, const QRect& available, qreal scale);
    // Fits `dialog` into its room: content that needs more than the room
    // scrolls (once; a dialog shown again keeps its pane), and the dialog is
    // no larger than the room.
    static void FitDialog(QDialog& dialog);
    // Whether `window` is maximised or full screen: where the window manager put
    // it, however that compares with the room. It is never resized or moved (a
    // size set on it would take it out of that state, and the window manager
    // would have no size to give back when the user restores it).
    static bool LeftToTheWindowManager(const QWidget& window);
    // Whether the dialog's content was put into a scrolling pane.
    static bool Scrolls(const QDialog& dialog);
    // `text` as it wraps within `width` (pixels of `font`): a word wider than
    // that ("a folder's name of 170 letters") may break between any two of its
    // characters (a zero-width space between them shows nothing), so a box or a
    // label that wraps its words keeps the whole name inside itself.
    static QString BreakableText(const QString& text, const QFont& font, int width);
    // Resizes `window` to `size`, limited to its room.
    static void ResizeWithin(QWidget& window, QSize size);
    // From now on every dialog of the program is fitted, to its caption and its
    // room, when it is shown (once is enough). Message boxes size and wrap themselves.
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

class CScrollingPane : public QScrollArea {
public:
    // Takes `form` (which becomes the pane's widget). `scrolls`: the directions
    // in which it scrolls when the pane is smaller than the form.
    CScrollingPane(QWidget* form, Qt::Orientations scrolls, QWidget* parent = nullptr);

    QWidget* Form() const { return widget(); }
    QSize minimumSizeHint() const override;
    // The whole form, in both directions (QScrollArea's own hint stops short of a large form).
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The scroll bar of that direction is shown (the form is larger there).
    bool BarShown(Qt::Orientation o) const;
    int Bars() const;

    Qt::Orientations m_scrolls;
    int m_nBars = 0;
};

class CViewStack : public QStackedWidget {
public:
    explicit CViewStack(QWidget* parent = nullptr);

    // Adds `view` in a pane of its own that scrolls both ways (the pane takes it).
    void AddView(QWidget* view);
    // Shows `view`, which was added before.
    void ShowView(QWidget* view);
    // The view shown (not its pane); null before the first.
    QWidget* CurrentView() const;
    // The pane around `view` (null for a view not added).
    CScrollingPane* PaneOf(const QWidget* view) const;

    // The view shown decides: the views behind it ask for nothing.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};
