// COpov739View: view 7 of Dovrel, the automatic notification. The logic is
// CAutoNotify's (and the TCP server's, Opv739Server.h); the widget shows the
// status text, the statistics and the job's counts, runs timer 1 and offers the
// context menu "----739 оповещение ----".
#pragma once
#include <QWidget>
#include <memory>
#include <string>

#include "notify/AutoNotify.h"
#include "notify/NotificationJob.h"

class QLabel;
class QTimer;
class CContactUnit;
class COpv739Server;

class COpov739View : public QWidget {
public:
    // What the program hands in: its contact unit, its line-selection unit, and
    // the settings read at start-up ("Автозапуск", "TCP_Port").
    struct Program {
        CContactUnit* contactUnit = nullptr;
        SwitchCommandFn switchCommand;
        int autoStart = -1;          // -1: read "Автозапуск" now
        std::string tcpPort;         // empty: read "TCP_Port" now (default "22335")
        INotifyLines* lines = nullptr;  // null: the line engine's lines
    };
    explicit COpov739View(QWidget* parent = nullptr) : COpov739View(parent, Program()) {}
    COpov739View(QWidget* parent, Program program);
    ~COpov739View() override;

    // Run every time the frame shows the view; arms once.
    void OnInitialUpdate();
    void OnStopCurrent();
    void OnStopAutoStart();

    CAutoNotify& Core() { return *m_core; }
    COpv739Server* Server() { return m_server.get(); }
    std::string ShownText() const;
    std::string ShownStatistics() const;

    static const char* const kMenuTitle;     // "----739 оповещение ----"
    static const char* const kStopCurrent;   // "Остановить  текущее оповещение"
    static const char* const kStopAutoStart; // "Остановить автозапуск"

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void Redraw();

    Program m_program;
    std::unique_ptr<CAutoNotify> m_core;
    std::unique_ptr<COpv739Server> m_server;
    QTimer* m_timer1 = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_stats = nullptr;
    bool m_armed = false;
};
