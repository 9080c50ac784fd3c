/*
 * Drives the line test dialog. The constructor builds the form and connects each check and button
 * to one CLineSpy call. Start opens the listening and arms a single timer that re-arms itself: the
 * first tick comes after kFirstTickMs and later ones every kTickMs, and each tick calls Tick and
 * shows the cached voltage text. done and the destructor stop the timer before closing the spy, so
 * no tick runs against a closed output. The static OnSpy owns the single dialog through a
 * unique_ptr and replaces it on each accepted "Шпион".
 */
#include "shell/spy/DlgSpy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "engine/EngineApp.h"
#include "platform/AccessCheck.h"
#include "platform/MessageService.h"
#include "platform/ShellGlobals.h"

CDlgSpy::CDlgSpy(ISoundDevice* device, QWidget* parent) : QDialog(parent), m_spy(EngineApp(), device) {
    setWindowTitle("Работа с линией");
    auto* form = new QFormLayout(this);
    m_line = new QComboBox(this);
    // Item index i stands for line i + 1, both here and in Start and ChangeLine.
    for (int i = 1; i <= 32; ++i) m_line->addItem(QString::number(i));
    form->addRow("Номер линии", m_line);
    m_voltage = new QLabel(this);
    form->addRow(m_voltage);
    m_seize = new QCheckBox("Занятие линии", this);
    m_tone500 = new QCheckBox("Тест  500 Гц", this);
    m_dtmf = new QCheckBox("Тест дтмф", this);
    form->addRow(m_seize);
    form->addRow(m_tone500);
    form->addRow(m_dtmf);
    m_symbol = new QComboBox(this);
    // There is one item per character of kDtmfSymbols, so the combo index is the symbol index that
    // SetDtmf, SendDigit and DtmfFrequencies expect.
    for (const char* s = CLineSpy::kDtmfSymbols; *s; ++s) m_symbol->addItem(QString(QChar(*s)));
    m_one = new QPushButton("1", this);
    auto* symRow = new QWidget(this);
    auto* sl = new QHBoxLayout(symRow);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(m_symbol);
    sl->addWidget(m_one);
    form->addRow("DTMF  символ", symRow);
    m_freqRow = new QLabel(this);
    m_freqCol = new QLabel(this);
    auto* fRow = new QWidget(this);
    auto* fl = new QHBoxLayout(fRow);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(m_freqRow);
    fl->addWidget(m_freqCol);
    form->addRow("Частоты:", fRow);
    m_pulses = new QCheckBox("Импульсы набора номера", this);
    form->addRow(m_pulses);
    m_warning = new QPushButton("Разговор записывается", this);
    m_siren = new QPushButton("СИРЕНА", this);
    form->addRow(m_warning);
    form->addRow(m_siren);

    // clicked fires only on user action, so the setChecked calls in ShowChecks do not call back
    // into m_spy.
    connect(m_seize, &QCheckBox::clicked, this, [this](bool on) { m_spy.SetSeize(on); });
    connect(m_tone500, &QCheckBox::clicked, this, [this](bool on) { m_spy.SetTone500(on); });
    // The generator takes the symbol selected at the moment of the click; changing the combo later
    // only updates the frequency labels.
    connect(m_dtmf, &QCheckBox::clicked, this, [this](bool on) { m_spy.SetDtmf(on, m_symbol->currentIndex()); });
    connect(m_pulses, &QCheckBox::clicked, this, [this](bool on) { m_spy.SetPulses(on); });
    connect(m_one, &QPushButton::clicked, this, [this] { m_spy.SendDigit(m_symbol->currentIndex()); });
    connect(m_warning, &QPushButton::clicked, this, [this] { m_spy.StartWarning(); });
    connect(m_siren, &QPushButton::clicked, this, [this] { m_spy.Siren(); });
    connect(m_symbol, &QComboBox::currentIndexChanged, this, [this] { ShowDtmfDigit(); });
    connect(m_line, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 only when the combo has no current item, and then no line is changed.
        if (i < 0) return;
        m_spy.ChangeLine(i + 1);
        // ChangeLine cleared the spy's check flags, so this unchecks every box.
        ShowChecks();
    });
}

CDlgSpy::~CDlgSpy() {
    KillTimer(kTimerId);
    m_spy.Close();
}

void CDlgSpy::Start(int line) {
    std::string error;
    // A failed open still runs the rest, so the voltage display works without sound output; the
    // message comes last.
    const bool opened = m_spy.Open(line, &error);
    {
        const QSignalBlocker block(m_line);
        m_line->setCurrentIndex(line - 1);
    }
    ShowDtmfDigit();
    ShowChecks();
    SetTimer(kTimerId, kFirstTickMs);
    if (!opened) AfxMessageBox(error);
}

void CDlgSpy::ShowDtmfDigit() {
    int row = 0, column = 0;
    CLineSpy::DtmfFrequencies(m_symbol->currentIndex(), row, column);
    m_freqRow->setText(QString::number(row));
    m_freqCol->setText(QString::number(column));
}

void CDlgSpy::ShowChecks() {
    m_seize->setChecked(m_spy.m_bSeize);
    m_tone500->setChecked(m_spy.m_bTone500);
    m_dtmf->setChecked(m_spy.m_bDtmf);
    m_pulses->setChecked(m_spy.m_bPulses);
    m_voltage->setText(QString::fromStdString(m_spy.VoltageText()));
}

void CDlgSpy::OnTimer(UINT id) {
    if (id != kTimerId) return;
    // The timer is re-armed at kTickMs after each tick. At a nominal 10 ms, the 50-tick voltage
    // refresh comes about every half second.
    KillTimer(kTimerId);
    m_spy.Tick();
    m_voltage->setText(QString::fromStdString(m_spy.VoltageText()));
    SetTimer(kTimerId, kTickMs);
}

void CDlgSpy::StopListening() {
    KillTimer(kTimerId);
    m_spy.Close();
    // Close cleared the check flags, so the boxes show everything off.
    ShowChecks();
}

void CDlgSpy::done(int result) {
    // The dialog is only hidden, not deleted; the listening ends after the base class has closed
    // it.
    QDialog::done(result);
    StopListening();
}

bool CDlgSpy::SpyEnabled() { return rights::AdminCommandEnabled() || g_SpyLine.load() != 0; }

bool CDlgSpy::SpyChecked() { return g_SpyLine.load() != 0; }

void CDlgSpy::OnSpy(std::unique_ptr<CDlgSpy>& spy, ISoundDevice* device) {
    // While g_SpyLine is nonzero a dialog is listening, so a second one is refused.
    if (rights::IsPlainUser() || g_SpyLine.load() != 0) return;
    // The old dialog is destroyed first; its destructor stops its timer and closes its spy before
    // the new one opens.
    spy.reset();
    spy = std::make_unique<CDlgSpy>(device);
    // The unique_ptr owns the dialog, so Qt must not delete it on close.
    spy->setAttribute(Qt::WA_DeleteOnClose, false);
    spy->Start(g_MenuLine);
    spy->show();
}
