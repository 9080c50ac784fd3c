// CUsbApp: Palomir's application object. Start-up on a data root (the one
// argument, or the current folder; "restore" in any case starts the restore on
// the current folder), the access test of the register (read-only mode when it
// or its folder cannot be written), the two sound threads, the main window
// with its three panes, and the administrator password, which decides the
// rights. Exit stops the sound threads with bounded waits.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/FoxTblFinger.h"
#include "shell/FoxTblSpeak.h"
#include "viewer/UsbDoc.h"

class CPlayPukSound;
class CPlaySound;
class ISoundDevice;

namespace viewer {

class CMainFrame;

// Asks for the administrator password: false when the dialog was not closed with OK.
using AskPasswordFn = std::function<bool(std::string& entered)>;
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

class CUsbApp {
public:
    CUsbApp();
    ~CUsbApp();

    // False: the program ends (refused, or restore mode done).
    bool InitInstance(const std::vector<std::string>& args);
    int ExitInstance();
    void OnAppAbout();

    // The stored administrator password, blanks at both ends removed ("" when
    // `finger` has no record).
    std::string StoredPassword();
    // Replaces a clear-text stored password by its hashed form.
    void RehashLegacyPassword(const std::string& stored, const std::string& entered);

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
    std::function<void(const std::string& root)> m_runRestore;
    ISoundDevice* m_pSoundDevice = nullptr;  // tests: the device of the sound threads
    std::string m_strCurrentFolder;          // tests: in place of the process's current folder
    bool m_bShowWindow = true;

private:
    void StartSoundThreads();
    void StopSoundThreads();
};

}  // namespace viewer
