// What a window manager does to a dialog the user maximises from its title bar
// and then restores, played on the offscreen platform in the order a window
// manager tells it: the state first, then the place and size; restored, the
// place before with the size maximised, then the size before. Used with the
// small screens of SmallScreen.h (the dialog's fit goes by the screen's room).
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QMargins>
#include <QRect>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <string>

#include "SmallScreen.h"

namespace testutil {

// Lets the dialog take in what it was told, and what it did after.
inline void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window manager tells the dialog its state, then its place and size (in
// the events of the platform, as from a window manager).
inline void WindowManagerSets(QWidget& dialog, Qt::WindowStates state, const QRect& geometry) {
    dialog.overrideWindowState(state);
    dialog.windowHandle()->setGeometry(geometry);
    Settle();
}

// The room the window's frame takes around it.
inline QMargins FrameOf(const QWidget& w) {
    return QMargins(w.geometry().left() - w.frameGeometry().left(), w.geometry().top() - w.frameGeometry().top(),
                    w.frameGeometry().right() - w.geometry().right(),
                    w.frameGeometry().bottom() - w.geometry().bottom());
}

// The dialog, shown, is maximised from its title bar: it takes the whole free
// area with its frame (at 144 DPI a pixel more than the room, where 683
// pixels are 1025 device pixels) and stays maximised; restored, it is not
// refitted in between and gets its place and size back. Returns its place
// and size before.
inline QRect ExpectMaximisedAndRestoredByTheWindowManager(QDialog& dialog) {
    Settle();
    const QRect before = dialog.geometry();
    const QRect available = Available(dialog);
    const QRect maximised = available.marginsRemoved(FrameOf(dialog));
    WindowManagerSets(dialog, dialog.windowState() | Qt::WindowMaximized, maximised);
    std::printf("%s: free %dx%d, before %dx%d, maximised %dx%d\n",
                CurrentScreenCase() ? CurrentScreenCase()->name : "screen", available.width(), available.height(),
                before.width(), before.height(), dialog.width(), dialog.height());
    EXPECT_TRUE(dialog.isMaximized()) << "maximised";
    EXPECT_EQ(dialog.geometry(), maximised) << "maximised";
    const QRect between(before.topLeft(), maximised.size());
    WindowManagerSets(dialog, dialog.windowState() & ~Qt::WindowMaximized, between);
    EXPECT_EQ(dialog.geometry(), between) << "on its way back";
    WindowManagerSets(dialog, dialog.windowState(), before);
    EXPECT_FALSE(dialog.isMaximized()) << "restored";
    EXPECT_EQ(dialog.geometry(), before) << "restored";
    return before;
}

// The text of a label as shown, less the places where it may break.
inline std::string Shown(const QLabel& label) { return label.text().remove(QChar(0x200B)).toStdString(); }

// The label is inside `window`, and its text is laid out inside the label.
inline void ExpectWholeInside(const QLabel& label, const QWidget& window) {
    EXPECT_TRUE(window.rect().contains(QRect(label.mapTo(&window, QPoint(0, 0)), label.size())));
    const QRect room = label.contentsRect();
    const QRect laid = label.fontMetrics().boundingRect(room, Qt::TextWordWrap | label.alignment(), label.text());
    EXPECT_TRUE(room.contains(laid)) << "text " << laid.width() << "x" << laid.height() << " in a label of "
                                     << room.width() << "x" << room.height();
}

// From the start of `poll`, `check` is called once with the first message box
// the program shows, settled; `seen` tells whether one came.
inline void WatchForTheFirstBox(QTimer& poll, bool& seen, std::function<void(QMessageBox&)> check) {
    QObject::connect(&poll, &QTimer::timeout, [&poll, &seen, check = std::move(check)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        seen = true;
        Settle();
        check(*box);
    });
}

}  // namespace testutil
