// The automatic notification page "Автооповещение" of the settings sheet (also
// the only page of "Настройки BSK"): shows CSetupAuto and the controls of the chosen source.
#pragma once
#include <QWidget>
#include <vector>

#include "shell/settings/SetupAuto.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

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
