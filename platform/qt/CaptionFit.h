// CCaptionFit: dialogs as wide as their captions. The window manager draws a
// dialog's caption in its title bar beside the window's icon and buttons; a
// dialog laid out only for its controls cuts a longer caption ("О про…").
// Each dialog is widened, when it is shown, to the width its caption needs (by
// the one filter of CScreenFit::Install, before it fits the dialog into its
// screen); message boxes get the same width from the message service.
#pragma once
#include <QString>

class QWidget;

class CCaptionFit {
public:
    // Room the title bar takes beside the caption: the window's icon and its
    // buttons (close, and on some desktops minimise and maximise), with margins.
    static constexpr int kTitleBarRoom = 140;

    // The width a window needs to show `caption` whole in its title bar.
    static int Width(const QString& caption);
    // Widens `window` (and its minimum width) to its caption, never beyond its
    // screen's room (CScreenFit); nothing when it is wide enough.
    static void Fit(QWidget& window);
};
