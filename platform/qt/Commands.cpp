/*
 * Keeps commands in a map from id to handler, enable test and check test, and actions in a
 * multimap from id, so several actions can share one command. Dispatch asks the enable test at
 * call time, Post defers Dispatch through the event loop, and UpdateActions copies each command's
 * state onto its actions.
 */
#include "platform/qt/Commands.h"

#include <QAction>
#include <QPointer>

void CCommandRouter::Add(UINT id, std::function<void()> handler, std::function<bool()> enabled,
                         std::function<bool()> checked) {
    m_commands[id] = Command{std::move(handler), std::move(enabled), std::move(checked)};
}

void CCommandRouter::Remove(UINT id) { m_commands.erase(id); }

bool CCommandRouter::IsEnabled(UINT id) const {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return false;
    // A registered command without an enable test counts as enabled; an id that is not registered
    // counts as disabled.
    return !it->second.enabled || it->second.enabled();
}

bool CCommandRouter::IsChecked(UINT id) const {
    auto it = m_commands.find(id);
    if (it == m_commands.end() || !it->second.checked) return false;
    return it->second.checked();
}

bool CCommandRouter::Dispatch(UINT id) {
    if (!IsEnabled(id)) return false;
    // Copy: the handler may replace or remove its own command.
    std::function<void()> handler = m_commands[id].handler;
    if (handler) handler();
    return true;
}

void CCommandRouter::Post(UINT id) {
    QPointer<CCommandRouter> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, id] {
            // The QPointer drops the queued call when the router was destroyed before it ran.
            if (self) self->Dispatch(id);
        },
        Qt::QueuedConnection);
}

QAction* CCommandRouter::MakeAction(UINT id, const QString& text, QObject* parent) {
    auto* a = new QAction(text, parent);
    m_actions.emplace(id, a);
    connect(a, &QAction::triggered, this, [this, id] { Dispatch(id); });
    // Erases only this action's entry, so UpdateActions never touches an action that has been
    // destroyed.
    connect(a, &QObject::destroyed, this, [this, a] {
        for (auto it = m_actions.begin(); it != m_actions.end(); ++it)
            if (it->second == a) {
                m_actions.erase(it);
                break;
            }
    });
    return a;
}

void CCommandRouter::UpdateActions() {
    for (auto& [id, action] : m_actions) {
        action->setEnabled(IsEnabled(id));
        auto it = m_commands.find(id);
        if (it != m_commands.end() && it->second.checked) {
            action->setCheckable(true);
            action->setChecked(it->second.checked());
        }
    }
}
