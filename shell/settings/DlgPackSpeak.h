// The cleaning page "Автоматическая очистка" of the settings sheet: shows
// CSetupCleaning; the days and the hour are enabled while "Разрешить" is on.
#pragma once
#include <QWidget>
#include <vector>

#include "shell/settings/SetupCleaning.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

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
