// The answer player: a row's recordings in the job's "ZVUK" folder, the one
// chosen, its conversion and its playing through the program's sound threads
// on the fake sound card; names that are not plain recordings of the row are
// never opened, and a row without a recording plays nothing and says so.
#include <QComboBox>
#include <QLabel>
#include <chrono>
#include <filesystem>

#include "ViewRig.h"
#include "engine/lines/PukHeader.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/RecordSound.h"
#include "notify/views/DlgPukPleer.h"
#include "notify/views/PukPleerCore.h"
#include "platform/WindowMsg.h"

namespace {
using namespace viewtest;
// Timeout in milliseconds, used both for joining the sound threads and as the deadline of
// PlayedUntil.
constexpr int kWait = 10000;

// A recording of `groups` 5-byte groups: the four high bytes of group g are g*4+k (mod 256).
std::string Recording(const std::string& number, size_t groups) {
    PukHeader h = PukHeader::MakeNew();
    h.SetNumber(number);
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    for (size_t g = 0; g < groups; ++g) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((g * 4 + static_cast<size_t>(k)) & 0xFF));
        bytes.push_back(static_cast<char>(0x1B));
    }
    return bytes;
}
// Expected sound-card output for a Recording of `groups` groups. Because group g holds g*4..g*4+3,
// the kept bytes simply count up; for example, 2 groups give bytes 0 to 7. A match therefore
// proves that each group's fifth byte was dropped and the order was kept.
std::string HighBytes(size_t groups) {
    std::string s;
    for (size_t i = 0; i < groups * 4; ++i) s.push_back(static_cast<char>(i & 0xFF));
    return s;
}

class AnswerPlayerTest : public ViewTest {
protected:
    // All three threads share the fake device and have their settle time set to zero. Each gets
    // its device before CreateThread, so it starts on the fake card.
    void SetUp() override {
        ViewTest::SetUp();
        job = data.Dir("report/2701010000");
        std::filesystem::create_directories(job + "/ZVUK");
        for (CSoundThread* t : std::initializer_list<CSoundThread*>{&out, &file, &rec}) {
            t->SetDevice(&dev);
            t->SetSettleMs(0);
            t->CreateThread();
        }
    }
    // The card output thread is told to quit only after the file player and the recorder have
    // exited.
    void TearDown() override {
        file.PostThreadMessage(WM_PLAY_QUIT);
        rec.PostThreadMessage(WM_REC_QUIT);
        EXPECT_TRUE(file.WaitForExit(kWait));
        EXPECT_TRUE(rec.WaitForExit(kWait));
        out.PostThreadMessage(WM_WAVEOUT_QUIT);
        EXPECT_TRUE(out.WaitForExit(kWait));
        ViewTest::TearDown();
    }
    void Zvuk(const std::string& name, const std::string& bytes) { testutil::WriteFile(job + "/ZVUK/" + name, bytes); }
    // Points the core at the fixture's threads, so playback reaches the fake device these tests
    // read.
    void Threads(CPukPleerCore& core) {
        core.m_pRecorder = &rec;
        core.m_pCardPlayer = &out;
        core.m_pFilePlayer = &file;
    }
    // Plays queued buffers one at a time until n bytes are out or kWait passes. It returns
    // whatever was played, so a short result fails the comparison instead of hanging the test.
    std::string PlayedUntil(size_t n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        while (dev.PlayedBytes().size() < n && std::chrono::steady_clock::now() < end)
            if (dev.WaitForQueuedOutput(1, 2)) dev.PlayOne();
        return dev.PlayedBytes();
    }

    std::string job;
    CFakeSoundDevice dev;
    CPlaySound out{8000, 8};
    CPlayNormSound file;
    CRecordSound rec;
};

// Names carry the row in their first six digits and the time in the last six, so "000002101500" is
// row 2 at 10:15:00. The row-12 file must not be listed, and the later call is selected and played
// on open.
TEST_F(AnswerPlayerTest, TheLastCallOfTheRowPlaysItsSamplesOnTheSoundCard) {
    Zvuk("000002101500.puk", Recording("2000002 занято", 100));
    Zvuk("000002101620.puk", Recording("2000002 оповещен", 3000));
    Zvuk("000012101700.puk", Recording("other row", 10));  // row 12, not row 2
    CDlgPukPleer dlg;
    Threads(dlg.Core());
    dlg.Core().m_strJob = job;
    dlg.Core().m_nRecord = 2;
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.Calls()->count(), 2);
    EXPECT_EQ(dlg.Calls()->itemText(0).toStdString(), "10:15:00");
    EXPECT_EQ(dlg.Calls()->currentIndex(), 1);
    EXPECT_TRUE(dlg.Calls()->isEnabled());
    EXPECT_EQ(dlg.StatusText()->text().toStdString(), "СТАТУС: 2000002 оповещен");
    EXPECT_TRUE(dlg.Core().m_bPlaying);
    EXPECT_EQ(dlg.PlayButton()->text().toStdString(), "CTOП");
    // 3000 groups of four kept bytes make 12000 played bytes.
    EXPECT_EQ(PlayedUntil(12000), HighBytes(3000));

    // Each tick adds a second; the second tick reaches the counted two seconds and ends playing.
    dlg.OnTimer();
    EXPECT_EQ(dlg.TimeText()->text().toStdString(), "Воспроизведено 1  из 2 секунд");
    dlg.OnTimer();  // the count is reached
    EXPECT_FALSE(dlg.Core().m_bPlaying);
    EXPECT_EQ(dlg.PlayButton()->text().toStdString(), "Прослушать");

    // Another call of the row.
    dev.ClearOutputLog();
    // Choosing another call plays it at once. The log was cleared, so only its 100 groups, 400
    // bytes, are compared.
    dlg.Calls()->setCurrentIndex(0);
    EXPECT_EQ(dlg.StatusText()->text().toStdString(), "СТАТУС: 2000002 занято");
    EXPECT_EQ(PlayedUntil(400), HighBytes(100));
}

TEST_F(AnswerPlayerTest, ARowWithOneCallShowsADisabledCombo) {
    Zvuk("000003111111.puk", Recording("x", 10));
    CDlgPukPleer dlg;
    Threads(dlg.Core());
    dlg.Core().m_strJob = job;
    dlg.Core().m_nRecord = 3;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.Calls()->count(), 1);
    EXPECT_FALSE(dlg.Calls()->isEnabled());
    EXPECT_EQ(dlg.Calls()->itemText(0).toStdString(), "11:11:11");
}

// A name without a time is still the row's recording, but it gives no combo entry. Its 500 groups
// give 2000 bytes.
TEST_F(AnswerPlayerTest, AnOldNamedRecordingPlaysWithAnEmptyCombo) {
    Zvuk("4.puk", Recording("old", 500));
    CDlgPukPleer dlg;
    Threads(dlg.Core());
    dlg.Core().m_strJob = job;
    dlg.Core().m_nRecord = 4;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.Calls()->count(), 0);
    EXPECT_EQ(PlayedUntil(2000), HighBytes(500));
}

// A file named for row 6 that is not a .puk is never converted, and the output device is never
// opened.
TEST_F(AnswerPlayerTest, ARowWithoutARecordingPlaysNothingAndSaysSo) {
    Zvuk("000006101010.txt", "not a recording");
    CPukPleerCore core;
    Threads(core);
    EXPECT_FALSE(core.Open(job, 6));
    EXPECT_TRUE(boxes.Contains("Файл отсутствует!"));
    EXPECT_FALSE(core.m_bPlaying);
    EXPECT_FALSE(std::filesystem::exists(CPukPleerCore::ConvertedPath(job)));
    EXPECT_EQ(dev.OutputOpenCount(), 0);
}

// Links are refused under both the timed and the plain naming. The names that follow fail because
// they have 11 digits, letters in the time, or 13 digits.
TEST_F(AnswerPlayerTest, RecordingsThatLeadOutOfTheFolderAreNeverOpened) {
    // A link named like a recording of row 7 that points at a file outside "ZVUK".
    testutil::WriteFile(data.Dir("secret.puk"), Recording("secret", 10));
    std::filesystem::create_symlink(data.Dir("secret.puk"), job + "/ZVUK/000007120000.puk");
    std::filesystem::create_symlink(data.Dir("secret.puk"), job + "/ZVUK/7.puk");
    EXPECT_TRUE(CPukPleerCore::FindRecordings(job, 7).empty());
    EXPECT_EQ(CPukPleerCore::ChooseRecording(job, 7), "");
    // Names that only look like the row's are not its recordings.
    for (const char* n : {"00000712000.puk", "000007abcdef.puk", "0000071200001.puk"}) Zvuk(n, Recording("x", 1));
    EXPECT_TRUE(CPukPleerCore::FindRecordings(job, 7).empty());
}

// Lengths from 340 through 340+12000 all give 2 seconds, while 340+60000 gives 6 and 340+210000
// gives 15.
TEST_F(AnswerPlayerTest, TheSecondsCountFromWholeSecondsOfBytes) {
    struct Case {
        long long length;
        int seconds;
    } cases[] = {{340 + 210000, 15}, {340, 2}, {340 + 11999, 2}, {340 + 12000, 2}, {340 + 60000, 6}};
    for (const Case& c : cases) EXPECT_EQ(CPukPleerCore::CountSeconds(c.length), c.seconds) << c.length;
}

// While the job runs, the current row has no outcome, so listening is refused with kNotNotified.
// Once the run ends, the same row is refused with kNoFile instead.
TEST_F(AnswerPlayerTest, ThePendingRowOfARunningJobCannotBeListenedTo) {
    MakeList({Sub{"Абрамов", "2000001"}});
    MakeViews();
    StartHot(3);
    Tick();
    Tick();
    view->GotoCurrent();
    boxes.Clear();
    ASSERT_TRUE(view->Commands().Dispatch(COpoveshView::ID_LISTEN_ANSWER));
    EXPECT_TRUE(boxes.Contains(CPukPleerCore::kNotNotified));
    // After the run: the row without a recording says so.
    lines.Finish(1, CALL_RESULT_NOTIFIED);
    Tick();
    ASSERT_FALSE(view->Engine().Running());
    boxes.Clear();
    view->Commands().Dispatch(COpoveshView::ID_LISTEN_ANSWER);
    EXPECT_TRUE(boxes.Contains(CPukPleerCore::kNoFile)) << testing::PrintToString(boxes.Texts()) << view->GetCurRow() << " " << view->Engine().Table().RecNo();
}

}  // namespace
