/*
 * Gives a CWndBase its message queue and its timers through a private QObject, the pump. A posted
 * message becomes a Qt event queued to the pump and is handed to OnWindowMessage when the event
 * loop delivers it. Each numbered timer is a QTimer owned by the pump, and its timeout calls
 * OnTimer with that number.
 */
#include "platform/qt/Wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {

const QEvent::Type kWindowMessageEvent = static_cast<QEvent::Type>(QEvent::User + 321);

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(kWindowMessageEvent), msg(m), wp(w), lp(l) {}
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

}  // namespace

class CWndBase::Pump : public QObject {
public:
    explicit Pump(CWndBase* owner) : m_owner(owner) {}

protected:
    void customEvent(QEvent* e) override {
        if (e->type() == kWindowMessageEvent) {
            auto* m = static_cast<WindowMessageEvent*>(e);
            m_owner->OnWindowMessage(m->msg, m->wp, m->lp);
        }
    }

private:
    CWndBase* m_owner;
};

CWndBase::CWndBase() : m_pump(new Pump(this)) { m_hwnd = RegisterWindowSink(this); }

CWndBase::~CWndBase() {
    UnregisterWindowSink(m_hwnd);
    for (auto& t : m_timers) delete t.second;
    m_timers.clear();
}

void CWndBase::PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    QCoreApplication::postEvent(m_pump.get(), new WindowMessageEvent(message, wParam, lParam));
}

void CWndBase::SetTimer(UINT id, UINT ms) {
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(m_pump.get());
        // Connected once per id; with the pump as the context, the call is dropped once the pump
        // is gone.
        QObject::connect(t, &QTimer::timeout, m_pump.get(), [this, id] { OnTimer(id); });
    }
    t->start(static_cast<int>(ms));
}

void CWndBase::KillTimer(UINT id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->stop();
    // Deleted later rather than now, since KillTimer may be called from OnTimer while this timer's
    // timeout is still running.
    it->second->deleteLater();
    m_timers.erase(it);
}

bool CWndBase::HasTimer(UINT id) const { return m_timers.count(id) != 0; }
