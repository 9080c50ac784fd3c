// Commands by number, as menus, accelerators and posted commands send them.
// The enable state is asked when the command is dispatched: a command that is
// disabled at that moment (a posted one included) is ignored.
#pragma once
#include <QObject>
#include <functional>
#include <map>

#include "platform/Messages.h"

class QAction;

class CCommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CCommandRouter(QObject* parent = nullptr) : QObject(parent) {}

    // Registers (or replaces) a command. Without `enabled` it is always enabled.
    void Add(UINT id, std::function<void()> handler, std::function<bool()> enabled = {},
             std::function<bool()> checked = {});
    void Remove(UINT id);
    bool Has(UINT id) const { return m_commands.count(id) != 0; }
    bool IsEnabled(UINT id) const;
    bool IsChecked(UINT id) const;

    // Runs the command now when it is registered and enabled; true when it ran.
    bool Dispatch(UINT id);
    // Dispatches later on this object's thread (the enable state is checked then).
    void Post(UINT id);

    // An action that dispatches the command; its enable and check state follow
    // the command on every UpdateActions (called before a menu shows).
    QAction* MakeAction(UINT id, const QString& text, QObject* parent);
    void UpdateActions();

private:
    struct Command {
        std::function<void()> handler;
        std::function<bool()> enabled;
        std::function<bool()> checked;
    };
    std::map<UINT, Command> m_commands;
    std::multimap<UINT, QAction*> m_actions;
};
