// The player: recordings of both header layouts read, shown, converted into a
// temporary WAV file and played through the fake sound card with the right
// samples; seeking by the slider; "Конвертация" with its safe forms.
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/WavFile.h"
#include "platform/FileSys.h"
#include "viewer/PlayerCore.h"

using namespace viewer;
using namespace viewertest;

namespace {

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        for (CSoundThread* t : {static_cast<CSoundThread*>(&m_reader), static_cast<CSoundThread*>(&m_player)}) {
            t->SetDevice(&m_fake);
            t->SetSettleMs(0);
            t->CreateThread();
        }
        m_row.channel = 3;
        m_row.channame = "Дежурная часть";
        m_row.place = "Пост №1";
        m_row.start = At(2025, 3, 14, 9, 30, 15);
        m_row.dlit = 2;
        m_row.number = "84951234567";
        m_row.type = 1;
    }
    void TearDown() override {
        m_reader.PostThreadMessage(WM_PLAY_QUIT);
        m_reader.WaitForExit(5000);
        m_player.PostThreadMessage(WM_WAVEOUT_QUIT);
        m_player.WaitForExit(5000);
    }
    // Plays what is loaded to its end with the card playing every block at once.
    std::string PlayToEnd(CPlayerCore& core) {
        m_fake.SetAutoPlay(true);
        const int closes = m_fake.OutputCloseCount();
        core.Start();
        EXPECT_TRUE(core.IsPlaying());
        EXPECT_TRUE(testutil::WaitUntil(
            [&] { return !m_reader.IsPlaying() && m_fake.OutputCloseCount() > closes; }, 20000));
        return m_fake.PlayedBytes();
    }

    ViewerRoot m_root;
    CScriptedMessageService m_boxes;
    CMessageServiceScope m_scope{&m_boxes};
    CFakeSoundDevice m_fake;
    CPlayPukSound m_reader;
    CPlaySound m_player{8000, 16};
    Row m_row;
};

}  // namespace

TEST_F(Player, PlaysARecordingOfTheCurrentLayout) {
    const std::vector<uint16_t> s = Samples(2 * 12000 + 3);  // the last incomplete group is left out
    const std::string file = m_root.WritePuk("20250314\\09301503.puk", m_row, s);
    CPlayerCore core(&m_reader, &m_player);
    ASSERT_TRUE(core.Load(file));
    EXPECT_EQ(core.HeaderLength(), 340u);
    const CPlayerCore::Texts& t = core.GetTexts();
    EXPECT_EQ(t.site, "Место записи : \"Пост №1\"");
    EXPECT_EQ(t.channel, "Канал  №  3:\"Дежурная часть\"");
    EXPECT_EQ(t.start, "Начало записи : 14.03.2025 09:30:15             Продолжительность 00:00:02");
    EXPECT_EQ(t.type, "Входящий звонок. АОН : 84951234567 ");
    EXPECT_EQ(t.begin, "09:30:15");
    EXPECT_EQ(t.position, "09:30:15");
    EXPECT_EQ(t.end, "09:30:17");
    EXPECT_EQ(t.note, "");
    EXPECT_TRUE(core.StartEnabled());
    EXPECT_FALSE(core.StopEnabled());

    const std::string played = PlayToEnd(core);
    EXPECT_EQ(core.DataBytes(), 2 * 12000 * 2);
    EXPECT_EQ(played, Wav16(std::vector<uint16_t>(s.begin(), s.begin() + 2 * 12000)));
    EXPECT_EQ(m_fake.OutputFormat().bitsPerSample, 16);
    EXPECT_TRUE(fsys::Exists(core.TempWav()));
}

TEST_F(Player, PlaysARecordingOfTheOlderLayout) {
    m_row.type = 2;
    m_row.channame = "Канал длиной двадцать символов";  // cut to its 20-byte field
    const std::vector<uint16_t> s = Samples(12000, 5);
    const std::string file = m_root.WriteOldPuk("old\\rec.puk", m_row, s);
    CPlayerCore core(&m_reader, &m_player);
    ASSERT_TRUE(core.Load(file));
    EXPECT_EQ(core.HeaderLength(), 180u);
    EXPECT_EQ(core.GetTexts().channel, "Канал  №  3:\"Канал длиной двадцат\"");
    EXPECT_EQ(core.GetTexts().type, "Исходящий звонок. Набрано : 84951234567 ");
    EXPECT_EQ(PlayToEnd(core), Wav16(s));
    EXPECT_EQ(core.DataBytes(), 12000 * 2);
}

TEST_F(Player, TheSliderMovesTheResumePoint) {
    const std::vector<uint16_t> s = Samples(4 * 12000);
    m_row.dlit = 4;
    const std::string file = m_root.WritePuk("20250314\\a.puk", m_row, s);
    CPlayerCore core(&m_reader, &m_player);
    ASSERT_TRUE(core.Load(file));
    core.Start();  // converts and plays; the card holds the blocks
    ASSERT_TRUE(testutil::WaitUntil([&] { return m_fake.QueuedOutput() > 0; }, 10000));
    core.Start();  // pause
    EXPECT_FALSE(core.IsPlaying());
    EXPECT_EQ(core.StartCaption(), std::string("Старт"));
    // The pause closes the output, which gives back the blocks it held unplayed.
    ASSERT_TRUE(testutil::WaitUntil(
        [&] { return !m_reader.IsPlaying() && !m_fake.OutputOpen() && m_fake.QueuedOutput() == 0; }, 10000));
    core.SliderReleased(5000);
    const int64_t offset = (core.DataBytes() / 10000 * 5000) & ~1;
    EXPECT_EQ(core.SavedPos(), offset);
    EXPECT_EQ(core.GetTexts().position, "09:30:17");  // 2 s into 4
    m_fake.ClearOutputLog();
    const std::string played = PlayToEnd(core);
    // From the slider's point (a file position: the 58 header bytes come first),
    // and nothing of the beginning before it.
    const std::string all = Wav16(s);
    EXPECT_EQ(played, all.substr(static_cast<size_t>(offset - 58)));
    // A jump asked for while paused is replaced by the resume point.
    core.Stop();  // as at the end of the file
    m_fake.SetAutoPlay(false);
    core.Start();
    ASSERT_TRUE(testutil::WaitUntil([&] { return m_fake.QueuedOutput() > 0; }, 10000));
    core.Start();  // pause
    ASSERT_TRUE(testutil::WaitUntil(
        [&] { return !m_reader.IsPlaying() && !m_fake.OutputOpen() && m_fake.QueuedOutput() == 0; }, 10000));
    core.SliderReleased(2500);
    core.Forward();  // 30 s on: past the end of this recording
    m_fake.ClearOutputLog();
    const int64_t quarter = (core.DataBytes() / 10000 * 2500) & ~1;
    EXPECT_EQ(PlayToEnd(core), all.substr(static_cast<size_t>(quarter - 58)));
    // Stop goes back to the start; in play-all mode it asks for the next record.
    g_bPlayAll = false;
    EXPECT_FALSE(core.Stop());
    EXPECT_EQ(core.SavedPos(), 0);
    EXPECT_EQ(core.GetTexts().position, "09:30:15");
    g_bPlayAll = true;
    EXPECT_TRUE(core.Stop());
    g_bPlayAll = false;
}

TEST_F(Player, InterruptedRecordingsAndOddTypes) {
    const std::string file = m_root.WritePuk("x\\cut.puk", m_row, Samples(8 * 12000), 0);
    CPlayerCore core(&m_reader, &m_player);
    ASSERT_TRUE(core.Load(file));
    EXPECT_EQ(core.GetTexts().note, "Запись разговора прервана по причине сбоя системы   (см. инструкцию)");
    EXPECT_NE(core.GetTexts().start.find("Продолжительность 00:00:08"), std::string::npos);
    struct Case {
        int type;
        const char* text;
    };
    const Case cases[] = {{4, "Записано оператором"}, {5, "Запись по уровню сигнала"}, {6, "Микрофон(уровень)"},
                          {7, "Микрофон(опер.)"},     {8, "Автоответчик"},            {9, "Тип не определен 9"},
                          {0, "Тип не определен 0"},  {200, "Тип не определен -56"}};
    for (const Case& c : cases) {
        m_row.type = c.type;
        ASSERT_TRUE(core.Load(m_root.WritePuk("x\\t.puk", m_row, Samples(40))));
        EXPECT_EQ(core.GetTexts().type, c.text);
    }
    // A recording past midnight: the end wraps, the position does not.
    m_row.type = 1;
    m_row.start = At(2025, 3, 14, 23, 59, 55);
    m_row.dlit = 10;
    ASSERT_TRUE(core.Load(m_root.WritePuk("x\\night.puk", m_row, Samples(10 * 12000))));
    EXPECT_EQ(core.GetTexts().end, "00:00:05");
    core.Start();
    core.Start();
    core.SliderReleased(10000);
    EXPECT_EQ(core.GetTexts().position, "24:00:05");
    // A missing file, and the folder a missed call's row names.
    m_boxes.Clear();
    EXPECT_FALSE(core.Load(m_root.Zvuk() + "/nothing.puk"));
    EXPECT_FALSE(core.Load(m_root.Zvuk() + "/"));
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Файл не найден !!!", "Файл не найден !!!"}));
    EXPECT_FALSE(core.StartEnabled());
}

TEST_F(Player, TemporaryWavFilesHaveNamesOfTheirOwn) {
    const std::string a = m_root.WritePuk("day1\\same.puk", m_row, Samples(400));
    const std::string b = m_root.WritePuk("day2\\same.puk", m_row, Samples(400, 9));
    std::string wavA;
    {
        CPlayerCore one(&m_reader, &m_player);
        CPlayerCore two(&m_reader, &m_player);
        ASSERT_TRUE(one.Load(a));
        ASSERT_TRUE(two.Load(b));
        one.Start();
        two.Start();
        wavA = one.TempWav();
        EXPECT_NE(one.TempWav(), two.TempWav());
        EXPECT_NE(one.TempWav().find("same."), std::string::npos);
        EXPECT_TRUE(fsys::Exists(one.TempWav()));
        EXPECT_TRUE(fsys::Exists(two.TempWav()));
        const std::string wavB = two.TempWav();
        ASSERT_TRUE(two.Load(a));  // the next load deletes the previous one
        EXPECT_FALSE(fsys::Exists(wavB));
    }
    EXPECT_FALSE(fsys::Exists(wavA));  // and so does the pane going
}

TEST_F(Player, ConvertsToAWavFileWithADescription) {
    const std::vector<uint16_t> s = Samples(3 * 12000 + 4, 3);
    const std::string file = m_root.WritePuk("20250314\\conv.puk", m_row, s);
    CPlayerCore core(&m_reader, &m_player);
    ASSERT_TRUE(core.Load(file));
    const std::string target = m_root.Root() + "/out/запись.wav";
    std::filesystem::create_directories(m_root.Root() + "/out");
    m_boxes.Clear();
    ASSERT_TRUE(core.SaveAs(target));
    // The operator is told where the two files went.
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Запись сохранена в файл \"" + target +
                                                        "\".\r\nОписание записи: \"" + m_root.Root() +
                                                        "/out/запись.txt\"."});
    CWavReader wav;
    ASSERT_EQ(wav.Open(target), CWavReader::kOk);
    EXPECT_EQ(wav.Format().bitsPerSample, 16);
    EXPECT_EQ(wav.Format().samplesPerSec, 12000u);
    std::string data(static_cast<size_t>(wav.DataSize()), '\0');
    ASSERT_EQ(wav.Read(reinterpret_cast<uint8_t*>(data.data()), data.size()), static_cast<long>(data.size()));
    EXPECT_EQ(data, Wav16(s));
    wav.Close();
    const std::string desc = cp::Cp1251ToUtf8(testutil::ReadFile(m_root.Root() + "/out/запись.txt"));
    EXPECT_EQ(desc,
              "Место записи      : \"Пост №1\"\r\n"
              "Канал  №  3       : \"Дежурная часть\"\r\n"
              "Начало записи     : 14.03.2025 09:30:15\r\n"
              "Окончание записи  : 09:30:17\r\n"
              "Продолжительность : 00:00:02\r\n"
              "Входящий звонок. АОН : 84951234567 \r\n");

    // An existing file is replaced only when the user says so.
    testutil::WriteFile(m_root.Root() + "/out/old.wav", "old");
    m_boxes.PushAnswer(IDNO);
    EXPECT_FALSE(core.SaveAs(m_root.Root() + "/out/old.wav"));
    EXPECT_EQ(testutil::ReadFile(m_root.Root() + "/out/old.wav"), "old");
    m_boxes.PushAnswer(IDYES);
    EXPECT_TRUE(core.SaveAs(m_root.Root() + "/out/old.wav"));
    EXPECT_NE(testutil::ReadFile(m_root.Root() + "/out/old.wav"), "old");

    // The recording itself, however it is spelt, is never the target.
    const std::string before = testutil::ReadFile(file);
    m_boxes.Clear();
    EXPECT_FALSE(core.SaveAs(file));
    EXPECT_FALSE(core.SaveAs(m_root.Zvuk() + "/./20250314/../20250314/conv.puk"));
    EXPECT_EQ(m_boxes.Count(), 2u);
    EXPECT_EQ(testutil::ReadFile(file), before);

    // A target that cannot be created: the box names it.
    m_boxes.Clear();
    EXPECT_FALSE(core.SaveAs(m_root.Root() + "/no/such/folder/x.wav"));
    ASSERT_EQ(m_boxes.Count(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "Ошибка доступа к файлу " + m_root.Root() +
                                      "/no/such/folder/x.wav\r\nВозможно файл захвачен друним приложением.\r\n");
    // The description of a ".txt" target goes beside it, never over the samples.
    EXPECT_EQ(CPlayerCore::DescriptionPath("/a/b.txt"), "/a/b.txt.txt");
    EXPECT_EQ(CPlayerCore::DescriptionPath("/a.d/b"), "/a.d/b.txt");
    EXPECT_EQ(CPlayerCore::DescriptionPath("/a/b.wav"), "/a/b.txt");
}
