// The start-up's replay of the journal of finished recordings, killed after
// each store into the register in turn: a child process writes the journal's
// rows into a register of 300 rows and is killed (SIGKILL) right after its
// n-th store into the register's files, for n = 1, 2, ... until the replay
// ends first. After each kill the next start-up's replay runs on what the kill
// left; then every row of the journal is in the register exactly once and
// every tag of the register holds exactly the keys of its records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "TestUtil.h"
#include "engine/lines/BaseRec.h"
#include "fox/FoxTestUtil.h"
#include "fox/FoxWriteStop.h"
#include "platform/MessageService.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "shell/tables/SpeakBacklog.h"

namespace {

constexpr int kRegisterRows = 300;
constexpr int kJournalRows = 8;

CBaseRec Recording(int i, bool journal) {
    CBaseRec r;
    // The journal's rows start between the register's and come from other lines.
    r.startTime = 1700000000 + i * 120 + (journal ? 61 : 0);
    r.duration = 5 + (i * 37) % 400;
    r.endTime = r.startTime + r.duration;
    r.lineNumber = static_cast<uint8_t>(1 + (i * 7 + (journal ? 3 : 0)) % 128);
    r.callType = static_cast<uint8_t>(1 + i % 5);
    r.noAutoDel = i % 4 == 0;
    r.channelName = txt::Format("Линия %d", r.lineNumber);
    r.siteName = "Центральный пост";
    r.number = txt::Format("8%010d", (i * 7919 + (journal ? 5 : 0)) % 1000000007);
    r.fileName = txt::Format("20231114\\%s%06d.puk", journal ? "j" : "r", i);
    return r;
}

std::vector<CBaseRec> JournalRows() {
    std::vector<CBaseRec> rows;
    for (int i = 0; i < kJournalRows; ++i) rows.push_back(Recording(i * 37 % kRegisterRows, true));
    return rows;
}

const std::string& Master() {
    static testutil::TempDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        EXPECT_TRUE(CreateSpeakTable(dir.Path(), SpeakLayout::Dovrel));
        CFoxTblSpeak speak;
        EXPECT_TRUE(speak.Open(dir / "speak.dbf"));
        for (int i = 0; i < kRegisterRows; ++i) EXPECT_TRUE(speak.AppendRecording(Recording(i, false)));
        EXPECT_TRUE(CSpeakBacklog::Save(dir / "speak.unsaved", JournalRows()));
    }
    return dir.Path();
}

foxtest::ChildEnd ReplayKilledAt(const std::string& folder, long step) {
    return foxtest::RunInChild([&] {
        CFoxTblSpeak speak;
        if (!speak.Open(folder + "/speak.dbf")) return 2;
        fox::ArmWriteStop("speak", step);
        const CSpeakBacklog::Replayed r = CSpeakBacklog::Replay(speak, folder + "/speak.unsaved", std::string());
        return r.left.empty() && r.written == kJournalRows ? 0 : 3;
    });
}

TEST(SpeakBacklog, AReplayKilledAfterAnyStoreIsFinishedByTheNextOneWithNoRowTwice) {
    const std::string& master = Master();
    const std::vector<CBaseRec> journal = JournalRows();
    long kills = 0, inRegister = 0;
    bool finished = false;
    for (long step = 1; step < 5000 && !finished && !HasFailure(); ++step) {
        SCOPED_TRACE(txt::Format("killed after store %ld", step));
        testutil::TempDir work;
        for (const auto& f : std::filesystem::directory_iterator(master))
            std::filesystem::copy_file(f.path(), work / f.path().filename().string());
        const foxtest::ChildEnd end = ReplayKilledAt(work.Path(), step);
        ASSERT_NE(end, foxtest::ChildEnd::Failed) << "the replay failed in the child";
        finished = end == foxtest::ChildEnd::Finished;
        if (finished) break;
        ++kills;

        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        {
            // The next start.
            CFoxTblSpeak speak;
            ASSERT_TRUE(speak.Open(work / "speak.dbf"));
            const CSpeakBacklog::Replayed r = CSpeakBacklog::Replay(speak, work / "speak.unsaved", std::string());
            EXPECT_TRUE(r.left.empty());
            EXPECT_EQ(r.written + r.present, kJournalRows);
            inRegister += r.present;
        }
        CFoxTblSpeak speak("speak", UM_EXCL | UM_RDWR);  // all rows, no locks: the checks read everything
        ASSERT_TRUE(speak.Open(work / "speak.dbf", UM_EXCL | UM_RDWR));
        ASSERT_EQ(speak.RecCount(), kRegisterRows + kJournalRows);
        const std::vector<CBaseRec> rows = speak.LastRecordings(kRegisterRows + kJournalRows);
        for (const CBaseRec& row : journal)
            EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                    [&](const CBaseRec& r) { return CFoxTblSpeak::SameRecording(r, row); }),
                      1)
                << row.fileName;
        EXPECT_EQ(foxtest::IndexDifference(speak, {&speak.m_tagAutodel, &speak.m_tagChanname, &speak.m_tagChannel,
                                                   &speak.m_tagNumber, &speak.m_tagPlace, &speak.m_tagProdolg,
                                                   &speak.m_tagSpektype, &speak.m_tagTimestart}),
                  "");
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
    }
    EXPECT_TRUE(finished) << "the replay never ended";
    std::printf("%ld kills, one after each store of the replay; %ld journal rows found in the register after them\n",
                kills, inRegister);
}

}  // namespace
