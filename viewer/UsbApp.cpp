/*
 * Starts Palomir on a data root and ends it. InitInstance turns the arguments into a data root and
 * a restore flag. In restore mode it hands the root to m_runRestore and maps the result onto an
 * exit status. Otherwise it tests the register's access, starts the two sound threads, builds the
 * main window and only then decides the rights from the stored password. The destructor and
 * ExitInstance both release the window before stopping the sound threads. EndWith records the
 * status and returns false, so every refusal in InitInstance is a single return.
 */
#include "viewer/UsbApp.h"

#include <unistd.h>

#include <filesystem>

#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "fox/Fox.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/PasswordHash.h"
#include "shell/admin/AdminAccess.h"
#include "shell/admin/DlgPasswd.h"
#include "viewer/AboutDlg.h"
#include "viewer/DlgRestory.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

namespace {

std::string CurrentFolder() {
    // On failure the error code is set instead of an exception being thrown, and the path comes
    // back empty.
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

}  // namespace

// A missing `ask` gives limited rights at once. A missing `verify` makes every entry wrong, so
// only cancelling the dialog ends the loop.
int DecideRights(const std::string& stored, const AskPasswordFn& ask, const VerifyPasswordFn& verify) {
    const std::string password = txt::Trim(stored);
    if (password.empty()) return RIGHTS_FULL;
    for (;;) {
        std::string entered;
        if (!ask || !ask(entered)) return RIGHTS_LIMITED;
        if (verify && verify(txt::Trim(entered), password)) return RIGHTS_ADMIN;
        AfxMessageBox("Неверный пароль !");
    }
}

// The first argument is both tested for "restore" and taken as the root. For example, {"RESTORE"}
// gives restore true with the root replaced by currentFolder, {"D:\\data"} gives that root, and {}
// gives currentFolder. Later arguments are ignored.
StartArgs ParseStartArgs(const std::vector<std::string>& args, const std::string& currentFolder) {
    StartArgs s;
    if (!args.empty()) {
        s.restore = txt::EqualsNoCase(args[0], "restore");
        s.dataRoot = args[0];
    }
    if (s.restore || s.dataRoot.empty()) s.dataRoot = currentFolder;
    return s;
}

RegisterAccess CheckRegisterAccess(const std::string& dataRoot, std::string& speakPath) {
    speakPath = path::Resolve(dataRoot + "\\dbfs\\speak.dbf");
    // The read test comes first, so a missing register is NotReadable before its write right is
    // ever tried.
    if (::access(speakPath.c_str(), R_OK) != 0) return RegisterAccess::NotReadable;
    if (::access(speakPath.c_str(), W_OK) != 0) return RegisterAccess::ReadOnly;
    // The folder must take new files too (index and memo rewrites); the test
    // file has a name of its own, so a file someone left there is never removed.
    std::string probe = path::Join(path::DirName(speakPath), "tmp.XXXXXX");
    // mkstemp replaces the six X's in place and creates the file exclusively, so it never opens an
    // existing file.
    const int fd = mkstemp(probe.data());
    if (fd < 0) return RegisterAccess::ReadOnly;
    close(fd);
    unlink(probe.c_str());
    return RegisterAccess::Writable;
}

CUsbApp::CUsbApp() {
    m_askPassword = [](std::string& entered) { return CDlgPasswd::Ask(entered); };
    // A password in the clear from an older installation is hashed once given;
    // a read-only data root keeps it.
    m_verifyPassword = [this](const std::string& entered, const std::string& stored) {
        return g_bReadOnly ? password::Verify(stored, entered) : CAdminAccess::VerifyGiven(finger, stored, entered);
    };
    // The restore asks for the password of the register it rebuilds, through the same dialog.
    m_runRestore = [this](const std::string& root) { return CDlgRestory::Run(root, m_askPassword); };
    m_checkAccess = CheckRegisterAccess;
}

bool CUsbApp::EndWith(int exitCode) {
    m_nExitCode = exitCode;
    return false;
}

int CUsbApp::StartRights() {
    std::string stored;
    // The third argument is true only when the data root is writable.
    switch (CAdminAccess::ReadStored(finger, stored, !g_bReadOnly)) {
        case CAdminAccess::Stored::Unreadable:
            // The message is shown here once, and no password is asked.
            AfxMessageBox(CAdminAccess::kUnreadable, MB_OK | MB_ICONEXCLAMATION);
            return RIGHTS_LIMITED;
        case CAdminAccess::Stored::NoRecord: return RIGHTS_FULL;
        case CAdminAccess::Stored::Record: break;
    }
    return DecideRights(stored, m_askPassword, m_verifyPassword);
}

CUsbApp::~CUsbApp() {
    m_pMainWnd.reset();  // the player pane talks to the reader thread until it goes
    StopSoundThreads();
}

std::string CUsbApp::StoredPassword() {
    std::string stored;
    CAdminAccess::ReadStored(finger, stored, !g_bReadOnly);
    return stored;
}

bool CUsbApp::InitInstance(const std::vector<std::string>& args) {
    m_nExitCode = palomir_exit::kOk;
    ResetViewerGlobals();
    // When set, m_strCurrentFolder stands in for the process's folder.
    const std::string cwd = m_strCurrentFolder.empty() ? CurrentFolder() : m_strCurrentFolder;
    const StartArgs start = ParseStartArgs(args, cwd);
    g_strDataRoot = start.dataRoot;
    // Unlike the data root, the current folder is kept with a trailing backslash.
    g_strCurDir = cwd + "\\";

    if (start.restore) {
        // The dialog asks for the administrator's password of the data root it
        // is about to rebuild, which "..." may change: nothing is asked here.
        g_strDbfsPath = g_strDataRoot + "\\DBFS\\";
        // Restore mode runs no access test, starts no sound thread and builds no window. Only the
        // default table folder is set, to the root's DBFS.
        FoxSetDefault(g_strDbfsPath);
        if (!m_runRestore) {
            AfxMessageBox("Восстановление базы переговоров в этой версии программы недоступно.");
            return EndWith(palomir_exit::kRestoreCancelled);
        }
        switch (m_runRestore(g_strDataRoot)) {
            case RestoreResult::Done: return EndWith(palomir_exit::kOk);
            case RestoreResult::DoneWithSkips: return EndWith(palomir_exit::kRestoreSkipped);
            case RestoreResult::Failed: return EndWith(palomir_exit::kRestoreFailed);
            case RestoreResult::NothingToRestore: return EndWith(palomir_exit::kRestoreNothing);
            case RestoreResult::NotAdministrator: return EndWith(palomir_exit::kNotAdministrator);
            // Cancelled and every value not listed end as kRestoreCancelled.
            case RestoreResult::Cancelled: break;
        }
        return EndWith(palomir_exit::kRestoreCancelled);
    }

    std::string speakPath;
    // If m_checkAccess has been cleared, the built-in CheckRegisterAccess is used instead.
    switch (m_checkAccess ? m_checkAccess(g_strDataRoot, speakPath) : CheckRegisterAccess(g_strDataRoot, speakPath)) {
        case RegisterAccess::NotReadable:
            AfxMessageBox("Ошибка доступа к файлу '" + speakPath + "' !");
            // A root that exists as a folder but whose register cannot be read gives kNoRegister.
            // A root that is no folder gives kNoDataRoot.
            return EndWith(fsys::IsDirectory(path::Resolve(g_strDataRoot)) ? palomir_exit::kNoRegister
                                                                          : palomir_exit::kNoDataRoot);
        case RegisterAccess::ReadOnly: g_bReadOnly = true; break;
        case RegisterAccess::Writable: break;
    }
    g_strDbfsPath = g_strDataRoot + "\\DBFS\\";
    // The threads must exist before the main window, which is given both of their pointers.
    StartSoundThreads();

    m_pMainWnd = std::make_unique<CMainFrame>(&m_doc, m_pPlayPuk, m_pPlaySound);
    if (!m_pMainWnd->OnCreateClient()) return EndWith(palomir_exit::kNoWindow);
    if (m_bShowWindow) m_pMainWnd->showMaximized();

    // The password is asked for only after the window has been created and, unless hidden, shown.
    g_nRights = StartRights();
    return true;
}

void CUsbApp::StartSoundThreads() {
    m_pPlayPuk = new CPlayPukSound;
    m_pPlaySound = new CPlaySound(8000, 16);
    // When a device is set (as in tests), both threads get it before they start.
    for (CSoundThread* t : {static_cast<CSoundThread*>(m_pPlayPuk), static_cast<CSoundThread*>(m_pPlaySound)}) {
        if (m_pSoundDevice) t->SetDevice(m_pSoundDevice);
        t->CreateThread();
    }
}

void CUsbApp::StopSoundThreads() {
    if (!m_pPlayPuk) return;
    m_pPlayPuk->PostThreadMessage(WM_PLAY_QUIT);
    // The reader is stopped first, then the player, each waited for up to 5000 ms.
    const bool readerEnded = m_pPlayPuk->WaitForExit(5000);
    m_pPlaySound->PostThreadMessage(WM_WAVEOUT_QUIT);
    const bool playerEnded = m_pPlaySound->WaitForExit(5000);
    // The threads post to each other: their objects go only when both have ended.
    if (readerEnded && playerEnded) {
        delete m_pPlayPuk;
        delete m_pPlaySound;
    } else {
        // If either wait ran out, neither object is deleted, since the other thread may still post
        // to it. Both are handed to Abandon instead.
        CWorkerThread::Abandon(m_pPlayPuk);
        CWorkerThread::Abandon(m_pPlaySound);
    }
    // With the pointers null, a second call (the destructor after ExitInstance) returns at once.
    m_pPlayPuk = nullptr;
    m_pPlaySound = nullptr;
}

int CUsbApp::ExitInstance() {
    // Releasing the window first ends its use of the threads before they are stopped.
    m_pMainWnd.reset();  // the player pane deletes its temporary file
    StopSoundThreads();
    return m_nExitCode;
}

void CUsbApp::OnAppAbout() { CAboutDlg::Run(m_pMainWnd.get()); }

}  // namespace viewer
