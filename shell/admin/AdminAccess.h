// Administrator mode: the level of the user's rights (g_AccessLevel) from the
// password in `finger`, and the commands "Администратор" and "Смена пароля".
//
// Levels: ACCESS_FULL while no password is stored; ACCESS_USER once one is
// stored and not given; ACCESS_ADMIN after the right password. The password
// is stored hashed (platform/qt/PasswordHash.h); a password in the clear from an
// older installation is accepted once and then replaced by its hashed form.
// A `finger` that cannot be read (missing, a folder, held exclusively by
// another program, damaged: not a table, its header scrambled or cut, its
// record cut) gives the plain-user level, and the operator is told why once
// (the table engine's own box is not shown). A table without any record holds
// no password: full rights. Records marked deleted are no records (the table
// engine skips them), so a table whose only record is marked deleted holds no
// password either. A table that cannot be written (a read-only medium) is read
// without writing.
// The commands edit the first record the table shows; "Смена пароля" on a
// table without one appends a new record.
//
// The viewer Palomir reads the password through ReadStored as well, so both
// programs give the same level for the same table.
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
    static const char* const kUnreadableWhy;   // why: `finger` could not be read
    static const char* const kUnreadable;      // kUnreadableWhy, and the plain-user rights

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

    enum class Stored { Unreadable, NoRecord, Record };
    // Opens `finger` when it is not open (for reading only when `writable` is
    // false or the file cannot be written), positions on its first record and
    // reads its password (trimmed). Unreadable: see above; no box is shown.
    static Stored ReadStored(CFoxTblFinger& finger, std::string& password, bool writable = true);

    // Whether `entered` is the stored password. Once a password in the clear
    // from an older installation (`stored`) has been given, the first record of
    // the open `finger` takes its hashed form; a table open for reading only keeps it.
    static bool VerifyGiven(CFoxTblFinger& finger, const std::string& stored, const std::string& entered);

private:
    Stored ReadStored(std::string& password);
    bool Ask(std::string& text);

    CFoxTblFinger& m_finger;
    AskFn m_ask;
};
