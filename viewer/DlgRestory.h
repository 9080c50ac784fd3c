// CDlgRestory: "Восстановление базы данных из звуковых  файлов", the dialog of
// Palomir's restore mode: the sound folder of the data root, "..." to choose
// another one, "Восстановить" to rebuild the register from its recordings
// (CThreadRestore on a worker thread, the count shown every 400 ms) and
// "Отмена". The dialog closes when the rebuild has ended: with
// "Восстановление успешно завершено..." or with the reason it failed (the old
// register then stays as it was).
#pragma once
#include <QDialog>
#include <string>

#include "viewer/ThreadRestore.h"
#include "viewer/WorkerRunner.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace viewer {

class CDlgRestory : public QDialog {
    Q_OBJECT
public:
    explicit CDlgRestory(const std::string& dataRoot, QWidget* parent = nullptr);
    ~CDlgRestory() override;

    // The restore of Palomir's restore mode on a data root.
    static void Run(const std::string& dataRoot);

    void OnInitDialog();
    // A chosen sound folder: its parent becomes the data root.
    void OnBrowse(const std::string& chosen = std::string());
    void OnRestore();
    void OnTimer();

    std::string DataRoot() const { return m_strDataRoot; }
    std::string Status() const;
    QPushButton* RestoreButton() const { return m_restore; }
    CThreadRestore& Worker() { return m_worker; }
    bool Running() const { return m_bRunning; }

protected:
    void reject() override;  // "Отмена": stops a running rebuild first

private:
    void OnRestoreDone();

    std::string m_strDataRoot;
    QLineEdit* m_folder;
    QLabel* m_status;
    QPushButton* m_restore;
    QTimer* m_timer;
    bool m_bRunning = false;
    CThreadRestore m_worker;
    CWorkerRunner m_runner;  // last: goes first, waiting for the worker
};

}  // namespace viewer
