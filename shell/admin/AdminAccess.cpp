#include "shell/admin/AdminAccess.h"

#include "fox/Fox.h"
#include "platform/MessageService.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "platform/qt/PasswordHash.h"
#include "shell/admin/DlgPasswd.h"
#include "shell/tables/FoxErrorCatcher.h"
#include "shell/tables/FoxTblFinger.h"

const char* const CAdminAccess::kAdminGranted = "Права администратора!\r\nДоступны все опции....";
const char* const CAdminAccess::kWrongPassword = "Неверный пароль....";
const char* const CAdminAccess::kAskConfirmation = "Введите подтверждение пароля...";
const char* const CAdminAccess::kMismatch = "Несовпадает подтверждение...";
const char* const CAdminAccess::kChanged = "Пароль успешно заменен...";
#define LR_FINGER_UNREADABLE \
    "Таблица пароля администратора finger не читается (её нет, она занята другой программой или повреждена)."
const char* const CAdminAccess::kUnreadableWhy = LR_FINGER_UNREADABLE;
const char* const CAdminAccess::kUnreadable = LR_FINGER_UNREADABLE "\r\nПрограмма работает с правами пользователя.";
#undef LR_FINGER_UNREADABLE

CAdminAccess::CAdminAccess(CFoxTblFinger& finger, AskFn ask) : m_finger(finger), m_ask(std::move(ask)) {}

bool CAdminAccess::Ask(std::string& text) {
    if (m_ask) return m_ask(text);
    return CDlgPasswd::Ask(text);
}

CAdminAccess::Stored CAdminAccess::ReadStored(CFoxTblFinger& finger, std::string& password, bool writable) {
    password.clear();
    // The caller says once why the table cannot be read: the engine's boxes are kept back.
    CFoxErrorCatcher catcher;
    if (!finger.IsOpen()) {
        const unsigned mode = finger.DeclaredMode();
        // A table that cannot be written (read-only medium or file) is read without writing.
        const bool opened = (writable && finger.Open(std::string(), mode)) ||
                            finger.Open(std::string(), mode & ~(UM_RDWR | UM_EXCL));
        if (!opened) return Stored::Unreadable;
        catcher.Clear();  // the refused read-write open
    }
    FoxClearError();
    bool on = finger.Rewind();
    // Records marked deleted are no records, also where the table was declared to show them.
    while (on && !finger.Eof() && FoxLastError() == FOXERR_NONE && finger.Deleted()) on = finger.Skip(1);
    if (FoxLastError() != FOXERR_NONE || catcher.Any()) return Stored::Unreadable;
    if (!on || finger.Eof()) {
        // No record the table engine shows (none at all, or every one marked
        // deleted, which the engine skips): no password is stored. A record
        // that could not be read has failed above.
        return catcher.Any() ? Stored::Unreadable : Stored::NoRecord;
    }
    password = txt::Trim(finger.m_Password.GetString());
    return catcher.Any() ? Stored::Unreadable : Stored::Record;
}

bool CAdminAccess::VerifyGiven(CFoxTblFinger& finger, const std::string& stored, const std::string& entered) {
    if (!password::Verify(stored, entered)) return false;
    if (!password::NeedsRehash(stored)) return true;
    if (!finger.IsOpen() || (finger.Mode() & UM_RDWR) == 0) return true;
    if (!finger.Rewind() || !finger.Edit(-1)) return true;
    finger.m_Password = password::Hash(entered);
    finger.Write();
    return true;
}

CAdminAccess::Stored CAdminAccess::ReadStored(std::string& password) {
    return ReadStored(m_finger, password, g_ViewOnly == 0);
}

void CAdminAccess::ReadStartLevel() {
    std::string stored;
    switch (ReadStored(stored)) {
    case Stored::Unreadable:
        // Never full rights on a table we cannot read: a password may well be stored in it.
        g_AccessLevel = ACCESS_USER;
        AfxMessageBox(kUnreadable, MB_OK | MB_ICONEXCLAMATION);
        break;
    case Stored::NoRecord: g_AccessLevel = ACCESS_FULL; break;
    case Stored::Record: g_AccessLevel = password::IsEmpty(stored) ? ACCESS_FULL : ACCESS_USER; break;
    }
}

void CAdminAccess::OnAdministrator() {
    std::string entered;
    if (!Ask(entered)) {
        if (g_AccessLevel == ACCESS_ADMIN) g_AccessLevel = ACCESS_USER;
        return;
    }
    std::string stored;
    const bool readable = ReadStored(stored) == Stored::Record;
    // An empty stored password is no password: nothing raises the level then.
    if (readable && !password::IsEmpty(stored) && VerifyGiven(m_finger, stored, entered)) {
        g_AccessLevel = ACCESS_ADMIN;
        AfxMessageBox(kAdminGranted, MB_OK);
        return;
    }
    if (g_AccessLevel == ACCESS_ADMIN)
        g_AccessLevel = ACCESS_USER;
    else
        AfxMessageBox(kWrongPassword, MB_OK);
}

void CAdminAccess::OnChangePassword() {
    std::string first;
    if (!Ask(first)) return;
    AfxMessageBox(kAskConfirmation, MB_OK);
    std::string second;
    if (!Ask(second)) return;
    first = txt::Trim(first);
    if (first != txt::Trim(second)) {
        AfxMessageBox(kMismatch, MB_OK);
        return;
    }
    std::string stored;
    const Stored state = ReadStored(stored);
    if (state == Stored::Unreadable) {
        AfxMessageBox(kUnreadable, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::string value = password::Hash(first);
    bool written = false;
    if (state == Stored::Record) {
        if (m_finger.Edit(-1)) {
            m_finger.m_Password = value;
            written = m_finger.Write();
        }
    } else if (m_finger.Blank()) {
        // The table has no record to edit: the one record is appended.
        m_finger.m_Password = value;
        written = m_finger.Append();
    }
    if (!written) return;  // the table engine has told why
    AfxMessageBox(kChanged, MB_OK);
    g_AccessLevel = value.empty() ? ACCESS_FULL : ACCESS_USER;
}

bool CAdminAccess::AdministratorEnabled() { return g_AccessLevel == ACCESS_USER || g_AccessLevel == ACCESS_ADMIN; }

bool CAdminAccess::ChangePasswordEnabled() { return g_AccessLevel == ACCESS_FULL || g_AccessLevel == ACCESS_ADMIN; }
