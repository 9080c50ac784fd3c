/*
 * Runs one piece of work on a CWorkerRunner thread under a modal dialog. showEvent starts the work
 * once, and the runner's completion callback copies the error and calls OnDone. The stop button,
 * Esc and the window's close all go through OnStop, which calls the stop function and arms the
 * single-shot timer. OnTimer closes only once m_bDone is set, so a stopped dialog stays until the
 * work ends. OnDone either shows the error and closes at once with IDABORT, or shows DoneText and
 * closes after m_nCloseDelayMs with IDOK, or with IDCANCEL when stop was pressed.
 */
#include "viewer/DlgWorker.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/MessageService.h"

namespace viewer {

CDlgWorker::CDlgWorker(const QString& title, const QString& buttonText, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setMinimumWidth(280);
    m_text->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_text);
    m_button = new QPushButton(buttonText, this);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    connect(m_button, &QPushButton::clicked, this, [this] { OnStop(); });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// The wait is bounded at 60000 ms; false means the work had still not ended by then.
CDlgWorker::~CDlgWorker() { StopAndWait(); }

bool CDlgWorker::StopAndWait() {
    if (m_runner.HasEnded()) return true;
    if (m_stop) m_stop();
    return m_runner.Wait(60000);
}

void CDlgWorker::SetWork(std::function<std::string()> work, std::function<void()> stop) {
    m_work = std::move(work);
    m_stop = std::move(stop);
}

void CDlgWorker::SetText(const std::string& text) { m_text->setText(QString::fromStdString(text)); }

void CDlgWorker::PostText(const std::string& text) {
    PostToWindow(this, [this, text] { SetText(text); });
}

std::string CDlgWorker::Text() const { return m_text->text().toStdString(); }

void CDlgWorker::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // showEvent can run again when the dialog is shown again; the flag keeps the work from
    // starting twice.
    if (m_bStarted) return;
    m_bStarted = true;
    // The worker thread writes its error into a shared string rather than into the dialog; the
    // completion callback, given this dialog as context, copies it into m_strError.
    auto error = std::make_shared<std::string>();
    std::function<std::string()> work = m_work;
    const bool started = m_runner.Start([work, error] { if (work) *error = work(); }, this,
                                        [this, error] {
                                            m_strError = *error;
                                            OnDone();
                                        });
    // A thread that could not start goes down the error path, so the dialog shows the box and
    // closes.
    if (!started) {
        m_strError = "Не удалось запустить поток";
        OnDone();
    }
}

void CDlgWorker::OnStop() {
    // Once the work is done or stop has been pressed, further presses and Esc do nothing.
    if (m_bDone || m_bStopPressed) return;
    m_bStopPressed = true;
    m_button->setEnabled(false);
    if (m_stop) m_stop();
    m_timer->start(m_nCloseDelayMs);
}

void CDlgWorker::reject() {
    if (m_bDone) {
        QDialog::reject();
        return;
    }
    OnStop();
}

void CDlgWorker::OnDone() {
    m_bDone = true;
    m_button->setEnabled(false);
    if (!m_strError.empty()) {
        AfxMessageBox(m_strError, MB_OK | MB_ICONSTOP);
        done(IDABORT);
        return;
    }
    const std::string text = DoneText();
    // An empty DoneText keeps whatever text was last set or posted.
    if (!text.empty()) SetText(text);
    m_timer->start(m_nCloseDelayMs);
}

void CDlgWorker::OnTimer() {
    if (!m_bDone) return;  // stopped: the work's end closes the dialog
    done(m_bStopPressed ? IDCANCEL : IDOK);
}

}  // namespace viewer
