// What Dovrel's start does with what the last run left: the journal of
// finished recordings (rows not yet in the register, recording files a kill
// cut off) goes into the register once, and a register of an earlier version
// (line numbers of two digits) is widened first, keeping the old one; while
// another program holds it, rows of lines above 99 wait and the others go in.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "engine/lines/RecordJournal.h"
#include "fox/Fox.h"
#include "fox/FoxBuild.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "shell/ShellTest.h"
#include "shell/app/DovrelApp.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"

namespace {

// Start time shared by every header and row these tests write, so a journal row and its recording
// file carry the same time.
constexpr int32_t kStart = 1710498030;

// The register as an earlier version made it: `channel` two digits wide.
std::string NarrowSpeakStru() {
    std::string stru = kSpeakStruViewer;
    // The 11 is the length of "channel:N:3", so only that field's width changes; if the structure
    // lacked that text, find would return npos and replace would throw std::out_of_range.
    stru.replace(stru.find("channel:N:3"), 11, "channel:N:2");
    return stru;
}

// Each test gets a fresh data root holding one day's sound folder, a LOG folder and newly made
// recorder tables, and runs a CDovrelApp against it.
class StartupJournalTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "zvuk/20240315");
        std::filesystem::create_directories(root / "LOG");
        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        UseMemorySettings();
        app.m_nSoundSettleMs = 0;
        app.m_strInstanceName = "no-such-program-for-this-test";
        // Every path counts as a fixed drive, whatever it names; TearDown puts back an empty
        // classifier.
        fsys::SetDriveTypeClassifier([](const std::string&) { return fsys::DRIVE_FIXED; });
    }
    // Undoes SetUp's global changes (drive classifier, settings, data root, Fox default) so the
    // next test starts from none of them.
    void TearDown() override {
        fsys::SetDriveTypeClassifier({});
        RestoreSettings();
        SetDataRoot("");
        FoxSetDefault("");
    }
    // Joins every log file, converted from CP1251 to UTF-8, so a test can search for a Russian
    // message without knowing which file it went to.
    std::string Log() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(root / "LOG"))
            all += cp::Cp1251ToUtf8(testutil::ReadFile(e.path()));
        return all;
    }
    // Creates dbfs/speak.dbf, with its tags, from the two-digit structure, opened exclusive and
    // read-write.
    void MakeNarrowRegister() {
        const std::string stru = NarrowSpeakStru();
        CFoxTblSpeak t("speak", UM_EXCL | UM_RDWR, stru.c_str());
        ASSERT_TRUE(FoxCreateWithTags(t, root / "dbfs/speak.dbf"));
    }
    // A row with no file is given call type 9 and one with a file type 1; line is cast to uint8_t,
    // so values above 255 would wrap, and these tests use at most 128.
    CBaseRec Row(int line, const std::string& file, int32_t start = kStart) const {
        CBaseRec r;
        r.startTime = start;
        r.endTime = start + 30;
        r.duration = 30;
        r.lineNumber = static_cast<uint8_t>(line);
        r.callType = file.empty() ? 9 : 1;
        r.channelName = "Канал " + std::to_string(line);
        r.siteName = "Пункт";
        r.number = "4957001";
        r.fileName = file;
        return r;
    }
    // A recording file of line `line` with `dataBytes` of samples, finished or cut off.
    void Recording(const std::string& name, int line, size_t dataBytes, bool closed) {
        PukHeader h = PukHeader::MakeNew();
        h.startTime = kStart;
        h.line = static_cast<uint8_t>(line);
        h.callType = 1;
        h.SetChannelName("Канал " + std::to_string(line));
        h.SetSiteName("Пункт");
        if (closed) {
            h.closedMark = static_cast<uint8_t>(kPukClosedMark);
            h.duration = 30;
            h.SetNumber("4957001");
        }
        testutil::WriteFile(root / ("zvuk/20240315/" + name),
                            std::string(reinterpret_cast<const char*>(&h), sizeof h) + std::string(dataBytes, 'x'));
    }
    // The three register fields the tests compare.
    struct Speak {
        long channel;
        long dlit;
        std::string file;
    };
    // Reads the register read-only, in record order; the loop ends when Rewind or Next fails or
    // Eof is reached.
    std::vector<Speak> Register() {
        std::vector<Speak> out;
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDONLY);
        EXPECT_TRUE(speak.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY));
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next())
            out.push_back({speak.m_Channel.GetLng(), speak.m_Dlit.GetLng(), speak.m_Filename.GetString()});
        return out;
    }
    // The journal sits beside the register as speak.unsaved.
    std::string Journal() const { return root / "dbfs/speak.unsaved"; }

    CDovrelApp app;
};

TEST_F(StartupJournalTest, WhatAKilledRunLeftGoesIntoTheRegisterOnce) {
    // Row A reached the register before the kill; row B and the missed call did not;
    // the recording of line 128 was cut off while it was being written.
    Recording("10203001.puk", 1, 15000, true);
    Recording("10203002.puk", 2, 15000, true);
    Recording("10203128.puk", 128, 30000, false);
    {
        CFoxTblSpeak speak;
        ASSERT_TRUE(speak.Open(root / "dbfs/speak.dbf"));
        ASSERT_TRUE(speak.AppendRecording(Row(1, "20240315\\10203001.puk")));
    }
    // Files 1 and 2 have an open entry and a row, file 128 has only an open entry, the empty-file
    // row is the missed call, and the last line is a row cut off while being written.
    const std::string journal = CRecordJournal::OpenText("20240315\\10203001.puk") + "\n" +
                                CRecordJournal::RowText(Row(1, "20240315\\10203001.puk")) + "\n" +
                                CRecordJournal::OpenText("20240315\\10203002.puk") + "\n" +
                                CRecordJournal::RowText(Row(2, "20240315\\10203002.puk")) + "\n" +
                                CRecordJournal::OpenText("20240315\\10203128.puk") + "\n" +
                                CRecordJournal::RowText(Row(3, "")) + "\n" + "1710498030\t17104";
    testutil::WriteFile(Journal(), journal);

    // The second start finds the same journal again, as after a kill between filling the register
    // and clearing the journal; the register must still hold four rows, so rows already in are
    // recognised and not added twice.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(app.InitInstance({root.Root()}));
        EXPECT_EQ(boxes.Count(), 0u);
        // The journal is removed once its rows are in.
        EXPECT_FALSE(std::filesystem::exists(Journal()));
        const std::vector<Speak> rows = Register();
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].channel, 1);
        EXPECT_EQ(rows[1].channel, 2);
        EXPECT_EQ(rows[2].channel, 3);
        EXPECT_EQ(rows[2].file, "");
        EXPECT_EQ(rows[3].channel, 128);
        EXPECT_EQ(rows[3].file, "20240315\\10203128.puk");
        EXPECT_EQ(rows[3].dlit, 2);  // 24000 samples written
        // The cut-off file's header is rewritten as closed, with the same duration the register
        // row got.
        PukHeader h;
        const std::string bytes = testutil::ReadFile(root / "zvuk/20240315/10203128.puk");
        std::memcpy(&h, bytes.data(), sizeof h);
        EXPECT_TRUE(h.IsClosed());
        EXPECT_EQ(h.duration, 2);
        // Ends the run before the journal is written back, so the next pass starts a new instance.
        app.ExitInstance();
        // Killed again after the rows went in but before the journal was cleared: none twice.
        testutil::WriteFile(Journal(), journal);
    }
    // The log is searched once after both starts, so these finds show each message appeared at
    // least once.
    const std::string log = Log();
    EXPECT_NE(log.find("Запись 20240315\\10203128.puk прервана при остановке программы"), std::string::npos) << log;
    EXPECT_NE(log.find("Записано в реестр 3 сохранённых записей из " + Journal()), std::string::npos) << log;
}

TEST_F(StartupJournalTest, ARegisterOfAnEarlierVersionIsWidenedAndKeptAsTheBackup) {
    MakeNarrowRegister();
    {
        CFoxTblSpeak speak;
        ASSERT_TRUE(speak.Open(root / "dbfs/speak.dbf"));
        EXPECT_FALSE(speak.HoldsLine(100));
        EXPECT_FALSE(speak.AppendRecording(Row(100, "20240315\\10203100.puk")));  // refused, not stored as 0
        ASSERT_TRUE(speak.AppendRecording(Row(7, "20240315\\10203007.puk")));
        ASSERT_TRUE(speak.AppendRecording(Row(99, "20240315\\10203099.puk")));
        EXPECT_EQ(speak.RecCount(), 2);
    }
    EXPECT_EQ(boxes.Count(), 0u);
    // A row without an open entry, of a line the narrow register cannot take.
    testutil::WriteFile(Journal(), CRecordJournal::RowText(Row(128, "20240315\\10203128.puk")) + "\n");
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Count(), 0u);
    const std::vector<Speak> rows = Register();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].channel, 7);
    EXPECT_EQ(rows[1].channel, 99);
    EXPECT_EQ(rows[2].channel, 128);
    CFoxTblSpeak backup("speak", UM_DELE | UM_RDONLY);
    ASSERT_TRUE(backup.Open(root / "dbfs/speak_n2.dbf", UM_DELE | UM_RDONLY));
    // The backup still has the two-digit field and both earlier rows.
    EXPECT_EQ(backup.m_Channel.Width(), 2);
    EXPECT_EQ(backup.RecCount(), 2);
    EXPECT_NE(Log().find("Реестр " + path::Resolve(root / "dbfs/speak.dbf") + " принимает линии до 128; прежний "
                         "реестр сохранён в " + path::Resolve(root / "dbfs/speak_n2.dbf")),
              std::string::npos)
        << Log();
    app.ExitInstance();
}

TEST_F(StartupJournalTest, WhileAnotherProgramHoldsANarrowRegisterRowsAbove99Wait) {
    MakeNarrowRegister();
    // The viewer keeps the narrow register open through the whole start, so it cannot be widened.
    CFoxTblSpeak viewer("speak", UM_DELE | UM_RDONLY);
    ASSERT_TRUE(viewer.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY));
    testutil::WriteFile(Journal(), CRecordJournal::RowText(Row(128, "20240315\\10203128.puk")) + "\n" +
                                       CRecordJournal::RowText(Row(5, "20240315\\10203005.puk")) + "\n");
    ASSERT_TRUE(app.InitInstance({root.Root()}));
    EXPECT_EQ(boxes.Count(), 0u);
    // Closed before Register reads, so the read sees what the start wrote.
    viewer.Close();
    const std::vector<Speak> rows = Register();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].channel, 5);
    // The row of line 128 waits for the registration window, and in the journal.
    ASSERT_EQ(app.m_arrBaseRec.Size(), 1u);
    const auto kept = CRecordJournal::Load(Journal()).rows;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].lineNumber, 128);
    EXPECT_NE(Log().find("открыт другой программой: записи линий выше 99 ждут"), std::string::npos) << Log();
    app.ExitInstance();
}

}  // namespace
