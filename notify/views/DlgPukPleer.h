// CDlgPukPleer: "Прослушивание ответов", the answer player of the run view.
// The row's calls in a combo, the status of the chosen recording, the seconds
// played; the work is CPukPleerCore's.
#pragma once
#include <QDialog>

#include "notify/views/PukPleerCore.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class CDlgPukPleer : public QDialog {
public:
    explicit CDlgPukPleer(QWidget* parent = nullptr);
    ~CDlgPukPleer() override;
    CPukPleerCore& Core() { return m_core; }
    // The program's sound threads (those CPleerCore was given at start-up).
    void UseProgramThreads();

    // Fills the combo and starts playing the row's last call; false when there was nothing.
    bool OnInitDialog();
    void OnPlay();
    void OnSelChangeAttempt(int index);
    void OnTimer();
    void Sync();

    QComboBox* Calls() const { return m_pCalls; }
    QLabel* StatusText() const { return m_pStatus; }
    QLabel* TimeText() const { return m_pTime; }
    QPushButton* PlayButton() const { return m_pPlay; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CPukPleerCore m_core;
    QComboBox* m_pCalls;
    QLabel *m_pStatus, *m_pTime;
    QPushButton* m_pPlay;
    QTimer* m_pTimer;
    bool m_bOpened = false;
};
