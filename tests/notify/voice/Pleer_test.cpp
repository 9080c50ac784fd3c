// Voice messages: recording through the program's sound threads on the fake
// sound card, saving, replacing and playing back; the saves that fail; the
// time limit; the name dialog and the chooser.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>

#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/RecordSound.h"
#include "engine/sound/WavFile.h"
#include "engine/sound/WriteSoundFile.h"
#include "notify/NotifyFixture.h"
#include "notify/voice/DlgFileName.h"
#include "notify/voice/DlgOpovFileGet.h"
#include "notify/voice/DlgPleer.h"
#include "notify/voice/PleerCore.h"
#include "platform/FileSys.h"
#include "platform/WindowMsg.h"

namespace {

// Upper bound in milliseconds for every wait on the sound threads and the fake card.
constexpr int kWait = 10000;

// Pointers travel to the sound threads as the LPARAM of a thread message.
LPARAM L(const void* p) { return reinterpret_cast<LPARAM>(p); }

class PleerTest : public notifytest::NotifyFixture {
protected:
    void SetUp() override {
        NotifyFixture::SetUp();
        // Each of the four threads uses the same fake card with no settle delay, and is started
        // before any message is posted to it.
        for (CSoundThread* t : std::initializer_list<CSoundThread*>{&out, &file, &rec, &writer}) {
            t->SetDevice(&dev);
            t->SetSettleMs(0);
            t->CreateThread();
        }
        // Gives the recorder the writer thread to pass its recorded data to.
        rec.PostThreadMessage(WM_REC_SET_WRITER, 0, L(&writer));
        recording = root / "sound.wav";
        g_strPleerFile = "sound.wav";
    }
    // The file player and the recorder are stopped and awaited first, then the writer and the card
    // player.
    void TearDown() override {
        file.PostThreadMessage(WM_PLAY_QUIT);
        rec.PostThreadMessage(WM_REC_QUIT);
        EXPECT_TRUE(file.WaitForExit(kWait));
        EXPECT_TRUE(rec.WaitForExit(kWait));
        writer.PostThreadMessage(WM_REC_QUIT);
        out.PostThreadMessage(WM_WAVEOUT_QUIT);
        EXPECT_TRUE(writer.WaitForExit(kWait));
        EXPECT_TRUE(out.WaitForExit(kWait));
        NotifyFixture::TearDown();
    }
    // Wires a core to the fixture's threads and paths, sets the mode, and zeroes the stop wait so
    // that Close does not pause. Open then acts according to the mode, as the tests check.
    void Setup(CPleerCore& core, bool recordMode, bool inPlace = false, const std::string& name = "") {
        core.m_pRecorder = &rec;
        core.m_pCardPlayer = &out;
        core.m_pFilePlayer = &file;
        core.m_pWriter = &writer;
        core.m_strRoot = root.Root();
        core.m_strRecordFile = recording;
        core.m_bRecordMode = recordMode;
        core.m_bSaveInPlace = inPlace;
        core.m_strSaveName = name;
        core.m_nStopWaitMs = 0;
        core.Open();
    }
    // Records `ms` of the signal through the dialog's record button (twice pressed).
    void Record(CPleerCore& core, std::function<uint8_t(uint64_t)> signal, int ms) {
        // The card counts its bytes over all recordings; each recording starts the signal anew.
        const uint64_t start = dev.InputProduced();
        // The signal is shifted by the card's count at the start, so each recording begins at
        // sample 0 of its signal.
        dev.SetInputSignal([signal, start](uint64_t i) { return signal(i - start); });
        core.OnRecord();
        ASSERT_TRUE(core.m_bRecording);
        // Recording is only timed once the writer has its file open and the card holds queued
        // input.
        ASSERT_TRUE(testutil::WaitUntil([&] { return writer.IsFileOpen() && dev.QueuedInput() >= 25; }, kWait));
        // Advances the card 50 ms per step, so 1000 ms gives 20 steps.
        for (int step = 0; step < ms / 50; ++step) {
            ASSERT_TRUE(dev.WaitForQueuedInput(25, kWait));
            dev.Advance(50);
        }
        // The second press stops recording, and the wait after it lets the recorder thread finish.
        core.OnRecord();
        EXPECT_FALSE(core.m_bRecording);
        ASSERT_TRUE(testutil::WaitUntil([&] { return !rec.IsRecording(); }, kWait));
    }
    static std::string Expected(std::function<uint8_t(uint64_t)> signal, size_t n) {
        std::string s;
        // One byte per sample, so n samples make n bytes.
        for (uint64_t i = 0; i < n; ++i) s.push_back(static_cast<char>(signal(i)));
        return s;
    }
    static std::string Samples(const std::string& path) {
        CWavReader r;
        // "(no file)" never equals an expected sample string, so a file that fails to open fails
        // the comparison.
        if (r.Open(path) != CWavReader::kOk) return "(no file)";
        std::string s(static_cast<size_t>(r.DataSize()), '\0');
        r.Read(reinterpret_cast<uint8_t*>(s.data()), s.size());
        return s;
    }
    // Plays `path` in play mode and returns the bytes the card played.
    std::string PlayBack(const std::string& path, size_t n) {
        dev.ClearOutputLog();
        g_strPleerFile = path;
        CPleerCore player;
        Setup(player, false);
        EXPECT_TRUE(player.m_bPlaying);
        EXPECT_EQ(player.m_strPlayText, "CTOП");
        EXPECT_FALSE(player.m_bRecordEnabled);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        // Plays the card one buffer at a time as the file player queues them, until n bytes are
        // played or kWait runs out.
        while (dev.PlayedBytes().size() < n && std::chrono::steady_clock::now() < end)
            if (dev.WaitForQueuedOutput(1, 2)) dev.PlayOne();
        player.Close();
        return dev.PlayedBytes();
    }

    CFakeSoundDevice dev;
    CPlaySound out{8000, 8};
    CPlayNormSound file;
    CRecordSound rec;
    CWriteSoundFile writer;
    std::string recording;
};

uint8_t First(uint64_t i) { return static_cast<uint8_t>((i * 7) ^ (i >> 8)); }
uint8_t Second(uint64_t i) { return static_cast<uint8_t>(255 - (i % 199)); }

TEST_F(PleerTest, RecordedSavedReplacedAndPlayedBackGiveTheSameSamples) {
    // 12000 samples make one second, so the 500 ms recording in the next test gives 6000.
    const size_t n = 12000;  // one second
    CPleerCore core;
    Setup(core, true);
    // Before anything is recorded, there is nothing to play or save.
    EXPECT_FALSE(core.m_bPlayEnabled);
    EXPECT_FALSE(core.m_bSaveAsEnabled);
    EXPECT_FALSE(core.m_bSaveEnabled);
    Record(core, First, 1000);
    EXPECT_TRUE(core.m_bPlayEnabled);
    EXPECT_TRUE(core.m_bSaveAsEnabled);
    // The recording is not saved in place, so Save As is enabled and Save stays greyed.
    EXPECT_FALSE(core.m_bSaveEnabled);
    ASSERT_TRUE(core.SaveAs("Тревога"));
    const std::string message = root / "opovwave/Тревога.wav";
    // g_strPleerFile takes the saved name without folder or extension.
    EXPECT_EQ(g_strPleerFile, "Тревога");
    EXPECT_FALSE(fsys::Exists(recording));  // moved
    ASSERT_TRUE(Samples(message) == Expected(First, n));

    // A new recording under the same name: asked first, Cancel keeps the old one.
    CPleerCore again;
    Setup(again, true);
    Record(again, Second, 1000);
    // The name exists, so SaveAs asks first; IDCANCEL leaves the first recording's samples in
    // place.
    boxes.PushAnswer(IDCANCEL);
    EXPECT_FALSE(again.SaveAs("Тревога"));
    EXPECT_EQ(boxes.Texts().back(), "Переписать уже существующий файл: " + message + " \r\n");
    EXPECT_TRUE(Samples(message) == Expected(First, n));
    boxes.PushAnswer(IDOK);
    ASSERT_TRUE(again.SaveAs("Тревога"));
    ASSERT_TRUE(Samples(message) == Expected(Second, n));
    // Only the message is left, so no ".part" file stays behind after the replacement.
    EXPECT_EQ(fsys::ListDir(root / "opovwave").size(), 1u);  // no temporary file left

    // Played back through the file player and the card: the same samples.
    const std::string played = PlayBack(message, n);
    ASSERT_GE(played.size(), n);
    EXPECT_TRUE(played.substr(0, n) == Expected(Second, n));
}

TEST_F(PleerTest, ASaveThatFailsMidwayLeavesTheOldMessageAndTheRecording) {
    const std::string message = root / "opovwave/Старое.wav";
    testutil::WriteFile(message, "old message");
    CPleerCore core;
    // Saves in place under the name of a message that already exists.
    Setup(core, true, true, "Старое");
    Record(core, First, 500);
    EXPECT_TRUE(core.m_bSaveEnabled);
    EXPECT_FALSE(core.m_bSaveAsEnabled);
    // The temporary file cannot be made: nothing is lost, the dialog stays.
    std::filesystem::create_directories(message + ".part");
    EXPECT_FALSE(core.Save());
    EXPECT_EQ(boxes.Texts().back(), "Файл отсутствует ,поврежден или нет доступа!!! +" + message);
    EXPECT_EQ(testutil::ReadFile(message), "old message");
    // The recording survives the failed save, so it can be saved again.
    EXPECT_TRUE(fsys::Exists(recording));
    // Once the way is free the same recording is saved.
    std::filesystem::remove(message + ".part");
    ASSERT_TRUE(core.Save());
    // 500 ms at 12000 samples per second gives 6000 samples.
    EXPECT_TRUE(Samples(message) == Expected(First, 6000));
    EXPECT_EQ(g_strPleerFile, "Старое");
}

TEST_F(PleerTest, SavingInPlaceNeedsTheMessageExceptTheOneOffOne) {
    // Any bytes will do: the in-place save puts them under the message name unchanged.
    testutil::WriteFile(recording, "RIFF one");
    CPleerCore core;
    core.m_strRoot = root.Root();
    core.m_strRecordFile = recording;
    core.m_strSaveName = "Нет такого";
    // Saving in place under a name with no message fails, with one box.
    EXPECT_FALSE(core.Save());
    EXPECT_EQ(boxes.Count(), 1u);
    // "vrem_opov" is saved the first time too.
    core.m_strSaveName = "vrem_opov";
    ASSERT_TRUE(core.Save());
    EXPECT_EQ(testutil::ReadFile(root / "opovwave/vrem_opov.wav"), "RIFF one");
    EXPECT_EQ(g_strPleerFile, "vrem_opov");
    // A name that would leave the folder is refused.
    testutil::WriteFile(recording, "RIFF two");
    // Both names would leave the message folder. Only the second refusal's box is checked, and the
    // dbf the first one names is still there.
    EXPECT_FALSE(core.SaveAs("..\\dbfs\\abonent"));
    EXPECT_FALSE(core.SaveAs(".."));
    EXPECT_EQ(boxes.Texts().back(), "Недопустимое имя файла: ..");
    EXPECT_TRUE(fsys::Exists(root / "dbfs/abonent.dbf"));
}

// No threads are wired, so the test only counts time and the states the dialog shows.
TEST_F(PleerTest, TheTimeLimitStopsTheRecording) {
    CPleerCore core;
    core.m_bRecordMode = true;
    core.m_bSaveInPlace = true;
    core.m_nStopWaitMs = 0;
    core.Open();
    core.OnRecord();
    EXPECT_EQ(core.m_strRecordText, "СТОП");
    // Each OnTick counts one second. At 120 recording goes on; the 121st tick stops it.
    for (int i = 0; i < 120; ++i) core.OnTick();
    EXPECT_EQ(core.m_strTime, "120 секунд(120)");
    EXPECT_TRUE(core.m_bRecording);
    core.OnTick();
    EXPECT_FALSE(core.m_bRecording);
    EXPECT_FALSE(core.m_bTimer);
    EXPECT_EQ(boxes.Texts().back(), "Превышение лимита времени !!!");
    EXPECT_EQ(core.m_strRecordText, "ЗАПИСЬ");
    EXPECT_EQ(core.m_strTime, "");
    EXPECT_TRUE(core.m_bPlayEnabled);
    EXPECT_TRUE(core.m_bSaveEnabled);  // saving in place: "Сохранить", not "Сохранить как"
    EXPECT_FALSE(core.m_bSaveAsEnabled);
}

TEST_F(PleerTest, PlayModeCountsTheFileAndStopsAtItsEnd) {
    // A file of 100 + 3 * 12000 bytes is counted as 3 seconds, which m_nCount shows below.
    testutil::WriteFile(root / "opovwave/три.wav", std::string(100 + 3 * 12000, 'x'));
    g_strPleerFile = root / "opovwave/три.wav";
    CPleerCore core;
    core.m_nStopWaitMs = 0;
    // Without a file player, Open does not start playing.
    core.Open();  // no file player: nothing plays
    EXPECT_FALSE(core.m_bPlaying);
    EXPECT_FALSE(core.m_bSaveEnabled);
    CDlgPleer dlg;
    Setup(dlg.Core(), false);
    dlg.Sync();
    EXPECT_EQ(dlg.Core().m_nCount, 3);
    EXPECT_EQ(dlg.Button(1033)->text().toStdString(), "CTOП");
    EXPECT_FALSE(dlg.Button(1036)->isEnabled());
    // Each dialog timer tick counts a second. After the third, playing stops and the play button's
    // text returns.
    dlg.OnTimer();
    EXPECT_EQ(dlg.TimeText()->text().toStdString(), "1 секунд(3)");
    dlg.OnTimer();
    dlg.OnTimer();
    EXPECT_FALSE(dlg.Core().m_bPlaying);
    EXPECT_EQ(dlg.Button(1033)->text().toStdString(), "Проиграть");
    // A file that does not open plays for 220 seconds.
    g_strPleerFile = root / "opovwave/нет.wav";
    CPleerCore missing;
    Setup(missing, false);
    EXPECT_EQ(missing.m_nCount, 220);
    missing.Close();
}

TEST_F(PleerTest, TheNameDialogTakesOnlyANameThatCanBeAFile) {
    {
        // With no messages in the folder the list is empty, but a typed name still enables OK.
        CDlgFileName dlg(root.Root());  // empty folder: a typed name still makes the first message
        EXPECT_EQ(dlg.List()->count(), 0);
        EXPECT_FALSE(dlg.OkButton()->isEnabled());
        dlg.Edit()->setText("Первое");
        EXPECT_TRUE(dlg.OkButton()->isEnabled());
        // Names with "..", a backslash, a slash or a colon keep OK disabled.
        for (const char* bad : {"..", "a\\b", "a/b", "a:b"}) {
            dlg.Edit()->setText(bad);
            EXPECT_FALSE(dlg.OkButton()->isEnabled()) << bad;
        }
    }
    testutil::WriteFile(root / "opovwave/б.wav", "RIFF");
    testutil::WriteFile(root / "opovwave/а.wav", "RIFF");
    CDlgFileName dlg(root.Root());
    ASSERT_EQ(dlg.List()->count(), 2);
    // The first row is selected, yet the name field stays empty.
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    EXPECT_EQ(dlg.Edit()->text(), "");  // choosing in the list does not fill the name
}

TEST_F(PleerTest, TheChooserPreselectsTheLastAndClosesOnlyOnAReadableFile) {
    {
        CDlgOpovFileGet empty(root.Root());
        // With no message files there is nothing to choose, so OK is disabled.
        EXPECT_FALSE(empty.OkButton()->isEnabled());
    }
    testutil::WriteFile(root / "opovwave/а.wav", "RIFF....");
    testutil::WriteFile(root / "opovwave/я.wav", "RI");  // too short to be read
    CDlgOpovFileGet dlg(root.Root());
    ASSERT_EQ(dlg.List()->count(), 2);
    // The chooser preselects the last item, here the file too short to read.
    EXPECT_EQ(dlg.List()->currentItem()->text().toStdString(), "я.wav");
    // OK on the unreadable file leaves the dialog open with result 0 and no name, and shows no
    // box.
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(dlg.FileName(), "");
    dlg.List()->setCurrentRow(0);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.FileName(), "а.wav");
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
