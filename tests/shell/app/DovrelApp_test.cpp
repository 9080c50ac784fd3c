#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestUtil.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "fox/Fox.h"
#include "shell/DovrelApp.h"
#include "shell/RecorderTables.h"
#include "platform/ShellGlobals.h"

namespace {

class DovrelStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "zvuk");
        std::filesystem::create_directories(root / "LOG");
        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        prevProfile = SetProfileStore(&settings);
        prevIni = SetWinIniStore(&ini);
        app.m_nSoundSettleMs = 0;
        app.m_strInstanceName = "no-such-program-for-this-test";
        fsys::SetDriveTypeClassifier([this](const std::string&) { return driveType; });
    }
    void TearDown() override {
        fsys::SetDriveTypeClassifier({});
        SetProfileStore(prevProfile);
        SetWinIniStore(prevIni);
        SetDataRoot("");
    }
    std::string Log() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(root / "LOG")) all += testutil::ReadFile(e.path());
        return all;
    }

    testutil::TempDir root;
    CMemorySettingsStore settings, ini;
    ISettingsStore* prevProfile = nullptr;
    ISettingsStore* prevIni = nullptr;
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};
    int driveType = fsys::DRIVE_FIXED;
    CDovrelApp app;
};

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
        EXPECT_EQ(app.ExitInstance(), 0);
    }
}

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

TEST_F(DovrelStartTest, WithoutZvukTheProgramEnds) {
    std::filesystem::remove_all(root / "zvuk");
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Отсутствует дирктория ZVUK.\r\nРабота невозможна."});
    app.ExitInstance();
}

// The write test must fail, whoever runs the tests: a file standing where the
// zvuk folder belongs refuses the test file to root too (as CI runs); a folder
// without write permission is tried as well where it means something (not root,
// whom permissions do not stop).
TEST_F(DovrelStartTest, AZvukFolderWithoutWriteAccessEndsTheProgram) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool skipForRoot;
        std::function<void()> make;
        std::function<void()> undo;
    } cases[] = {
        {"a file in place of the zvuk folder", false,
         [&] {
             fs::remove_all(root / "zvuk");
             testutil::WriteFile(root / "zvuk", "not a folder");
         },
         [&] {
             fs::remove(root / "zvuk");
             fs::create_directories(root / "zvuk");
         }},
        {"a zvuk folder without write permission", true,
         [&] { fs::permissions(root / "zvuk", fs::perms::owner_read | fs::perms::owner_exec); },
         [&] { fs::permissions(root / "zvuk", fs::perms::owner_all); }},
    };
    int tried = 0;
    for (const Case& c : cases) {
        if (c.skipForRoot && geteuid() == 0) continue;
        SCOPED_TRACE(c.name);
        ++tried;
        boxes.Clear();
        c.make();
        EXPECT_FALSE(app.InitInstance({root.Root()}));
        c.undo();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Отсутствует дирктория ZVUK.\r\nРабота невозможна."});
        EXPECT_FALSE(app.SoundThreadsStarted());
        EXPECT_FALSE(fs::exists(root / "zvuk/tmp.bum"));
        app.ExitInstance();
    }
    EXPECT_GE(tried, 1);
}

TEST_F(DovrelStartTest, RootWithoutSeparatorGetsOneAndTheWriteTestFileStays) {
    std::filesystem::rename(root / "zvuk", root / "ZVUK");
    ASSERT_TRUE(app.InitInstance({root.Path()}));
    EXPECT_EQ(g_strRootDir, root.Root());
    EXPECT_EQ(g_strZvukDir, root.Root() + "zvuk\\");
    EXPECT_TRUE(std::filesystem::exists(root / "ZVUK/tmp.bum"));
    EXPECT_TRUE(app.SoundThreadsStarted());
    app.ExitInstance();
    EXPECT_FALSE(app.SoundThreadsStarted());
    std::string log = Log();
    EXPECT_NE(log.find("+++++++++++++++++++++++++++++++++++++\r\n"), std::string::npos);
    EXPECT_NE(log.find(cp::Utf8ToCp1251("Приложение запущено \r\n")), std::string::npos);
    EXPECT_NE(log.find(cp::Utf8ToCp1251("Приложение проработало: 00:00:0")), std::string::npos);
    EXPECT_NE(log.find(cp::Utf8ToCp1251("Приложение остановлено\r\n")), std::string::npos);
}

TEST_F(DovrelStartTest, ASecondInstanceIsRefused) {
    // Two running processes whose name holds the one looked for.
    pid_t a = 0, b = 0;
    ASSERT_TRUE(proc::Launch("sleep", {"30"}, &a));
    ASSERT_TRUE(proc::Launch("sleep", {"30"}, &b));
    app.m_strInstanceName = "sleep";
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Приложение уже запущено !!!"});
    EXPECT_EQ(boxes.Requests()[0].flags & MB_ICONMASK, MB_ICONERROR);
    kill(a, SIGTERM);
    kill(b, SIGTERM);
    app.ExitInstance();
}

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
    app.m_createMainWindow = [&] {
        autoStartDuringWindow = app.m_nAutoStart;
        return true;
    };
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(app.Dialling().urovenOtvetov, 2);
    EXPECT_EQ(autoStartDuringWindow, 0);
    app.ExitInstance();
}

TEST_F(DovrelStartTest, TheWindowIsMadeAfterTheSettingsAndItsFailureEndsTheStart) {
    app.m_createMainWindow = [&] {
        // The tables are found in the data root's "dbfs" folder from here on.
        EXPECT_EQ(path::Resolve(FoxGetDefault()), path::Resolve(root / "dbfs/"));
        EXPECT_TRUE(app.SoundThreadsStarted());
        return false;
    };
    EXPECT_FALSE(app.InitInstance({root.Root()}));
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_NE(Log().find(cp::Utf8ToCp1251("Приложение остановлено")), std::string::npos);
}

TEST_F(DovrelStartTest, AccessLevelFollowsTheStoredPassword) {
    struct Case {
        const char* password;
        int level;
    } cases[] = {{"", ACCESS_FULL}, {"   ", ACCESS_FULL}, {"secret", ACCESS_USER}};
    for (const Case& c : cases) {
        ASSERT_TRUE(CreateFingerTable(root / "dbfs", c.password));
        g_AccessLevel = -1;
        ASSERT_TRUE(app.InitInstance({root.Root()}));
        EXPECT_EQ(g_AccessLevel, c.level) << c.password;
        app.ExitInstance();
        app.m_tblFinger.Close();
    }
    // No record at all: no administrator.
    ASSERT_TRUE(CreateFingerTable(root / "dbfs", "secret"));
    {
        CFoxTblFinger finger("finger", UM_EXCL | UM_RDWR);
        ASSERT_TRUE(finger.Open(root / "dbfs/finger.dbf"));
        ASSERT_TRUE(finger.Zap());
    }
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(g_AccessLevel, ACCESS_FULL);
    app.ExitInstance();
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DovrelStartTest, NothingIsLoggedWhileTheDataRootIsEmpty) {
    // An exit before any data root was set (the folder of the program holds a LOG folder).
    testutil::TempDir cwd;
    std::filesystem::create_directories(cwd / "LOG");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(cwd.Path());
    SetDataRoot("");
    EXPECT_EQ(app.ExitInstance(), 0);
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(cwd / "LOG"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "LOG"));
}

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
