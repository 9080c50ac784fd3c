// The answer player's window.
#include "notify/views/DlgPukPleer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include "notify/voice/PleerCore.h"

CDlgPukPleer::CDlgPukPleer(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Прослушивание ответов"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QString::fromUtf8(" Время попытки"), this), 0, 0);
    m_pCalls = new QComboBox(this);
    g->addWidget(m_pCalls, 0, 1);
    m_pStatus = new QLabel(this);
    g->addWidget(m_pStatus, 1, 0, 1, 2);
    m_pTime = new QLabel(this);
    g->addWidget(m_pTime, 2, 0, 1, 2);
    m_pPlay = new QPushButton(this);
    g->addWidget(m_pPlay, 3, 1);
    // Ticks once a second while the core asks for the timer; Sync starts and stops it.
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(1000);
    connect(m_pTimer, &QTimer::timeout, this, &CDlgPukPleer::OnTimer);
    connect(m_pPlay, &QPushButton::clicked, this, &CDlgPukPleer::OnPlay);
    connect(m_pCalls, qOverload<int>(&QComboBox::currentIndexChanged), this, &CDlgPukPleer::OnSelChangeAttempt);
    Sync();
}

CDlgPukPleer::~CDlgPukPleer() { m_core.OnClose(); }

// A temporary CPleerCore is used only to fetch the program's three sound-thread pointers, which
// the dialog's own core copies before the temporary goes.
void CDlgPukPleer::UseProgramThreads() {
    CPleerCore program;
    program.UseProgramThreads();
    m_core.m_pRecorder = program.m_pRecorder;
    m_core.m_pCardPlayer = program.m_pCardPlayer;
    m_core.m_pFilePlayer = program.m_pFilePlayer;
}

void CDlgPukPleer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent comes on every show. m_bOpened is also set by a direct OnInitDialog call, so the
    // core's Open runs once per dialog.
    if (!m_bOpened) OnInitDialog();
}

bool CDlgPukPleer::OnInitDialog() {
    m_bOpened = true;
    // The job and record come from the core, where the caller sets them through Core() before the
    // dialog is shown.
    const bool ok = m_core.Open(m_core.m_strJob, m_core.m_nRecord);
    {
        // The blocker keeps clear, addItem and setCurrentIndex from reaching OnSelChangeAttempt,
        // so SelectCall does not run while the list is rebuilt. The selection shown is the
        // m_nCurCall that Open chose.
        const QSignalBlocker block(m_pCalls);
        m_pCalls->clear();
        for (const std::string& name : m_core.m_arrCalls)
            m_pCalls->addItem(QString::fromStdString(CPukPleerCore::CallTimeText(name)));
        m_pCalls->setCurrentIndex(m_core.m_nCurCall);
        // With a single call there is nothing to choose, so the combo is disabled.
        m_pCalls->setEnabled(m_core.m_arrCalls.size() > 1);
    }
    Sync();
    return ok;
}

void CDlgPukPleer::OnPlay() {
    m_core.OnPlay();
    Sync();
}

void CDlgPukPleer::OnSelChangeAttempt(int index) {
    m_core.SelectCall(index);
    Sync();
}

void CDlgPukPleer::OnTimer() {
    m_core.OnTick();
    Sync();
}

// Every handler ends here: the whole window is redrawn from the core's fields. The play button
// needs a chosen file.
void CDlgPukPleer::Sync() {
    m_pPlay->setText(QString::fromUtf8(m_core.m_strPlayText.c_str()));
    m_pPlay->setEnabled(!m_core.m_strFile.empty());
    m_pStatus->setText(QString::fromUtf8(m_core.m_strStatus.c_str()));
    m_pTime->setText(QString::fromUtf8(m_core.m_strTime.c_str()));
    // The timer is started only when it is idle, so a Sync on each tick does not restart the
    // one-second interval.
    if (m_core.m_bTimer && !m_pTimer->isActive()) m_pTimer->start();
    if (!m_core.m_bTimer) m_pTimer->stop();
}

void CDlgPukPleer::closeEvent(QCloseEvent* event) {
    // Sync after OnClose stops the timer if the core has cleared m_bTimer.
    m_core.OnClose();
    Sync();
    QDialog::closeEvent(event);
}
