// A grid view's context menu built from its table of items.
#include "notify/views/GridMenu.h"

#include <QMenu>

#include "platform/qt/Commands.h"

namespace {
// An item with id 0 becomes a sub-menu owned by its parent menu, filled by the same function, so
// menus nest to any depth.
void AddItems(CCommandRouter& commands, QMenu* menu, const std::vector<GridMenuItem>& items) {
    for (const GridMenuItem& item : items) {
        if (item.id == 0)
            AddItems(commands, menu->addMenu(QString::fromUtf8(item.text)), item.items);
        else
            menu->addAction(commands.MakeAction(item.id, QString::fromUtf8(item.text), menu));
    }
}
}  // namespace

QMenu* BuildGridMenu(CCommandRouter& commands, const std::vector<GridMenuItem>& items, QWidget* parent,
                     const char* title) {
    auto* menu = new QMenu(QString::fromUtf8(title), parent);
    AddItems(commands, menu, items);
    // The router's actions take their enabled and checked state once, after every action exists.
    commands.UpdateActions();
    return menu;
}

void PopupGridMenu(QMenu* menu, const QPoint& at) {
    // popup does not block, and the menu deletes itself when closed, so the caller must not keep
    // the pointer afterwards.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}
