// The journal of finished recordings: the recording writer enters a
// registered recording's file before it exists and its row, flushed, before
// the row is queued; what a kill leaves is what the next start needs (the rows
// and the files cut off, closed with the length written); the journal keeps
// only what still waits, and goes when nothing does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "SmallDisk.h"
#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "engine/lines/RecordFileWriter.h"
#include "engine/lines/RecordJournal.h"
#include "platform/DataRoot.h"
#include "platform/Text.h"

namespace {

constexpr int32_t kStart = 1710498030;

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"dbfs", "zvuk", "LOG"}) std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        journal.SetFiles({root / "dbfs/speak.unsaved", root / "zvuk/speak.unsaved"});
        writer.SetJournal(&journal);
    }
    void TearDown() override { SetDataRoot(""); }

    PukHeader Header(int line) const {
        PukHeader h = PukHeader::MakeNew();
        h.startTime = kStart;
        h.SetSiteName("Пункт");
        h.SetChannelName("Канал " + std::to_string(line));
        h.line = static_cast<uint8_t>(line);
        h.callType = 1;
        h.noAutoDel = 1;
        return h;
    }
    RecordFileTarget Target(const std::string& name, int line) const {
        return {root / "zvuk/20240315", name, "20240315\\" + name, false, line};
    }
    CRecordFileWriter::Buffer Full(uint8_t fill) {
        CRecordFileWriter::Buffer b = writer.TakeBuffer();
        std::fill(b.get(), b.get() + CRecordFileWriter::kBufferBytes, fill);
        return b;
    }
    CBaseRec Row(int line, const std::string& file) const {
        CBaseRec r;
        r.startTime = kStart;
        r.endTime = kStart + 40;
        r.duration = 40;
        r.lineNumber = static_cast<uint8_t>(line);
        r.callType = 1;
        r.channelName = "Канал " + std::to_string(line);
        r.siteName = "Пункт";
        r.number = "4957001";
        r.fileName = file;
        return r;
    }
    std::string JournalFile() const { return root / "dbfs/speak.unsaved"; }

    testutil::TempDir root;
    CRecordJournal journal;
    CRecordFileWriter writer;
    CLockedQueue<CBaseRec> queue;
};

TEST_F(JournalTest, ARowIsInTheJournalOnceItsFileIsCompleteAndStaysUntilTheRegisterHasIt) {
    auto file = writer.NewFile(Target("10203001.puk", 1));
    // The first full buffer creates the file: it is in the journal as being written.
    writer.WriteSamples(file, Header(1), Full(0x80), CRecordFileWriter::kBufferBytes);
    auto c = CRecordJournal::Load(JournalFile());
    EXPECT_TRUE(c.rows.empty());
    EXPECT_EQ(c.unfinished, std::vector<std::string>{"20240315\\10203001.puk"});
    EXPECT_TRUE(queue.Empty());

    PukHeader done = Header(1);
    done.closedMark = static_cast<uint8_t>(kPukClosedMark);
    done.duration = 40;
    const CBaseRec row = Row(1, "");
    writer.Finish(file, Header(1), done, Full(0x81), 100, 0, &row, &queue);
    c = CRecordJournal::Load(JournalFile());
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0].fileName, "20240315\\10203001.puk");
    EXPECT_EQ(c.rows[0].number, "4957001");
    EXPECT_TRUE(c.unfinished.empty());
    ASSERT_EQ(queue.Size(), 1u);

    // Settled while the row still waits: it stays.
    EXPECT_TRUE(journal.Settle(queue));
    EXPECT_EQ(CRecordJournal::Load(JournalFile()).rows.size(), 1u);
    // In the register: the journal is emptied; at the end it goes.
    CBaseRec taken;
    ASSERT_TRUE(queue.Pop(taken));
    EXPECT_TRUE(journal.Settle(queue));
    EXPECT_EQ(std::filesystem::file_size(JournalFile()), 0u);
    EXPECT_TRUE(journal.Close(queue));
    EXPECT_FALSE(std::filesystem::exists(JournalFile()));
}

// A kill leaves the rows of finished recordings and the files being written;
// a line half written as the program died is passed over.
TEST_F(JournalTest, WhatAKillLeavesIsReadBackAndACutRecordingIsClosedWithTheLengthWritten) {
    auto cut = writer.NewFile(Target("10203128.puk", 128));
    writer.WriteSamples(cut, Header(128), Full(0x90), CRecordFileWriter::kBufferBytes);
    writer.WriteSamples(cut, Header(128), Full(0x91), CRecordFileWriter::kBufferBytes);
    auto finished = writer.NewFile(Target("10203002.puk", 2));
    PukHeader done = Header(2);
    done.closedMark = static_cast<uint8_t>(kPukClosedMark);
    const CBaseRec row = Row(2, "");
    writer.Finish(finished, Header(2), done, Full(0x82), 20000, 0, &row, &queue);
    testutil::WriteFile(JournalFile(), testutil::ReadFile(JournalFile()) + "1710498030\t1710498070\t40\t7");

    const auto c = CRecordJournal::Load(JournalFile());
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0].lineNumber, 2);
    ASSERT_EQ(c.unfinished, std::vector<std::string>{"20240315\\10203128.puk"});

    CBaseRec closed;
    ASSERT_TRUE(CRecordJournal::CloseCutRecording(root / "zvuk", c.unfinished[0], closed));
    EXPECT_EQ(closed.lineNumber, 128);
    EXPECT_EQ(closed.fileName, "20240315\\10203128.puk");
    EXPECT_EQ(closed.startTime, kStart);
    EXPECT_EQ(closed.duration, 32);  // two buffers: 384000 samples
    EXPECT_EQ(closed.endTime, kStart + 32);
    EXPECT_EQ(closed.callType, 1);
    EXPECT_EQ(closed.noAutoDel, 1);
    EXPECT_EQ(closed.channelName, "Канал 128");
    EXPECT_EQ(closed.siteName, "Пункт");
    const std::string bytes = testutil::ReadFile(root / "zvuk/20240315/10203128.puk");
    ASSERT_EQ(bytes.size(), kPukHeaderSize + 2 * CRecordFileWriter::kBufferBytes);
    PukHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    EXPECT_TRUE(h.IsClosed());
    EXPECT_EQ(h.duration, 32);
    EXPECT_EQ(h.line, 128);
    // Closed once: a second start finds it finished and gives the same row.
    CBaseRec again;
    ASSERT_TRUE(CRecordJournal::CloseCutRecording(root / "zvuk", c.unfinished[0], again));
    EXPECT_EQ(again.duration, 32);
    EXPECT_EQ(testutil::ReadFile(root / "zvuk/20240315/10203128.puk"), bytes);
}

TEST_F(JournalTest, OnlyRecordingFilesAreClosedAndALastGroupCountsItsSamples) {
    std::filesystem::create_directories(root / "zvuk/20240315");
    auto write = [&](const std::string& name, const std::string& bytes) {
        testutil::WriteFile(root / ("zvuk/20240315/" + name), bytes);
        return "20240315\\" + name;
    };
    PukHeader h = Header(5);
    const std::string header(reinterpret_cast<const char*>(&h), sizeof h);
    // 12000 samples in whole groups and three high bytes of a last one: 1.00025 s.
    const std::string ragged = write("ragged.puk", header + std::string(15000 + 3, 'x'));
    const std::string empty = write("empty.puk", header.substr(0, 100));
    const std::string foreign = write("foreign.puk", std::string(400, 'z'));
    CBaseRec row;
    ASSERT_TRUE(CRecordJournal::CloseCutRecording(root / "zvuk", ragged, row));
    EXPECT_EQ(row.duration, 1);
    EXPECT_FALSE(CRecordJournal::CloseCutRecording(root / "zvuk", empty, row));
    EXPECT_FALSE(std::filesystem::exists(root / "zvuk/20240315/empty.puk"));  // it held nothing
    EXPECT_FALSE(CRecordJournal::CloseCutRecording(root / "zvuk", foreign, row));
    EXPECT_EQ(testutil::ReadFile(root / "zvuk/20240315/foreign.puk"), std::string(400, 'z'));
    EXPECT_FALSE(CRecordJournal::CloseCutRecording(root / "zvuk", "20240315\\none.puk", row));
    EXPECT_FALSE(CRecordJournal::CloseCutRecording(root / "zvuk", "..\\dbfs\\speak.unsaved", row));
}

// Rows put into the queue at start-up (left from the last run) are kept by the
// journal too; with "dbfs" taking no file, it is kept in "zvuk", and a journal
// left in the other place goes once the rows are kept.
TEST_F(JournalTest, WaitingRowsAreKeptInTheOtherFolderWhenDbfsTakesNoFile) {
    CRecordJournal elsewhere;
    elsewhere.SetFiles({root / "nosuch/speak.unsaved", root / "zvuk/speak.unsaved"});
    queue.Push(Row(100, "20240315\\10203100.puk"));
    EXPECT_TRUE(elsewhere.Settle(queue));
    EXPECT_EQ(elsewhere.File(), root / "zvuk/speak.unsaved");
    const auto c = CRecordJournal::Load(root / "zvuk/speak.unsaved");
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0].lineNumber, 100);

    testutil::WriteFile(JournalFile(), CRecordJournal::RowText(Row(3, "")) + "\n");
    EXPECT_TRUE(journal.Settle(queue));
    EXPECT_EQ(journal.File(), JournalFile());
    EXPECT_EQ(CRecordJournal::Load(JournalFile()).rows.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(root / "zvuk/speak.unsaved"));
    queue.Clear();
    EXPECT_TRUE(journal.Close(queue));
    EXPECT_FALSE(std::filesystem::exists(JournalFile()));
}

// The disk of "dbfs" full while recordings finish (a small disk of its own,
// the super-user's only): no row lives in memory alone. The entry the journal's
// file refuses moves the whole of what waits into "zvuk", and what a kill
// would leave there is every row queued and every file being written.
TEST_F(JournalTest, EntriesTheFullDiskOfDbfsRefusesAreKeptWholeInZvuk) {
    testutil::SmallDisk disk(root / "dbfs", 64 << 10);
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    // A row written while there was room, then the disk fills; a file is being
    // written, and rows go on finishing, more than the file's last block takes.
    journal.Finished(Row(1, "20240315\\10203001.puk"), queue);
    ASSERT_EQ(journal.File(), JournalFile());
    ASSERT_TRUE(disk.Fill());
    journal.FileOpening("20240315\\10200000.puk");
    std::vector<int> finished{1};
    for (int line = 2; line <= 100; ++line) {
        journal.Finished(Row(line, txt::Format("20240315\\10203%03d.puk", line)), queue);
        finished.push_back(line);
    }
    EXPECT_EQ(journal.File(), root / "zvuk/speak.unsaved");
    const auto c = CRecordJournal::Load(root / "zvuk/speak.unsaved");
    std::vector<int> lines;
    for (const CBaseRec& r : c.rows) lines.push_back(r.lineNumber);
    EXPECT_EQ(lines, finished);
    EXPECT_EQ(c.unfinished, std::vector<std::string>{"20240315\\10200000.puk"});
    // The journal is in one place only.
    EXPECT_FALSE(std::filesystem::exists(JournalFile()));

    // Room again: the register takes the rows, and the journal keeps what still waits.
    disk.Release();
    queue.Clear();
    EXPECT_TRUE(journal.Settle(queue));
    const auto settled = CRecordJournal::Load(journal.File());
    EXPECT_TRUE(settled.rows.empty());
    EXPECT_EQ(settled.unfinished, std::vector<std::string>{"20240315\\10200000.puk"});
}

}  // namespace
