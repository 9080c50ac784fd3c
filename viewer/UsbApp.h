// CUsbApp: Palomir's application object. Start-up on a data root (the one
// argument, or the current folder; "restore" in any case starts the restore on
// the current folder), the access test of the register (read-only mode when it
// or its folder cannot be written), the two sound threads, the main window
// with its three panes, and the administrator password, which decides the
// rights. Exit stops the sound threads with bounded waits and gives the
// program's exit status: 0, or the refusal's (palomir_exit).
//
// The password is read from `finger` as Dovrel reads it (CAdminAccess): a
// table that cannot be read, or whose record is cut, gives the plain user's
// rights, said once; a table without any record (records marked deleted are
// none) gives full rights. On a read-only data root `finger` is only read.
// Restore mode asks no password at start: the restore dialog asks for the one
// of the data root it rebuilds (CDlgRestory), through the same m_askPassword.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/tables/FoxTblFinger.h"
#include "shell/tables/FoxTblSpeak.h"
#include "viewer/UsbDoc.h"

#include "viewer/DlgRestory.h"

class CPlayPukSound;
class CPlaySound;
class ISoundDevice;

namespace viewer {

class CMainFrame;

// Whether an entered password (blanks at both ends removed) matches the stored one.
using VerifyPasswordFn = std::function<bool(const std::string& entered, const std::string& stored)>;

// The rights a stored password gives: RIGHTS_FULL when none is stored (empty or
// blanks only); otherwise the dialog is shown until the password is given
// (RIGHTS_ADMIN) or the dialog is cancelled (RIGHTS_LIMITED); every wrong entry
// shows "Неверный пароль !".
int DecideRights(const std::string& stored, const AskPasswordFn& ask, const VerifyPasswordFn& verify);

struct StartArgs {
    bool restore = false;
    std::string dataRoot;  // without a trailing separator
};
// The command line (arguments after the program's name) and the current folder.
StartArgs ParseStartArgs(const std::vector<std::string>& args, const std::string& currentFolder);

enum class RegisterAccess { Writable, ReadOnly, NotReadable };
// The access test of "dbfs/speak.dbf" of a data root; `speakPath` is its path.
RegisterAccess CheckRegisterAccess(const std::string& dataRoot, std::string& speakPath);

// Palomir's exit statuses.
namespace palomir_exit {
constexpr int kOk = 0;                // a normal run; a restore that took every file
constexpr int kNoDataRoot = 2;        // the data root does not exist
constexpr int kNoRegister = 3;        // the register "dbfs/speak.dbf" cannot be read
constexpr int kNoWindow = 4;          // the main window could not be made (the grid did not open the register)
constexpr int kNotAdministrator = 5;  // restore mode: the stored administrator's password was not given
constexpr int kRestoreFailed = 6;     // restore mode: the rebuild failed, the register stays as it was
constexpr int kRestoreCancelled = 7;  // restore mode: closed without a rebuild, or the rebuild was stopped
constexpr int kRestoreSkipped = 8;    // restore mode: the register was rebuilt; files, links or folders that could not be read were skipped
constexpr int kRestoreNothing = 9;    // restore mode: nothing to rebuild from ("zvuk" missing, unreadable or without a recording); the register stays as it was
}  // namespace palomir_exit

class CUsbApp {
public:
    CUsbApp();
    ~CUsbApp();

    // False: the program ends (refused, or restore mode done); ExitCode() says how.
    bool InitInstance(const std::vector<std::string>& args);
    // Ends the program's parts; returns the exit status.
    int ExitInstance();
    int ExitCode() const { return m_nExitCode; }
    void OnAppAbout();

    // The stored administrator password, blanks at both ends removed ("" when
    // `finger` has no record or cannot be read).
    std::string StoredPassword();

    CUsbDoc m_doc;
    CFoxTblSpeak speak{"speak", UM_DELE | UM_RDWR, kSpeakStruViewer};
    CFoxTblFinger finger{"finger", UM_DELE | UM_RDWR};
    CPlayPukSound* m_pPlayPuk = nullptr;
    CPlaySound* m_pPlaySound = nullptr;
    std::unique_ptr<CMainFrame> m_pMainWnd;

    // Replaceable parts. By default the password dialog and the check of the
    // stored password are the recorder's own (CDlgPasswd, password::Verify,
    // with an old clear-text password hashed once it has been given).
    AskPasswordFn m_askPassword;
    VerifyPasswordFn m_verifyPassword;
    // The register restore on a folder; without it restore mode only says so.
    // By default the restore dialog, asking through m_askPassword.
    std::function<RestoreResult(const std::string& root)> m_runRestore;
    // The access test of the register (tests: a read-only medium without one).
    std::function<RegisterAccess(const std::string& dataRoot, std::string& speakPath)> m_checkAccess;
    ISoundDevice* m_pSoundDevice = nullptr;  // tests: the device of the sound threads
    std::string m_strCurrentFolder;          // tests: in place of the process's current folder
    bool m_bShowWindow = true;

private:
    // The rights the password in `finger` gives; a table that cannot be read is said once.
    int StartRights();
    // The program ends with that status: false, for InitInstance to return.
    bool EndWith(int exitCode);
    void StartSoundThreads();
    void StopSoundThreads();

    int m_nExitCode = palomir_exit::kOk;
};

}  // namespace viewer
