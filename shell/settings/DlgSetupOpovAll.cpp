/*
 * Shows CSetupNotify as four state-limit combos in a group, three number edits, an attenuation
 * check and three more combos. Show loads the logic and sets each control. TakeValues copies each
 * one back as combo indexes, raw edit texts and the check state, and leaves range checks to the
 * logic. No signals are connected, so filling the controls in Show has no side effects and their
 * order does not matter.
 */
#include "shell/settings/DlgSetupOpovAll.h"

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

CDlgSetupOpovAll::CDlgSetupOpovAll(MainSetupHooks& hooks, QWidget* parent) : QWidget(parent), m_logic(hooks) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Предельное количество состояний", this);
    auto* gf = new QFormLayout(group);
    // All four limit combos share one list: index 0 is "не ограничено" and index n means a limit
    // of n.
    const auto limits = setup_text::LimitItems();
    m_busy = Combo(limits, group);
    m_noAnswer = Combo(limits, group);
    m_hungUp = Combo(limits, group);
    m_wrongCode = Combo(limits, group);
    gf->addRow("занято", m_busy);
    gf->addRow("нет ответа", m_noAnswer);
    gf->addRow("недослушал весь текст", m_hungUp);
    gf->addRow("неверный код", m_wrongCode);
    layout->addWidget(group);
    // Created without a parent; addLayout below places it under the vertical layout, beneath the
    // group.
    auto* form = new QFormLayout();
    m_firstGap = DigitsEdit(2, this);
    m_wait = DigitsEdit(2, this);
    m_lineHangup = DigitsEdit(2, this);
    form->addRow("Интервал между КПВ (сек.)", m_firstGap);
    form->addRow("Время ожидания  соединения (сек.)", m_wait);
    form->addRow("Время отбоя линии (*0.1 сек.)", m_lineHangup);
    m_noAttenuation = new QCheckBox("Отключить ослабление сигнала при оповещении", this);
    form->addRow(m_noAttenuation);
    // The index is the digit count, from 0 to 7.
    m_naborMini = Combo({"0", "1", "2", "3", "4", "5", "6", "7"}, this);
    form->addRow("Внутренний номер миниАТС", Row(this, {m_naborMini, new QLabel("цифр", this)}));
    m_toneFill = Combo(setup_text::kToneFill, this);
    form->addRow("Заполнение между КПВ", m_toneFill);
    m_recordCalls = Combo(setup_text::kRecordCalls, this);
    form->addRow("Запись процесса оповещения", m_recordCalls);
    layout->addLayout(form);
    layout->addStretch();
}

void CDlgSetupOpovAll::Show() {
    m_logic.Load();
    // An index the combo lacks, such as -1, leaves it with no selection, and TakeValues then reads
    // that back as -1.
    m_busy->setCurrentIndex(m_logic.m_nBusy);
    m_noAnswer->setCurrentIndex(m_logic.m_nNoAnswer);
    m_hungUp->setCurrentIndex(m_logic.m_nHungUp);
    m_wrongCode->setCurrentIndex(m_logic.m_nWrongCode);
    m_naborMini->setCurrentIndex(m_logic.m_nNaborMini);
    m_toneFill->setCurrentIndex(m_logic.m_nToneFill);
    m_recordCalls->setCurrentIndex(m_logic.m_nRecordCalls);
    m_firstGap->setText(Q(m_logic.m_strFirstGap));
    m_wait->setText(Q(m_logic.m_strWait));
    m_lineHangup->setText(Q(m_logic.m_strLineHangup));
    m_noAttenuation->setChecked(m_logic.m_bNoAttenuation);
}

void CDlgSetupOpovAll::TakeValues() {
    m_logic.m_nBusy = m_busy->currentIndex();
    m_logic.m_nNoAnswer = m_noAnswer->currentIndex();
    m_logic.m_nHungUp = m_hungUp->currentIndex();
    m_logic.m_nWrongCode = m_wrongCode->currentIndex();
    m_logic.m_nNaborMini = m_naborMini->currentIndex();
    m_logic.m_nToneFill = m_toneFill->currentIndex();
    m_logic.m_nRecordCalls = m_recordCalls->currentIndex();
    // Texts are passed over unparsed; parsing them and keeping them in range belong to the logic.
    m_logic.m_strFirstGap = S(m_firstGap->text());
    m_logic.m_strWait = S(m_wait->text());
    m_logic.m_strLineHangup = S(m_lineHangup->text());
    m_logic.m_bNoAttenuation = m_noAttenuation->isChecked();
}
