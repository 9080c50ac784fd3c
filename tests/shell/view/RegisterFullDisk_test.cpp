// The registration window with the whole "dbfs" on a disk that fills while
// recordings finish, then has room again (a small disk of its own, the
// super-user's only): every finished recording's row is on disk throughout
// (the journal, moved into "zvuk" when "dbfs" takes no entry), and once space
// is back every waiting row is in the register within the window's retry
// interval, each once, and the journal holds none. The cases put the register's
// first refused store in its table file or in its index.
#include <map>

#include "SmallDisk.h"
#include "engine/lines/RecordJournal.h"
#include "platform/PathResolver.h"
#include "shell/ViewFixture.h"

namespace {

using viewtest::ViewFixture;

struct FullDiskCase {
    const char* name;
    size_t prefilled;  // rows in the register before the disk fills
    int pagesLeft;     // pages of the disk left free when it fills
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class RegisterFullDisk : public ViewFixture, public ::testing::WithParamInterface<FullDiskCase> {
protected:
    static CBaseRec Row(size_t i) {
        CBaseRec rec;
        rec.lineNumber = static_cast<uint8_t>(1 + i % 8);
        rec.callType = CALL_TYPE_INCOMING;
        rec.startTime = 1700000000 + static_cast<int32_t>(i);
        rec.endTime = rec.startTime + 5;
        rec.duration = 5;
        for (size_t d = 0; d < 11; ++d) rec.number += static_cast<char>('0' + (i * 7919 + d * d * 31 + d * i) % 10);
        rec.channelName = "Линия";
        rec.siteName = "Пункт";
        rec.fileName = "20231114\\" + std::to_string(i) + ".puk";
        return rec;
    }
    // The rows of the register, by file name.
    std::map<std::string, int> RegisterRows() const {
        std::map<std::string, int> rows;
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDONLY);
        if (!speak.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY)) return rows;
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next()) ++rows[speak.m_Filename.GetString()];
        return rows;
    }
    // The rows still queued that the journal's file lacks (what a kill now would lose).
    std::vector<std::string> QueuedRowsNotOnDisk() {
        std::map<std::string, int> kept;
        for (const CBaseRec& r : CRecordJournal::Load(app.Journal().File()).rows) ++kept[r.fileName];
        std::vector<std::string> missing;
        for (const CBaseRec& r : app.m_arrBaseRec.Snapshot())
            if (kept[r.fileName]-- <= 0) missing.push_back(r.fileName);
        return missing;
    }
};

TEST_P(RegisterFullDisk, EveryWaitingRowIsKeptAndWrittenWithinTheRetryIntervalOnceSpaceIsBack) {
    const FullDiskCase c = GetParam();
    {
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR);
        ASSERT_TRUE(speak.Open(root / "dbfs/speak.dbf"));
        for (size_t i = 0; i < c.prefilled; ++i) ASSERT_TRUE(speak.AppendRecording(Row(i)));
    }
    uint64_t used = 0;
    for (const auto& e : std::filesystem::directory_iterator(root / "dbfs")) used += e.file_size();
    testutil::SmallDisk disk(root / "dbfs", used + (1 << 20));
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    StartView();
    std::vector<std::string> notices;
    view->m_showNotice = [&notices](const std::string& text) { notices.push_back(text); };
    CRecordJournal& journal = app.Journal();
    journal.SetFiles({CDovrelApp::BacklogPath(), CDovrelApp::BacklogFallbackPath()});

    // Recordings finish three a second while the disk is full, as the
    // recording writer hands them on; the window ticks.
    ASSERT_TRUE(disk.Fill(4096u * static_cast<unsigned>(c.pagesLeft)));
    size_t next = c.prefilled;
    for (int second = 0; second < 30; ++second) {
        for (int k = 0; k < 3; ++k, ++next) {
            journal.FileOpening(Row(next).fileName);
            journal.Finished(Row(next), app.m_arrBaseRec);
        }
        view->Tick();
        ASSERT_EQ(QueuedRowsNotOnDisk(), std::vector<std::string>{}) << "second " << second << "\n" << Log();
    }
    ASSERT_GT(app.m_arrBaseRec.Size(), 30u) << "the disk never refused a row";
    ASSERT_FALSE(notices.empty());

    // Room again: within the retry interval every waiting row is written.
    disk.Release();
    int ticks = 0;
    while (!app.m_arrBaseRec.Empty() && ticks <= CDovrelView::kRegisterRetryTicks) {
        view->Tick();
        ++ticks;
    }
    EXPECT_TRUE(app.m_arrBaseRec.Empty()) << app.m_arrBaseRec.Size() << " rows still wait\n" << Log();
    const std::map<std::string, int> rows = RegisterRows();
    EXPECT_EQ(rows.size(), next);
    for (size_t i = 0; i < next; ++i) EXPECT_EQ(rows.count(Row(i).fileName) ? rows.at(Row(i).fileName) : 0, 1) << i;
    EXPECT_TRUE(CRecordJournal::Load(journal.File()).rows.empty());
}

INSTANTIATE_TEST_SUITE_P(, RegisterFullDisk,
                         ::testing::Values(FullDiskCase{"TheTableRefusedFirst", 1500, 0},
                                           FullDiskCase{"TheIndexRefusedFirst", 1511, 0},
                                           FullDiskCase{"TheIndexRefusedFirstWithPagesLeft", 1520, 3}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& p) { return p.param.name; });

}  // namespace
