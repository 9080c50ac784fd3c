/*
 * Tests for starting and stopping the application object: InitInstance is run against a temporary
 * data root while the drive type, the zvuk folder, a second instance, damaged or read-only tables,
 * saved backlog rows, dialling settings, window creation and the stored password are varied.
 * Refused starts are expected to show the boxes recorded by the inherited scripted service, start
 * no sound threads and make ExitInstance return a dovrel_exit status. The drive classifier is
 * replaced by a lambda reading the fixture's `driveType`, so one test can switch drive kinds
 * between starts. The running time texts and starting the viewer are tested as well.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "shell/ShellTest.h"
#include "shell/app/DovrelApp.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "shell/tables/SpeakBacklog.h"

namespace {

// Unlike the frame fixtures, it leaves the data root to InitInstance, which each test calls with
// the temporary root.
class DovrelStartTest : public shelltest::ShellTest {
protected:
    // Only zvuk, LOG and the tables are made; tests that need something else missing or damaged
    // change this layout before starting.
    void SetUp() override {
        std::filesystem::create_directories(root / "zvuk");
        std::filesystem::create_directories(root / "LOG");
        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        UseMemorySettings();
        // Zero settle time, so starts and exits in a loop do not wait on the sound threads.
        app.m_nSoundSettleMs = 0;
        // A process name no other process should match, so the second-instance check does not
        // refuse starts in other tests.
        app.m_strInstanceName = "no-such-program-for-this-test";
        // The lambda captures `this`, so setting `driveType` between starts changes what the next
        // InitInstance sees; TearDown installs an empty function in its place.
        fsys::SetDriveTypeClassifier([this](const std::string&) { return driveType; });
    }
    void TearDown() override {
        fsys::SetDriveTypeClassifier({});
        RestoreSettings();
        SetDataRoot("");
    }
    // Joins every file in LOG, since the day log's file name is not fixed here.
    std::string Log() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(root / "LOG")) all += testutil::ReadFile(e.path());
        return all;
    }

    int driveType = fsys::DRIVE_FIXED;
    CDovrelApp app;
};

// Every kind of drive other than fixed or network is refused with its own text as the only box, no
// sound threads, and the data root exit status.
TEST_F(DovrelStartTest, RefusesDrivesItCannotRecordOn) {
    struct Case {
        int type;
        const char* text;
    } cases[] = {
        {fsys::DRIVE_UNKNOWN, "The drive type cannot be determined."},
        {fsys::DRIVE_NO_ROOT_DIR, "The root path is invalid; for example, there is no volume is mounted at the path. "},
        {fsys::DRIVE_REMOVABLE, "The drive has removable media; for example, a floppy drive or flash card reader. "},
        {fsys::DRIVE_CDROM, "The drive is a CD-ROM drive. "},
        {fsys::DRIVE_RAMDISK, "The drive is a RAM disk. "},
    };
    for (const auto& c : cases) {
        boxes.Clear();
        driveType = c.type;
        EXPECT_FALSE(app.InitInstance({root.Root()})) << c.text;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.text});
        EXPECT_FALSE(app.SoundThreadsStarted());
        EXPECT_EQ(app.ExitInstance(), dovrel_exit::kDataRoot);
    }
}

// A network drive starts with no box and view-only mode set; a later start from a fixed drive
// clears the mode again.
TEST_F(DovrelStartTest, NetworkDriveStartsInViewOnlyMode) {
    driveType = fsys::DRIVE_REMOTE;
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(g_ViewOnly, 1);
    EXPECT_EQ(boxes.Count(), 0u);
    app.ExitInstance();
    driveType = fsys::DRIVE_FIXED;
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(g_ViewOnly, 0);
    app.ExitInstance();
}

// Without zvuk the start ends with the one box and the kNoZvuk status.
TEST_F(DovrelStartTest, WithoutZvukTheProgramEnds) {
    std::filesystem::remove_all(root / "zvuk");
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Отсутствует дирктория ZVUK.\r\nРабота невозможна."});
    EXPECT_EQ(app.ExitInstance(), dovrel_exit::kNoZvuk);
}

// The write test must fail, whoever runs the tests: a file standing where the
// zvuk folder belongs refuses the test file to root too (as CI runs); a folder
// without write permission is tried as well where it means something (not root,
// whom permissions do not stop).
TEST_F(DovrelStartTest, AZvukFolderWithoutWriteAccessEndsTheProgram) {
    namespace fs = std::filesystem;
    // `make` sets up the broken zvuk and `undo` puts back an ordinary writable folder, so later
    // cases and the temporary root's removal are not hindered.
    struct Case {
        const char* name;
        bool skipForRoot;
        int status;
        std::function<void()> make;
        std::function<void()> undo;
    } cases[] = {
        {"a file in place of the zvuk folder", false, dovrel_exit::kNoZvuk,
         [&] {
             fs::remove_all(root / "zvuk");
             testutil::WriteFile(root / "zvuk", "not a folder");
         },
         [&] {
             fs::remove(root / "zvuk");
             fs::create_directories(root / "zvuk");
         }},
        {"a zvuk folder without write permission", true, dovrel_exit::kNoWriteAccess,
         [&] { fs::permissions(root / "zvuk", fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(root / "zvuk", fs::perms::owner_all); }},
    };
    int tried = 0;
    for (const Case& c : cases) {
        // Root's writes are not stopped by permission bits, so the permission case is skipped for
        // it; the file case still runs, which the check at the end requires.
        if (c.skipForRoot && geteuid() == 0) continue;
        SCOPED_TRACE(c.name);
        ++tried;
        boxes.Clear();
        c.make();
        EXPECT_FALSE(app.InitInstance({root.Root()}));
        // Undone right after the start, before the checks, so the folder is writable again even
        // when a check fails.
        c.undo();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Отсутствует дирктория ZVUK.\r\nРабота невозможна."});
        EXPECT_FALSE(app.SoundThreadsStarted());
        // The test file written into zvuk must not be left behind when the write fails.
        EXPECT_FALSE(fs::exists(root / "zvuk/tmp.bum"));
        // The box text is the same for both cases, but the status differs: kNoZvuk for the file,
        // kNoWriteAccess for the read-only folder.
        EXPECT_EQ(app.ExitInstance(), c.status);
    }
    EXPECT_GE(tried, 1);
}

// zvuk is renamed "ZVUK" and the root given without its separator, so the start must find the
// folder whatever its case and add the separator itself.
TEST_F(DovrelStartTest, RootWithoutSeparatorGetsOneAndTheWriteTestFileStays) {
    std::filesystem::rename(root / "zvuk", root / "ZVUK");
    ASSERT_TRUE(app.InitInstance({root.Path()}));
    EXPECT_EQ(g_strRootDir, root.Root());
    // The separator added is the backslash form the tables and settings use, while the test file
    // appears in the renamed "ZVUK" folder on disk.
    EXPECT_EQ(g_strZvukDir, root.Root() + "zvuk\\");
    EXPECT_TRUE(std::filesystem::exists(root / "ZVUK/tmp.bum"));
    EXPECT_TRUE(app.SoundThreadsStarted());
    EXPECT_EQ(app.ExitInstance(), dovrel_exit::kOk);
    EXPECT_FALSE(app.SoundThreadsStarted());
    std::string log = Log();
    // The log is in cp1251, so the expected texts are converted before they are searched for;
    // "00:00:0" lets the running time be any number of seconds under ten.
    EXPECT_NE(log.find("+++++++++++++++++++++++++++++++++++++\r\n"), std::string::npos);
    EXPECT_NE(log.find(cp::Utf8ToCp1251("Приложение запущено \r\n")), std::string::npos);
    EXPECT_NE(log.find(cp::Utf8ToCp1251("Приложение проработало: 00:00:0")), std::string::npos);
    EXPECT_NE(log.find(cp::Utf8ToCp1251("Приложение остановлено\r\n")), std::string::npos);
}

// Two sleep processes make two matches for the instance name, which the start treats as another
// copy running.
TEST_F(DovrelStartTest, ASecondInstanceIsRefused) {
    // Two running processes whose name holds the one looked for.
    pid_t a = 0, b = 0;
    ASSERT_TRUE(proc::Launch("sleep", {"30"}, &a));
    ASSERT_TRUE(proc::Launch("sleep", {"30"}, &b));
    app.m_strInstanceName = "sleep";
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Приложение уже запущено !!!"});
    // The refusal must carry the error icon, compared through MB_ICONMASK so other flag bits do
    // not count.
    EXPECT_EQ(boxes.Requests()[0].flags & MB_ICONMASK, MB_ICONERROR);
    kill(a, SIGTERM);
    kill(b, SIGTERM);
    EXPECT_EQ(app.ExitInstance(), dovrel_exit::kAlreadyRunning);
}

// A table the program writes that cannot be used stops the start with one
// message naming its file, before anything runs; the status tells why.
TEST_F(DovrelStartTest, ATableThatCannotBeUsedStopsTheStartNamingItsFile) {
    // Twenty rows across channels 1 to 8 make speak.dbf and its index big enough that cutting them
    // to half removes records as well as the header.
    const std::string dbfs = root / "dbfs";
    {
        CFoxTblSpeak speak;
        ASSERT_TRUE(speak.Open(dbfs + "/speak.dbf"));
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(speak.Blank());
            speak.m_Channel = i % 8 + 1;
            ASSERT_TRUE(speak.Append());
        }
    }
    // The intact tables are copied once, and each case restores "dbfs" from this copy before doing
    // its damage.
    const std::string pristine = root / "pristine";
    std::filesystem::copy(dbfs, pristine);
    // Halves the file size, keeping the header but cutting records off.
    auto cutToHalf = [](const std::string& file) {
        std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    };
    // Overwrites the first 32 bytes with a fixed pattern, so the header no longer reads as a
    // table's.
    auto scramble = [](const std::string& file) {
        std::string bytes = testutil::ReadFile(file);
        for (size_t i = 0; i < 32; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
        testutil::WriteFile(file, bytes);
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* file;    // named in the message
        const char* reason;  // part of the message
    } cases[] = {
        {"register cut to half", [&] { cutToHalf(dbfs + "/speak.dbf"); }, "speak.dbf", "повреждена: file is cut short"},
        {"register with a scrambled header", [&] { scramble(dbfs + "/speak.dbf"); }, "speak.dbf", "повреждена: "},
        {"index of the register cut", [&] { cutToHalf(dbfs + "/speak.cdx"); }, "speak.dbf", "index"},
        {"lines missing", [&] { std::filesystem::remove(dbfs + "/lines.dbf"); }, "lines.dbf", "Отсутствует таблица"},
        {"devs scrambled", [&] { scramble(dbfs + "/devs.dbf"); }, "devs.dbf", "повреждена: "},
        {"finger cut", [&] { cutToHalf(dbfs + "/finger.dbf"); }, "finger.dbf", "повреждена: "},
        {"no dbfs folder", [&] { std::filesystem::remove_all(dbfs); testutil::WriteFile(dbfs, "x"); }, "dbfs",
         "Отсутствует директория DBFS"},
    };
    // The expected file is the one named in the message, not always the one damaged: a cut
    // speak.cdx is reported under speak.dbf with "index" in the reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dbfs);
        std::filesystem::copy(pristine, dbfs);
        c.damage();
        boxes.Clear();
        EXPECT_FALSE(app.InitInstance({root.Root()}));
        // On a wrong count, the first and last texts are printed to show which messages came.
        ASSERT_EQ(boxes.Count(), 1u) << (boxes.Count() ? boxes.Texts()[0] + "|" + boxes.Texts().back() : "");
        const std::string text = boxes.Texts()[0];
        // The message must carry the dbfs folder's full path as well as the file name and the
        // reason.
        EXPECT_NE(text.find(root / "dbfs/"), std::string::npos) << text;
        EXPECT_NE(text.find(c.file), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_TRUE(txt::EndsWith(text, "\r\nРабота невозможна.")) << text;
        EXPECT_EQ(boxes.Requests()[0].flags & MB_ICONMASK, MB_ICONERROR);
        EXPECT_FALSE(app.SoundThreadsStarted());
        EXPECT_EQ(app.ExitInstance(), dovrel_exit::kBadTable);
        // Only the first line of the message, up to its "\r", is expected in the log, converted to
        // cp1251.
        EXPECT_NE(Log().find(cp::Utf8ToCp1251(text.substr(0, text.find('\r')))), std::string::npos);
    }
    // Mended, the same tables start.
    std::filesystem::remove_all(dbfs);
    std::filesystem::copy(pristine, dbfs);
    boxes.Clear();
    EXPECT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(app.ExitInstance(), dovrel_exit::kOk);
}

TEST_F(DovrelStartTest, ATableWithoutWriteAccessStopsTheStart) {
    // Root writes whatever the permission bits say; the read-only case for root
    // is the end-to-end test's read-only mount.
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    // Read-only for the owner, then restored before the checks so the temporary root can be
    // removed even when they fail.
    std::filesystem::permissions(root / "dbfs/lines.dbf", std::filesystem::perms::owner_read);
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    std::filesystem::permissions(root / "dbfs/lines.dbf", std::filesystem::perms::owner_all);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("Нет доступа на запись к таблице " + (root / "dbfs/lines.dbf")), std::string::npos)
        << boxes.Texts()[0];
    EXPECT_EQ(app.ExitInstance(), dovrel_exit::kNoWriteAccess);
}

// Rows that could not be written at the last exit reach the register at the next start.
TEST_F(DovrelStartTest, RowsSavedAtTheLastExitAreWrittenAtTheNextStart) {
    // Builds a register row for a line; start time, channel and file name differ by line, so the
    // three rows can be matched with records 1 to 3.
    auto row = [](int line, const std::string& file) {
        CBaseRec r;
        r.startTime = 1700000000 + line;
        r.endTime = r.startTime + 30;
        r.duration = 30;
        r.lineNumber = static_cast<uint8_t>(line);
        r.callType = 1;
        // The tab is expected to come back in the register as a space, as the loop below checks.
        r.channelName = "Канал\t" + std::to_string(line);
        r.siteName = "Пункт";
        r.number = "4957001";
        r.fileName = file;
        return r;
    };
    // Backlog files in both dbfs and zvuk; all three rows must reach the register and both files
    // must be removed.
    ASSERT_TRUE(CSpeakBacklog::Save(root / "dbfs/speak.unsaved", {row(1, "20231114\\1.puk"), row(2, "20231114\\2.puk")}));
    ASSERT_TRUE(CSpeakBacklog::Save(root / "zvuk/speak.unsaved", {row(3, "20231114\\3.puk")}));
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(root / "dbfs/speak.unsaved"));
    EXPECT_FALSE(std::filesystem::exists(root / "zvuk/speak.unsaved"));
    CFoxTblSpeak speak;
    ASSERT_TRUE(speak.Open(root / "dbfs/speak.dbf"));
    ASSERT_EQ(speak.RecCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(speak.Goto(n));
        EXPECT_EQ(speak.m_Channel.GetLng(), n);
        EXPECT_EQ(speak.m_Timestart.GetLng(), 1700000000 + n);
        EXPECT_EQ(speak.m_Dlit.GetLng(), 30);
        EXPECT_EQ(speak.m_Channame.GetString(), "Канал " + std::to_string(n));
        EXPECT_EQ(speak.m_Filename.GetString(), "20231114\\" + std::to_string(n) + ".puk");
        EXPECT_EQ(speak.m_Number.GetString(), "4957001");
    }
    // The log names the count and the file it came from, here the two rows from dbfs.
    EXPECT_NE(Log().find(cp::Utf8ToCp1251("Записано в реестр 2 сохранённых записей из " + (root / "dbfs/speak.unsaved"))),
              std::string::npos);
    app.ExitInstance();
}

// Defaults come from empty memory settings; the second start writes an out-of-range 5 for
// Уровень_ответов, expected back as 2, and Автозапуск 0.
TEST_F(DovrelStartTest, DiallingSettingsHaveTheirDefaultsAndLimits) {
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(app.Dialling().zanyato, 3);
    EXPECT_EQ(app.m_nAutoStart, 1);  // read again after the window, with its other default
    EXPECT_EQ(app.Dialling().pervyiKpv, 5);
    EXPECT_EQ(app.Dialling().vremyaNeotveta, 40);
    app.ExitInstance();
    WriteProfileInt(kSettingsSection, "Уровень_ответов", 5);
    WriteProfileInt(kSettingsSection, "Автозапуск", 0);
    int autoStartDuringWindow = -1;
    // Seen from inside window creation, the autostart value must already be the stored 0, so
    // settings are read before the window is made.
    app.m_createMainWindow = [&] {
        autoStartDuringWindow = app.m_nAutoStart;
        return true;
    };
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(app.Dialling().urovenOtvetov, 2);
    EXPECT_EQ(autoStartDuringWindow, 0);
    app.ExitInstance();
}

// Window creation runs after the tables' folder is set and the sound threads are started; its
// false ends the start with kNoWindow and still logs the stop.
TEST_F(DovrelStartTest, TheWindowIsMadeAfterTheSettingsAndItsFailureEndsTheStart) {
    app.m_createMainWindow = [&] {
        // The tables are found in the data root's "dbfs" folder from here on.
        EXPECT_EQ(path::Resolve(FoxGetDefault()), path::Resolve(root / "dbfs/"));
        EXPECT_TRUE(app.SoundThreadsStarted());
        return false;
    };
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    EXPECT_EQ(app.ExitInstance(), dovrel_exit::kNoWindow);
    EXPECT_NE(Log().find(cp::Utf8ToCp1251("Приложение остановлено")), std::string::npos);
}

// Empty and blank passwords give full access, anything else the plain user level; a zapped table
// and one whose only record is deleted both give full access with no box.
TEST_F(DovrelStartTest, AccessLevelFollowsTheStoredPassword) {
    struct Case {
        const char* password;
        int level;
    } cases[] = {{"", ACCESS_FULL}, {"   ", ACCESS_FULL}, {"secret", ACCESS_USER}};
    for (const Case& c : cases) {
        ASSERT_TRUE(CreateFingerTable(root / "dbfs", c.password));
        // Set to -1 before each start so a level left by the previous case cannot pass the check.
        g_AccessLevel = -1;
        ASSERT_TRUE(app.InitInstance({root.Root()}));
        EXPECT_EQ(g_AccessLevel, c.level) << c.password;
        app.ExitInstance();
        app.m_tblFinger.Close();
    }
    // No record at all: no administrator.
    ASSERT_TRUE(CreateFingerTable(root / "dbfs", "secret"));
    {
        // Opened exclusively for read-write, which Zap needs to empty the table.
        CFoxTblFinger finger("finger", UM_EXCL | UM_RDWR);
        ASSERT_TRUE(finger.Open(root / "dbfs/finger.dbf"));
        ASSERT_TRUE(finger.Zap());
    }
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(g_AccessLevel, ACCESS_FULL);
    app.ExitInstance();
    app.m_tblFinger.Close();
    // Its only record marked deleted: the table engine shows no record, so no administrator.
    ASSERT_TRUE(CreateFingerTable(root / "dbfs", "secret"));
    {
        // The record is marked deleted but not packed, so the file still holds its bytes.
        CFoxTblFinger finger;
        ASSERT_TRUE(finger.Open(root / "dbfs/finger.dbf"));
        ASSERT_TRUE(finger.Rewind() && finger.Edit(-1));
        finger.Delete(1);
        ASSERT_TRUE(finger.Write());
    }
    g_AccessLevel = -1;
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(g_AccessLevel, ACCESS_FULL);
    app.ExitInstance();
    EXPECT_EQ(boxes.Count(), 0u);
}

// An exit before any data root must not write a log in the current folder's LOG nor in the
// temporary root's.
TEST_F(DovrelStartTest, NothingIsLoggedWhileTheDataRootIsEmpty) {
    // An exit before any data root was set (the folder of the program holds a LOG folder).
    testutil::TempDir cwd;
    std::filesystem::create_directories(cwd / "LOG");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(cwd.Path());
    SetDataRoot("");
    EXPECT_EQ(app.ExitInstance(), 0);
    // The former working folder is put back before the checks, so later tests run where they
    // started.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(cwd / "LOG"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "LOG"));
}

// Up to 24 hours, inclusive, the time is hours:minutes:seconds; above that, days come first:
// 50*3600+59 seconds are 2 days, 2 hours, 0 minutes and 59 seconds.
TEST(DovrelTexts, RunningTimeInShortAndDayForms) {
    struct Case {
        int64_t seconds;
        const char* log;
        const char* about;
    } cases[] = {
        {0, "Приложение проработало: 00:00:00", "В работе: 00:00:00"},
        {3661, "Приложение проработало: 01:01:01", "В работе: 01:01:01"},
        {24 * 3600, "Приложение проработало: 24:00:00", "В работе: 24:00:00"},
        {25 * 3600, "Приложение проработало: 1 дней 01:00:00", "В работе: 1 дней 01:00:00"},
        {50 * 3600 + 59, "Приложение проработало: 2 дней 02:00:59", "В работе: 2 дней 02:00:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDovrelApp::RunningTimeLogText(c.seconds), c.log);
        EXPECT_EQ(CDovrelApp::UptimeText(c.seconds), c.about);
    }
}

}  // namespace

namespace {

// "Просмотр": the viewer of the data root is started with the root; when there
// is none there nor beside Dovrel, a message says where it was looked for.
TEST_F(DovrelStartTest, TheViewerIsStartedOrItsAbsenceIsTold) {
    // With no Palomir in the root nor beside the running program, StartViewer returns false and
    // one box names both paths tried.
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    boxes.Clear();
    EXPECT_FALSE(app.StartViewer());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("Программа просмотра Palomir не найдена"), std::string::npos);
    EXPECT_NE(boxes.Texts()[0].find(root / "Palomir"), std::string::npos) << boxes.Texts()[0];
    EXPECT_NE(boxes.Texts()[0].find(proc::SelfExeDir() + "Palomir"), std::string::npos) << boxes.Texts()[0];

    const std::string viewer = root / "Palomir";
    // A shell script standing in for the viewer: it writes its first argument into a file inside
    // the folder that argument names, so the file shows both that the viewer ran and what root it
    // was given.
    testutil::WriteFile(viewer, "#!/bin/sh\necho \"$1\" > \"$1/viewer-started\"\n");
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    boxes.Clear();
    EXPECT_TRUE(app.StartViewer());
    EXPECT_EQ(boxes.Count(), 0u);
    // The file is there before the viewer has written it: its whole line is waited for.
    ASSERT_TRUE(testutil::WaitUntil([&] { return testutil::ReadFile(root / "viewer-started") == root.Path() + "\n"; },
                                    10000))
        << testutil::ReadFile(root / "viewer-started");
    // The root is expected to reach the viewer without its trailing separator, as root.Path()
    // followed by the script's newline.
    app.ExitInstance();
}

}  // namespace
