// GridMenuItem and BuildGridMenu: a grid view's context menu written as a
// table. Every item is a command of the view's CCommandRouter (its enabled and
// checked state follow the command, asked once as the menu is built and again
// when the command is dispatched) or a sub-menu of further items. The run
// view, the job monitor and the external-base view build theirs this way.
#pragma once
#include <QPoint>
#include <utility>
#include <vector>

#include "platform/Messages.h"

class CCommandRouter;
class QMenu;
class QWidget;

struct GridMenuItem {
    // A command's item.
    GridMenuItem(const char* text, UINT id) : text(text), id(id) {}
    // A sub-menu.
    GridMenuItem(const char* text, std::vector<GridMenuItem> items) : text(text), items(std::move(items)) {}

    const char* text;
    UINT id = 0;                      // the command; 0: a sub-menu of `items`
    std::vector<GridMenuItem> items;  // the sub-menu's items
};

// The menu of `items` (owned by `parent`), its actions in the state of their commands.
QMenu* BuildGridMenu(CCommandRouter& commands, const std::vector<GridMenuItem>& items, QWidget* parent,
                     const char* title = "");
// Shows the menu at the screen point `at`; it deletes itself once closed.
void PopupGridMenu(QMenu* menu, const QPoint& at);
