// CDlgPleer: "Звукозапись" — records a voice message from the sound card,
// plays it or a message file, and saves the recording into "opovwave". The
// caller fills Core() (sound threads, data root, mode, the name to save under)
// and sets g_strPleerFile before running it; the logic is CPleerCore. The
// console reuses it.
#pragma once
#include <QDialog>

#include "notify/voice/PleerCore.h"

class QLabel;
class QPushButton;
class QTimer;

class CDlgPleer : public QDialog {
public:
    explicit CDlgPleer(QWidget* parent = nullptr);
    ~CDlgPleer() override;
    CPleerCore& Core() { return m_core; }

    void OnInitDialog();
    void OnRecord();
    void OnPlay();
    void OnSaveAs();
    void OnSave();
    void OnTimer();
    // The state of the core into the buttons and the time text.
    void Sync();

    QPushButton* Button(int id) const;
    QLabel* TimeText() const { return m_pTime; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CPleerCore m_core;
    QPushButton *m_pRecord, *m_pPlay, *m_pSaveAs, *m_pSave, *m_pCancel;
    QLabel* m_pTime;
    QTimer* m_pTimer;
    bool m_bOpened = false;
};
