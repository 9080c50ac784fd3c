// What an operator meets in Dovrel's small windows: the dialogs as wide as
// their captions (about box, message chooser, schedule), and "Обновление
// программы", which says which page it opens or that no browser starts.
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "CaptionCheck.h"
#include "notify/extbase/DlgRaspExtOpv.h"
#include "notify/remote/DlgRemouteAlarm.h"
#include "notify/voice/DlgOpovFileGet.h"
#include "platform/Text.h"
#include "shell/FrameFixture.h"
#include "shell/frame/AboutDlg.h"
#include "shell/frame/MainFrame.h"

namespace {

using frametest::FrameFixture;
using frametest::WaitUntil;

using OperatorScreensTest = FrameFixture;

// Each factory builds a fresh dialog for the shared width check. The second about box gets its own
// texts, so captions passed in by the caller are measured as well as the default ones.
TEST_F(OperatorScreensTest, DialogsAreAsWideAsTheirCaptions) {
    AboutTexts console;
    console.title = "О программе Brenvik";
    console.name = "Brenvik, версия 1.28";
    testutil::ExpectDialogsAsWideAsTheirCaptions({
        {"about box", [] { return std::make_unique<CAboutDlg>(); }},
        {"Brenvik's about box", [&] { return std::make_unique<CAboutDlg>(nullptr, console); }},
        {"message chooser", [&] { return std::make_unique<CDlgOpovFileGet>(root.Root()); }},
        {"schedule", [] { return std::make_unique<CDlgRaspExtOpv>(std::array<extbase::DayWindow, 7>{}); }},
    });
}

TEST_F(OperatorScreensTest, TheExecutorsCountsLineUpTheirColons) {
    CDlgRemouteAlarm window;
    // The trailing spaces pad every heading to nine characters. In a fixed-pitch font all three
    // therefore end at the same x, and the colons that follow them line up.
    const char* const heads[] = {"ВСЕГО    ", "ОПОВЕЩЕНО", "УДАЛЕНО  "};
    int colon = -1;
    for (int i = 0; i < 3; ++i) {
        // The labels are found by object name: static1135, static1136 and static1137 for i = 0, 1
        // and 2.
        auto* label = window.findChild<QLabel*>(QString("static%1").arg(1135 + i));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(QFontInfo(label->font()).fixedPitch()) << QFontInfo(label->font()).family().toStdString();
        const int at = QFontMetrics(label->font()).horizontalAdvance(QString::fromUtf8(heads[i]));
        // The first heading's width becomes the reference that the other two headings must match.
        if (colon < 0) colon = at;
        EXPECT_EQ(at, colon) << heads[i];
    }
}

class ProgramUpdateTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // PATH is saved here and restored in TearDown, because these tests overwrite it to choose
        // which xdg-open is found. A null from getenv is kept as an empty string.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        WriteProfileString(kSettingsSection, "UpdatePage", "https://example.org/новые-версии");
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        FrameFixture::TearDown();
    }
    // A desktop whose "xdg-open" notes what it was asked to open.
    void DesktopThatNotes() {
        const std::string bin = root / "bin";
        std::filesystem::create_directories(bin);
        // The script writes its first argument to opened.tmp and then moves it to opened. The file
        // the test waits for therefore appears only with its whole content.
        testutil::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (root / "opened.tmp") +
                                                   "\"\nmv \"" + (root / "opened.tmp") + "\" \"" +
                                                   (root / "opened") + "\"\n");
        chmod((bin + "/xdg-open").c_str(), 0755);
        // The notes directory goes first in PATH, so this xdg-open is found before any other.
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    std::string oldPath;
};

TEST_F(ProgramUpdateTest, TheOperatorIsToldWhichPageOpens) {
    DesktopThatNotes();
    CMainFrame frame;
    ASSERT_TRUE(frame.Commands().Dispatch(ID_PROGRAM_UPDATE));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts().front(),
              txt::Format(dovrel_text::kUpdateOpening, "https://example.org/новые-версии"));
    // The file may appear only after Dispatch has returned, so the test polls for it rather than
    // checking once.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(root / "opened"); }));
    EXPECT_EQ(testutil::ReadFile(root / "opened"), "https://example.org/новые-версии");
}

// The system's reason is quoted in the words of the message around it.
TEST_F(ProgramUpdateTest, WithoutABrowserTheOperatorIsToldAndGetsTheAddress) {
    const struct {
        const char* name;
        bool handler;  // an "xdg-open" that may not be run is there
        const char* reason;
    } cases[] = {
        {"no handler", false, "нет такого файла или папки"},
        {"a handler that may not be run", true, "нет доступа"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        // Each case gets a directory of its own named after it. PATH is then set to that directory
        // alone, so no other xdg-open can be found.
        const std::string bin = root / c.name;
        std::filesystem::create_directories(bin);
        if (c.handler) {
            testutil::WriteFile(bin + "/xdg-open", "#!/bin/sh\n");
            // Mode 0644 leaves the script without execute permission, which gives the "нет
            // доступа" reason. The other case has no file at all, which gives "нет такого файла
            // или папки".
            ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0644), 0);
        }
        setenv("PATH", bin.c_str(), 1);
        EXPECT_FALSE(app.OnProgramUpdate());
        ASSERT_EQ(boxes.Count(), 1u);
        const std::string text = boxes.Texts().front();
        // rfind from position 0 can only match at the very start. This checks that the message
        // begins with the quoted reason followed by CRLF.
        EXPECT_EQ(text.rfind(std::string("Браузер не запускается (") + c.reason + ").\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("https://example.org/новые-версии"), std::string::npos) << text;
    }
}

}  // namespace
