// Administrator mode: the level of the user's rights (g_AccessLevel) from the
// password in `finger`, and the commands "Администратор" and "Смена пароля".
//
// Levels: ACCESS_FULL while no password is stored; ACCESS_USER once one is
// stored and not given; ACCESS_ADMIN after the right password. The password
// is stored hashed (platform/qt/PasswordHash.h); a password in the clear from an
// older installation is accepted once and then replaced by its hashed form.
// A `finger` that cannot be read (held exclusively by another program,
// read-only, damaged) gives the plain-user level, and the operator is told why.
// The commands edit the record the table stands on, the first one; "Смена
// пароля" on a table without a record appends that record.
//
// Everything runs on the user-interface thread. The password is asked through
// a function (CDlgPasswd::Ask in the programs; tests give scripted answers).
#pragma once
#include <functional>
#include <string>

class CFoxTblFinger;

class CAdminAccess {
public:
    // Asks for a password; false on Cancel.
    using AskFn = std::function<bool(std::string& text)>;

    static const char* const kAdminGranted;    // "Права администратора!\r\nДоступны все опции...."
    static const char* const kWrongPassword;   // "Неверный пароль...."
    static const char* const kAskConfirmation; // "Введите подтверждение пароля..."
    static const char* const kMismatch;        // "Несовпадает подтверждение..."
    static const char* const kChanged;         // "Пароль успешно заменен..."
    static const char* const kUnreadable;      // `finger` could not be read: plain-user rights

    explicit CAdminAccess(CFoxTblFinger& finger, AskFn ask = {});

    // Start-up: the level from the first record of `finger`.
    void ReadStartLevel();
    // "Администратор": the password raises the level to ACCESS_ADMIN; a wrong one
    // or Cancel leaves administrator mode.
    void OnAdministrator();
    // "Смена пароля": the new password twice; stored hashed (empty: no password).
    void OnChangePassword();

    // Update handlers.
    static bool AdministratorEnabled();   // levels 1 and 2
    static bool ChangePasswordEnabled();  // levels 0 and 2

private:
    enum class Stored { Unreadable, NoRecord, Record };
    // Positions on the first record and reads its password.
    Stored ReadStored(std::string& password);
    bool Ask(std::string& text);

    CFoxTblFinger& m_finger;
    AskFn m_ask;
};
