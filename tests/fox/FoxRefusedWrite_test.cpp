// Writes the disk refuses: a child process opens a table with four tags (one
// descending, one with a FOR condition) and a memo, in shared or in exclusive
// use, and from its n-th store into the table's files on every store is
// refused, as a full disk (or a failing one) refuses them, for n = 1, 2, ...
// until the work ends before the n-th store; a refused store that makes its
// file longer stores half its bytes first. Every kind of write is swept: an
// append, a keyed edit, a memo edit, a delete, Pack, Zap and the repair of a
// write that did not end. After each refusal:
// - the index is whole pages;
// - in shared use, a reader in another process (whose stores go through)
//   finds every tag exact and every record old or new;
// - once space is back, the same table object's next writes (an append and
//   an edit of it) leave every tag exact and the mark gone, in exclusive use
//   as in shared use;
// - reopened, every tag is exact, every record old or new, the mark gone, and
//   every page of the index used or on the free list.
// The test also runs under AddressSanitizer (every third store there).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "FoxTestUtil.h"
#include "SweepTable.h"
#include "fox/Dbf.h"
#include "fox/FoxErrors.h"
#include "fox/FoxWriteStop.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr long kStride = 3;
#else
constexpr long kStride = 1;
#endif

using foxsweep::CReg;
using foxsweep::Is;
using foxsweep::Put;
using foxsweep::Row;

constexpr long kRows = 400;
const std::vector<long> kDeleted = {390, 394, 398};  // deleted in the table as made (Pack removes them)
constexpr long kPatched = 70;                        // rows whose S a program changed without its keys

Row MakeRow(long i) { return foxsweep::MakeRow(i, kRows); }

const std::vector<long> kEdited = {3, 100, 250};
Row EditedRow(long rec) { return foxsweep::EditedRow(rec, kRows); }
const std::vector<long> kMemoEdited = {7, 8};
const std::vector<long> kDeleting = {11, 12, 13};

// The row the next writes append once space is back, then edit.
Row AfterRow() {
    Row r = MakeRow(kRows + 20);
    r.k = 4242;
    r.s = "after the refusal";
    return r;
}

bool Has(const std::vector<long>& v, long x) { return std::find(v.begin(), v.end(), x) != v.end(); }

void MakeTable(const std::string& dbf) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CReg t(UM_EXCL | UM_RDWR);
    EXPECT_TRUE(t.Create(dbf, UM_EXCL | UM_RDWR));
    EXPECT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
    for (long i = 0; i < kRows; ++i) {
        EXPECT_TRUE(t.Blank());
        Put(t, MakeRow(i));
        EXPECT_TRUE(t.Append());
    }
    for (long r : kDeleted) {
        EXPECT_TRUE(t.Goto(r) && t.Edit(0) && t.Delete(true) && t.Write());
    }
    // Built at once: the leaves are full, so new keys split them.
    EXPECT_TRUE(t.m_tagK.Index("k"));
    EXPECT_TRUE(t.m_tagS.Index("s"));
    EXPECT_TRUE(t.m_tagT.Index("t", "", true));
    EXPECT_TRUE(t.m_tagOn.Index("k", "on"));
    EXPECT_EQ(boxes.Count(), 0u);
}

const std::string& Master() {
    static testutil::TempDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        MakeTable(dir / "reg.dbf");
    }
    return dir.Path();
}

// A child says what went wrong in a file of the test's folder (its exit code says only that something did).
int Say(const std::string& file, const std::string& why) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (f) {
        std::fputs(why.c_str(), f);
        std::fclose(f);
    }
    return 1;
}

void CopyTable(const std::string& from, const std::string& to) {
    for (const char* f : {"reg.dbf", "reg.cdx", "reg.fpt"})
        std::filesystem::copy_file(from + "/" + f, to + "/" + f);
}

std::string Patched(long r) { return txt::Format("patched %03ld", r); }

// The table as a write that did not end leaves it for the repair: the mark,
// and rows changed without their keys (S of kPatched rows, more than the
// repair mends entry by entry, so that tag is built again; K of one row).
const std::string& RepairMaster() {
    static testutil::TempDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        CopyTable(Master(), dir.Path());
        fox::CDbfFile dbf;
        int code = 0;
        std::string why;
        EXPECT_TRUE(dbf.Open(dir / "reg.dbf", false, code, why)) << why;
        uint32_t sAt = 0, kAt = 0;
        for (const fox::DbfField& f : dbf.Fields()) {
            if (f.name == "S") sAt = f.offset;
            if (f.name == "K") kAt = f.offset;
        }
        for (long r = 1; r <= kPatched; ++r) {
            std::string s = Patched(r);
            s.resize(24, ' ');
            foxtest::Patch(dir / "reg.dbf", dbf.RecordOffset(static_cast<uint32_t>(r)) + sAt, s);
        }
        foxtest::Patch(dir / "reg.dbf", dbf.RecordOffset(5) + kAt, "     999");
        foxtest::Patch(dir / "reg.cdx", 0x20, "WRIT");
    }
    return dir.Path();
}

// The row record `r` holds in the table as made (or as patched for the repair).
Row Before(long r, bool patched) {
    Row row = MakeRow(r - 1);
    if (patched && r <= kPatched) row.s = Patched(r);
    if (patched && r == 5) row.k = 999;
    return row;
}

struct Scenario {
    const char* name;
    bool shared;  // also in shared use (Pack and Zap: exclusive only)
    bool repair;  // works on the table left for the repair
    std::function<bool(CReg&)> work;
    // The rows the table may hold now: "" or what is wrong. Rows beyond
    // `known` are the next writes' row.
    std::function<std::string(CReg&, long known)> records;
};

std::string AfterRows(CReg& t, long from) {
    for (long r = from; r <= t.RecCount(); ++r)
        if (!t.Goto(r) || !Is(t, AfterRow())) return txt::Format("record %ld is not the row written after", r);
    return std::string();
}

// Records 1..n as made, except those `other` allows too; then the next writes' rows.
std::string RowsAsMade(CReg& t, long n, bool patched, const std::function<bool(long)>& other = {}) {
    for (long r = 1; r <= n; ++r) {
        if (!t.Goto(r)) return txt::Format("record %ld cannot be read", r);
        if (!Is(t, Before(r, patched)) && !(other && other(r)))
            return txt::Format("record %ld is neither its old nor its new row", r);
    }
    return AfterRows(t, n + 1);
}

bool WriteEach(CReg& t, const std::vector<long>& recs, const std::function<void(CReg&, long)>& change) {
    for (long rec : recs) {
        if (!t.Goto(rec) || !t.Edit(0)) return false;
        change(t, rec);
        if (!t.Write()) return false;
    }
    return true;
}

const std::vector<Scenario> kScenarios = {
    {"Append", true, false,
     [](CReg& t) { return foxsweep::AppendRows(t, kRows, 5); },
     [](CReg& t, long known) {
         if (known < kRows || known > kRows + 5) return txt::Format("%ld records", known);
         return RowsAsMade(t, known, false);
     }},
    {"KeyedEdit", true, false, [](CReg& t) { return WriteEach(t, kEdited, [](CReg& x, long r) { Put(x, EditedRow(r)); }); },
     [](CReg& t, long known) {
         if (known != kRows) return txt::Format("%ld records", known);
         return RowsAsMade(t, known, false, [&](long r) { return Has(kEdited, r) && Is(t, EditedRow(r)); });
     }},
    {"MemoEdit", true, false,
     [](CReg& t) {
         return WriteEach(t, kMemoEdited, [](CReg& x, long r) { x.m_m = txt::Format("memo edited %ld", r); });
     },
     [](CReg& t, long known) {
         if (known != kRows) return txt::Format("%ld records", known);
         return RowsAsMade(t, known, false, [&](long r) {
             Row row = MakeRow(r - 1);
             row.m = txt::Format("memo edited %ld", r);
             return Has(kMemoEdited, r) && Is(t, row);
         });
     }},
    {"Delete", true, false, [](CReg& t) { return WriteEach(t, kDeleting, [](CReg& x, long) { x.Delete(true); }); },
     [](CReg& t, long known) {
         if (known != kRows) return txt::Format("%ld records", known);
         return RowsAsMade(t, known, false);
     }},
    {"Pack", false, false, [](CReg& t) { return t.Pack(); },
     [](CReg& t, long known) {
         const long packed = kRows - static_cast<long>(kDeleted.size());
         if (known != packed && known != kRows) return txt::Format("%ld records", known);
         // Each record as made, or the one Pack moved there.
         std::vector<long> kept;
         for (long r = 1; r <= kRows; ++r)
             if (!Has(kDeleted, r)) kept.push_back(r);
         return RowsAsMade(t, known, false, [&](long r) { return r <= packed && Is(t, MakeRow(kept[r - 1] - 1)); });
     }},
    {"Zap", false, false, [](CReg& t) { return t.Zap(); },
     [](CReg& t, long known) {
         if (known != 0 && known != kRows) return txt::Format("%ld records", known);
         return RowsAsMade(t, known, false);
     }},
    {"Repair", true, true, [](CReg& t) { return t.m_tagS.Rewind() || true; },
     [](CReg& t, long known) {
         if (known != kRows) return txt::Format("%ld records", known);
         return RowsAsMade(t, known, true);
     }},
};

std::string IndexNow(CReg& t) {
    const std::string d = foxtest::IndexDifference(t, t.Tags());
    return d.empty() ? std::string() : "tags: " + d;
}

// Checks of a table open in this process, the next writes' rows beyond `known`.
std::string TableNow(CReg& t, const Scenario& sc, long known) {
    std::string why = IndexNow(t);
    if (why.empty()) why = sc.records(t, known);
    return why;
}

long CountBeforeNext(CReg& t) {
    long n = t.RecCount();
    // The next writes appended one row at the end.
    if (n > 0 && t.Goto(n) && Is(t, AfterRow())) --n;
    return n;
}

// The child's job: "<scenario> <exclusive> <step> <folder>". Exit codes: 0 a
// store was refused and every check held, 5 nothing was refused (the work
// ended before the step), 1 a check failed (said in <folder>/why.txt),
// 2 the table could not be opened.
int RefusedWork(const std::string& job) {
    size_t sc = 0;
    int excl = 0, at = 0;
    long step = 0;
    if (std::sscanf(job.c_str(), "%zu %d %ld %n", &sc, &excl, &step, &at) != 3 || sc >= kScenarios.size()) return 4;
    const Scenario& s = kScenarios[sc];
    const std::string dir = job.substr(static_cast<size_t>(at));
    const std::string dbf = dir + "/reg.dbf", cdx = dir + "/reg.cdx";
    const unsigned mode = excl ? UM_EXCL | UM_RDWR : UM_RDWR;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CReg t(mode);
    // The repair runs as the table opens: its stores are refused from the open on.
    if (s.repair) fox::ArmWriteStop("reg", step, fox::StopMode::Refuse);
    if (!t.Open(dbf, mode)) return 2;
    if (!s.repair) fox::ArmWriteStop("reg", step, fox::StopMode::Refuse);
    s.work(t);
    const bool refused = fox::WriteStopRefused();
    std::string why;
    const auto size = std::filesystem::file_size(cdx);
    if (size % 512 != 0) why = txt::Format("after the refused store the index is %zu bytes, not whole pages", size);
    const std::string whyRefused = why;
    if (why.empty() && !excl) {
        // A reader in another process meanwhile (its stores go through).
        int code = 0;
        foxtest::RunInChild(
            [&] {
                fox::ArmWriteStop("", 0);
                CReg r;
                if (!r.Open(dbf)) return 2;
                const std::string w = TableNow(r, s, r.RecCount());
                return w.empty() ? 0 : Say(dir + "/why.txt", "a reader in another process while refused: " + w);
            },
            {}, &code);
        if (code != 0) return code;
    }
    // Space is back: the same object writes on.
    fox::ArmWriteStop("", 0);
    if (why.empty()) {
        if (!t.Blank()) why = "Blank failed once space was back";
        Put(t, MakeRow(kRows + 20));
        if (why.empty() && !t.Append()) why = "the append failed once space was back";
        if (why.empty() && !(t.Edit(0) && (t.m_k = AfterRow().k, t.m_s = AfterRow().s, t.Write())))
            why = "the edit failed once space was back";
    }
    if (why.empty()) why = TableNow(t, s, CountBeforeNext(t));
    if (why.empty() && foxtest::IndexMark(cdx) != std::string(4, '\0')) why = "the mark stayed after the next writes";
    if (!why.empty()) {
        if (whyRefused.empty()) why = "the same object once space was back: " + why;
        if (boxes.Count() != 0) why += " (" + boxes.Texts().back() + ")";
        return Say(dir + "/why.txt", why);
    }
    return refused ? 0 : 5;
}

struct Param {
    size_t scenario;
    bool exclusive;
};

void PrintTo(const Param& p, std::ostream* os) {
    *os << kScenarios[p.scenario].name << (p.exclusive ? " exclusive" : " shared");
}

class FoxRefusedWrite : public ::testing::TestWithParam<Param> {};

// A scenario and a use each, so that ctest runs them side by side.
TEST_P(FoxRefusedWrite, EveryStoreRefusedLeavesTheWriteUndoneOrDoneAndEveryTagExact) {
    foxtest::CChildServer children(RefusedWork);
    const Scenario& sc = kScenarios[GetParam().scenario];
    const bool excl = GetParam().exclusive;
    const std::string& master = sc.repair ? RepairMaster() : Master();
    long tried = 0;
    std::vector<std::string> failing;
    bool finished = false;
    for (long step = 1; step < 5000 && !finished; step += step < 4 ? 1 : kStride) {
        testutil::TempDir work;
        CopyTable(master, work.Path());
        const std::string dbf = work / "reg.dbf", cdx = work / "reg.cdx";
        int code = -1;
        children.Run(txt::Format("%zu %d %ld %s", GetParam().scenario, excl ? 1 : 0, step, work.Path().c_str()), &code);
        finished = code == 5;
        if (!finished) ++tried;
        std::string why;
        if (code == 1) why = testutil::ReadFile(work / "why.txt");
        else if (code != 0 && code != 5) why = txt::Format("the child ended with %d", code);
        if (why.empty()) {
            // Reopened.
            CScriptedMessageService boxes;
            CMessageServiceScope scope(&boxes);
            CReg t(UM_EXCL | UM_RDWR);
            if (!t.Open(dbf, UM_EXCL | UM_RDWR)) why = "cannot reopen";
            if (why.empty()) why = TableNow(t, sc, CountBeforeNext(t));
            t.Close();
            if (why.empty() && foxtest::IndexMark(cdx) != std::string(4, '\0')) why = "the mark stayed";
            if (why.empty()) why = foxtest::FreeListDifference(cdx);
            if (why.empty()) why = foxtest::LostPages(cdx);
            if (why.empty() && boxes.Count() != 0) why = "a box: " + boxes.Texts()[0];
            if (!why.empty()) why = "reopened: " + why;
        }
        if (!why.empty()) failing.push_back(txt::Format("store %ld refused: %s", step, why.c_str()));
    }
    EXPECT_TRUE(finished) << "the work never ended";
    EXPECT_GT(tried, 0);
    std::printf("%s, %s use: %ld points refused, %zu failing\n", sc.name, excl ? "exclusive" : "shared", tried,
                failing.size());
    for (size_t i = 0; i < failing.size() && i < 5; ++i) ADD_FAILURE() << failing[i];
}

std::vector<Param> AllParams() {
    std::vector<Param> out;
    for (size_t i = 0; i < kScenarios.size(); ++i) {
        if (kScenarios[i].shared) out.push_back({i, false});
        out.push_back({i, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(, FoxRefusedWrite, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::string(kScenarios[info.param.scenario].name) +
                                    (info.param.exclusive ? "Exclusive" : "Shared");
                         });

// ---- a full disk as the system makes it: a file size limit

class FoxFullDisk : public ::testing::TestWithParam<bool> {};

// The index may grow by half a page: an edit whose keys need a new leaf is
// refused with part of that page stored, as on a disk that fills up. The
// record stays as it was, in this object and for a reader in another
// process that may not repair (it reads the index as it is): found under
// its old keys, not under the new ones; the index is whole pages again.
// Once the limit is gone the same object's next write goes through, every
// tag exact, and no page is lost.
TEST_P(FoxFullDisk, AKeyedEditRefusedForWantOfIndexSpaceLeavesTheRecordAsItWas) {
    const bool excl = GetParam();
    testutil::TempDir work;
    CopyTable(Master(), work.Path());
    const std::string dbf = work / "reg.dbf", cdx = work / "reg.cdx", whyFile = work / "why.txt";
    const long rec = kEdited[0];
    const auto say = [&](const std::string& why) { return Say(whyFile, why); };
    int code = -1;
    foxtest::RunInChild(
        [&]() -> int {
            const unsigned mode = excl ? UM_EXCL | UM_RDWR : UM_RDWR;
            CReg t(mode);
            if (!t.Open(dbf, mode)) return say("cannot open");
            const auto size = static_cast<rlim_t>(std::filesystem::file_size(cdx));
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{};
            getrlimit(RLIMIT_FSIZE, &lim);
            const rlimit was = lim;
            lim.rlim_cur = size + 256;
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return say("cannot limit the file size");
            if (!t.Goto(rec) || !t.Edit(0)) return say("cannot edit");
            Put(t, EditedRow(rec));
            if (t.Write()) return say("the edit went through although the index could not grow");
            if (!t.Goto(rec) || !Is(t, MakeRow(rec - 1))) return say("the refused edit changed the record");
            if (std::filesystem::file_size(cdx) % 512 != 0)
                return say(txt::Format("the index is %zu bytes", static_cast<size_t>(std::filesystem::file_size(cdx))));
            if (!excl) {
                int readerCode = -1;
                foxtest::RunInChild(
                    [&]() -> int {
                        CReg r(UM_RDONLY);
                        if (!r.Open(dbf, UM_RDONLY)) return say("the reader cannot open");
                        if (!r.Goto(rec) || !Is(r, MakeRow(rec - 1)))
                            return say("a reader in another process finds the refused edit's values");
                        if (!r.m_tagK.Seek("==", MakeRow(rec - 1).k) || r.m_tagK.RecNo() != rec)
                            return say("a reader in another process does not find the record under its old key");
                        if (r.m_tagS.Seek("==", EditedRow(rec).s))
                            return say("a reader in another process finds the record under its new key");
                        const std::string d = foxtest::IndexDifference(r, r.Tags());
                        return d.empty() ? 0 : say("a reader in another process: " + d);
                    },
                    {}, &readerCode);
                if (readerCode != 0) return readerCode;
            }
            if (setrlimit(RLIMIT_FSIZE, &was) != 0) return say("cannot lift the limit");
            if (!t.Goto(rec) || !t.Edit(0)) return say("cannot edit once space is back");
            Put(t, EditedRow(rec));
            if (!t.Write()) return say("the edit failed once space was back");
            const std::string d = foxtest::IndexDifference(t, t.Tags());
            if (!d.empty()) return say("once space was back: " + d);
            return foxtest::IndexMark(cdx) == std::string(4, '\0') ? 0 : say("the mark stayed");
        },
        {}, &code);
    ASSERT_EQ(code, 0) << testutil::ReadFile(whyFile);
    CReg t(UM_EXCL | UM_RDWR);
    ASSERT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
    EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
    ASSERT_TRUE(t.Goto(rec));
    EXPECT_TRUE(Is(t, EditedRow(rec)));
    t.Close();
    EXPECT_EQ(foxtest::LostPages(cdx), "");
}

INSTANTIATE_TEST_SUITE_P(, FoxFullDisk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Exclusive") : std::string("Shared");
                         });

// ---- what the repair says while its stores are refused

std::vector<std::string> g_notes;
void CatchNote(const std::string& text) { g_notes.push_back(text); }

// The table's copy, the notes the engine writes, a refusing disk from the
// first store on; the seam and the note writer are put back at the end.
class FoxRefusedRepair : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        CopyTable(RepairMaster(), work.Path());
        g_notes.clear();
        previous = fox::SetNoteWriter(CatchNote);
        fox::ArmWriteStop("reg", 1, fox::StopMode::Refuse);
    }
    void TearDown() override {
        fox::ArmWriteStop("", 0);
        fox::SetNoteWriter(previous);
    }
    // Appends `n` rows the disk refuses.
    void RefusedAppends(CReg& t, int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(t.Blank());
            Put(t, MakeRow(kRows + i));
            EXPECT_FALSE(t.Append());
        }
    }
    long Notes(const std::string& what) const {
        return std::count_if(g_notes.begin(), g_notes.end(),
                             [&](const std::string& n) { return n.find(what) != std::string::npos; });
    }

    const bool excl = GetParam();
    const unsigned mode = excl ? UM_EXCL | UM_RDWR : UM_RDWR;
    testutil::TempDir work;
    const std::string dbf = work / "reg.dbf";
    const std::string cdx = work / "reg.cdx";
    fox::NoteWriter previous = nullptr;
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
};

// While every store is refused, each try of the repair (at every write) says
// once why it failed and nothing of tags mended; once space is back the
// repair that goes through names each tag it mended, once.
TEST_P(FoxRefusedRepair, SaysWhatItMendedOnlyWhenItsStoresWentThroughAndWhyItFailedOnce) {
    CReg t(mode);
    ASSERT_TRUE(t.Open(dbf, mode));
    RefusedAppends(t, 4);
    EXPECT_EQ(Notes("could not be repaired"), 1);
    EXPECT_EQ(Notes(" of " + dbf + " after a write"), 0) << "tags said mended while the stores were refused";
    EXPECT_EQ(Notes("tags mended"), 0);
    fox::ArmWriteStop("", 0);
    ASSERT_TRUE(t.Blank());
    Put(t, MakeRow(kRows));
    EXPECT_TRUE(t.Append());
    EXPECT_EQ(Notes("tag S of " + dbf + " after a write that did not end"), 1);
    EXPECT_EQ(Notes("tag K of " + dbf + " after a write that did not end"), 1);
    EXPECT_EQ(Notes("tags mended"), 1);
    EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
}

// A repair refused while the table was open is not held back by its retry
// time once the table is opened again: the open repairs at once.
TEST_P(FoxRefusedRepair, AnOpenAfterARefusedRepairRepairsAtOnce) {
    CReg t(mode);
    ASSERT_TRUE(t.Open(dbf, mode));
    RefusedAppends(t, 2);
    ASSERT_NE(foxtest::IndexMark(cdx), std::string(4, '\0'));
    fox::ArmWriteStop("", 0);
    t.Close();
    ASSERT_TRUE(t.Open(dbf, mode));
    EXPECT_TRUE(t.Rewind());
    EXPECT_EQ(foxtest::IndexMark(cdx), std::string(4, '\0')) << "the open left the mark for a later try";
    EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
}

INSTANTIATE_TEST_SUITE_P(, FoxRefusedRepair, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Exclusive") : std::string("Shared");
                         });

}  // namespace
