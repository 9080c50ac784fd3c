#include "viewer/DlgRestory.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>

#include "fox/Fox.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/ScreenFit.h"
#include "shell/admin/AdminAccess.h"
#include "shell/admin/DlgPasswd.h"
#include "shell/tables/FoxTblFinger.h"
#include "viewer/UsbApp.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

namespace {

const char* const kOnlyAdministrator = "Восстановление базы доступно только администратору.";
const char* const kKeptAsItWas = "\r\nПрежняя база осталась без изменений.";
const char* const kSuccess = "Восстановление успешно завершено...";
const char* const kNoLog = "Журнал восстановления не записан.";
const char* const kFinger = "Файл таблицы пароля администратора finger";
const char* const kOldUnread = "Прежняя база не читается: защита записей от удаления и комментарии не перенесены.";

}  // namespace

CDlgRestory::CDlgRestory(const std::string& dataRoot, QWidget* parent) : QDialog(parent), m_strDataRoot(dataRoot) {
    setWindowTitle(QString::fromUtf8("Восстановление базы данных из звуковых  файлов"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Путь к директории со звуковыми файлами"), this));
    auto* row = new QHBoxLayout;
    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);
    auto* browse = new QPushButton(QString::fromUtf8("..."), this);
    row->addWidget(m_folder, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    m_status = new QLabel(this);
    // A long reason (a path, a folder that cannot be read) goes on over lines.
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    m_restore = new QPushButton(QString::fromUtf8("Восстановить"), this);
    m_restore->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(m_restore);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_restore, &QPushButton::clicked, this, [this] { OnRestore(); });
    connect(cancel, &QPushButton::clicked, this, &CDlgRestory::reject);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_askPassword = [](std::string& entered) { return CDlgPasswd::Ask(entered); };
    OnInitDialog();
}

CDlgRestory::~CDlgRestory() { m_worker.m_bStop = true; }

RestoreResult CDlgRestory::Run(const std::string& dataRoot, AskPasswordFn ask) {
    CDlgRestory dlg(dataRoot);
    if (ask) dlg.m_askPassword = std::move(ask);
    RunModal(dlg);
    return dlg.Result();
}

int CDlgRestory::RunUnattended() {
    m_bUnattended = true;
    QTimer::singleShot(0, this, [this] {
        OnRestore();
        if (!m_bRunning) reject();
    });
    return exec();
}

void CDlgRestory::OnInitDialog() {
    m_restore->setEnabled(true);
    m_folder->setText(QString::fromStdString(CThreadRestore::SoundFolder(m_strDataRoot) + "/"));
}

std::string CDlgRestory::FolderText() const { return m_folder->text().toStdString(); }

void CDlgRestory::OnBrowse(const std::string& chosen) {
    if (m_bRunning) return;
    std::string folder = chosen;
    if (folder.empty())
        folder = QFileDialog::getExistingDirectory(this, QString::fromUtf8("Выбор директории для восстановления базы"),
                                                   QString::fromStdString(m_strDataRoot))
                     .toStdString();
    folder = txt::TrimRight(folder, "/\\");
    const size_t cut = folder.find_last_of("/\\");
    if (folder.empty() || cut == std::string::npos) return;
    // The rebuild reads "zvuk" of the chosen folder's parent: any other folder
    // would show one set of files and rebuild from another.
    const std::string name = folder.substr(cut + 1);
    if (txt::MakeLower(name) != "zvuk") {
        AfxMessageBox("Выбрана папка \"" + name +
                          "\".\r\nБаза восстанавливается из папки zvuk с файлами записей: выберите папку zvuk.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_strDataRoot = cut == 0 ? folder.substr(0, 1) : folder.substr(0, cut);
    m_folder->setText(QString::fromStdString(CThreadRestore::SoundFolder(m_strDataRoot) + "/"));
    m_restore->setEnabled(true);
}

std::string CDlgRestory::FingerRefusal(const std::string& file) {
    // What this user may not read, or what is held, refuses: a password may well be stored in it.
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
        const std::string part = path::Resolve(file.substr(0, file.size() - 4) + ext);
        if (const int error = CThreadRestore::ReadError(part); error != 0 && error != ENOENT)
            return CThreadRestore::Refusal(kFinger, part, error);
    }
    if (FoxLastError() == FOXERR_IN_USE || FoxLastError() == FOXERR_LOCKED)
        return CThreadRestore::Refusal(kFinger, file, EWOULDBLOCK);
    return std::string();
}

bool CDlgRestory::AdministratorAllows() {
    // The table of the register about to be rebuilt, not the one of the folder the program started in.
    const std::string file = path::Resolve(m_strDataRoot + "\\dbfs\\finger.dbf");
    CFoxTblFinger finger((m_strDataRoot + "\\dbfs\\finger").c_str(), UM_DELE | UM_RDWR);
    std::string stored;
    switch (CAdminAccess::ReadStored(finger, stored)) {
        case CAdminAccess::Stored::Unreadable: {
            // Only a `finger` that is missing or damaged lets the rebuild go on
            // without the password: that is when a restore is needed most, and
            // the old register is kept. One held by another program or that
            // this user may not read could hold a password: it refuses.
            if (std::string why = FingerRefusal(file); !why.empty()) {
                why += ".\r\n" + std::string(kOnlyAdministrator);
                AfxMessageBox(why, MB_OK | MB_ICONSTOP);
                m_strRefusal = why;
                return false;
            }
            const bool missing = CThreadRestore::ReadError(file) == ENOENT;
            AfxMessageBox(std::string(kFinger) + " \"" + file + "\" " + (missing ? "отсутствует" : "повреждён") +
                              ".\r\nВосстановление продолжается: прежняя база будет сохранена.",
                          MB_OK | MB_ICONEXCLAMATION);
            return true;
        }
        case CAdminAccess::Stored::NoRecord: return true;
        case CAdminAccess::Stored::Record: break;
    }
    const VerifyPasswordFn verify = [&finger](const std::string& entered, const std::string& password) {
        return CAdminAccess::VerifyGiven(finger, password, entered);
    };
    return DecideRights(stored, m_askPassword, verify) != RIGHTS_LIMITED;
}

void CDlgRestory::OnRestore() {
    if (m_bRunning) return;
    m_strRefusal.clear();
    if (!AdministratorAllows()) {
        // Nothing was changed: another folder may be chosen, or the dialog left (status 5).
        m_result = RestoreResult::NotAdministrator;
        SetStatus(m_strRefusal.empty() ? std::string(kOnlyAdministrator) : m_strRefusal);
        return;
    }
    m_bRunning = true;
    m_restore->setEnabled(false);
    m_worker.m_strDataRoot = m_strDataRoot;
    m_worker.m_bStop = false;
    CThreadRestore* worker = &m_worker;
    if (!m_runner.Start([worker] { worker->Run(); }, this, [this] { OnRestoreDone(); })) {
        m_bRunning = false;
        AfxMessageBox("Не удалось запустить поток");
        return;
    }
    m_timer->start(400);
}

void CDlgRestory::OnTimer() {
    SetStatus(txt::Format("Восстановлено %d записей.", m_worker.m_nCount.load()));
}

void CDlgRestory::SetStatus(const std::string& text) {
    m_strStatus = text;
    // A word too long for a line of it (a folder of 170 characters, a path
    // without blanks) breaks between its characters instead of being cut or
    // widening the dialog past the screen.
    m_status->setText(
        CScreenFit::BreakableText(QString::fromStdString(text), m_status->font(), CScreenFit::Room(*this).width() / 2));
    // The line wraps: the dialog grows to the height its lines take at its width.
    if (layout()) layout()->activate();
    const int needed = heightForWidth(width());
    if (needed > height()) resize(width(), needed);
}

std::string CDlgRestory::Status() const { return m_strStatus; }

std::string CDlgRestory::DoneText(const CThreadRestore& worker) {
    const int skipped = worker.m_nSkipped.load(), folders = worker.m_nSkippedFolders.load();
    const bool skips = skipped > 0 || folders > 0;
    const int notCarried = static_cast<int>(worker.m_notCarried.size());
    const int keptUnread = static_cast<int>(worker.m_keptUnread.size());
    const bool lost = notCarried > 0 || keptUnread > 0;
    if (!skips && !lost && !worker.m_bOldUnread)
        return worker.m_strLogPath.empty() ? std::string(kSuccess) + "\r\n" + kNoLog : std::string(kSuccess);
    std::string t = skips ? "Восстановление завершено с пропусками.\r\n" : "Восстановление завершено.\r\n";
    t += txt::Format("Восстановлено записей: %d\r\n", worker.m_nCount.load());
    if (skips) t += txt::Format("Пропущено файлов: %d\r\n", skipped);
    if (folders > 0) t += txt::Format("Пропущено папок: %d\r\n", folders);
    if (worker.m_bOldUnread) t += std::string(kOldUnread) + "\r\n";
    if (notCarried > 0) t += txt::Format("Не перенесены защита и комментарии записей, не вошедших в базу: %d\r\n", notCarried);
    if (keptUnread > 0)
        t += txt::Format("Не прочитано сохранённых баз: %d (их защита и комментарии не перенесены)\r\n", keptUnread);
    if (worker.m_strLogPath.empty())
        t += kNoLog;
    else if (skips || lost)
        t += "Их список - в журнале \"" + worker.m_strLogPath + "\"";
    else
        t += "Журнал восстановления - \"" + worker.m_strLogPath + "\"";
    return t;
}

void CDlgRestory::OnRestoreDone() {
    m_timer->stop();
    OnTimer();
    m_bRunning = false;
    if (m_worker.m_bStopped) {
        // "Отмена" while the rebuild ran: the old register stays, the dialog goes.
        m_result = RestoreResult::Cancelled;
        done(IDCANCEL);
        return;
    }
    if (!m_worker.m_strError.empty()) {
        // The old register stays as it was: the operator may try again (a
        // recordings disk mounted meanwhile, or another "zvuk" chosen).
        m_result = m_worker.m_bNothingToRestore ? RestoreResult::NothingToRestore : RestoreResult::Failed;
        SetStatus(m_worker.m_strError);
        m_restore->setEnabled(true);
        // Nothing was replaced, whatever failed (a disk the new register filled too).
        std::string text = m_worker.m_strError;
        if (!txt::EndsWith(text, ".")) text += ".";
        text += kKeptAsItWas;
        if (m_worker.m_strLogPath.empty()) text += std::string("\r\n") + kNoLog;
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        if (m_bUnattended) reject();
        return;
    }
    m_result = m_worker.m_nSkipped.load() == 0 && m_worker.m_nSkippedFolders.load() == 0 &&
                       !m_worker.m_bOldUnread && m_worker.m_notCarried.empty() && m_worker.m_keptUnread.empty()
                   ? RestoreResult::Done
                   : RestoreResult::DoneWithSkips;
    const bool plain = m_result == RestoreResult::Done && !m_worker.m_strLogPath.empty();
    AfxMessageBox(DoneText(m_worker), plain ? MB_OK : static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    done(IDOK);
}

void CDlgRestory::reject() {
    if (m_bRunning) {
        // The rebuild stops at the next file and removes what it made; its end closes the dialog.
        m_worker.m_bStop = true;
        return;
    }
    QDialog::reject();
}

}  // namespace viewer
