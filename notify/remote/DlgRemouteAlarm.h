// CDlgRemouteAlarm: the remote-start executor's window (no caption): the status
// line across the top (red while waiting or running), the total, notified and
// removed counts, and "Отменить", which closes it. It shows
// CRemoteStartExecutor and ticks it once a second; the logic is all there.
//
// Start(): the check that the mailbox can be read ("База extstart.dbf ..."
// otherwise), then the window, modal to the application but without a loop of
// its own, so the program's event loop goes on. The window going without
// "Отменить" (the program ends) still tells the mailbox it is no longer ready.
#pragma once
#include <QDialog>
#include <array>
#include <memory>

#include "notify/remote/RemoteStartExecutor.h"

class QLabel;
class QPushButton;
class QTimer;

class CDlgRemouteAlarm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    explicit CDlgRemouteAlarm(QWidget* parent = nullptr, INotifyLines* lines = nullptr);
    ~CDlgRemouteAlarm() override;

    // The command "Дистанционный запуск оповещения": the window when the mailbox
    // opens (it deletes itself when closed), otherwise the message and null.
    static CDlgRemouteAlarm* Start(QWidget* parent);

    // Opens the mailbox and starts the timer (OnInitDialog); false when the mailbox fails.
    bool OnInitDialog();
    void OnTimer();
    // "Отменить".
    void OnExit();

    CRemoteStartExecutor& Executor() { return m_executor; }
    QString LabelText(int which) const;

protected:
    void reject() override;

private:
    void ShowTexts();

    CRemoteStartExecutor m_executor;
    std::array<QLabel*, CRemoteStartExecutor::TEXT_COUNT> m_labels{};
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    bool m_bExited = false;
};
