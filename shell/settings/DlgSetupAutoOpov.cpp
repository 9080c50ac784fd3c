/*
 * Shows CSetupAuto: a source combo plus, depending on the source, rows for the notification list,
 * the message time and start-on-max check, the contact-unit port and a TCP port. Show passes the
 * lists and present ports into the logic, fills the combos from it, then shows the rows the source
 * needs. A source change copies the controls back and picks the rows again. ShowSourceControls
 * reads only m_logic.m_nSource, so it must follow TakeValues or Load.
 */
#include "shell/settings/DlgSetupAutoOpov.h"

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

CDlgSetupAutoOpov::CDlgSetupAutoOpov(MainSetupHooks& hooks, QWidget* parent) : QWidget(parent), m_logic(hooks) {
    auto* form = new QFormLayout(this);
    m_source = Combo(setup_text::kSources, this);
    form->addRow("Сигнал запуска оповещения", m_source);
    m_list = new QComboBox(this);
    m_listRow = Row(this, {new QLabel("Список оповещения", this), m_list});
    form->addRow(m_listRow);
    m_maxTime = DigitsEdit(3, this);
    m_startOnMax = new QCheckBox("Запуск оповещения по истечению максимального времени", this);
    // The time edit and the start-on-max check share one container, so ControlsFor's message flag
    // hides both. Zero margins keep the container aligned with the form.
    m_messageRow = new QWidget(this);
    auto* ml = new QVBoxLayout(m_messageRow);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(Row(m_messageRow, {new QLabel("Макс. время звукового файла (сек.)", m_messageRow), m_maxTime}));
    ml->addWidget(m_startOnMax);
    form->addRow(m_messageRow);
    m_port = new QComboBox(this);
    m_portRow = Row(this, {new QLabel("Подключение БСК", this), m_port});
    form->addRow(m_portRow);
    m_tcpPort = DigitsEdit(5, this);
    m_tcpRow = Row(this, {new QLabel("TCP Порт", this), m_tcpPort});
    form->addRow(m_tcpRow);
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] {
        TakeValues();
        ShowSourceControls();
    });
}

void CDlgSetupAutoOpov::Show(std::vector<CSetupAuto::ListEntry> lists, std::vector<int> ports) {
    m_logic.Load(std::move(lists), std::move(ports));
    // Blocks the source handler while filling, because it would copy the still unfilled controls
    // over the values just loaded.
    const QSignalBlocker block(m_source);
    m_source->setCurrentIndex(m_logic.m_nSource);
    m_list->clear();
    for (const auto& l : m_logic.m_lists) m_list->addItem(Q(l.name));
    m_list->setCurrentIndex(m_logic.m_nListIndex);
    m_port->clear();
    for (const auto& p : m_logic.PortItems()) m_port->addItem(Q(p));
    // A stored port that is no longer present, such as COM7 when only COM3 exists, is appended so
    // it still shows and Store sees no change.
    if (m_port->findText(Q(m_logic.m_strPortText)) < 0) m_port->addItem(Q(m_logic.m_strPortText));
    m_port->setCurrentText(Q(m_logic.m_strPortText));
    m_maxTime->setText(Q(m_logic.m_strMaxTime));
    m_startOnMax->setChecked(m_logic.m_bStartOnMax);
    m_tcpPort->setText(Q(m_logic.m_strTcpPort));
    ShowSourceControls();
}

void CDlgSetupAutoOpov::TakeValues() {
    m_logic.m_nSource = m_source->currentIndex();
    m_logic.m_nListIndex = m_list->currentIndex();
    m_logic.m_strMaxTime = S(m_maxTime->text());
    m_logic.m_bStartOnMax = m_startOnMax->isChecked();
    m_logic.m_strPortText = S(m_port->currentText());
    m_logic.m_strTcpPort = S(m_tcpPort->text());
}

void CDlgSetupAutoOpov::ShowSourceControls() {
    const CSetupAuto::Visible v = CSetupAuto::ControlsFor(m_logic.m_nSource);
    m_listRow->setVisible(v.list);
    m_messageRow->setVisible(v.message);
    m_portRow->setVisible(v.port);
    m_tcpRow->setVisible(v.tcp);
}
