// CDlgCleanDisk: the small progress dialog shown while CThreadClean runs. It
// starts the worker when it opens; "Остановить" (and Esc) asks the worker to
// stop; the worker's report shows the outcome, and the dialog closes a moment
// later. It never closes before the report: the worker never reports to a
// dialog that has gone, and the tables are free again once it has closed.
// The texts are given by the program (Dovrel's by default; the console has its own).
#pragma once
#include <QDialog>
#include <string>

#include "platform/qt/Wnd.h"

class QLabel;
class QPushButton;
class CThreadClean;

struct CCleanTexts {
    std::string question =
        "Запустить сейчас очистку диска\r\nсогласно настройкам сроков хранения\r\n файлов по каналам?";
    std::string wait = "Дождитесь завершения очистки диска!!!";
    std::string stopped = "Процесс прерван пользователем!\r\nОстановка очистки.";
    std::string done = "Очистка диска успешно завершена";
    // A table could not be read or a row not deleted (the table engine has shown why).
    std::string failed = "Очистка диска не завершена:\r\nошибка таблиц.";
};

class CDlgCleanDisk : public QDialog, public CWndBase {
    Q_OBJECT
public:
    static constexpr UINT kCloseTimer = 1;

    CDlgCleanDisk(CThreadClean* thread, CCleanTexts texts, QWidget* parent = nullptr);

    // Starts the worker and runs the dialog modally until the worker has
    // reported and the outcome has been shown; IDOK.
    int Run();

    // "Остановить".
    void OnStop();
    bool Reported() const { return m_bReported; }
    std::string Text() const;
    QPushButton* StopButton() const { return m_stop; }

    // How long the outcome stays (2 s; tests shorten it).
    UINT m_nCloseDelayMs = 2000;

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT id) override;
    // Esc and the dialog's cancel: "Остановить", the dialog stays.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CThreadClean* m_pThread;
    CCleanTexts m_texts;
    QLabel* m_label = nullptr;
    QPushButton* m_stop = nullptr;
    bool m_bReported = false;
};
