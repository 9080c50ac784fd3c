// A writer killed at every step of its appends and edits: a child process
// opens a table with four tags (one descending, one with a FOR condition) and
// a memo, and is killed (SIGKILL) right after its n-th store into the table's
// files, for n = 1, 2, ... until the work ends before the kill. After each
// kill the table is read again, in turn as a program's start-up opens it
// (shared), as a maintenance opens it (exclusively), and through a table
// object another program had open since before the kill; and then:
// - every tag holds exactly the keys of the counted records (read raw from the
//   index, and each record sought by its own key), none of a record beyond
//   the count, none twice;
// - each record is whole: an appended row is there with all its fields or not
//   counted at all, an edited row is all old or all new;
// - the index no longer carries the mark of a write in progress;
// - the table takes further appends and edits.
// The test also runs under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "FoxTestUtil.h"
#include "SweepTable.h"
#include "fox/Fox.h"
#include "fox/FoxWriteStop.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

using foxsweep::CReg;
using foxsweep::Is;
using foxsweep::Put;
using foxsweep::Row;

constexpr long kRows = 600;

Row MakeRow(long i) { return foxsweep::MakeRow(i, kRows); }

// Edited rows: record number and their new values.
const std::vector<long> kEdited = {1, 150, 300, 451, 600};
Row EditedRow(long rec) { return foxsweep::EditedRow(rec, kRows); }

const std::string& Master() {
    static testutil::TempDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CReg t(UM_EXCL | UM_RDWR);
        const std::string p = dir / "reg.dbf";
        EXPECT_TRUE(t.Create(p, UM_EXCL | UM_RDWR));
        EXPECT_TRUE(t.Open(p, UM_EXCL | UM_RDWR));
        for (long i = 0; i < kRows; ++i) {
            EXPECT_TRUE(t.Blank());
            Put(t, MakeRow(i));
            EXPECT_TRUE(t.Append());
        }
        // Built at once: the leaves are full, so new keys split them.
        EXPECT_TRUE(t.m_tagK.Index("k"));
        EXPECT_TRUE(t.m_tagS.Index("s"));
        EXPECT_TRUE(t.m_tagT.Index("t", "", true));
        EXPECT_TRUE(t.m_tagOn.Index("k", "on"));
        EXPECT_EQ(boxes.Count(), 0u);
    }
    return dir.Path();
}

struct Scenario {
    const char* name;
    std::function<bool(CReg&)> work;
    // What the records must be after a kill anywhere in `work`: "" or what is wrong.
    std::function<std::string(CReg&)> records;
};

std::string AppendedRows(CReg& t) {
    const long count = t.RecCount();
    if (count < kRows || count > kRows + 10) return txt::Format("%ld records", count);
    for (long r = 1; r <= count; ++r)
        if (!t.Goto(r) || !Is(t, MakeRow(r - 1))) return txt::Format("record %ld is not the row written", r);
    return std::string();
}

std::string EditedRows(CReg& t) {
    if (t.RecCount() != kRows) return txt::Format("%ld records", t.RecCount());
    for (long r = 1; r <= kRows; ++r) {
        const bool edited = std::find(kEdited.begin(), kEdited.end(), r) != kEdited.end();
        if (!t.Goto(r) || !(Is(t, MakeRow(r - 1)) || (edited && Is(t, EditedRow(r)))))
            return txt::Format("record %ld is neither its old nor its new row", r);
    }
    return std::string();
}

const std::vector<Scenario> kScenarios = {
    {"ten appends",
     [](CReg& t) { return foxsweep::AppendRows(t, kRows, 10); },
     AppendedRows},
    {"five edits of every key and the FOR condition",
     [](CReg& t) {
         for (long rec : kEdited) {
             if (!t.Goto(rec) || !t.Edit(0)) return false;
             Put(t, EditedRow(rec));
             if (!t.Write()) return false;
         }
         return true;
     },
     EditedRows},
};

// The child's job: "<scenario> <step> <table>"; the child opens the table,
// arms the stop after the step-th store and does the scenario's work.
int KilledWork(const std::string& job) {
    size_t sc = 0;
    long step = 0;
    int at = 0;
    if (std::sscanf(job.c_str(), "%zu %ld %n", &sc, &step, &at) != 2 || sc >= kScenarios.size()) return 4;
    CReg t;
    if (!t.Open(job.substr(static_cast<size_t>(at)))) return 2;
    fox::ArmWriteStop("reg", step);
    return kScenarios[sc].work(t) ? 0 : 3;
}

class FoxCutOffWrite : public ::testing::TestWithParam<size_t> {};

// A scenario each, so that ctest runs them side by side.
TEST_P(FoxCutOffWrite, AKillAfterAnyStoreOfAnAppendOrEditLeavesEveryTagExactAtTheNextOpen) {
    // Forked while the test is small: the children of each kill come from it.
    foxtest::CChildServer children(KilledWork);
    const std::string& master = Master();
    const Scenario& sc = kScenarios[GetParam()];
    SCOPED_TRACE(sc.name);
    long kills = 0, marked = 0;
    bool finished = false;
    for (long step = 1; step < 5000 && !finished && !HasFailure(); ++step) {
        SCOPED_TRACE(txt::Format("killed after store %ld", step));
        testutil::TempDir work;
        for (const char* f : {"reg.dbf", "reg.cdx", "reg.fpt"})
            std::filesystem::copy_file(master + "/" + f, work.Path() + "/" + f);
        const std::string dbf = work / "reg.dbf", cdx = work / "reg.cdx";
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        const int reader = step % 3;  // 0 open before the kill, 1 opened shared, 2 opened exclusively
        std::unique_ptr<CReg> before;
        if (reader == 0) {
            before = std::make_unique<CReg>();
            ASSERT_TRUE(before->Open(dbf));
            ASSERT_TRUE(before->m_tagS.Rewind());
        }
        const foxtest::ChildEnd end = children.Run(txt::Format("%zu %ld %s", GetParam(), step, dbf.c_str()));
        ASSERT_NE(end, foxtest::ChildEnd::Failed) << "the work failed in the child";
        finished = end == foxtest::ChildEnd::Finished;
        if (!finished) ++kills;
        if (foxtest::IndexMark(cdx) != std::string(4, '\0')) ++marked;

        if (reader == 0) {
            // The next read of a program that has the table open repairs it.
            EXPECT_TRUE(before->m_tagT.Rewind());
            before.reset();
        } else {
            CReg first(reader == 1 ? UM_RDWR : UM_EXCL | UM_RDWR);
            ASSERT_TRUE(first.Open(dbf, first.DeclaredMode()));
        }
        EXPECT_EQ(foxtest::IndexMark(cdx), std::string(4, '\0')) << "the mark of the write stayed";
        EXPECT_EQ(foxtest::FreeListDifference(cdx), "");
        // The checks read every record through every tag: in exclusive use they take no locks.
        CReg t(UM_EXCL | UM_RDWR);
        ASSERT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
        EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
        EXPECT_EQ(sc.records(t), "");
        // The table goes on: a row appended and an edit that moves keys.
        const long count = t.RecCount();
        ASSERT_TRUE(t.Blank());
        Put(t, MakeRow(kRows + 20));
        ASSERT_TRUE(t.Append());
        ASSERT_TRUE(t.Goto(2));
        ASSERT_TRUE(t.Edit(0));
        t.m_k = 4242;
        t.m_s = "after the kill";
        ASSERT_TRUE(t.Write());
        EXPECT_EQ(t.RecCount(), count + 1);
        // Those writes go into tags found exact above; read all again now and then.
        if (step % 5 == 0) {
            EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
        }
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
    }
    EXPECT_TRUE(finished) << "the work never ended";
    EXPECT_GT(marked, 0) << "no kill fell inside a write of the index";
    std::printf("%s: %ld kills, one after each store; %ld of them inside a write of the index\n", sc.name,
                kills, marked);
}

INSTANTIATE_TEST_SUITE_P(, FoxCutOffWrite, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return info.param == 0 ? std::string("TenAppends") : std::string("FiveEdits");
                         });

}  // namespace
