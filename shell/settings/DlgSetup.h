// The general page "Общие" of the settings sheet: shows CSetupGeneral and
// forwards the port choices and the "тест" buttons to it.
#pragma once
#include <QWidget>
#include <vector>

#include "shell/settings/SetupGeneral.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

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
