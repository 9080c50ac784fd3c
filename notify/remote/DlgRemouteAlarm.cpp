/*
 * Builds the remote-start executor's window as a column of labels, one for each executor text,
 * with a cancel button under them, and drives the executor from a one-second QTimer. Start checks
 * the mailbox, creates a window that deletes itself when closed, and calls OnInitDialog, which
 * opens the executor and starts the timer. Each timeout ticks the executor and copies every one of
 * its texts into the labels. Отменить and Escape (reject) both go through OnExit; the destructor
 * calls the executor's Exit only when OnExit never ran and the timer is still going.
 */
#include "notify/remote/DlgRemouteAlarm.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "grid/Brows.h"
#include "platform/MessageService.h"

CDlgRemouteAlarm::CDlgRemouteAlarm(QWidget* parent, INotifyLines* lines)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint), m_executor(lines) {
    setObjectName("CDlgRemouteAlarm");
    auto* layout = new QVBoxLayout(this);
    for (size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i] = new QLabel(this);
        m_labels[i]->setObjectName(QString("static%1").arg(1133 + static_cast<int>(i)));
        layout->addWidget(m_labels[i]);
    }
    // The hidden text gets a label too, so label index and text index stay equal in ShowTexts.
    m_labels[CRemoteStartExecutor::TEXT_HIDDEN]->hide();
    QFont big = m_labels[CRemoteStartExecutor::TEXT_STATUS]->font();
    big.setBold(true);
    m_labels[CRemoteStartExecutor::TEXT_STATUS]->setFont(big);
    // The counts ("ВСЕГО    : 11") line up their colons only in a fixed-pitch font.
    QFont fixed = m_labels[CRemoteStartExecutor::TEXT_TOTAL]->font();
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFamilies(CBrows::MonospacedFamilies(QString()));
    for (int count : {CRemoteStartExecutor::TEXT_TOTAL, CRemoteStartExecutor::TEXT_NOTIFIED,
                      CRemoteStartExecutor::TEXT_REMOVED})
        m_labels[static_cast<size_t>(count)]->setFont(fixed);
    m_cancel = new QPushButton("Отменить", this);
    // Not auto-default, so Enter does not press Отменить as the dialog's default button.
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgRemouteAlarm::OnExit);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CDlgRemouteAlarm::OnTimer);
    resize(520, 200);
}

CDlgRemouteAlarm::~CDlgRemouteAlarm() {
    // The program ends with the window open: the console must not think it is still there.
    if (!m_bExited && m_timer->isActive()) {
        m_timer->stop();
        m_executor.Exit();
    }
}

CDlgRemouteAlarm* CDlgRemouteAlarm::Start(QWidget* parent) {
    if (!CRemoteStartExecutor::MailboxReadable()) {
        AfxMessageBox(CRemoteStartExecutor::kNoMailbox, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    auto* dlg = new CDlgRemouteAlarm(parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // The window was never shown, so WA_DeleteOnClose would not fire; it is deleted here by hand.
    if (!dlg->OnInitDialog()) {
        delete dlg;
        AfxMessageBox(CRemoteStartExecutor::kNoMailbox, MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    // Modal without exec(): show returns at once, the caller gets the window and the program's
    // event loop keeps running.
    dlg->setModal(true);
    dlg->show();
    return dlg;
}

bool CDlgRemouteAlarm::OnInitDialog() {
    if (!m_executor.Open()) return false;
    ShowTexts();
    m_timer->start(kTickMs);
    return true;
}

void CDlgRemouteAlarm::OnTimer() {
    m_executor.Tick();
    ShowTexts();
}

void CDlgRemouteAlarm::OnExit() {
    m_bExited = true;
    m_timer->stop();
    m_executor.Exit();
    done(QDialog::Rejected);
}

// Escape goes through OnExit as well, so the mailbox is told the executor is no longer ready.
void CDlgRemouteAlarm::reject() { OnExit(); }

QString CDlgRemouteAlarm::LabelText(int which) const { return m_labels[static_cast<size_t>(which)]->text(); }

void CDlgRemouteAlarm::ShowTexts() {
    for (size_t i = 0; i < m_labels.size(); ++i)
        m_labels[i]->setText(QString::fromStdString(m_executor.GetText(static_cast<int>(i))));
    QLabel* status = m_labels[CRemoteStartExecutor::TEXT_STATUS];
    status->setStyleSheet(m_executor.StatusRed() ? "color: rgb(250, 0, 0);" : QString());
}
