// CQuitSignals: SIGTERM, SIGINT and SIGHUP (system shutdown, logout, kill,
// Ctrl+C) end the program the way its own exit does instead of killing it. The
// signal handler only writes the signal's number into a socket pair; a
// QSocketNotifier on the user-interface thread reads it and calls the program's
// function there, which ends the event loop so that the normal exit path runs.
// One object per process; the default handling comes back when it goes.
#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

class CQuitSignals : public QObject {
    Q_OBJECT
public:
    explicit CQuitSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~CQuitSignals() override;

    // Whether a signal has been taken (the event loop may not have run yet).
    bool Requested() const { return m_nSignal != 0; }
    int Signal() const { return m_nSignal; }
    // "SIGTERM", "SIGINT", "SIGHUP" or the number.
    static const char* SignalName(int signo);

private:
    void OnReadable();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_pNotifier = nullptr;
    int m_nSignal = 0;
};
