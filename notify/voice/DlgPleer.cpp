// The recorder and player dialog's window.
#include "notify/voice/DlgPleer.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "notify/voice/DlgFileName.h"
#include "platform/Messages.h"
#include "platform/qt/DialogRunner.h"

CDlgPleer::CDlgPleer(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Звукозапись"));
    auto* g = new QGridLayout(this);
    m_pRecord = new QPushButton(this);
    m_pPlay = new QPushButton(this);
    m_pSaveAs = new QPushButton(QString::fromUtf8("Сохранить как"), this);
    m_pSave = new QPushButton(QString::fromUtf8("Сохранить"), this);
    m_pCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    m_pTime = new QLabel(this);
    g->addWidget(m_pRecord, 0, 0);
    g->addWidget(m_pPlay, 0, 1);
    g->addWidget(m_pTime, 1, 0, 1, 2);
    g->addWidget(m_pSaveAs, 2, 0);
    g->addWidget(m_pSave, 2, 1);
    g->addWidget(m_pCancel, 3, 1);
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(1000);
    connect(m_pTimer, &QTimer::timeout, this, &CDlgPleer::OnTimer);
    connect(m_pRecord, &QPushButton::clicked, this, &CDlgPleer::OnRecord);
    connect(m_pPlay, &QPushButton::clicked, this, &CDlgPleer::OnPlay);
    connect(m_pSaveAs, &QPushButton::clicked, this, &CDlgPleer::OnSaveAs);
    connect(m_pSave, &QPushButton::clicked, this, &CDlgPleer::OnSave);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    Sync();
}

// The core posts its stops on destruction too, so the sound threads do not go on after the window
// is gone.
CDlgPleer::~CDlgPleer() { m_core.Close(); }

// Returns the button that has the given id, or null for any other id.
QPushButton* CDlgPleer::Button(int id) const {
    switch (id) {
        case 1032: return m_pRecord;
        case 1033: return m_pPlay;
        case 1034: return m_pSaveAs;
        case 1036: return m_pSave;
        case 2: return m_pCancel;
        default: return nullptr;
    }
}

void CDlgPleer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The core is opened only at the first show, after the caller has filled Core(); later shows
    // do not reopen it or restart playback.
    if (!m_bOpened) OnInitDialog();
}

void CDlgPleer::OnInitDialog() {
    m_bOpened = true;
    m_core.Open();
    Sync();
}

void CDlgPleer::Sync() {
    m_pRecord->setText(QString::fromStdString(m_core.m_strRecordText));
    m_pPlay->setText(QString::fromStdString(m_core.m_strPlayText));
    m_pRecord->setEnabled(m_core.m_bRecordEnabled);
    m_pPlay->setEnabled(m_core.m_bPlayEnabled);
    m_pSaveAs->setEnabled(m_core.m_bSaveAsEnabled);
    m_pSave->setEnabled(m_core.m_bSaveEnabled);
    m_pTime->setText(QString::fromStdString(m_core.m_strTime));
    // The timer is started only when it is not already running, so the one-second rhythm is not
    // reset by each Sync. It is stopped as soon as the core clears m_bTimer, for example when
    // playback ends on a tick.
    if (m_core.m_bTimer && !m_pTimer->isActive()) m_pTimer->start();
    if (!m_core.m_bTimer) m_pTimer->stop();
}

void CDlgPleer::OnRecord() {
    m_core.OnRecord();
    Sync();
}

void CDlgPleer::OnPlay() {
    m_core.OnPlay();
    Sync();
}

void CDlgPleer::OnTimer() {
    m_core.OnTick();
    Sync();
}

void CDlgPleer::OnSaveAs() {
    CDlgFileName names(m_core.m_strRoot, this);
    // Cancelling the name dialog leaves the recorder open. A failed SaveAs shows its own message
    // and also keeps the dialog open.
    if (RunModal(names) != IDOK) return;
    if (m_core.SaveAs(names.Name())) done(QDialog::Accepted);
}

void CDlgPleer::OnSave() {
    if (m_core.Save()) done(QDialog::Accepted);
}

void CDlgPleer::closeEvent(QCloseEvent* event) {
    // Close stops the players, and the Sync after it stops the timer before the window closes.
    m_core.Close();
    Sync();
    QDialog::closeEvent(event);
}
