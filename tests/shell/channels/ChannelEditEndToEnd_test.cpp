// A channel edited through the registration window's editor and sheet on a
// simulated recorder: the running line takes the change at once, and it is
// still there when the window starts again; an answer message recorded in the
// sheet answers the line's next call.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>

#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/RecordSound.h"
#include "engine/sound/WavFile.h"
#include "engine/sound/WriteSoundFile.h"
#include "notify/voice/DlgFileName.h"
#include "notify/voice/DlgPleer.h"
#include "platform/Text.h"
#include "shell/ViewFixture.h"
#include "shell/app/SoundThreads.h"
#include "shell/channels/DlgChannelPage.h"
#include "shell/channels/DlgLineEdit.h"
#include "shell/channels/DlgTlfSheet.h"
#include "shell/settings/DlgSetupAutoOpov.h"
#include "sim/TelephoneLineModel.h"

namespace {

using viewtest::ViewFixture;

// How the window's runner reports a dialog closed with `d`'s result.
int Answer(const QDialog& d) { return d.result() == QDialog::Accepted ? IDOK : IDCANCEL; }

class ChannelEditEndToEndTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // Lines 1 and 2 are telephone lines the tests can call on.
        CRecorderSim::Options options;
        options.folder = simFolder;
        options.devices = 1;
        sim = std::make_unique<CRecorderSim>(options);
        for (int line = 1; line <= 2; ++line) {
            phones[line] = std::make_shared<CTelephoneLineModel>(static_cast<uint32_t>(line));
            sim->SetLineModel(0, line, phones[line]);
        }
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        ASSERT_NE(Register(1), 0);
        Start();
    }
    // The window, with its real channel editor.
    void Start() {
        StartView();
        view->m_runLineEditor = &CDlgLineEdit::Run;
    }
    void Restart() {
        view.reset();
        app.StopAllDevices();
        Start();
    }

    // The editor of `line` opened from the window: `fill` types into it, then
    // OK. The dialogs opened from it in turn go to `others` (cancelled without).
    void EditLine(int line, const std::function<void(CDlgLineEdit&)>& fill, const DialogRunnerFn& others = {}) {
        CDialogRunnerScope runner([&](QDialog& d) {
            auto* editor = dynamic_cast<CDlgLineEdit*>(&d);
            if (!editor) return others ? others(d) : IDCANCEL;
            fill(*editor);
            editor->accept();
            return Answer(*editor);
        });
        view->EditLineSettings(line);
    }
    // The editor of `line`, its additional settings: `fill` types into the
    // sheet, then OK in the sheet and in the editor.
    void EditSheet(int line, const std::function<void(CDlgTlfSheet&)>& fill, const DialogRunnerFn& others = {}) {
        EditLine(
            line,
            [&](CDlgLineEdit& editor) {
                editor.m_runMore = [&](QDialog& d) {
                    auto* sheet = dynamic_cast<CDlgTlfSheet*>(&d);
                    if (!sheet) {
                        ADD_FAILURE() << "the additional settings are not the channel's sheet";
                        return IDCANCEL;
                    }
                    fill(*sheet);
                    sheet->accept();
                    return Answer(*sheet);
                };
                editor.OnMoreSettings();
            },
            others);
    }
    // "Отключен" chosen in the editor of `line`.
    void SwitchOff(int line) {
        EditLine(line, [](CDlgLineEdit& editor) { editor.m_type->setCurrentIndex(0); });
    }

    // Ticks the window until `done`; false on time-out.
    template <class Pred>
    bool TickUntil(Pred done) {
        return viewtest::WaitUntil(
            [&] {
                view->Tick();
                return done();
            },
            30000);
    }
    // No line of the device records or writes a recording's file, and every
    // recording finished before is in the register.
    bool RecordingsRegistered() {
        for (int line = 1; line <= 4; ++line) {
            CPhoneLine* l = app.FindLine(line);
            if (!l) continue;
            std::lock_guard<std::mutex> lock(l->Mutex());
            if (l->IsFileBeingWritten()) return false;
        }
        // A line hands its row on before its file counts as written.
        view->Tick();
        return app.m_arrBaseRec.Empty();
    }
    // The channels of the register's rows.
    std::vector<int> RegisteredChannels() {
        std::vector<int> channels;
        CFoxTblSpeak speak;
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next())
            channels.push_back(static_cast<int>(speak.m_Channel.GetLng()));
        speak.Close();
        return channels;
    }
    bool Registered(int channel) {
        const std::vector<int> channels = RegisteredChannels();
        return std::find(channels.begin(), channels.end(), channel) != channels.end();
    }
    LineConfig ConfigOf(int line) {
        CPhoneLine* l = app.FindLine(line);
        EXPECT_TRUE(l);
        std::lock_guard<std::mutex> lock(l->Mutex());
        return l->Config();
    }

    std::shared_ptr<CTelephoneLineModel> phones[3];
};

TEST_F(ChannelEditEndToEndTest, TheNextCallFollowsTheTypeChosenInTheEditor) {
    // Line 1 becomes "Отключен", line 2 stays a telephone line.
    SwitchOff(1);
    for (int line = 1; line <= 2; ++line)
        phones[line]->Run(CLineScript().Wait(300).Ring(1).Wait(300).Lift().Speak(1500).HangUp());
    // Line 2's call is registered. Both lines go through the same frames, so
    // by then a recording of line 1 would be over too, and in the register.
    ASSERT_TRUE(TickUntil([&] { return phones[1]->Done() && phones[2]->Done() && Registered(2); }));
    ASSERT_TRUE(TickUntil([&] { return RecordingsRegistered(); }));
    EXPECT_TRUE(Registered(2));
    EXPECT_FALSE(Registered(1)) << "a line switched off recorded";
}

TEST_F(ChannelEditEndToEndTest, ALineSwitchedOffInTheEditorStopsRecordingAtOnceAndAfterARestart) {
    SwitchOff(3);
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "at once");
        if (restarted) {
            Restart();
            boxes.Clear();
        }
        EXPECT_EQ(ConfigOf(3).type, 0);
        // Line 2 is not touched.
        EXPECT_EQ(ConfigOf(2).type, 3);
        view->m_nCurRecNo = 3;
        view->OnStartRecording();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Регистрация по каналу 3 невозможна !!!\r\nВозможно он "
                                                          "заблокирован или неисправность в оборудовании"});
    }
}

TEST_F(ChannelEditEndToEndTest, AGreetingChosenInTheSheetIsTakenByTheRunningLine) {
    EditSheet(2, [](CDlgTlfSheet& sheet) {
        CDlgChannelPage* warning = sheet.Page(6);
        warning->Type("antictc", "2");
        warning->Type("en_privet", "1");
        warning->Type("f_privet", "privet.puk");
        sheet.Page(0)->Type("timotboj", "800");
    });
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "at once");
        if (restarted) Restart();
        const LineConfig c = ConfigOf(2);
        EXPECT_EQ(c.warning, 2);
        EXPECT_TRUE(c.greetingEnable);
        EXPECT_EQ(c.greetingFile, "privet.puk");
        EXPECT_EQ(c.releaseFrames, ReleaseFramesOf("800"));
        EXPECT_NE(ConfigOf(1).greetingFile, "privet.puk");
    }
}

// "Запись сообщения" on the answering machine's page records the answer
// message from the sound card (here the fake one) through the program's sound
// threads; the saved message is the line's answer on its next call.
class RecordedAnswerTest : public ChannelEditEndToEndTest {
protected:
    static constexpr int kWait = 20000;
    void SetUp() override {
        ChannelEditEndToEndTest::SetUp();
        // The recorder writes "sound.wav" in the program's folder: this test's own.
        oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(root.Root());
        sound.Start(CSoundThreads::FilePlayer::Puk, 0);
    }
    void TearDown() override {
        EXPECT_TRUE(sound.Stop(CSoundThreads::DovrelQuitOrder()));
        std::filesystem::current_path(oldFolder);
        ChannelEditEndToEndTest::TearDown();
    }
    static uint8_t Voice(uint64_t i) { return static_cast<uint8_t>((i * 7) ^ (i >> 8)); }
    // "ЗАПИСЬ", a second of the card's signal, "СТОП".
    void RecordASecond(CDlgPleer& pleer) {
        const uint64_t start = card.InputProduced();
        card.SetInputSignal([start](uint64_t i) { return Voice(i - start); });
        pleer.OnRecord();
        ASSERT_TRUE(pleer.Core().m_bRecording);
        ASSERT_TRUE(viewtest::WaitUntil(
            [&] { return sound.Writer()->IsFileOpen() && card.QueuedInput() >= 25; }, kWait));
        for (int step = 0; step < 20; ++step) {
            ASSERT_TRUE(card.WaitForQueuedInput(25, kWait));
            card.Advance(50);
        }
        pleer.OnRecord();
        ASSERT_TRUE(viewtest::WaitUntil([&] { return !sound.Recorder()->IsRecording(); }, kWait));
    }

    CFakeSoundDevice card;
    CSoundDeviceScope cardScope{&card};
    CSoundThreads sound;
    std::filesystem::path oldFolder;
};

TEST_F(RecordedAnswerTest, AMessageRecordedInTheSheetAnswersTheNextCall) {
    int recorders = 0;
    EditSheet(
        2,
        [](CDlgTlfSheet& sheet) {
            CDlgChannelPage* answering = sheet.Page(4);
            answering->Type("autoa_used", "1");
            answering->Type("autoa_ring", "1");
            answering->Button(1150)->click();  // "Запись сообщения"
        },
        [&](QDialog& d) {
            if (auto* pleer = dynamic_cast<CDlgPleer*>(&d)) {
                ++recorders;
                EXPECT_EQ(pleer->windowTitle().toStdString(), "Звукозапись");
                pleer->Core().m_nStopWaitMs = 0;
                pleer->OnInitDialog();
                EXPECT_TRUE(pleer->Core().m_bRecordMode);
                RecordASecond(*pleer);
                if (HasFatalFailure()) return IDCANCEL;
                pleer->OnSaveAs();
                return Answer(*pleer);
            }
            if (auto* names = dynamic_cast<CDlgFileName*>(&d)) {
                names->Edit()->setText("Ответ канала 2");
                names->OkButton()->click();
                return Answer(*names);
            }
            return IDCANCEL;
        });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(recorders, 1);
    // The channel's record and the running line name the new message.
    CFoxTblLines lines;
    ASSERT_TRUE(lines.Goto(2));
    EXPECT_EQ(txt::Trim(lines.m_Answ_path.GetString()), "Ответ канала 2.wav");
    lines.Close();
    const LineConfig config = ConfigOf(2);
    EXPECT_EQ(config.answerFile, "Ответ канала 2.wav");
    EXPECT_TRUE(config.autoAnswer);
    CWavReader wav;
    ASSERT_EQ(wav.Open(root / "opovwave/Ответ канала 2.wav"), CWavReader::kOk);
    std::vector<uint8_t> recorded(static_cast<size_t>(wav.DataSize()));
    ASSERT_GE(recorded.size(), 12000u);
    ASSERT_EQ(wav.Read(recorded.data(), recorded.size()), recorded.size());
    for (size_t i = 0; i < recorded.size(); i += 997) ASSERT_EQ(recorded[i], Voice(i)) << i;

    // The next call: line 2 answers after the first ring with the recorded voice.
    phones[2]->KeepSamples(true);
    phones[2]->Run(CLineScript().Wait(300).Ring(1).Wait(8000));
    const std::vector<uint8_t> middle(recorded.begin() + 2000, recorded.begin() + 8000);
    auto heard = [&] {
        const std::vector<uint8_t> received = phones[2]->ReceivedSamples();
        return std::search(received.begin(), received.end(), middle.begin(), middle.end()) != received.end();
    };
    EXPECT_TRUE(TickUntil(heard));
}

TEST_F(ChannelEditEndToEndTest, APlainUserIsRefusedTheEditor) {
    g_AccessLevel = ACCESS_USER;
    int editors = 0;
    CDialogRunnerScope runner([&](QDialog&) {
        ++editors;
        return IDCANCEL;
    });
    view->EditLineSettings(2);
    EXPECT_EQ(editors, 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Доступно только для администратора !!!!"});
    g_AccessLevel = ACCESS_FULL;
}

}  // namespace
