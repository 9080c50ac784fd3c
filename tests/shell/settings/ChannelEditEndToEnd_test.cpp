// A channel edited through the registration window's editor and sheet on a
// simulated recorder: the running line takes the change at once, and it is
// still there when the window starts again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <algorithm>

#include "../view/ViewFixture.h"
#include "shell/DlgLineEdit.h"
#include "shell/DlgChannelPage.h"
#include "shell/DlgSetupAutoOpov.h"
#include "shell/DlgTlfSheet.h"
#include "sim/TelephoneLineModel.h"

namespace {

using viewtest::ViewFixture;

class ChannelEditEndToEndTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // Lines 1 and 2 are telephone lines the tests can call on.
        CRecorderSim::Options options;
        options.folder = simFolder;
        // With one device, every line belongs to device 0, which is the device SetLineModel
        // addresses below.
        options.devices = 1;
        sim = std::make_unique<CRecorderSim>(options);
        for (int line = 1; line <= 2; ++line) {
            // phones is indexed by line number, so slot 0 stays empty and slots 1 and 2 hold the
            // models the scripts run on.
            phones[line] = std::make_shared<CTelephoneLineModel>(static_cast<uint32_t>(line));
            sim->SetLineModel(0, line, phones[line]);
        }
        std::string error;
        // Start reports why it failed through error, and the assertion prints that text.
        ASSERT_TRUE(sim->Start(&error)) << error;
        // A zero result from Register stops the test before any view is started.
        ASSERT_NE(Register(1), 0);
        StartView();
        // The view's editor hook points at CDlgLineEdit::Run, so the dialog runner in each test
        // receives the real editor.
        view->m_runLineEditor = &CDlgLineEdit::Run;
    }
    // The view is destroyed before the devices are stopped, and the new view must load its
    // settings again. The editor hook set in SetUp belonged to the old view, so a test that opens
    // the editor after a restart sets it again.
    void Restart() {
        view.reset();
        app.StopAllDevices();
        StartView();
    }
    // The channels of the register's rows.
    std::vector<int> RegisteredChannels() {
        std::vector<int> channels;
        CFoxTblSpeak speak;
        // Rewind returns false on an empty table, and then the loop adds nothing and the result is
        // empty. Each row's channel is read as a long and narrowed to int.
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next())
            channels.push_back(static_cast<int>(speak.m_Channel.GetLng()));
        // The table is opened and closed on every call, because the wait loop below calls this
        // over and over.
        speak.Close();
        return channels;
    }
    LineConfig ConfigOf(int line) {
        CPhoneLine* l = app.FindLine(line);
        // EXPECT_TRUE is used because ASSERT_TRUE only works in functions that return void.
        EXPECT_TRUE(l);
        std::lock_guard<std::mutex> lock(l->Mutex());
        // The returned LineConfig is built before lock_guard is destroyed, so the copy is made
        // while the mutex is still held.
        return l->Config();
    }

    std::shared_ptr<CTelephoneLineModel> phones[3];
};

TEST_F(ChannelEditEndToEndTest, TheNextCallFollowsTheTypeChosenInTheEditor) {
    // Line 1 becomes "Отключен", line 2 stays a telephone line.
    {
        CDialogRunnerScope runner([](QDialog& d) {
            auto* editor = dynamic_cast<CDlgLineEdit*>(&d);
            if (!editor) return IDCANCEL;
            // Index 0 of the type combo is the type that ConfigOf later reads as 0, the
            // switched-off type.
            editor->m_type->setCurrentIndex(0);
            editor->accept();
            // This returns IDOK only if accept() really left the editor in the Accepted state, so
            // a refused accept counts as a cancel.
            return editor->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        view->EditLineSettings(1);
    }
    for (int line = 1; line <= 2; ++line)
        phones[line]->Run(CLineScript().Wait(300).Ring(1).Wait(300).Lift().Speak(1500).HangUp());
    ASSERT_TRUE(viewtest::WaitUntil(
        [&] {
            // The view is ticked inside the wait so that it handles line events and writes
            // register rows. The wait gives up after 30000 ms.
            view->Tick();
            return phones[1]->Done() && phones[2]->Done() && !RegisteredChannels().empty();
        },
        30000));
    // Recordings that were still being finished are written by the next ticks.
    for (int i = 0; i < 20; ++i) {
        view->Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::vector<int> channels = RegisteredChannels();
    // Channel 2 must appear at least once. Channel 1 must never appear.
    EXPECT_NE(std::find(channels.begin(), channels.end(), 2), channels.end());
    EXPECT_EQ(std::find(channels.begin(), channels.end(), 1), channels.end()) << "a line switched off recorded";
}

TEST_F(ChannelEditEndToEndTest, ALineSwitchedOffInTheEditorStopsRecordingAtOnceAndAfterARestart) {
    {
        CDialogRunnerScope runner([](QDialog& d) {
            auto* editor = dynamic_cast<CDlgLineEdit*>(&d);
            if (!editor) return IDCANCEL;
            editor->m_type->setCurrentIndex(0);
            editor->accept();
            return editor->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        view->EditLineSettings(3);
    }
    EXPECT_EQ(ConfigOf(3).type, 0);
    // OnStartRecording works on m_nCurRecNo, so the record number must be set before the call.
    view->m_nCurRecNo = 3;
    view->OnStartRecording();
    // The refusal must be the only message box shown.
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{
                  "Регистрация по каналу 3 невозможна !!!\r\nВозможно он заблокирован или неисправность в оборудовании"});
    // Line 2 is not touched.
    EXPECT_EQ(ConfigOf(2).type, 3);

    Restart();
    // The editor hook is set again because Restart built a new view.
    view->m_runLineEditor = &CDlgLineEdit::Run;
    EXPECT_EQ(ConfigOf(3).type, 0);
    // The boxes are cleared so the count covers only the attempt made after the restart.
    boxes.Clear();
    view->m_nCurRecNo = 3;
    view->OnStartRecording();
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(ChannelEditEndToEndTest, AGreetingChosenInTheSheetIsTakenByTheRunningLine) {
    {
        CDialogRunnerScope runner([](QDialog& d) {
            auto* editor = dynamic_cast<CDlgLineEdit*>(&d);
            if (!editor) return IDCANCEL;
            // m_runMore runs the sheet that OnMoreSettings opens. Here page 6 takes the warning
            // and greeting fields, and page 0 takes the release time.
            editor->m_runMore = [](QDialog& s) {
                auto* sheet = dynamic_cast<CDlgTlfSheet*>(&s);
                CDlgChannelPage* warning = sheet->Page(6);
                warning->Type("antictc", "2");
                warning->Type("en_privet", "1");
                warning->Type("f_privet", "privet.puk");
                sheet->Page(0)->Type("timotboj", "800");
                sheet->accept();
                return sheet->result() == QDialog::Accepted ? IDOK : IDCANCEL;
            };
            // The sheet's OK comes first, and then the editor itself is accepted.
            editor->OnMoreSettings();
            editor->accept();
            return editor->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        view->EditLineSettings(2);
    }
    LineConfig c = ConfigOf(2);
    EXPECT_EQ(c.warning, 2);
    EXPECT_TRUE(c.greetingEnable);
    EXPECT_EQ(c.greetingFile, "privet.puk");
    // The expected frame count comes from ReleaseFramesOf applied to the same typed text, rather
    // than from a literal number.
    EXPECT_EQ(c.releaseFrames, ReleaseFramesOf("800"));
    EXPECT_NE(ConfigOf(1).greetingFile, "privet.puk");

    // After the restart all three values must be read back from storage.
    Restart();
    c = ConfigOf(2);
    EXPECT_EQ(c.warning, 2);
    EXPECT_EQ(c.greetingFile, "privet.puk");
    EXPECT_EQ(c.releaseFrames, ReleaseFramesOf("800"));
}

TEST_F(ChannelEditEndToEndTest, APlainUserIsRefusedTheEditor) {
    // The access level is global, so it is put back to ACCESS_FULL at the end for the tests that
    // follow.
    g_AccessLevel = ACCESS_USER;
    int editors = 0;
    CDialogRunnerScope runner([&](QDialog&) {
        ++editors;
        return IDCANCEL;
    });
    view->EditLineSettings(2);
    // No editor may be opened for this user; the only thing shown is the administrator-only box.
    EXPECT_EQ(editors, 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Доступно только для администратора !!!!"});
    g_AccessLevel = ACCESS_FULL;
}

}  // namespace
