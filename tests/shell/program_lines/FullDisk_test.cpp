// Dovrel records while the disk of its register ("dbfs", a small disk of its
// own) fills for a while and then frees, as a disk another program fills does
// (also the disk of the register's index alone, where the table can still be
// written and only the index's new pages are refused):
// every recording made before, during and after gets its row once space is
// back, none twice, every tag of the register exact, and Palomir opens the
// register throughout. The small disk needs the super-user and a system that
// lets him mount one; elsewhere the test says why it skips.
#include <chrono>
#include <ctime>
#include <map>

#include "DovrelRig.h"
#include "SmallDisk.h"
#include "engine/lines/BaseRec.h"
#include "fox/FoxTestUtil.h"
#include "sim/TelephoneLineModel.h"

namespace {

constexpr int kDevices = 2;
const std::vector<int> kLines = {1, 2, 3, 4, 5, 6, 7, 8};

class FullDisk : public linesrig::DovrelRig, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareTelephones(kDevices, kLines)); }
    // One short call on every line; waits until each of them has its recording file closed.
    void CallEveryLine(const char* when) {
        SCOPED_TRACE(when);
        const size_t before = RecordingFiles().size();
        for (int n : kLines) Call(n, 1000 + 100 * n);
        ASSERT_TRUE(testutil::WaitUntil([&] { return ClosedFiles() >= before + kLines.size(); }, kStartMs, 50)) << Output();
    }
    size_t ClosedFiles() const {
        size_t n = 0;
        for (const std::string& f : RecordingFiles()) {
            PukHeader h{};
            n += Header(f, h) && h.IsClosed();
        }
        return n;
    }
    // Each recording has exactly one row (besides the rows the register had), and every tag is exact.
    bool EveryRecordingHasItsRow(size_t prefilled) const {
        const auto rows = Rows();
        std::map<std::string, int> rowsOf;
        for (const auto& r : rows) ++rowsOf[r.file];
        const std::vector<std::string> files = RecordingFiles();
        if (rows.size() != prefilled + files.size()) return false;
        for (const std::string& f : files)
            if (rowsOf[f] != 1) return false;
        return true;
    }
};

TEST_P(FullDisk, EveryRecordingGetsItsRowOnceTheRegistersDiskHasRoomAgain) {
    const bool indexAlone = GetParam();
    // A register of 1,500 rows or a few more with numbers in no order, as a
    // site's is after some weeks; its index ends with a whole block of the
    // disk, so that the index's next page needs a new one.
    size_t prefilled = 0;
    {
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR);
        ASSERT_TRUE(speak.Open(root / "dbfs/speak.dbf"));
        for (size_t& i = prefilled; i < 1500 || std::filesystem::file_size(root / "dbfs/speak.cdx") % 4096 != 0; ++i) {
            ASSERT_LT(i, 4000u) << "the index never ended with a whole block";
            CBaseRec rec{};
            rec.lineNumber = 9 + static_cast<int>(i % 100);
            rec.callType = 1;
            rec.startTime = std::time(nullptr) - 86400 + static_cast<long>(i);
            rec.endTime = rec.startTime + 5;
            rec.duration = 5;
            for (int d = 0; d < 11; ++d) rec.number += static_cast<char>('0' + (i * 7919 + d * d * 31 + d * i) % 10);
            rec.channelName = "Линия 9";
            rec.siteName = "Пункт 128";
            ASSERT_TRUE(speak.AppendRecording(rec));
        }
    }
    std::string folder = root / "dbfs";
    if (indexAlone) {
        // The index on a disk of its own, the register's folder linking to it.
        folder = root / "indexdisk";
        std::filesystem::create_directories(folder);
        std::filesystem::rename(root / "dbfs/speak.cdx", folder + "/speak.cdx");
        std::filesystem::create_symlink(folder + "/speak.cdx", root / "dbfs/speak.cdx");
    }
    uint64_t used = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) used += e.file_size();
    testutil::SmallDisk disk(folder, used + (1 << 20));
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();

    ASSERT_NO_FATAL_FAILURE(StartDovrel(kLines));
    // Calls before (the index alone: none, so that its next page needs a new block).
    if (!indexAlone) {
        ASSERT_NO_FATAL_FAILURE(CallEveryLine("before the disk fills"));
        ASSERT_TRUE(testutil::WaitUntil([&] { return EveryRecordingHasItsRow(prefilled); }, kStartMs, 50)) << Output();
    }

    // The disk fills: calls until their rows need a new block of the table
    // (or the index) and the program says it could not write it, then one more round.
    ASSERT_TRUE(disk.Fill());
    const std::string refused = indexAlone ? "cannot write the index file" : "cannot write the table file";
    for (int round = 0; round < 12 && Output().find(refused) == std::string::npos; ++round)
        ASSERT_NO_FATAL_FAILURE(CallEveryLine("while the disk is full"));
    ASSERT_NE(Output().find(refused), std::string::npos) << Output();
    ASSERT_NO_FATAL_FAILURE(CallEveryLine("while the disk is still full"));
    ASSERT_NO_FATAL_FAILURE(PalomirOpens("while the disk is full"));
    EXPECT_EQ(TagsDifference(), "") << "the register as readers find it while the disk is full";
    const size_t during = Rows().size();
    EXPECT_LT(during, prefilled + RecordingFiles().size()) << "the disk never refused a row";

    // Room again: the rows that waited are written, and the calls after get theirs.
    disk.Release();
    ASSERT_NO_FATAL_FAILURE(CallEveryLine("once the disk has room again"));
    EXPECT_TRUE(testutil::WaitUntil([&] { return EveryRecordingHasItsRow(prefilled); }, kStartMs, 50))
        << Output() << ProgramLog();
    EXPECT_EQ(TagsDifference(), "");
    ASSERT_NO_FATAL_FAILURE(PalomirOpens("once the disk has room again"));
    ExitDovrel();
    EXPECT_TRUE(EveryRecordingHasItsRow(prefilled));
    EXPECT_EQ(TagsDifference(), "");
    std::printf("%zu recordings, %zu register rows while the disk was full (of %zu)\n", RecordingFiles().size(),
                during - prefilled, RecordingFiles().size());
}

INSTANTIATE_TEST_SUITE_P(, FullDisk, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return p.param ? "TheIndexAlone" : "TheWholeRegister";
});

}  // namespace
