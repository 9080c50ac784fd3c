// Administrator mode: every transition between the three levels, driven by a
// table of cases through the real `finger` table and scripted password entries.
#include <deque>
#include <optional>

#include "platform/qt/DialogRunner.h"
#include "platform/qt/PasswordHash.h"
#include "shell/FrameFixture.h"
#include "shell/admin/AdminAccess.h"
#include "shell/admin/DlgPasswd.h"

#include <QLineEdit>
#include "shell/tables/FoxTblFinger.h"

namespace {

using frametest::FrameFixture;

// Which menu handler a step calls: Admin is OnAdministrator, Change is OnChangePassword.
enum class Cmd { Admin, Change };

// One command and what must follow it: the access level and the exact list of box texts, in order.
struct Step {
    Cmd cmd;
    // Password entries in order; std::nullopt is Cancel.
    std::vector<std::optional<std::string>> entries;
    // Compared with g_AccessLevel once the command returns.
    int levelAfter;
    // Compared as a whole with boxes.Texts(), so an empty list means no box at all was shown.
    std::vector<std::string> boxes;
};

// A run of steps from one stored password; the loop resets the table and the level for each case.
struct Case {
    const char* name;
    // Written verbatim by SetFinger, so cases that need a hashed record pass password::Hash
    // themselves, and a plain string stands for an older installation's clear password.
    std::optional<std::string> stored;  // nullopt: `finger` without a record
    int startLevel;
    std::vector<Step> steps;
};

// Copied from CAdminAccess so the expected box lists compare with the same texts the handlers
// show.
const std::string kGranted = CAdminAccess::kAdminGranted;
const std::string kWrong = CAdminAccess::kWrongPassword;
const std::string kConfirm = CAdminAccess::kAskConfirmation;
const std::string kMismatch = CAdminAccess::kMismatch;
const std::string kChanged = CAdminAccess::kChanged;

class AdminAccessTest : public FrameFixture {
protected:
    // Marks every visible record deleted, reopens the file exclusively for read-write so Pack can
    // take them out, then appends one record holding `stored` when there is one; afterwards the
    // file holds either nothing or that single record.
    void SetFinger(const std::optional<std::string>& stored) {
        CFoxTblFinger finger;
        ASSERT_TRUE(finger.Open(root / "dbfs/finger.dbf"));
        for (bool on = finger.Rewind(); on && !finger.Eof(); on = finger.Next()) {
            ASSERT_TRUE(finger.Edit(-1));
            finger.Delete(1);
            ASSERT_TRUE(finger.Write());
        }
        finger.Close();
        ASSERT_TRUE(finger.Open(root / "dbfs/finger.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(finger.Pack());
        if (stored) {
            ASSERT_TRUE(finger.Blank());
            finger.m_Password = *stored;
            ASSERT_TRUE(finger.Append());
        }
        finger.Close();
    }
    // Reads the first visible record from its own handle on the file; "<no record>" comes back
    // when Rewind fails or the table is at its end at once.
    std::string Stored() {
        CFoxTblFinger finger;
        EXPECT_TRUE(finger.Open(root / "dbfs/finger.dbf"));
        if (!finger.Rewind() || finger.Eof()) return "<no record>";
        return finger.m_Password.GetString();
    }
    // RecCount on a fresh handle, used to show that a change rewrites the one record in place and
    // appends none.
    long Records() {
        CFoxTblFinger finger;
        EXPECT_TRUE(finger.Open(root / "dbfs/finger.dbf"));
        return finger.RecCount();
    }

    // Queue of scripted answers, refilled by the loop before each step and expected to be empty
    // once the command returns.
    std::deque<std::optional<std::string>> entries;
    // Stands in for the password prompt: each call takes the next scripted entry; an empty queue
    // or nullopt answers false, as Cancel does, and any other entry is written to `text` with
    // true.
    CAdminAccess admin{app.m_tblFinger, [this](std::string& text) {
                           EXPECT_FALSE(entries.empty()) << "a password was asked for once more than expected";
                           if (entries.empty()) return false;
                           auto e = entries.front();
                           entries.pop_front();
                           if (!e) return false;
                           text = *e;
                           return true;
                       }};
};

// Per case, the table is reset and the start level checked, then each step's level and boxes. In
// "plain user", "PW" fails because case counts, " pw  " is granted because surrounding blanks do
// not count, and from the administrator level a wrong entry or Cancel ends at the plain user level
// with no box.
TEST_F(AdminAccessTest, EveryTransitionOfTheThreeLevels) {
    const Case cases[] = {
        {"no record: full access; a password set makes a plain user", std::nullopt, ACCESS_FULL,
         {{Cmd::Change, {"pw", "pw"}, ACCESS_USER, {kConfirm, kChanged}},
          {Cmd::Admin, {"pw"}, ACCESS_ADMIN, {kGranted}}}},
        {"empty password: full access", std::string(""), ACCESS_FULL,
         {{Cmd::Change, {"  ", " "}, ACCESS_FULL, {kConfirm, kChanged}}}},
        {"plain user: right password, wrong one, Cancel", password::Hash("pw"), ACCESS_USER,
         {{Cmd::Admin, {"wrong"}, ACCESS_USER, {kWrong}},
          {Cmd::Admin, {std::nullopt}, ACCESS_USER, {}},
          {Cmd::Admin, {"pw"}, ACCESS_ADMIN, {kGranted}},
          {Cmd::Admin, {"PW"}, ACCESS_USER, {}},
          {Cmd::Admin, {" pw  "}, ACCESS_ADMIN, {kGranted}},
          {Cmd::Admin, {std::nullopt}, ACCESS_USER, {}}}},
        {"administrator: new password, then log in with it", password::Hash("pw"), ACCESS_USER,
         {{Cmd::Admin, {"pw"}, ACCESS_ADMIN, {kGranted}},
          {Cmd::Change, {"new", "new"}, ACCESS_USER, {kConfirm, kChanged}},
          {Cmd::Admin, {"pw"}, ACCESS_USER, {kWrong}},
          {Cmd::Admin, {"new"}, ACCESS_ADMIN, {kGranted}}}},
        {"administrator: blanks remove the protection", password::Hash("pw"), ACCESS_USER,
         {{Cmd::Admin, {"pw"}, ACCESS_ADMIN, {kGranted}},
          {Cmd::Change, {"   ", ""}, ACCESS_FULL, {kConfirm, kChanged}}}},
        {"a confirmation that differs changes nothing", password::Hash("pw"), ACCESS_USER,
         {{Cmd::Admin, {"pw"}, ACCESS_ADMIN, {kGranted}},
          {Cmd::Change, {"a", "b"}, ACCESS_ADMIN, {kConfirm, kMismatch}},
          {Cmd::Change, {"a", std::nullopt}, ACCESS_ADMIN, {kConfirm}},
          {Cmd::Change, {std::nullopt}, ACCESS_ADMIN, {}},
          {Cmd::Admin, {"pw"}, ACCESS_ADMIN, {kGranted}}}},
        {"a clear password with blanks around it from an older installation", std::string("  old "), ACCESS_USER,
         {{Cmd::Admin, {"old"}, ACCESS_ADMIN, {kGranted}},
          {Cmd::Admin, {std::nullopt}, ACCESS_USER, {}},
          {Cmd::Admin, {"old"}, ACCESS_ADMIN, {kGranted}}}},
        {"a clear password beginning with \"$\" from an older installation", std::string("$ecret"), ACCESS_USER,
         {{Cmd::Admin, {"$ecret"}, ACCESS_ADMIN, {kGranted}},
          {Cmd::Admin, {std::nullopt}, ACCESS_USER, {}},
          {Cmd::Admin, {"$ecret"}, ACCESS_ADMIN, {kGranted}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closed before each case, as before every ReadStartLevel in this file, so the start level
        // comes from the file SetFinger has just written.
        app.m_tblFinger.Close();
        SetFinger(c.stored);
        admin.ReadStartLevel();
        EXPECT_EQ(g_AccessLevel, c.startLevel);
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(++n);
            boxes.Clear();
            // The queue gets this step's entries only; leftovers would fail the empty check just
            // after the command.
            entries.assign(s.entries.begin(), s.entries.end());
            if (s.cmd == Cmd::Admin)
                admin.OnAdministrator();
            else
                admin.OnChangePassword();
            EXPECT_TRUE(entries.empty());
            EXPECT_EQ(g_AccessLevel, s.levelAfter);
            // Cleared before each step, so only this command's boxes are compared.
            EXPECT_EQ(boxes.Texts(), s.boxes);
        }
        // A new start derives the level from the table again.
        const int before = g_AccessLevel;
        app.m_tblFinger.Close();
        admin.ReadStartLevel();
        // On a new start the administrator level never survives and falls back to the plain user;
        // full access and the plain user level come back from the table as they were.
        EXPECT_EQ(g_AccessLevel, before == ACCESS_ADMIN ? ACCESS_USER : before);
    }
}

// A clear "old" is rewritten as a hash at the first successful login, and a new password never
// lands in the table as typed.
TEST_F(AdminAccessTest, PasswordsAreStoredHashedAndOldOnesReplacedOnce) {
    SetFinger(std::string("old"));
    admin.ReadStartLevel();
    entries = {std::string("old")};
    admin.OnAdministrator();
    ASSERT_EQ(g_AccessLevel, ACCESS_ADMIN);
    const std::string rehashed = Stored();
    // A '$' and 15 characters in all, the same 15 as the password dialog's maxLength checked in
    // the last test.
    EXPECT_EQ(rehashed.size(), 15u);
    EXPECT_EQ(rehashed[0], '$');
    EXPECT_TRUE(password::Verify(rehashed, "old"));

    entries = {std::string("Новый"), std::string("Новый")};
    admin.OnChangePassword();
    const std::string stored = Stored();
    EXPECT_EQ(stored[0], '$');
    EXPECT_EQ(stored.find("Новый"), std::string::npos);
    EXPECT_TRUE(password::Verify(stored, "Новый"));
}

// The first change on an empty table appends one record; a later change made as administrator
// keeps the count at 1.
TEST_F(AdminAccessTest, ChangingThePasswordOnATableWithoutRecordAppendsTheOne) {
    SetFinger(std::nullopt);
    admin.ReadStartLevel();
    ASSERT_EQ(g_AccessLevel, ACCESS_FULL);
    entries = {std::string("pw"), std::string("pw")};
    admin.OnChangePassword();
    EXPECT_EQ(Records(), 1);
    EXPECT_TRUE(password::Verify(Stored(), "pw"));
    entries = {std::string("pw")};
    admin.OnAdministrator();
    EXPECT_EQ(g_AccessLevel, ACCESS_ADMIN);
    entries = {std::string("x"), std::string("x")};
    admin.OnChangePassword();
    EXPECT_EQ(Records(), 1);
}

// Two unreadable states: another handle holding the file exclusively, and a file overwritten with
// text that is no table.
TEST_F(AdminAccessTest, AnUnreadableTableGivesThePlainUserLevelAndSaysWhy) {
    // Held exclusively by another program.
    {
        CFoxTblFinger other;
        ASSERT_TRUE(other.Open(root / "dbfs/finger.dbf", UM_EXCL | UM_RDWR));
        boxes.Clear();
        admin.ReadStartLevel();
        EXPECT_EQ(g_AccessLevel, ACCESS_USER);
        EXPECT_TRUE(boxes.Contains(CAdminAccess::kUnreadable));
        // Nobody can become administrator on a password that cannot be read.
        entries = {std::string("")};
        admin.OnAdministrator();
        EXPECT_EQ(g_AccessLevel, ACCESS_USER);
    }
    // Damaged: said once, without the table engine's own box.
    app.m_tblFinger.Close();
    testutil::WriteFile(root / "dbfs/finger.dbf", "not a table at all");
    boxes.Clear();
    admin.ReadStartLevel();
    EXPECT_EQ(g_AccessLevel, ACCESS_USER);
    // Exactly one box, the module's own unreadable text, and nothing else.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{CAdminAccess::kUnreadable});
}

// A table whose only record is marked deleted has no record the table engine
// shows: no password, full rights, and "Смена пароля" stores a new record, which
// then guards as any password does. A record that is cut stays unreadable.
TEST_F(AdminAccessTest, ATableWhoseOnlyRecordIsDeletedHoldsNoPassword) {
    // The hashed "old" record is then marked deleted but not packed, so it stays in the file while
    // the table engine hides it.
    SetFinger(password::Hash("old"));
    {
        CFoxTblFinger finger;
        ASSERT_TRUE(finger.Open(root / "dbfs/finger.dbf"));
        ASSERT_TRUE(finger.Rewind() && finger.Edit(-1));
        finger.Delete(1);
        ASSERT_TRUE(finger.Write());
    }
    boxes.Clear();
    // Preset to a non-empty value to show that ReadStored clears its out parameter when there is
    // no record.
    std::string stored = "?";
    app.m_tblFinger.Close();
    EXPECT_EQ(CAdminAccess::ReadStored(app.m_tblFinger, stored), CAdminAccess::Stored::NoRecord);
    EXPECT_EQ(stored, "");
    app.m_tblFinger.Close();
    admin.ReadStartLevel();
    EXPECT_EQ(g_AccessLevel, ACCESS_FULL);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(CAdminAccess::ChangePasswordEnabled());

    entries = {std::string("new"), std::string("new")};
    admin.OnChangePassword();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kConfirm, kChanged}));
    EXPECT_EQ(g_AccessLevel, ACCESS_USER);
    EXPECT_TRUE(password::Verify(Stored(), "new"));
    app.m_tblFinger.Close();
    admin.ReadStartLevel();
    EXPECT_EQ(g_AccessLevel, ACCESS_USER);
    // The deleted record's password no longer counts, even though its bytes are still in the file.
    entries = {std::string("old")};
    admin.OnAdministrator();
    EXPECT_EQ(g_AccessLevel, ACCESS_USER);
    entries = {std::string("new")};
    admin.OnAdministrator();
    EXPECT_EQ(g_AccessLevel, ACCESS_ADMIN);

    // Its one record cut off the file: still unreadable, the plain user's level.
    app.m_tblFinger.Close();
    // A fresh packed table with one hashed record, then cut down to its header.
    SetFinger(password::Hash("pw"));
    {
        const std::string f = root / "dbfs/finger.dbf";
        std::string bytes = testutil::ReadFile(f);
        // Reads the 16-bit little-endian value at offsets 8 and 9 as the header size; the file is
        // then cut to that many bytes, so the header remains and the record bytes are gone.
        const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        testutil::WriteFile(f, bytes.substr(0, header));
    }
    boxes.Clear();
    admin.ReadStartLevel();
    EXPECT_EQ(g_AccessLevel, ACCESS_USER);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{CAdminAccess::kUnreadable});
}

// Full access hides "Администратор" and allows the change; the plain user may only log in; the
// administrator may do both.
TEST_F(AdminAccessTest, UpdateHandlersFollowTheLevel) {
    const struct {
        int level;
        bool admin, change;
    } cases[] = {{ACCESS_FULL, false, true}, {ACCESS_USER, true, false}, {ACCESS_ADMIN, true, true}};
    for (const auto& c : cases) {
        g_AccessLevel = c.level;
        EXPECT_EQ(CAdminAccess::AdministratorEnabled(), c.admin) << c.level;
        EXPECT_EQ(CAdminAccess::ChangePasswordEnabled(), c.change) << c.level;
    }
}

}  // namespace

namespace {

// The real CDlgPasswd is run through CDialogRunnerScope in place of the scripted prompt; the
// dialog masks its entry, takes at most 15 characters and opens empty.
TEST_F(AdminAccessTest, ThePasswordDialogMasksItsEntryAndTheMenuCommandsUseIt) {
    {
        CDlgPasswd dlg;
        EXPECT_EQ(dlg.Edit()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dlg.Edit()->maxLength(), 15);
        EXPECT_EQ(dlg.Text(), "");
    }
    SetFinger(password::Hash("pw"));
    CAdminAccess viaDialog(app.m_tblFinger);
    viaDialog.ReadStartLevel();
    ASSERT_EQ(g_AccessLevel, ACCESS_USER);
    std::vector<std::string> typed = {"wrong", "pw"};
    int asked = 0;
    // Each run checks that the field starts empty, types the next word from `typed` and answers
    // IDOK, so "wrong" is refused and "pw" grants the administrator level.
    CDialogRunnerScope runner([&](QDialog& d) {
        auto* dlg = dynamic_cast<CDlgPasswd*>(&d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg) return IDCANCEL;
        EXPECT_EQ(dlg->Text(), "");  // every run starts empty
        dlg->Edit()->setText(QString::fromStdString(typed[asked++]));
        return IDOK;
    });
    viaDialog.OnAdministrator();
    EXPECT_EQ(g_AccessLevel, ACCESS_USER);
    viaDialog.OnAdministrator();
    EXPECT_EQ(g_AccessLevel, ACCESS_ADMIN);
    // Two calls ask exactly twice; a third would read past the end of `typed`.
    EXPECT_EQ(asked, 2);
}

}  // namespace
