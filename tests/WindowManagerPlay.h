// What a window manager does to a dialog the user maximises from its title bar
// and then restores, played on the offscreen platform in the order a window
// manager tells it: the state first, then the place and size; restored, the
// place before with the size maximised, then the size before. Used with the
// small screens of SmallScreen.h (the dialog's fit goes by the screen's room).
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMargins>
#include <QRect>
#include <QWindow>
#include <cstdio>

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

}  // namespace testutil
