/*
 * Shows CSetupGeneral as a form: the recording place, three serial-port combos with test buttons,
 * the start view and the no-restore check. A port change is handed to the logic at once, and the
 * logic closes the port and writes the profile immediately, so the handlers are muted while Show
 * fills the combos. The test buttons are enabled from the logic's ports and refreshed after every
 * load and port change. The other values reach the logic only through TakeValues.
 */
#include "shell/settings/DlgSetup.h"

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

CDlgSetup::CDlgSetup(MainSetupHooks& hooks, QWidget* parent) : QWidget(parent), m_logic(hooks) {
    auto* form = new QFormLayout(this);
    m_site = new QLineEdit(this);
    m_site->setMaxLength(CSetupGeneral::kMaxSiteChars);
    form->addRow("Место записи", m_site);
    // One item list serves all three port combos: index n is port n, and index 0 is "not used".
    const auto ports = setup_text::PortItems();
    m_switch = Combo(ports, this);
    m_testSwitch = new QPushButton("тест", this);
    form->addRow("Устройство отбора телефонных линий", Row(this, {m_switch, m_testSwitch}));
    m_gsm1 = Combo(ports, this);
    m_testGsm1 = new QPushButton("тест", this);
    form->addRow("GSM модем №1 для отправки СМС", Row(this, {m_gsm1, m_testGsm1}));
    m_gsm2 = Combo(ports, this);
    m_testGsm2 = new QPushButton("тест", this);
    form->addRow("GSM модем №2 для отправки СМС", Row(this, {m_gsm2, m_testGsm2}));
    m_startView = Combo(setup_text::kStartViews, this);
    form->addRow("Вид окна при запуске программы", m_startView);
    m_notRestore = new QCheckBox(
        "Не восстанавливать автоматически устройства после сбоя USB \n(для регистраторов без серийного номера)", this);
    form->addRow(m_notRestore);

    // Copies all controls first, then lets the logic store the new port. A -1 from a cleared combo
    // is recorded but changes nothing.
    connect(m_switch, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_bShowing) return;
        TakeValues();
        m_logic.OnSwitchPortChanged(i);
        UpdateButtons();
    });
    // Builds one handler per modem number so both GSM combos share the same code.
    auto modem = [this](int n) {
        return [this, n](int i) {
            if (m_bShowing) return;
            TakeValues();
            m_logic.OnModemPortChanged(n, i);
            UpdateButtons();
        };
    };
    connect(m_gsm1, &QComboBox::currentIndexChanged, this, modem(1));
    connect(m_gsm2, &QComboBox::currentIndexChanged, this, modem(2));
    connect(m_testSwitch, &QPushButton::clicked, this, [this] { m_logic.OnTestSwitch(); });
    connect(m_testGsm1, &QPushButton::clicked, this, [this] { m_logic.OnTestModem(1); });
    connect(m_testGsm2, &QPushButton::clicked, this, [this] { m_logic.OnTestModem(2); });
}

void CDlgSetup::Show() {
    m_logic.Load();
    // The setCurrentIndex calls below emit currentIndexChanged. Without this flag, loading would
    // close the ports and rewrite them.
    m_bShowing = true;
    m_site->setText(Q(m_logic.m_strSite));
    m_switch->setCurrentIndex(m_logic.m_nSwitchIndex);
    m_gsm1->setCurrentIndex(m_logic.m_nGsm1Index);
    m_gsm2->setCurrentIndex(m_logic.m_nGsm2Index);
    m_startView->setCurrentIndex(m_logic.m_nStartView);
    m_notRestore->setChecked(m_logic.m_nNotRestore != 0);
    m_bShowing = false;
    UpdateButtons();
}

void CDlgSetup::TakeValues() {
    m_logic.m_strSite = S(m_site->text());
    m_logic.m_nSwitchIndex = m_switch->currentIndex();
    m_logic.m_nGsm1Index = m_gsm1->currentIndex();
    m_logic.m_nGsm2Index = m_gsm2->currentIndex();
    m_logic.m_nStartView = m_startView->currentIndex();
    m_logic.m_nNotRestore = m_notRestore->isChecked() ? 1 : 0;
}

void CDlgSetup::UpdateButtons() {
    m_testSwitch->setEnabled(m_logic.SwitchTestEnabled());
    m_testGsm1->setEnabled(m_logic.ModemTestEnabled(1));
    m_testGsm2->setEnabled(m_logic.ModemTestEnabled(2));
}
