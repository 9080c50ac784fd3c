// CDlgWorker: the thin modal dialog under which a worker runs (the export's
// and the report's progress dialogs derive from it): a text and one stop
// button. Shown, it starts the work on a worker thread; the button sets the
// worker's stop flag. When the work has ended the dialog shows its closing
// text and closes after a short delay; when the work reports an error the
// dialog shows it in a box and closes at once. The dialog never closes while
// the work still runs, so no worker outlives the objects it uses.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "viewer/WorkerRunner.h"

class QLabel;
class QPushButton;
class QTimer;

namespace viewer {

class CDlgWorker : public QDialog {
    Q_OBJECT
public:
    CDlgWorker(const QString& title, const QString& buttonText, QWidget* parent = nullptr);
    ~CDlgWorker() override;

    // The work (on the worker thread; gives an error text, empty when it went
    // well) and the request to stop it (on this thread).
    void SetWork(std::function<std::string()> work, std::function<void()> stop);
    void SetText(const std::string& text);
    // From any thread: the text is shown on the dialog's thread.
    void PostText(const std::string& text);
    std::string Text() const;
    bool StopPressed() const { return m_bStopPressed; }
    bool Finished() const { return m_bDone; }
    std::string Error() const { return m_strError; }
    QPushButton* StopButton() const { return m_button; }

    // How long the closing text stays (tests shorten it).
    int m_nCloseDelayMs = 2000;

    void OnStop();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;  // Esc and the window's close mean "stop"
    // Asks a work that still runs to stop and waits for it (bounded); true when
    // it has ended. Derived dialogs call it first in their destructors.
    bool StopAndWait();
    // The closing text of a work that went well (or was stopped).
    virtual std::string DoneText() const { return std::string(); }

private:
    void OnDone();
    void OnTimer();

    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
    QTimer* m_timer = nullptr;
    std::function<std::string()> m_work;
    std::function<void()> m_stop;
    std::string m_strError;
    bool m_bStarted = false;
    bool m_bDone = false;
    bool m_bStopPressed = false;
    CWorkerRunner m_runner;  // last: goes first, waiting for the work
};

}  // namespace viewer
