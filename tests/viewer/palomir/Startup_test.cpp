// Start-up: the command line, the access test of the register, the
// administrator password and the rights it gives, restore mode, the main window
// with its panes, and the program started as Dovrel starts it.
#include <gtest/gtest.h>

#include "platform/qt/PasswordHash.h"

#include <QDialog>
#include <QLabel>
#include <sys/stat.h>
#include <unistd.h>

#include "SpawnedProgram.h"
#include "ViewerFixture.h"
#include "platform/Text.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayPukSound.h"
#include "platform/qt/DialogRunner.h"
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

TEST(Startup, RefusesARootWithoutARegister) {
    testutil::TempDir dir;
    QuietApp q;
    EXPECT_FALSE(q.app.InitInstance({dir.Path()}));
    EXPECT_EQ(q.boxes.Texts(), std::vector<std::string>{"Ошибка доступа к файлу '" + dir.Path() + "/dbfs/speak.dbf' !"});
    EXPECT_FALSE(q.app.m_pMainWnd);
}

TEST(Startup, RestoreModeNeedsTheAdministrator) {
    ViewerRoot root;
    ASSERT_TRUE(CreateFingerTable(root.Dbfs(), "admin"));
    for (const char* entry : {"wrong", "admin"}) {
        QuietApp q;
        q.app.m_strCurrentFolder = root.Root();
        std::vector<std::string> restored;
        q.app.m_runRestore = [&restored](const std::string& r) { restored.push_back(r); };
        bool once = false;
        q.app.m_askPassword = [&](std::string& e) {
            if (once) return false;  // Cancel after the first entry
            once = true;
            e = entry;
            return true;
        };
        EXPECT_FALSE(q.app.InitInstance({"ReStOrE"}));
        EXPECT_FALSE(q.app.m_pMainWnd);
        if (std::string(entry) == "admin")
            EXPECT_EQ(restored, std::vector<std::string>{root.Root()});
        else
            EXPECT_TRUE(restored.empty());
    }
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
    // Its output; it has to end by itself, normally and with 0.
    auto run = [&](const std::string& arg) {
        EXPECT_EQ(palomir.Run({arg}, dir / "palomir.out", 60000), 0) << palomir.Output();
        return palomir.Output();
    };
    const std::string ok = run(rootPath);
    EXPECT_EQ(ok.find("Ошибка доступа"), std::string::npos) << ok;
    const std::string refused = run(dir / "nothing");
    EXPECT_NE(refused.find("Ошибка доступа к файлу '" + (dir / "nothing") + "/dbfs/speak.dbf' !"), std::string::npos)
        << refused;
}
