// The notification page "Оповещение" of the settings sheet: shows CSetupNotify.
#pragma once
#include <QWidget>
#include <vector>

#include "shell/settings/SetupNotify.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Exposes its controls over a CSetupNotify. m_logic holds the values between Show and TakeValues,
// and the logic sees the operator's edits only after TakeValues copies them.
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
