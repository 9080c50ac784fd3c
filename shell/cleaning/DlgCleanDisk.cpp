#include "shell/cleaning/DlgCleanDisk.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/cleaning/ThreadClean.h"

namespace {
QString FromText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    return s;
}
}  // namespace

CDlgCleanDisk::CDlgCleanDisk(CThreadClean* thread, CCleanTexts texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_pThread(thread), m_texts(std::move(texts)) {
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    m_stop = new QPushButton("Остановить", this);
    m_stop->setAutoDefault(false);
    layout->addWidget(m_stop, 0, Qt::AlignHCenter);
    connect(m_stop, &QPushButton::clicked, this, &CDlgCleanDisk::OnStop);
}

int CDlgCleanDisk::Run() {
    m_label->setText(FromText(m_texts.wait));
    if (m_pThread) {
        m_pThread->m_pNotifyWnd = GetSafeHwnd();
        if (!m_pThread->CreateThread()) OnWindowMessage(WM_CLEANING_DONE, CThreadClean::kDoneFailed, 0);
    } else {
        OnWindowMessage(WM_CLEANING_DONE, CThreadClean::kDoneFailed, 0);
    }
    // Not through the dialog runner: this dialog waits for its worker, whoever runs the program.
    exec();
    // The loop can end early only when the whole program is ending: the worker
    // is stopped and waited for, so it never outlives the tables it uses.
    if (!m_bReported && m_pThread) {
        m_pThread->m_bStop = 1;
        // Events go on meanwhile: a box the worker shows is answered on this thread.
        while (!m_pThread->WaitForExit(50)) QCoreApplication::processEvents();
    }
    return IDOK;
}

void CDlgCleanDisk::OnStop() {
    m_stop->setEnabled(false);
    if (m_pThread) m_pThread->m_bStop = 1;
}

std::string CDlgCleanDisk::Text() const { return m_label->text().toStdString(); }

LRESULT CDlgCleanDisk::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_CLEANING_DONE) return 0;
    m_stop->setEnabled(false);
    const std::string& text = wParam == CThreadClean::kDoneStopped  ? m_texts.stopped
                              : wParam == CThreadClean::kDoneFailed ? m_texts.failed
                                                                    : m_texts.done;
    m_label->setText(FromText(text));
    m_bReported = true;
    SetTimer(kCloseTimer, m_nCloseDelayMs);
    return 0;
}

void CDlgCleanDisk::OnTimer(UINT id) {
    if (id != kCloseTimer) return;
    KillTimer(kCloseTimer);
    done(QDialog::Accepted);
}

void CDlgCleanDisk::reject() { OnStop(); }

void CDlgCleanDisk::closeEvent(QCloseEvent* event) {
    if (!m_bReported) {
        OnStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
