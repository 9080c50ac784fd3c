// COpov739View: view 7 of Dovrel, the automatic notification. The logic is
// CAutoNotify's (and the TCP server's, Opv739Server.h); the grid shows the table
// CAutoNotify::ShownTable names (the running job's, otherwise the data root's
// "dbfs/report.dbf") with the job grid's columns, the grid text when it has no
// rows, and the status text in the caption; the view runs timer 1 and
// offers the context menu "----739 оповещение ----".
#pragma once
#include <memory>
#include <string>

#include "grid/Brows.h"
#include "notify/autostart/AutoNotify.h"
#include "notify/job/NotificationJob.h"
#include "platform/qt/ViewCaption.h"

class QTimer;
class CContactUnit;
class COpv739Server;

class COpov739View : public CBrows, public IViewCaption {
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
    void OnInitialUpdate() override;
    void OnStopCurrent();
    void OnStopAutoStart();

    CAutoNotify& Core() { return *m_core; }
    COpv739Server* Server() { return m_server.get(); }
    std::string ShownText() const;
    // The status text: the caption whenever the view is shown.
    std::string ViewCaption() const override;
    std::string ShownStatistics() const;

    static const char* const kMenuTitle;     // "----739 оповещение ----"
    static const char* const kStopCurrent;   // "Остановить  текущее оповещение"
    static const char* const kStopAutoStart; // "Остановить автозапуск"

    // Grid hooks: the status column's text and colours, the job grid's
    // (CJobTableGrid), over the table shown; double clicks do nothing.
    std::string GetCalcText(int column) override;
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override;
    void OnRecordRButton(int x, int y) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void Redraw();
    void ShowMenu(const QPoint& at);
    // The job grid's columns over the fields of `r`.
    void SetUpColumns(CFoxTblReport& r);

    Program m_program;
    std::unique_ptr<CAutoNotify> m_core;
    std::unique_ptr<COpv739Server> m_server;
    QTimer* m_timer1 = nullptr;
    bool m_armed = false;
    CFoxTblReport* m_columnsOf = nullptr;  // the table whose fields the columns read
    long m_nShowing = -1;  // the core's TableShowing() the grid last showed its table for
};
