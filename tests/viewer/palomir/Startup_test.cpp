// Start-up: the command line, the access test of the register, the
// administrator password and the rights it gives, restore mode, the main window
// with its panes, and the program started as Dovrel starts it.
#include <gtest/gtest.h>

#include "platform/qt/PasswordHash.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <fcntl.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SpawnedProgram.h"
#include "ViewerFixture.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayPukSound.h"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "shell/admin/AdminAccess.h"
#include "shell/tables/FoxTblFinger.h"
#include "viewer/DlgRestory.h"
#include "viewer/MainFrame.h"
#include "viewer/Palomir.h"
#include "viewer/PlayForm.h"
#include "viewer/SearchForm.h"
#include "viewer/UsbApp.h"

using namespace viewer;
using namespace viewertest;

TEST(Startup, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool restore;
        const char* root;
    };
    const Case cases[] = {
        {{}, false, "/cur"},
        {{"/data/root"}, false, "/data/root"},
        {{"RESTORE"}, true, "/cur"},
        {{"Restore"}, true, "/cur"},
        {{"restore2"}, false, "restore2"},
        {{""}, false, "/cur"},
    };
    for (const Case& c : cases) {
        const StartArgs s = ParseStartArgs(c.args, "/cur");
        EXPECT_EQ(s.restore, c.restore) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(s.dataRoot, c.root);
    }
}

TEST(Startup, RegisterAccess) {
    ViewerRoot root;
    std::string path;
    EXPECT_EQ(CheckRegisterAccess(root.Root(), path), RegisterAccess::Writable);
    EXPECT_EQ(path, root.Dbfs() + "/speak.dbf");
    // No file "tmp.tmp" or other test file is left behind, and one left by somebody else stays.
    testutil::WriteFile(root.Dbfs() + "/tmp.tmp", "theirs");
    auto files = [&root] {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(root.Dbfs())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = files();
    EXPECT_EQ(CheckRegisterAccess(root.Root(), path), RegisterAccess::Writable);
    EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/tmp.tmp"), "theirs");
    EXPECT_EQ(files(), before);
    testutil::TempDir empty;
    EXPECT_EQ(CheckRegisterAccess(empty.Path(), path), RegisterAccess::NotReadable);
    EXPECT_EQ(path, empty.Path() + "/dbfs/speak.dbf");
}

TEST(Startup, RegisterOnAMediumThatCannotBeWritten) {
    ViewerRoot root;
    std::string path;
    if (geteuid() == 0) GTEST_SKIP() << "file modes do not bind the super-user";
    chmod((root.Dbfs() + "/speak.dbf").c_str(), 0444);
    EXPECT_EQ(CheckRegisterAccess(root.Root(), path), RegisterAccess::ReadOnly);
    chmod((root.Dbfs() + "/speak.dbf").c_str(), 0644);
    chmod(root.Dbfs().c_str(), 0555);
    EXPECT_EQ(CheckRegisterAccess(root.Root(), path), RegisterAccess::ReadOnly);
    chmod(root.Dbfs().c_str(), 0755);
}

TEST(Startup, RightsFromThePassword) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    struct Case {
        const char* stored;
        std::vector<const char*> entries;  // nullptr: Cancel
        int rights;
        size_t wrongBoxes;
    };
    const Case cases[] = {
        {"", {}, RIGHTS_FULL, 0},
        {"   ", {}, RIGHTS_FULL, 0},
        {"Секрет", {"Секрет"}, RIGHTS_ADMIN, 0},
        {" Секрет ", {"  Секрет  "}, RIGHTS_ADMIN, 0},
        {"Секрет", {"секрет", "x", "", nullptr}, RIGHTS_LIMITED, 3},
        {"Секрет", {nullptr}, RIGHTS_LIMITED, 0},
        {"abc", {"ab", "abc"}, RIGHTS_ADMIN, 1},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        size_t asked = 0;
        std::vector<std::pair<std::string, std::string>> verified;
        const int rights = DecideRights(
            c.stored,
            [&](std::string& entered) {
                const char* e = asked < c.entries.size() ? c.entries[asked] : nullptr;
                ++asked;
                if (!e) return false;
                entered = e;
                return true;
            },
            [&](const std::string& entered, const std::string& stored) {
                verified.push_back({entered, stored});
                return entered == stored;
            });
        EXPECT_EQ(rights, c.rights) << c.stored;
        EXPECT_EQ(asked, c.entries.size()) << c.stored;
        EXPECT_EQ(boxes.Count(), c.wrongBoxes);
        for (const std::string& t : boxes.Texts()) EXPECT_EQ(t, "Неверный пароль !");
        // The check always sees both texts without their blanks.
        for (const auto& [e, s] : verified) {
            EXPECT_EQ(e, txt::Trim(e));
            EXPECT_EQ(s, txt::Trim(c.stored));
        }
    }
}

namespace {
struct QuietApp {
    CFakeSoundDevice fake;
    CUsbApp app;
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
    QuietApp() {
        app.m_pSoundDevice = &fake;
        app.m_bShowWindow = false;
    }
    ~QuietApp() { app.ExitInstance(); }
};
}  // namespace

TEST(Startup, OpensTheRegisterAndAsksForTheStoredPassword) {
    ViewerRoot root;
    ASSERT_TRUE(CreateFingerTable(root.Dbfs(), "пароль"));
    root.Append({Row(), Row()});
    QuietApp q;
    int asked = 0;
    q.app.m_askPassword = [&asked](std::string& e) {
        e = ++asked == 1 ? "нет" : "пароль";
        return true;
    };
    ASSERT_TRUE(q.app.InitInstance({root.Root()}));
    EXPECT_EQ(g_strDataRoot, root.Root());
    EXPECT_EQ(g_strDbfsPath, root.Root() + "\\DBFS\\");
    EXPECT_EQ(g_nRights, RIGHTS_ADMIN);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(q.boxes.Texts(), std::vector<std::string>{"Неверный пароль !"});
    EXPECT_FALSE(g_bReadOnly);
    // The clear-text password of an older installation is hashed once given.
    const std::string stored = q.app.StoredPassword();
    EXPECT_EQ(stored.substr(0, 1), "$");
    EXPECT_TRUE(password::Verify(stored, "пароль"));
    EXPECT_FALSE(password::Verify(stored, "нет"));
    CMainFrame* frame = q.app.m_pMainWnd.get();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Grid()->GetColumnCount(), 9);
    EXPECT_TRUE(frame->Grid()->Speak().IsOpen());
    EXPECT_EQ(frame->windowTitle().toStdString(), "База переговоров \"" + root.Root() + "\" - RER 1.18");
    EXPECT_TRUE(frame->Commands().IsEnabled(ID_APP_ABOUT));
    EXPECT_TRUE(frame->Commands().IsEnabled(ID_EXPORT));
    QString aboutTitle, aboutText;
    {
        CDialogRunnerScope runner([&](QDialog& d) {
            aboutTitle = d.windowTitle();
            for (QLabel* l : d.findChildren<QLabel*>()) aboutText += l->text();
            return IDOK;
        });
        EXPECT_TRUE(frame->Commands().Dispatch(ID_APP_ABOUT));
    }
    EXPECT_EQ(aboutTitle.toStdString(), "О программе ...");
    EXPECT_EQ(aboutText.toStdString(), "Программа для работы с базой переговоров");
    EXPECT_FALSE(q.app.m_pPlayPuk->HasEnded());
}

TEST(Startup, AHashedPasswordIsCheckedByItsHash) {
    ViewerRoot root;
    const std::string stored = password::Hash("секрет");
    ASSERT_TRUE(CreateFingerTable(root.Dbfs(), stored));
    for (const char* entry : {"секрет", "stored"}) {
        QuietApp q;
        bool once = false;
        q.app.m_askPassword = [&](std::string& e) {
            if (once) return false;  // Cancel after the first entry
            once = true;
            e = std::string(entry) == "stored" ? stored : entry;  // the stored form itself is no password
            return true;
        };
        ASSERT_TRUE(q.app.InitInstance({root.Root()}));
        EXPECT_EQ(g_nRights, std::string(entry) == "секрет" ? RIGHTS_ADMIN : RIGHTS_LIMITED) << entry;
        EXPECT_EQ(q.app.StoredPassword(), stored);
    }
}

// `finger` that cannot be read gives the plain-user level as Dovrel gives it:
// no password is asked for, and the reason is said once (no box of the table
// engine besides). A table without any record holds no password: full rights,
// as in Dovrel; so does one whose only record is marked deleted (the table
// engine skips it).
TEST(Startup, AMissingOrDamagedFingerGivesThePlainUserLevel) {
    auto cutTo = [](const std::string& file, size_t size) {
        std::string bytes = testutil::ReadFile(file);
        ASSERT_GT(bytes.size(), size);
        testutil::WriteFile(file, bytes.substr(0, size));
    };
    auto headerLength = [](const std::string& file) {
        const std::string bytes = testutil::ReadFile(file);
        return static_cast<size_t>(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8);
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& finger)> damage;
        int rights;
    };
    const Case cases[] = {
        {"missing", [](const std::string& f) { std::filesystem::remove(f); }, RIGHTS_LIMITED},
        {"a folder",
         [](const std::string& f) {
             std::filesystem::remove(f);
             std::filesystem::create_directory(f);
         },
         RIGHTS_LIMITED},
        {"not a table", [](const std::string& f) { testutil::WriteFile(f, "not a table at all, just some text"); },
         RIGHTS_LIMITED},
        {"header scrambled",
         [](const std::string& f) {
             std::string bytes = testutil::ReadFile(f);
             for (size_t i = 4; i < 12; ++i) bytes[i] = static_cast<char>(0xA5);
             testutil::WriteFile(f, bytes);
         },
         RIGHTS_LIMITED},
        {"header cut", [&](const std::string& f) { cutTo(f, 20); }, RIGHTS_LIMITED},
        {"record cut", [&](const std::string& f) { cutTo(f, headerLength(f)); }, RIGHTS_LIMITED},
        {"record deleted",
         [](const std::string& f) {
             CFoxTblFinger finger;
             ASSERT_TRUE(finger.Open(f));
             ASSERT_TRUE(finger.Rewind() && finger.Edit(-1));
             finger.Delete(1);
             ASSERT_TRUE(finger.Write());
         },
         RIGHTS_FULL},
        {"no record at all",
         [](const std::string& f) {
             CFoxTblFinger finger;
             ASSERT_TRUE(finger.Create(f, UM_EXCL | UM_RDWR));
         },
         RIGHTS_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRoot root;
        ASSERT_TRUE(CreateFingerTable(root.Dbfs(), password::Hash("pw")));
        c.damage(root.Dbfs() + "/finger.dbf");
        QuietApp q;
        int asked = 0;
        q.app.m_askPassword = [&asked](std::string& e) {
            ++asked;
            e = "pw";
            return true;
        };
        ASSERT_TRUE(q.app.InitInstance({root.Root()}));
        EXPECT_EQ(g_nRights, c.rights);
        EXPECT_EQ(asked, 0);
        if (c.rights == RIGHTS_LIMITED)
            EXPECT_EQ(q.boxes.Texts(), std::vector<std::string>{CAdminAccess::kUnreadable});
        else
            EXPECT_EQ(q.boxes.Count(), 0u);
    }
}

// A clear-text password of an older installation that begins with "$" is
// still a password: given, it gives the administrator's rights and is hashed.
TEST(Startup, AClearPasswordBeginningWithADollar) {
    ViewerRoot root;
    ASSERT_TRUE(CreateFingerTable(root.Dbfs(), "$ecret"));
    QuietApp q;
    int asked = 0;
    q.app.m_askPassword = [&asked](std::string& e) {
        e = "$ecret";
        return ++asked == 1;  // Cancel, should it be asked again
    };
    ASSERT_TRUE(q.app.InitInstance({root.Root()}));
    EXPECT_EQ(g_nRights, RIGHTS_ADMIN);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(q.boxes.Count(), 0u);
    const std::string stored = q.app.StoredPassword();
    EXPECT_EQ(stored.size(), 15u);
    EXPECT_TRUE(password::Verify(stored, "$ecret"));
}

TEST(Startup, RefusesARootWithoutARegister) {
    testutil::TempDir dir;
    QuietApp q;
    EXPECT_FALSE(q.app.InitInstance({dir.Path()}));
    EXPECT_EQ(q.boxes.Texts(), std::vector<std::string>{"Ошибка доступа к файлу '" + dir.Path() + "/dbfs/speak.dbf' !"});
    EXPECT_FALSE(q.app.m_pMainWnd);
}

// Restore mode asks nothing at start: the restore dialog asks, through the
// program's password dialog, for the password of the data root it is about to
// rebuild, right before the rebuild. Not given: status 5 and the register
// stays. Only a `finger` that is missing or damaged is said once and lets the
// restore go on, the box saying which; one another program holds (flock, as
// other xBase programs mark their use) is refused as the register in use would
// be, naming it, and nothing is rebuilt. An old password in the clear is
// hashed once it has been given.
TEST(Startup, RestoreModeAsksForThePasswordOfTheRootItRebuilds) {
    using Entries = std::vector<std::optional<std::string>>;  // nullopt: Cancel
    enum Finger { Sound, Missing, Damaged, Held };
    struct Case {
        const char* name;
        Finger finger;
        Entries entries;
        int status;
        size_t boxes;
        std::string firstBox;  // how the first box begins, "<finger>" for the table's file
    };
    const std::string kGoesOn = ".\r\nВосстановление продолжается: прежняя база будет сохранена.";
    const Case cases[] = {
        {"given", Sound, {"admin"}, palomir_exit::kOk, 1, ""},
        {"not given", Sound, {"wrong", std::nullopt}, palomir_exit::kNotAdministrator, 1, ""},
        {"finger missing", Missing, {}, palomir_exit::kOk, 2,
         "Файл таблицы пароля администратора finger \"<finger>\" отсутствует" + kGoesOn},
        {"finger damaged", Damaged, {}, palomir_exit::kOk, 2,
         "Файл таблицы пароля администратора finger \"<finger>\" повреждён" + kGoesOn},
        {"finger held by another program", Held, {}, palomir_exit::kNotAdministrator, 1,
         "Файл таблицы пароля администратора finger \"<finger>\" занят другой программой.\r\n"
         "Восстановление базы доступно только администратору."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRoot root;
        ASSERT_TRUE(CreateFingerTable(root.Dbfs(), "admin"));
        const std::string fingerFile = root.Dbfs() + "/finger.dbf";
        if (c.finger == Missing) std::filesystem::remove(fingerFile);
        if (c.finger == Damaged) testutil::WriteFile(fingerFile, std::string(300, 'x'));
        // Another program's mark of exclusive use (flock -x): it needs only the right to read.
        const int held = c.finger == Held ? ::open(fingerFile.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (c.finger == Held) ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        Row rec;
        rec.start = At(2026, 5, 6, 10, 0, 0);
        rec.file = "20260506\\a.puk";
        root.WritePuk(rec.file, rec, Samples(40));  // something to rebuild from
        const std::string dbfBefore = testutil::ReadFile(root.Dbfs() + "/speak.dbf");
        QuietApp q;
        q.app.m_strCurrentFolder = root.Root();
        size_t asked = 0;
        bool askedBeforeTheDialog = false;
        bool dialogShown = false;
        q.app.m_askPassword = [&](std::string& e) {
            askedBeforeTheDialog = askedBeforeTheDialog || !dialogShown;
            const std::optional<std::string> entry = asked < c.entries.size() ? c.entries[asked] : std::nullopt;
            ++asked;
            if (!entry) return false;
            e = *entry;
            return true;
        };
        // The restore dialog: "Восстановить" at once, then "Отмена" when nothing runs.
        CDialogRunnerScope runner([&](QDialog& d) {
            auto* dlg = dynamic_cast<CDlgRestory*>(&d);
            if (!dlg) return static_cast<int>(IDCANCEL);
            dialogShown = true;
            QTimer::singleShot(0, dlg, [dlg] {
                dlg->OnRestore();
                if (!dlg->Running()) dlg->done(IDCANCEL);
            });
            return d.exec();
        });
        EXPECT_FALSE(q.app.InitInstance({"restore"}));
        EXPECT_FALSE(q.app.m_pMainWnd);
        EXPECT_TRUE(dialogShown);
        EXPECT_FALSE(askedBeforeTheDialog);
        EXPECT_EQ(asked, c.entries.size());
        EXPECT_EQ(q.app.ExitCode(), c.status);
        ASSERT_EQ(q.boxes.Count(), c.boxes) << (q.boxes.Count() ? q.boxes.Texts()[0] : std::string());
        if (!c.firstBox.empty()) {
            std::string box = c.firstBox;
            txt::Replace(box, "<finger>", fingerFile);
            EXPECT_EQ(q.boxes.Texts()[0], box);
        }
        if (c.status == palomir_exit::kOk) {
            EXPECT_EQ(q.boxes.Texts().back(), "Восстановление успешно завершено...");
            EXPECT_TRUE(std::filesystem::exists(root.Dbfs() + "/speak_old.dbf"));
        } else {
            EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/speak.dbf"), dbfBefore);
            EXPECT_FALSE(std::filesystem::exists(root.Dbfs() + "/speak_old.dbf"));
        }
        if (held >= 0) ::close(held);
        if (c.finger == Sound || c.finger == Held) {
            CFoxTblFinger finger;
            ASSERT_TRUE(finger.Open(root.Dbfs() + "/finger.dbf"));
            ASSERT_TRUE(finger.Rewind());
            const std::string stored = txt::Trim(finger.m_Password.GetString());
            // Given, the clear password of an older installation is hashed.
            EXPECT_EQ(password::IsHashed(stored), c.status == palomir_exit::kOk) << stored;
            EXPECT_TRUE(password::Verify(stored, "admin"));
        }
    }
}

// Each way restore mode ends has its own exit status.
TEST(Startup, RestoreModeExitStatuses) {
    ViewerRoot root;
    const std::pair<RestoreResult, int> cases[] = {
        {RestoreResult::Done, palomir_exit::kOk},
        {RestoreResult::DoneWithSkips, palomir_exit::kRestoreSkipped},
        {RestoreResult::Failed, palomir_exit::kRestoreFailed},
        {RestoreResult::NothingToRestore, palomir_exit::kRestoreNothing},
        {RestoreResult::Cancelled, palomir_exit::kRestoreCancelled},
        {RestoreResult::NotAdministrator, palomir_exit::kNotAdministrator},
    };
    for (const auto& [result, status] : cases) {
        QuietApp q;
        q.app.m_strCurrentFolder = root.Root();
        q.app.m_runRestore = [result = result](const std::string&) { return result; };
        EXPECT_FALSE(q.app.InitInstance({"restore"}));
        EXPECT_EQ(q.app.ExitCode(), status);
        EXPECT_EQ(q.app.ExitInstance(), status);
    }
}

// `Palomir restore` where there is nothing to rebuild from (here no "zvuk", as
// an unmounted recordings disk leaves it) keeps the register as it was and
// ends with its own status once the dialog is left.
TEST(Startup, RestoreModeWithNothingToRebuildFromKeepsTheRegister) {
    ViewerRoot root;
    root.Append({Row(), Row()});
    std::filesystem::remove_all(root.Zvuk());
    const std::string dbfBefore = testutil::ReadFile(root.Dbfs() + "/speak.dbf");
    QuietApp q;
    q.app.m_strCurrentFolder = root.Root();
    // "Восстановить" at once; "Отмена" once the reason has been shown.
    CDialogRunnerScope runner([&](QDialog& d) {
        auto* dlg = dynamic_cast<CDlgRestory*>(&d);
        if (!dlg) return static_cast<int>(IDCANCEL);
        q.boxes.SetResponder([dlg](const MessageBoxRequest&) {
            QTimer::singleShot(0, dlg, [dlg] { static_cast<QDialog*>(dlg)->reject(); });  // "Отмена"
            return IDOK;
        });
        QTimer::singleShot(0, dlg, [dlg] { dlg->OnRestore(); });
        return d.exec();
    });
    EXPECT_FALSE(q.app.InitInstance({"restore"}));
    EXPECT_EQ(q.app.ExitCode(), palomir_exit::kRestoreNothing);
    ASSERT_EQ(q.boxes.Count(), 1u);
    EXPECT_EQ(q.boxes.Texts()[0].find("Нет папки с файлами записей"), 0u) << q.boxes.Texts()[0];
    EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/speak.dbf"), dbfBefore);
    EXPECT_FALSE(std::filesystem::exists(root.Dbfs() + "/speak_old.dbf"));
}

// `Palomir restore` where a day folder is a link to a disk that is not mounted
// (it leads nowhere): the link is named in the restore log, the other day
// folders are taken, and the program ends with the status of a rebuild with skips.
TEST(Startup, RestoreModeNamesADayFolderThatLeadsNowhere) {
    ViewerRoot root;
    Row rec;
    rec.start = At(2026, 5, 6, 10, 0, 0);
    rec.file = "20260506\\a.puk";
    root.WritePuk(rec.file, rec, Samples(40));
    std::filesystem::create_symlink(root.Root() + "/unmounted/20260507", root.Zvuk() + "/20260507");
    QuietApp q;
    q.app.m_strCurrentFolder = root.Root();
    CDialogRunnerScope runner([&](QDialog& d) {
        auto* dlg = dynamic_cast<CDlgRestory*>(&d);
        if (!dlg) return static_cast<int>(IDCANCEL);
        QTimer::singleShot(0, dlg, [dlg] { dlg->OnRestore(); });
        return d.exec();
    });
    EXPECT_FALSE(q.app.InitInstance({"restore"}));
    EXPECT_EQ(q.app.ExitCode(), palomir_exit::kRestoreSkipped);
    ASSERT_EQ(q.boxes.Count(), 1u);
    EXPECT_EQ(q.boxes.Texts()[0].find("Восстановление завершено с пропусками.\r\nВосстановлено записей: 1\r\n"
                                      "Пропущено файлов: 0\r\nПропущено папок: 1\r\n"),
              0u)
        << q.boxes.Texts()[0];
    const std::string log = testutil::ReadFile(root.Dbfs() + "/restore.log");
    EXPECT_NE(log.find(cp::Utf8ToCp1251("    пропущена папка 20260507: символьная ссылка, которая никуда не ведёт\r\n")),
              std::string::npos)
        << cp::Cp1251ToUtf8(log);
}

// On a data root that cannot be written `finger` is only read: the password is
// asked for, and no box of the table engine comes up.
TEST(Startup, AReadOnlyRootReadsFingerWithoutWriting) {
    ViewerRoot root;
    ASSERT_TRUE(CreateFingerTable(root.Dbfs(), "old"));
    QuietApp q;
    q.app.m_checkAccess = [](const std::string& dataRoot, std::string& speakPath) {
        CheckRegisterAccess(dataRoot, speakPath);
        return RegisterAccess::ReadOnly;
    };
    int asked = 0;
    q.app.m_askPassword = [&asked](std::string& e) {
        e = "old";
        return ++asked == 1;
    };
    ASSERT_TRUE(q.app.InitInstance({root.Root()}));
    EXPECT_TRUE(g_bReadOnly);
    EXPECT_EQ(g_nRights, RIGHTS_ADMIN);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(q.boxes.Count(), 0u);
    EXPECT_TRUE(q.app.finger.IsOpen());
    EXPECT_EQ(q.app.finger.Mode() & UM_RDWR, 0u);
    EXPECT_EQ(q.app.StoredPassword(), "old");  // a read-only root keeps its clear password
}

// The file of `finger` itself cannot be written (the process's rights, not the
// medium): read as well, without the engine's box.
TEST(Startup, AReadOnlyFingerFileIsRead) {
    if (geteuid() == 0) GTEST_SKIP() << "file modes do not bind the super-user";
    ViewerRoot root;
    ASSERT_TRUE(CreateFingerTable(root.Dbfs(), password::Hash("pw")));
    chmod((root.Dbfs() + "/finger.dbf").c_str(), 0444);
    QuietApp q;
    q.app.m_askPassword = [](std::string& e) {
        e = "pw";
        return true;
    };
    ASSERT_TRUE(q.app.InitInstance({root.Root()}));
    EXPECT_EQ(g_nRights, RIGHTS_ADMIN);
    EXPECT_EQ(q.boxes.Count(), 0u);
}

TEST(Startup, TheProgramStartsAsDovrelStartsIt) {
    // A data root whose name has blanks and Cyrillic letters, given as one argument.
    testutil::TempDir dir;
    const std::string rootPath = dir / "данные записи";
    std::filesystem::create_directories(rootPath + "/dbfs");
    ASSERT_TRUE(CreateSpeakTable(rootPath + "/dbfs", SpeakLayout::Dovrel));
    ASSERT_TRUE(CreateFingerTable(rootPath + "/dbfs"));
    testutil::SpawnedProgram palomir(PALOMIR_EXE, {{"QT_QPA_PLATFORM", "offscreen"},
                                                   {"LR_AUTO_ANSWER", "1"},
                                                   {"LR_AUTOQUIT_MS", "300"},
                                                   {"LR_SETTINGS_DIR", dir / "settings"}});
    // Its output; a normal run has to end by itself, with 0.
    auto run = [&](const std::string& arg) {
        EXPECT_EQ(palomir.Run({arg}, dir / "palomir.out", 60000), 0) << palomir.Output();
        return palomir.Output();
    };
    const std::string ok = run(rootPath);
    EXPECT_EQ(ok.find("Ошибка доступа"), std::string::npos) << ok;
    // Refusals end with a status of their own.
    auto refuse = [&](const std::string& arg, int status) {
        EXPECT_EQ(palomir.Run({arg}, dir / "palomir.out", 60000), status) << palomir.Output();
        return palomir.Output();
    };
    const std::string noRoot = refuse(dir / "nothing", 2);
    EXPECT_NE(noRoot.find("Ошибка доступа к файлу '" + (dir / "nothing") + "/dbfs/speak.dbf' !"), std::string::npos)
        << noRoot;
    std::filesystem::create_directories(dir / "empty/dbfs");
    const std::string noRegister = refuse(dir / "empty", 3);
    EXPECT_NE(noRegister.find("Ошибка доступа к файлу '" + (dir / "empty") + "/dbfs/speak.dbf' !"), std::string::npos)
        << noRegister;
    std::filesystem::create_directories(dir / "damaged/dbfs");
    testutil::WriteFile(dir / "damaged/dbfs/speak.dbf", "not a table at all");
    refuse(dir / "damaged", 4);
}

namespace {

// The real `Palomir restore`, unattended (LR_AUTO_ANSWER: the restore dialog
// rebuilds at once and is left once its end is told), run in the data root
// with `env` added, as the user `user` when it is given (through setpriv: the
// super-user starts it so). Its exit status; what it said goes to `out`.
int RunRestoreProgram(const ViewerRoot& root, const std::map<std::string, std::string>& env, std::string& out,
                      const passwd* user = nullptr) {
    std::map<std::string, std::string> all = {{"QT_QPA_PLATFORM", "offscreen"},
                                              {"LR_AUTO_ANSWER", "1"},
                                              {"LR_SETTINGS_DIR", root.Root() + "/settings"}};
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> args;
    std::string exe = "/bin/sh";
    if (user) {
        exe = "/usr/bin/setpriv";
        args = {"--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
                "--clear-groups", "/bin/sh"};
    }
    for (const std::string& a : {std::string("-c"), std::string("cd \"$0\" && exec \"$1\" restore"), root.Root(),
                                 std::string(PALOMIR_EXE)})
        args.push_back(a);
    testutil::SpawnedProgram palomir(exe, all);
    const int status = palomir.Run(args, root.Root() + "/out", 60000);
    out = palomir.Output();
    return status;
}

// A root whose register has one row, protected and commented in the viewer
// ("важный разговор"), and its recording, which does not protect it.
Row ProtectedAndCommented(ViewerRoot& root) {
    Row a;
    a.start = At(2026, 5, 6, 10, 0, 0);
    a.file = "20260506\\a.puk";
    a.protect = true;
    a.number = "301";
    root.Comment(root.Append({a})[0], "важный разговор");
    a.protect = false;
    root.WritePuk(a.file, a, Samples(40));
    return a;
}

// Whether the register's row of `file` is protected and has the comment of ProtectedAndCommented.
void ExpectProtectedAndCommented(const ViewerRoot& root, const std::string& file) {
    CFoxTblSpeak speak("speak", UM_RDONLY | UM_DELE, kSpeakStruViewer);
    ASSERT_TRUE(speak.Open(root.Dbfs() + "/speak.dbf", UM_RDONLY | UM_DELE));
    for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Skip(1)) {
        if (txt::Trim(speak.m_Filename.GetString()) != file) continue;
        EXPECT_EQ(speak.m_Noautodel.GetLng(), 1);
        EXPECT_EQ(speak.m_Comment.GetString(), "важный разговор");
        return;
    }
    ADD_FAILURE() << "no row of " << file;
}

std::string RestoreLog(const ViewerRoot& root) {
    const std::string logFile = root.Dbfs() + "/restore.log";
    return std::filesystem::is_regular_file(logFile)  // never a read that waits at a pipe
               ? cp::Cp1251ToUtf8(testutil::ReadFile(logFile))
               : std::string();
}

}  // namespace

// The real `Palomir restore`, unattended (LR_AUTO_ANSWER: the restore dialog
// rebuilds at once and is left once its end is told), run in the data root:
// what the old register knew outlives its index, names the register cannot
// hold (characters CP1251 lacks, bytes that are no UTF-8: over-long forms of
// "\\", "/" and NUL, a Latin-1 byte; the log names such a byte by its value,
// and a "\\" in a name as it is) and a day folder that cannot be looked at are skipped and named, a log
// that is a pipe nobody reads never holds the program, and a full disk with
// nothing to rebuild says so. Each ends with the status the README lists.
TEST(Startup, TheRestoreProgramKeepsWhatTheOldRegisterKnew) {
    const std::string kOldUnread = "Прежняя база не читается: защита записей от удаления и комментарии не перенесены.";
    const std::string kDayLost = "    пропущена папка 20260507: папка не читается: нет связи с диском (диск отключён)\r\n";
    struct Case {
        const char* name;
        std::function<void(ViewerRoot&)> make;
        int status;
        std::vector<std::string> said;    // in its output
        std::vector<std::string> logged;  // in "restore.log"
        bool protectedKept = false;     // the protected, commented row keeps both
        std::map<std::string, std::string> env;
        bool needsMount = false;
    };
    auto junkIndex = [](ViewerRoot& r) {
        std::string cdx = testutil::ReadFile(r.Dbfs() + "/speak.cdx");
        cdx.replace(1024, 2048, std::string(2048, 'Z'));
        testutil::WriteFile(r.Dbfs() + "/speak.cdx", cdx);
    };
    std::string mounted;  // the "dbfs" a case mounted a full disk on
    const Case cases[] = {
        {"2 KB of junk in the old index", junkIndex, palomir_exit::kOk, {"Восстановление успешно завершено..."}, {},
         true},
        {"the old table no table",
         [](ViewerRoot& r) { testutil::WriteFile(r.Dbfs() + "/speak.dbf", std::string(700, 'x')); },
         palomir_exit::kRestoreSkipped, {kOldUnread}, {kOldUnread}},
        {"names the register cannot hold",
         [](ViewerRoot& r) {
             Row row;
             row.start = At(2026, 5, 6, 11, 0, 0);
             r.WritePuk("Müller\\m.puk", row, Samples(40));
             r.WritePuk("20260506\\ü.puk", row, Samples(40));
         },
         palomir_exit::kRestoreSkipped, {"Пропущено файлов: 1\r\nПропущено папок: 1\r\n"},
         {"    пропущена папка M<U+00FC>ller: такое имя не может войти в базу\r\n"}},
        {"names that are no UTF-8",
         [](ViewerRoot& r) {
             const std::string rec = testutil::ReadFile(r.Zvuk() + "/20260506/a.puk");
             for (const char* day : {"x\xC1\x9Cy", "x\xC0\xAFy", "n\xC0\x80ul", "a\\b"}) {
                 std::filesystem::create_directories(r.Zvuk() + "/" + day);
                 testutil::WriteFile(r.Zvuk() + "/" + day + "/g0.puk", rec);
             }
             testutil::WriteFile(r.Zvuk() + "/20260506/g\xC0\xAF" "0.puk", rec);
             testutil::WriteFile(r.Zvuk() + "/20260506/M\xFCller.puk", rec);
         },
         palomir_exit::kRestoreSkipped, {"Восстановлено записей: 1\r\nПропущено файлов: 2\r\nПропущено папок: 4\r\n"},
         {"    пропущена папка x\\xC1\\x9Cy: такое имя не может войти в базу\r\n",
          "    пропущена папка x\\xC0\\xAFy: такое имя не может войти в базу\r\n",
          "    пропущена папка n\\xC0\\x80ul: такое имя не может войти в базу\r\n",
          "    пропущена папка a\\b: такое имя не может войти в базу\r\n",
          "    пропущен файл 20260506/g\\xC0\\xAF0.puk: такое имя не может войти в базу\r\n",
          "    пропущен файл 20260506/M\\xFCller.puk: такое имя не может войти в базу\r\n"},
         true},
        {"a day folder whose disk went away",
         [](ViewerRoot& r) { std::filesystem::create_directories(r.Zvuk() + "/20260507"); },
         palomir_exit::kRestoreSkipped, {"Пропущено папок: 1\r\n"}, {kDayLost}, false,
         {{"LD_PRELOAD", LR_LOOK_FAIL_PRELOAD}, {"LR_TEST_LOOK_FAIL", "ENOTCONN"}}},
        {"a log that is a pipe nobody reads",
         [](ViewerRoot& r) { ASSERT_EQ(::mkfifo((r.Dbfs() + "/restore.log").c_str(), 0644), 0); },
         palomir_exit::kOk, {"Восстановление успешно завершено...\r\nЖурнал восстановления не записан."}},
        {"a full disk and an empty zvuk",
         [&](ViewerRoot& r) {
             std::filesystem::remove_all(r.Zvuk());
             std::filesystem::create_directories(r.Zvuk());
             const std::string dbfs = r.Dbfs(), aside = r.Root() + "/dbfs-aside";
             std::filesystem::rename(dbfs, aside);
             std::filesystem::create_directories(dbfs);
             if (::mount("tmpfs", dbfs.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) return;
             mounted = dbfs;
             for (const auto& e : std::filesystem::directory_iterator(aside))
                 testutil::WriteFile(dbfs + "/" + e.path().filename().string(), testutil::ReadFile(e.path()));
             const int fd = ::open((dbfs + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             const std::string block(4096, '\0');
             while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
             }
             while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
             }
             if (fd >= 0) ::close(fd);
         },
         palomir_exit::kRestoreNothing,
         {"нет ни одного файла записи.\r\nПрежняя база осталась без изменений.\r\nЖурнал восстановления не записан."},
         {}, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsMount && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only the super-user mounts the small disk it needs\n", c.name);
            continue;
        }
        ViewerRoot root;
        const Row a = ProtectedAndCommented(root);
        mounted.clear();
        c.make(root);
        if (c.needsMount && mounted.empty()) {
            std::printf("skipped \"%s\": no small disk can be mounted here\n", c.name);
            continue;
        }
        std::map<std::string, std::string> env;
        for (auto [k, v] : c.env) {
            // The path as the program, started in the root, spells it.
            if (k == "LR_TEST_LOOK_FAIL")
                v = std::to_string(ENOTCONN) + ":" + std::filesystem::canonical(root.Zvuk()).string() + "/20260507";
            env[k] = v;
        }
        std::string out;
        const int status = RunRestoreProgram(root, env, out);
        if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
        EXPECT_EQ(status, c.status) << out;
        for (const std::string& s : c.said) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
        const std::string log = RestoreLog(root);
        for (const std::string& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        if (c.protectedKept) ExpectProtectedAndCommented(root, a.file);
    }
}

// The real `Palomir restore` twice, as the operator meets it: a day folder
// that cannot be looked at (its disk went away) leaves its protected,
// commented recording without a row, and the end and the log say that its
// protection and comment were not carried; restored again once the day is
// back, the recording gets them from the register the first restore kept
// aside ("speak_old"), and the second restore is a plain success.
TEST(Startup, TheRestoreProgramGivesBackWhatARegisterKeptAsideKnew) {
    ViewerRoot root;
    const Row a = ProtectedAndCommented(root);  // in 20260506
    Row b;
    b.start = At(2026, 5, 7, 9, 0, 0);
    b.file = "20260507\\b.puk";
    root.Append({b});
    root.WritePuk(b.file, b, Samples(40));
    std::string out;
    const std::string day = std::filesystem::canonical(root.Zvuk()).string() + "/20260506";
    ASSERT_EQ(RunRestoreProgram(root,
                                {{"LD_PRELOAD", LR_LOOK_FAIL_PRELOAD},
                                 {"LR_TEST_LOOK_FAIL", std::to_string(ENOTCONN) + ":" + day}},
                                out),
              palomir_exit::kRestoreSkipped)
        << out;
    EXPECT_NE(out.find("Пропущено папок: 1\r\nНе перенесены защита и комментарии записей, не вошедших в базу: 1\r\n"),
              std::string::npos)
        << out;
    const std::string log = RestoreLog(root);
    EXPECT_NE(log.find("    не перенесены защита и комментарий записи 20260506/a.puk из базы speak_old: файл записи "
                       "не восстановлен\r\n"),
              std::string::npos)
        << log;

    EXPECT_EQ(RunRestoreProgram(root, {}, out), palomir_exit::kOk) << out;
    EXPECT_NE(out.find("Восстановление успешно завершено..."), std::string::npos) << out;
    ExpectProtectedAndCommented(root, a.file);
    EXPECT_TRUE(std::filesystem::exists(root.Dbfs() + "/speak_old1.dbf"));
}

// The real `Palomir restore` as a user file modes bind (the super-user, whom
// they do not bind, starts it as "nobody", the root given to him): a `finger`
// he may not read (the super-user's own, mode 0600) refuses the rebuild,
// naming it and why, as a password not given; an old register he may read is
// read without its index when he may not read the index, or when he may not
// write the table and the index is damaged, and its protection and comments
// are carried; one he may not read refuses the rebuild, naming it and why.
TEST(Startup, TheRestoreProgramAsAPlainUserIsToldWhatHeMayNotRead) {
    const bool super = ::geteuid() == 0;
    const passwd* nobody = super ? ::getpwnam("nobody") : nullptr;
    if (super && !nobody) GTEST_SKIP() << "no user \"nobody\" to run the program as";
    if (super && !std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to run the program as nobody";
    struct Case {
        const char* name;
        std::function<void(ViewerRoot&)> make;  // after the root was given to the user
        int status;
        std::string said;  // "<dbfs>" for the register's folder
        bool rebuilt;      // and the row kept its protection and comment
    };
    const Case cases[] = {
        {"finger the super-user's own, 0600",
         [super](ViewerRoot& r) {
             const std::string f = r.Dbfs() + "/finger.dbf";
             if (super) ASSERT_EQ(::chown(f.c_str(), 0, 0), 0);
             ASSERT_EQ(::chmod(f.c_str(), super ? 0600 : 0), 0);
         },
         palomir_exit::kNotAdministrator,
         "Файл таблицы пароля администратора finger \"<dbfs>/finger.dbf\" недоступен: нет доступа.\r\n"
         "Восстановление базы доступно только администратору.",
         false},
        {"the old index he may not read",
         [](ViewerRoot& r) { ASSERT_EQ(::chmod((r.Dbfs() + "/speak.cdx").c_str(), 0), 0); }, palomir_exit::kOk,
         "Восстановление успешно завершено...", true},
        {"the old table he may not write, its index damaged",
         [](ViewerRoot& r) {
             std::string cdx = testutil::ReadFile(r.Dbfs() + "/speak.cdx");
             cdx.replace(1024, 2048, std::string(2048, 'Z'));
             testutil::WriteFile(r.Dbfs() + "/speak.cdx", cdx);
             ASSERT_EQ(::chmod((r.Dbfs() + "/speak.dbf").c_str(), 0444), 0);
         },
         palomir_exit::kOk, "Восстановление успешно завершено...", true},
        {"the old table he may not read",
         [](ViewerRoot& r) { ASSERT_EQ(::chmod((r.Dbfs() + "/speak.dbf").c_str(), 0), 0); },
         palomir_exit::kRestoreFailed,
         "Файл базы \"<dbfs>/speak.dbf\" недоступен: нет доступа.\r\nПрежняя база осталась без изменений.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRoot root;
        const Row a = ProtectedAndCommented(root);
        if (super) {
            std::error_code ec;
            ::lchown(root.Root().c_str(), nobody->pw_uid, nobody->pw_gid);
            for (auto it = std::filesystem::recursive_directory_iterator(root.Root(), ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                ::lchown(it->path().c_str(), nobody->pw_uid, nobody->pw_gid);
        }
        ASSERT_NO_FATAL_FAILURE(c.make(root));
        const std::string dbfBefore = testutil::ReadFile(root.Dbfs() + "/speak.dbf");
        std::string out;
        const int status = RunRestoreProgram(root, {}, out, nobody);
        EXPECT_EQ(status, c.status) << out;
        std::string said = c.said;
        txt::Replace(said, "<dbfs>", std::filesystem::canonical(root.Dbfs()).string());
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
        if (c.rebuilt) {
            ExpectProtectedAndCommented(root, a.file);
            EXPECT_TRUE(std::filesystem::exists(root.Dbfs() + "/speak_old.dbf"));
        } else {
            EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/speak.dbf"), dbfBefore);
            EXPECT_FALSE(std::filesystem::exists(root.Dbfs() + "/speak_old.dbf"));
        }
    }
}
