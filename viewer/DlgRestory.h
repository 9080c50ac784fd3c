// CDlgRestory: "Восстановление базы данных из звуковых  файлов", the dialog of
// Palomir's restore mode: the sound folder of the data root, "..." to choose
// another one, "Восстановить" to rebuild the register from its recordings
// (CThreadRestore on a worker thread, the count shown every 400 ms) and
// "Отмена". "..." takes only a folder named "zvuk" (the rebuild reads "zvuk" of
// the chosen folder's parent, so the dialog shows what it will read); another
// folder is refused with a message and the choice stays as it was.
//
// Right before each rebuild the dialog asks for the administrator password
// stored in `finger` of the data root it is about to rebuild (also one chosen
// with "..."): not given (Cancel), nothing is rebuilt, the status says why and
// the dialog stays open (closed so, the program ends with status 5). A
// `finger` that is missing or damaged is said once and the rebuild goes on:
// every earlier register is kept, so nothing is lost, and a root with a
// damaged `finger` can still be restored; a `finger` without a record holds no
// password. One held by another program, or one this user may not read (a
// password may well be stored in it), refuses the rebuild as a password not
// given, its box and the status naming the file and the reason.
//
// A rebuild that ran to its end closes the dialog with one message:
// "Восстановление успешно завершено..." when every file was taken and the old
// register was read, otherwise how many rows were taken and how many files and
// folders skipped, whether the old register could not be read (its protection
// and comments then not carried over), how many protections and comments had
// no recording to go to and how many kept registers could not be read, and
// where the restore log is. A
// rebuild that failed (the old register then stays as it was, which its box
// adds) shows its reason in a box and in the status, and the dialog stays open
// so that the operator can try again or leave with "Отмена". So does one with
// nothing to rebuild from ("zvuk" missing, unreadable or without a recording),
// and, left so, the program ends with a status of its own. Every one of these messages
// ends with "Журнал восстановления не записан." when the restore log could not
// be written (a disk the new register filled). The status line wraps, so a
// long reason is seen whole, a long name without blanks (a 170-character
// folder) included: it wraps inside itself.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "viewer/ThreadRestore.h"
#include "viewer/WorkerRunner.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace viewer {

// Asks for the administrator password: false when the dialog was not closed with OK.
using AskPasswordFn = std::function<bool(std::string& entered)>;

// How the restore dialog ended.
enum class RestoreResult {
    Done,           // the register was rebuilt from every file
    DoneWithSkips,  // rebuilt; files or folders were skipped, or the old register could not be read
    Failed,         // the last rebuild failed; the register stays as it was
    NothingToRestore,  // the last rebuild found nothing to rebuild from ("zvuk" missing, unreadable or without a recording)
    Cancelled,      // closed without a rebuild, or the rebuild was stopped
    NotAdministrator,  // closed after the last try was refused: the stored password was not given
};

class CDlgRestory : public QDialog {
    Q_OBJECT
public:
    explicit CDlgRestory(const std::string& dataRoot, QWidget* parent = nullptr);
    ~CDlgRestory() override;

    // The restore of Palomir's restore mode on a data root; `ask` in place of the password dialog.
    static RestoreResult Run(const std::string& dataRoot, AskPasswordFn ask = {});
    // The message at the end of a rebuild that replaced the register.
    static std::string DoneText(const CThreadRestore& worker);

    // An unattended run (LR_AUTO_ANSWER): "Восстановить" at once, as its
    // default button, and "Отмена" once nothing runs and the dialog is still
    // open (a refusal or a failure, its box already answered). How the dialog ended.
    int RunUnattended();

    void OnInitDialog();
    // A chosen sound folder "zvuk": its parent becomes the data root.
    void OnBrowse(const std::string& chosen = std::string());
    void OnRestore();
    void OnTimer();

    std::string DataRoot() const { return m_strDataRoot; }
    std::string Status() const;
    QPushButton* RestoreButton() const { return m_restore; }
    CThreadRestore& Worker() { return m_worker; }
    bool Running() const { return m_bRunning; }
    RestoreResult Result() const { return m_result; }
    std::string FolderText() const;  // the sound folder shown

    // Asks for the administrator password (by default the recorder's CDlgPasswd).
    AskPasswordFn m_askPassword;

protected:
    void reject() override;  // "Отмена": stops a running rebuild first

private:
    void OnRestoreDone();
    // The status line, the dialog made as high as its wrapped lines need.
    void SetStatus(const std::string& text);
    // Whether the register of the data root may be rebuilt: the password stored there was given, or none is.
    bool AdministratorAllows();
    // Why `finger` (its table file `file`) refuses the rebuild: held by
    // another program, or a file of it this user may not read; empty when it
    // is only missing or damaged.
    static std::string FingerRefusal(const std::string& file);

    std::string m_strDataRoot;
    QLineEdit* m_folder;
    QLabel* m_status;
    QPushButton* m_restore;
    QTimer* m_timer;
    bool m_bRunning = false;
    bool m_bUnattended = false;
    RestoreResult m_result = RestoreResult::Cancelled;
    std::string m_strStatus;   // the status line's text, as set
    std::string m_strRefusal;  // why `finger` refused the last try; empty: the password was not given
    CThreadRestore m_worker;
    CWorkerRunner m_runner;  // last: goes first, waiting for the worker
};

}  // namespace viewer
