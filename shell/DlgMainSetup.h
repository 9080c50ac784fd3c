// The settings sheet "Настройки" and its four pages (the values and rules are
// in MainSetup.h). A page stores on OK only when it has been shown; a page
// that refuses a value keeps the sheet open. CDlgMainSetup::Hooks() binds the
// pages' immediate changes to Dovrel's application object.
#pragma once
#include <QDialog>
#include <QWidget>
#include <vector>

#include "shell/MainSetup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class CDlgSetup : public QWidget {
    Q_OBJECT
public:
    CDlgSetup(MainSetupHooks& hooks, QWidget* parent = nullptr);
    void Show();       // loads and shows the stored values
    void TakeValues(); // the controls into the logic
    CSetupGeneral m_logic;
    QLineEdit* m_site;
    QComboBox *m_switch, *m_gsm1, *m_gsm2, *m_startView;
    QPushButton *m_testSwitch, *m_testGsm1, *m_testGsm2;
    QCheckBox* m_notRestore;

private:
    void UpdateButtons();
    bool m_bShowing = false;
};

class CDlgPackSpeak : public QWidget {
    Q_OBJECT
public:
    explicit CDlgPackSpeak(QWidget* parent = nullptr);
    void Show();
    void TakeValues();
    void EnableDays();
    CSetupCleaning m_logic;
    QCheckBox* m_enable;
    QCheckBox* m_days[7];
    QLineEdit* m_hour;
};

class CDlgSetupOpovAll : public QWidget {
    Q_OBJECT
public:
    CDlgSetupOpovAll(MainSetupHooks& hooks, QWidget* parent = nullptr);
    void Show();
    void TakeValues();
    CSetupNotify m_logic;
    QComboBox *m_busy, *m_noAnswer, *m_hungUp, *m_wrongCode, *m_naborMini, *m_toneFill, *m_recordCalls;
    QLineEdit *m_firstGap, *m_wait, *m_lineHangup;
    QCheckBox* m_noAttenuation;
};

class CDlgSetupAutoOpov : public QWidget {
    Q_OBJECT
public:
    CDlgSetupAutoOpov(MainSetupHooks& hooks, QWidget* parent = nullptr);
    // `lists` and `ports` as CSetupAuto::Load takes them.
    void Show(std::vector<CSetupAuto::ListEntry> lists, std::vector<int> ports);
    void TakeValues();
    void ShowSourceControls();
    CSetupAuto m_logic;
    QComboBox *m_source, *m_list, *m_port;
    QLineEdit *m_maxTime, *m_tcpPort;
    QCheckBox* m_startOnMax;
    QWidget *m_listRow, *m_messageRow, *m_portRow, *m_tcpRow;
};

class CDlgMainSetup : public QDialog {
    Q_OBJECT
public:
    // `onlyAuto`: the sheet "Настройки BSK" of a type-8 channel (the automatic page only).
    explicit CDlgMainSetup(MainSetupHooks hooks, bool onlyAuto = false, QWidget* parent = nullptr);

    // The hooks bound to the running program.
    static MainSetupHooks Hooks();
    // The lists of `opovesh` in natural order (empty when it does not open).
    static std::vector<CSetupAuto::ListEntry> ReadLists();
    // "Настройки": refused for a plain user; otherwise the sheet runs modally.
    static void OnSettings(QWidget* parent);

    QTabWidget* Tabs() const { return m_tabs; }
    // View-only mode: the pages can be looked at, not changed; OK is disabled.
    void SetReadOnly();
    QPushButton* OkButton() const { return m_ok; }
    // Shows page `index` (loading it on its first showing).
    void ShowPage(int index);
    bool PageShown(int index) const { return m_shown[static_cast<size_t>(index)]; }
    // OK: every shown page stores; false (sheet stays open) when a page refused.
    bool StoreShownPages();
    void accept() override;

    CDlgSetup* m_general = nullptr;
    CDlgPackSpeak* m_cleaning = nullptr;
    CDlgSetupOpovAll* m_notify = nullptr;
    CDlgSetupAutoOpov* m_auto = nullptr;

private:
    MainSetupHooks m_hooks;
    QTabWidget* m_tabs = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_bReadOnly = false;
    std::vector<QWidget*> m_pages;
    std::vector<bool> m_shown;
};
