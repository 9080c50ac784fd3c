// The window side of the framework layer for Qt widgets: a handle that other
// threads post window messages to (delivered on the user-interface thread to
// OnWindowMessage, dropped once the window is gone) and numbered timers
// (SetTimer/KillTimer/OnTimer). A widget derives from its Qt class and from CWndBase.
#pragma once
#include <QObject>
#include <map>
#include <memory>

#include "platform/WindowMsg.h"

class QTimer;

class CWndBase : public IWindowSink {
public:
    CWndBase();
    ~CWndBase() override;
    CWndBase(const CWndBase&) = delete;
    CWndBase& operator=(const CWndBase&) = delete;

    HWND GetSafeHwnd() const { return m_hwnd; }

    // Starts (or restarts) timer `id` with the period `ms`.
    void SetTimer(UINT id, UINT ms);
    void KillTimer(UINT id);
    bool HasTimer(UINT id) const;

    virtual void OnTimer(UINT id) {}
    virtual LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) { return 0; }

    // Handles a message now, on the calling (user-interface) thread.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return OnWindowMessage(message, wParam, lParam);
    }

    void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class Pump;
    std::unique_ptr<Pump> m_pump;
    std::map<UINT, QTimer*> m_timers;
    HWND m_hwnd = 0;
};
