/*
 * Shows CSetupCleaning's values as a Разрешить check, seven day checks and an hour edit. Show
 * loads the logic and fills the controls, and TakeValues copies them back. EnableDays greys out
 * the day checks and the hour while Разрешить is off. The logic sees the operator's edits only
 * after TakeValues has run.
 */
#include "shell/settings/DlgPackSpeak.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/settings/SetupWidgets.h"

using namespace setup_ui;

CDlgPackSpeak::CDlgPackSpeak(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    m_enable = new QCheckBox("Разрешить", this);
    layout->addWidget(m_enable);
    // Sunday comes first, so m_days[d] matches the profile key d+1 that CSetupCleaning uses.
    const char* names[7] = {"Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"};
    for (int d = 0; d < 7; ++d) {
        m_days[d] = new QCheckBox(names[d], this);
        layout->addWidget(m_days[d]);
    }
    m_hour = DigitsEdit(2, this);
    layout->addWidget(Row(this, {new QLabel("Запускать в ", this), m_hour, new QLabel("ч.", this)}));
    layout->addStretch();
    // clicked fires on user clicks, not on Show's setChecked. TakeValues runs first because
    // EnableDays reads the logic's flag, not the check box.
    connect(m_enable, &QCheckBox::clicked, this, [this] {
        TakeValues();
        EnableDays();
    });
}

void CDlgPackSpeak::Show() {
    m_logic.Load();
    m_enable->setChecked(m_logic.m_bEnable);
    for (int d = 0; d < 7; ++d) m_days[d]->setChecked(m_logic.m_bDays[d]);
    m_hour->setText(Q(m_logic.m_strHour));
    EnableDays();
}

void CDlgPackSpeak::TakeValues() {
    m_logic.m_bEnable = m_enable->isChecked();
    for (int d = 0; d < 7; ++d) m_logic.m_bDays[d] = m_days[d]->isChecked();
    m_logic.m_strHour = S(m_hour->text());
}

void CDlgPackSpeak::EnableDays() {
    for (QCheckBox* c : m_days) c->setEnabled(m_logic.DaysEnabled());
    m_hour->setEnabled(m_logic.DaysEnabled());
}
