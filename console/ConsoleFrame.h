// CConsoleFrame: Brenvik's main window. Two pages: the start form (hot
// buttons, the list combo with "Оповестить", the job folders with "Открыть")
// and the job monitor (CConsoleMonitorView). Menu: "Окно запуска оповещения"
// (only while no handed-over job runs), "Помощь" > "О программе", "Выход".
// No close button: the operator ends the program through "Выход". Checks the
// console's own cleaning schedule once a minute and runs the cleaning when due.
// Both pages scroll when the window is smaller than they are (CViewStack), so
// the window stays maximised within a small screen.
#pragma once
#include <QMainWindow>
#include <array>
#include <memory>
#include <string>

#include "console/ConsoleJob.h"
#include "notify/views/OpovStartCore.h"
#include "platform/qt/Wnd.h"

class CConsoleApp;
class CConsoleMonitorView;
class CDiskCleaning;
class CFoxTblLines;
class CFoxTblSpeak;
class CViewStack;
class QAction;
class QComboBox;
class QPushButton;

class CConsoleFrame : public QMainWindow, public CWndBase {
public:
    static constexpr int kHotButtons = 16;
    enum : UINT { ID_VIEW_START = 32803, ID_APP_ABOUT = 57664, ID_APP_EXIT = 57665 };

    explicit CConsoleFrame(CConsoleApp& app, QWidget* parent = nullptr);
    ~CConsoleFrame() override;

    // The start form: lists and job folders.
    void FillStartForm();
    // Prepares and hands over the list at `record` of `opovesh` with `choice`
    // (no dialog); the monitor is shown when a job was prepared.
    CConsoleJob::Result StartList(long record, const StartChoice& choice);
    // The start dialog on the list at `record`, then StartList.
    void OnStartList(long record);
    void OnHotButton(int n);
    void OnNotifyList();
    void OnOpenReport();
    void ShowStartForm();
    void ShowMonitor(const std::string& folder, bool handedOver);
    void OnAbout();
    void OnExit();

    CConsoleMonitorView* Monitor() const { return m_pMonitor; }
    COpovStartCore& StartCore() { return m_start; }
    QComboBox* Lists() const { return m_pLists; }
    QComboBox* Jobs() const { return m_pJobs; }
    bool MonitorShown() const;
    // The menu's "Окно запуска оповещения".
    QAction* StartAction() const { return m_pStartAction; }
    void SetDocTitle(const std::string& title);
    const std::string& DocTitle() const { return m_title; }
    // The last job prepared (handed over or not).
    const std::string& LastJob() const { return m_lastJob; }
    bool LastHandedOver() const { return m_lastHandedOver; }

    void OnTimer(UINT id) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateMenu();
    CConsoleApp& m_app;
    COpovStartCore m_start;
    CViewStack* m_pStack;
    QWidget* m_pForm;
    CConsoleMonitorView* m_pMonitor;
    std::array<QPushButton*, kHotButtons> m_buttons{};
    QComboBox* m_pLists;
    QComboBox* m_pJobs;
    QAction* m_pStartAction;
    std::string m_title;
    std::string m_lastJob;
    bool m_lastHandedOver = false;
    bool m_bExiting = false;
    std::unique_ptr<CFoxTblLines> m_lines;
    std::unique_ptr<CFoxTblSpeak> m_speak;
    std::unique_ptr<CDiskCleaning> m_cleaning;
};
