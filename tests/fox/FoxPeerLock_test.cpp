// Living beside other xBase programs: a second process (fox_lock_helper) locks
// the table as they do, with flock() for its share mode and process-owned byte
// locks at the record and table-lock offsets. Also the keys such a program
// builds differently from us.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FoxTestUtil.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "fox/FoxErrors.h"
#include "fox/FoxFile.h"
#include "fox/FoxWriteStop.h"
#include "fox/TableCore.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

class CPeerTable : public CFoxTable {
public:
    CPeerTable() : CFoxTable("peer", UM_RDWR, "name:C:10:0,n:N:6:0") {}
    CFoxField m_name{this, "Name"};
    CFoxField m_n{this, "N"};
    CFoxIndex m_index{this};
    CFoxTag m_tagName{&m_index, "Name"};
    CFoxTag m_tagN{&m_index, "N"};
};

// A table of `rows` rows with both tags, closed.
void MakeTable(const std::string& path, int rows) {
    CPeerTable t;
    ASSERT_TRUE(t.Create(path, UM_EXCL | UM_RDWR));
    ASSERT_TRUE(t.Open(path, UM_EXCL | UM_RDWR));
    ASSERT_TRUE(t.m_tagName.Index("UPPER(name)"));
    ASSERT_TRUE(t.m_tagN.Index("n"));
    for (int i = 1; i <= rows; ++i) {
        ASSERT_TRUE(t.Blank());
        t.m_name = "row" + std::to_string(i);
        t.m_n = i;
        ASSERT_TRUE(t.Append());
    }
}

// One run of the lock helper: an action that holds its lock until Release, or
// one that tries once (Status gives its exit status: 0 taken, 10 busy).
class CPeer {
public:
    explicit CPeer(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<std::string> all{LR_FOX_LOCK_HELPER};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~CPeer() { Release(); }
    // True once a holding action holds its lock.
    bool Ready() {
        std::string line;
        char c;
        while (read(m_out, &c, 1) == 1 && c != '\n') line += c;
        return line == "ready";
    }
    // Lets a holding action go and returns the exit status.
    int Release() {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        m_in = m_out = -1;
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    int m_status = -1;
};

int PeerTries(const std::string& action, const std::string& file) { return CPeer({action, file}).Release(); }

constexpr int kTaken = 0;
constexpr int kBusy = 10;

TEST(FoxPeerLock, PeerShareModeStopsOurOpens) {
    testutil::TempDir dir;
    MakeTable(dir / "peer.dbf", 3);
    struct Case {
        const char* peer;
        unsigned ours;
        bool opens;
    } cases[] = {
        {"hold-sh", UM_EXCL | UM_RDWR, false},  // the peer uses it shared: no exclusive use for us
        {"hold-sh", UM_RDWR, true},
        {"hold-sh", UM_RDONLY, true},
        {"hold-ex", UM_RDWR, false},  // the peer uses it exclusively: no use at all
        {"hold-ex", UM_EXCL | UM_RDWR, false},
        {"hold-ex", UM_RDONLY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " mode " + std::to_string(c.ours));
        CPeer peer({c.peer, dir / "peer.dbf"});
        ASSERT_TRUE(peer.Ready());
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CPeerTable t;
        EXPECT_EQ(t.Open(dir / "peer.dbf", c.ours), c.opens);
        if (!c.opens) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_NE(boxes.Texts()[0].find("ERROR 9: Open:"), std::string::npos) << boxes.Texts()[0];
            EXPECT_FALSE(t.IsOpen());
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(t.RecCount(), 3);
        }
    }
    // A table the peer has open is not replaced either.
    {
        CPeer peer({"hold-sh", dir / "peer.dbf"});
        ASSERT_TRUE(peer.Ready());
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CPeerTable t;
        EXPECT_FALSE(t.Create(dir / "peer.dbf", UM_EXCL | UM_RDWR));
    }
    CPeerTable t;  // and once the peer is gone, it is ours alone again
    EXPECT_TRUE(t.Open(dir / "peer.dbf", UM_EXCL | UM_RDWR));
    EXPECT_EQ(t.RecCount(), 3);
}

TEST(FoxPeerLock, PeerSeesOurShareMode) {
    testutil::TempDir dir;
    MakeTable(dir / "peer.dbf", 3);
    struct Case {
        unsigned ours;
        const char* file;
        int sharedTry, exclusiveTry;
    } cases[] = {
        {UM_EXCL | UM_RDWR, "peer.dbf", kBusy, kBusy},
        {UM_EXCL | UM_RDWR, "peer.cdx", kBusy, kBusy},  // Pack, Zap and tag builds touch the index too
        {UM_RDWR, "peer.dbf", kTaken, kBusy},
        {UM_RDWR, "peer.cdx", kTaken, kBusy},
        {UM_RDONLY, "peer.dbf", kTaken, kBusy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.ours));
        CPeerTable t;
        ASSERT_TRUE(t.Open(dir / "peer.dbf", c.ours));
        EXPECT_EQ(PeerTries("try-sh", dir / c.file), c.sharedTry);
        EXPECT_EQ(PeerTries("try-ex", dir / c.file), c.exclusiveTry);
        t.Close();
        EXPECT_EQ(PeerTries("try-ex", dir / c.file), kTaken);
    }
}

// The peer's table lock covers the byte of the record an append adds, as does
// the record lock of an append the peer has in progress, and the peer's
// reader holds the index: ours waits, then gives up.
TEST(FoxPeerLock, AppendWaitsForPeerLocks) {
    testutil::TempDir dir;
    MakeTable(dir / "peer.dbf", 3);
    FoxSetLockTimeout(200);
    struct Case {
        std::vector<std::string> peer;
    } cases[] = {
        {{"hold-table", dir / "peer.dbf"}},
        {{"hold-rec", dir / "peer.dbf", "4"}},
        // A reader of the index in the other program: our append waited for as long as it read.
        {{"hold-read", dir / "peer.cdx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer[0]);
        CPeerTable t;
        ASSERT_TRUE(t.Open(dir / "peer.dbf", UM_RDWR));
        {
            CPeer peer(c.peer);
            ASSERT_TRUE(peer.Ready());
            CScriptedMessageService boxes;
            CMessageServiceScope scope(&boxes);
            ASSERT_TRUE(t.Blank());
            t.m_name = "blocked";
            t.m_n = 99;
            EXPECT_FALSE(t.Append());
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_NE(boxes.Texts()[0].find("ERROR 8: Append:"), std::string::npos) << boxes.Texts()[0];
            EXPECT_EQ(t.RecCount(), 3);
            EXPECT_FALSE(t.m_tagName.Seek("==", "BLOCKED"));
        }
        // The peer is gone: the append goes through, and the lock it took is let go.
        ASSERT_TRUE(t.Blank());
        t.m_name = "free";
        t.m_n = 4;
        ASSERT_TRUE(t.Append());
        EXPECT_EQ(t.RecCount(), 4);
        EXPECT_EQ(PeerTries("try-rec", dir / "peer.dbf"), kTaken);
        ASSERT_TRUE(t.Goto(4));
        ASSERT_TRUE(t.Edit(0));
        ASSERT_TRUE(t.Delete());
        ASSERT_TRUE(t.Write());
        t.Close();
        CPeerTable x;
        ASSERT_TRUE(x.Open(dir / "peer.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(x.Pack());
    }
    FoxSetLockTimeout(5000);
}

// Notes of the engine, caught for the tests.
std::vector<std::string> g_notes;
void CatchNote(const std::string& text) { g_notes.push_back(text); }

// Another program writes a record's field under the record lock, keeping the
// key it built itself in the index (one its own UPPER() made, not ours).
void PeerWritesField(const std::string& dbf, CPeerTable& t, long rec, int field, const std::string& bytes) {
    const fox::DbfField* f = t.Core()->FieldInfo(field);
    ASSERT_NE(f, nullptr);
    std::ifstream in(dbf, std::ios::binary);
    unsigned char h[12];
    in.read(reinterpret_cast<char*>(h), 12);
    long headerLen = h[8] | (h[9] << 8), recordLen = h[10] | (h[11] << 8);
    std::string padded = bytes, hex;
    padded.resize(f->width, ' ');
    for (unsigned char c : padded) hex += txt::Format("%02X", c);
    long offset = headerLen + (rec - 1) * recordLen + static_cast<long>(f->offset);
    EXPECT_EQ(CPeer({"write-rec", dbf, std::to_string(rec), std::to_string(offset), hex}).Release(), kTaken);
}

long Keys(CFoxTag& tag) {
    long n = 0;
    for (bool on = tag.Rewind(); on; on = tag.Next()) ++n;
    return n;
}

TEST(FoxPeerLock, KeyBuiltElsewhereIsRemovedOnEdit) {
    testutil::TempDir dir;
    MakeTable(dir / "peer.dbf", 5);
    auto previous = fox::SetNoteWriter(CatchNote);
    g_notes.clear();
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CPeerTable t;
    ASSERT_TRUE(t.Open(dir / "peer.dbf", UM_RDWR));
    // The other program makes record 3 "ёж" and leaves its own key for it ("ROW3") in the tag.
    PeerWritesField(dir / "peer.dbf", t, 3, 1, "\xB8\xE6");
    ASSERT_TRUE(t.Goto(3));
    ASSERT_TRUE(t.Edit());
    t.m_name = "changed";
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(Keys(t.m_tagName), 5);  // one key a record, not six
    EXPECT_FALSE(t.m_tagName.Seek("==", "ROW3"));
    EXPECT_FALSE(t.m_tagName.Seek("==", "ЁЖ"));
    ASSERT_TRUE(t.m_tagName.Seek("==", "CHANGED"));
    EXPECT_EQ(t.RecNo(), 3);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("tag NAME"), std::string::npos) << g_notes[0];
    EXPECT_NE(g_notes[0].find("\"ROW3\""), std::string::npos) << g_notes[0];
    EXPECT_NE(g_notes[0].find("record 3"), std::string::npos) << g_notes[0];
    // The other tag's key did not change and was left alone.
    ASSERT_TRUE(t.m_tagN.Seek("==", 3));
    EXPECT_EQ(t.RecNo(), 3);
    std::string why;
    EXPECT_TRUE(t.Core()->CheckIndex(why)) << why;
    EXPECT_EQ(boxes.Count(), 0u);
    fox::SetNoteWriter(previous);
}

TEST(FoxPeerLock, RepairIndexRebuildsTagsWithForeignKeys) {
    testutil::TempDir dir;
    MakeTable(dir / "peer.dbf", 6);
    auto previous = fox::SetNoteWriter(CatchNote);
    g_notes.clear();
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    {
        CPeerTable t;
        ASSERT_TRUE(t.Open(dir / "peer.dbf", UM_RDWR));
        PeerWritesField(dir / "peer.dbf", t, 2, 1, "\xB8\xE6");
        EXPECT_EQ(t.RepairIndex(), -1);  // needs exclusive use
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_NE(boxes.Texts()[0].find("ERROR 20: RepairIndex:"), std::string::npos) << boxes.Texts()[0];
    }
    CPeerTable t;
    ASSERT_TRUE(t.Open(dir / "peer.dbf", UM_EXCL | UM_RDWR));
    EXPECT_EQ(t.RepairIndex(), 1);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("tag NAME"), std::string::npos) << g_notes[0];
    EXPECT_FALSE(t.m_tagName.Seek("==", "ROW2"));
    ASSERT_TRUE(t.m_tagName.Seek("==", "ЁЖ"));
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_EQ(Keys(t.m_tagName), 6);
    EXPECT_EQ(t.RepairIndex(), 0);  // nothing left to mend
    EXPECT_EQ(boxes.Count(), 1u);
    fox::SetNoteWriter(previous);
}

// A table of `rows` rows left by an append of ours killed after it wrote its
// record and before its keys and count: the record lies beyond the count and
// the index carries the mark of the write.
void LeaveAppendCutOff(const std::string& dbf, int rows) {
    ASSERT_NO_FATAL_FAILURE(MakeTable(dbf, rows));
    const foxtest::ChildEnd end = foxtest::RunInChild([&] {
        CPeerTable t;
        if (!t.Open(dbf, UM_RDWR) || !t.Blank()) return 2;
        t.m_name = "cut off";
        t.m_n = 999;
        fox::ArmWriteStop("peer", 2);  // the mark, then the record
        return t.Append() ? 0 : 3;
    });
    ASSERT_EQ(end, foxtest::ChildEnd::Killed);
    long byLength = 0, counted = 0;
    foxtest::RowsByLength(dbf, byLength, counted);
    ASSERT_EQ(counted, rows);
    ASSERT_EQ(byLength, rows + 1) << "the record did not reach the file";
}

std::vector<CFoxTag*> TagsOf(CPeerTable& t) { return {&t.m_tagName, &t.m_tagN}; }

// Another program holds the table's header lock (as its append does) while
// an opener of ours repairs what a killed append left: the record beyond the
// count cannot be cut then, so the mark stays (tags exact meanwhile, later
// calls do not mend them again, and an edit of ours keeps the mark too),
// and the next call after the lock is let go cuts the record and clears it.
// Without the mark another program, which counts rows by the file's length,
// would take the record for a row that no tag names.
TEST(FoxPeerLock, ARepairWhileAnotherProgramHoldsTheHeaderLockLeavesTheMarkUntilItCutsTheRecord) {
    testutil::TempDir dir;
    const std::string dbf = dir / "peer.dbf", cdx = dir / "peer.cdx";
    ASSERT_NO_FATAL_FAILURE(LeaveAppendCutOff(dbf, 20));
    ASSERT_EQ(foxtest::IndexMark(cdx), "WRIT");
    auto previous = fox::SetNoteWriter(CatchNote);
    g_notes.clear();
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    long byLength = 0, counted = 0;
    {
        CPeer peer({"hold-header", dbf});
        ASSERT_TRUE(peer.Ready());
        CPeerTable t;
        ASSERT_TRUE(t.Open(dbf, UM_RDWR));
        EXPECT_EQ(foxtest::IndexMark(cdx), "WRIT") << "the mark went with the record beyond the count left in the file";
        foxtest::RowsByLength(dbf, byLength, counted);
        EXPECT_EQ(byLength, 21);
        EXPECT_EQ(counted, 20);
        EXPECT_EQ(foxtest::IndexDifference(t, TagsOf(t)), "");
        // Further calls while the lock is held: the tags are not compared again, and an edit keeps the mark.
        EXPECT_EQ(Keys(t.m_tagName), 20);
        ASSERT_TRUE(t.Goto(3));
        ASSERT_TRUE(t.Edit(0));
        t.m_name = "edited";
        ASSERT_TRUE(t.Write());
        EXPECT_EQ(foxtest::IndexMark(cdx), "WRIT") << "an edit cleared the mark with the record beyond the count left";
        EXPECT_EQ(Keys(t.m_tagN), 20);
        size_t compared = 0, left = 0;
        for (const std::string& n : g_notes) {
            if (n.find("tags mended") != std::string::npos) ++compared;
            if (n.find("could not be cut away") != std::string::npos) ++left;
        }
        EXPECT_EQ(compared, 1u) << "the tags were compared again while nothing had changed";
        EXPECT_EQ(left, 1u);
        EXPECT_EQ(Keys(t.m_tagName), 20);  // reads go on
        EXPECT_EQ(foxtest::IndexMark(cdx), "WRIT");
        EXPECT_EQ(peer.Release(), kTaken);
        // The lock is free: the next write cuts the record and clears the mark.
        ASSERT_TRUE(t.Goto(4));
        ASSERT_TRUE(t.Edit(0));
        t.m_name = "edited 4";
        ASSERT_TRUE(t.Write());
        EXPECT_EQ(foxtest::IndexMark(cdx), std::string(4, '\0'));
        foxtest::RowsByLength(dbf, byLength, counted);
        EXPECT_EQ(byLength, 20);
        EXPECT_EQ(counted, 20);
        EXPECT_EQ(foxtest::IndexDifference(t, TagsOf(t)), "");
        ASSERT_TRUE(t.m_tagName.Seek("==", "EDITED"));
        EXPECT_EQ(t.RecNo(), 3);
    }
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
    fox::SetNoteWriter(previous);
}

// Another program rebuilt the tags of a table a killed append had left, before
// any program of ours opened it: the tags name the record beyond the count,
// and the mark is gone. The check of the index says so, and our next append,
// which takes that record number, takes the old keys away first.
TEST(FoxPeerLock, AnAppendTakesAwayKeysAnotherProgramGaveTheRecordBeyondTheCount) {
    testutil::TempDir dir;
    const std::string dbf = dir / "peer.dbf", cdx = dir / "peer.cdx";
    ASSERT_NO_FATAL_FAILURE(LeaveAppendCutOff(dbf, 20));
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    {
        // The other program's rebuild: every record the file holds is indexed, the mark cleared.
        foxtest::Patch(dbf, 4, foxtest::Le32(21));
        CPeerTable t;
        ASSERT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
        EXPECT_EQ(t.RepairIndex(), 0);
        EXPECT_EQ(Keys(t.m_tagName), 21);
    }
    foxtest::Patch(dbf, 4, foxtest::Le32(20));
    ASSERT_EQ(foxtest::IndexMark(cdx), std::string(4, '\0'));
    CPeerTable t;
    ASSERT_TRUE(t.Open(dbf, UM_RDWR));
    std::string why;
    EXPECT_FALSE(t.Core()->CheckIndex(why));
    EXPECT_NE(why.find("names record 21, beyond the count (20)"), std::string::npos) << why;
    ASSERT_TRUE(t.Blank());
    t.m_name = "appended";
    t.m_n = 21;
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(t.RecCount(), 21);
    EXPECT_EQ(foxtest::IndexDifference(t, TagsOf(t)), "");
    EXPECT_EQ(Keys(t.m_tagName), 21);
    EXPECT_EQ(Keys(t.m_tagN), 21);
    EXPECT_TRUE(t.Core()->CheckIndex(why)) << why;
    EXPECT_FALSE(t.m_tagName.Seek("==", "CUT OFF"));
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

// A table open exclusively for writing knows its file's length from its own
// writes, and looks at the file only once another program has opened it or
// anybody has cut it by its name: the appends before make no such look, and
// an append or edit after a cut is refused and writes nothing. A file already open
// elsewhere when the table opens gives no such knowledge: every append looks.
TEST(FoxPeerLock, AnExclusiveTableLooksAtItsFilesLengthOnceAnotherOpensOrCutsIt) {
    // Another process: opens the file (to write, or only to read) and cuts it
    // to `to` bytes (-1: leaves it as it is).
    auto otherProcess = [](const std::string& path, bool write, off_t to) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(path.c_str(), write ? O_RDWR : O_RDONLY);
            const bool ok = fd >= 0 && (to < 0 || ftruncate(fd, to) == 0);
            _exit(ok ? 0 : 1);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    struct Case {
        const char* name;
        bool openElsewhere;  // the file is open in another descriptor when the table opens
        bool readFirst;      // another process reads the file before the cut
        bool cutByName;      // truncate() in this process, else another process cuts it
        bool edit;           // an edit after the cut, else an append
    };
    const Case cases[] = {
        {"cut by its name", false, false, true, false},
        {"cut by its name, an edit", false, false, true, true},
        {"cut by another process", false, false, false, false},
        {"read by another process, then cut by its name", false, true, true, false},
        {"open elsewhere before the table opened, cut by another process", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        const std::string dbf = dir / "peer.dbf";
        ASSERT_NO_FATAL_FAILURE(MakeTable(dbf, 20));
        // A file system without leases (some overlays, network file systems)
        // leaves every append looking at the file, as a file open elsewhere does.
        bool leases = false;
        {
            const int fd = open(dbf.c_str(), O_RDWR);
            leases = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
            if (fd >= 0) close(fd);
        }
        const std::string data = testutil::ReadFile(dbf);
        const off_t headerLen = static_cast<uint8_t>(data[8]) | (static_cast<uint8_t>(data[9]) << 8);
        const off_t recLen = static_cast<uint8_t>(data[10]) | (static_cast<uint8_t>(data[11]) << 8);
        const int elsewhere = c.openElsewhere ? open(dbf.c_str(), O_RDONLY) : -1;
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CPeerTable t;
        ASSERT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
        auto append = [&](int n) {
            const uint64_t looks = fox::LengthLooksCounter();
            for (int i = 0; i < n; ++i) {
                EXPECT_TRUE(t.Blank());
                t.m_name = "more" + std::to_string(i);
                t.m_n = 100 + i;
                EXPECT_TRUE(t.Append());
            }
            return fox::LengthLooksCounter() - looks;
        };
        const uint64_t looks = append(50);
        if (c.openElsewhere || !leases) EXPECT_GE(looks, 50u);
        else EXPECT_LE(looks, 1u);
        if (c.readFirst) {
            ASSERT_TRUE(otherProcess(dbf, false, -1));
            EXPECT_GE(append(5), 5u);
        }
        const int rows = c.readFirst ? 75 : 70;
        ASSERT_EQ(t.RecCount(), rows);
        const off_t to = headerLen + 10 * recLen + 7;
        if (c.cutByName) ASSERT_EQ(truncate(dbf.c_str(), to), 0);
        else ASSERT_TRUE(otherProcess(dbf, true, to));
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
        if (c.edit) {
            ASSERT_TRUE(t.Goto(5));
            ASSERT_TRUE(t.Edit(0));
            t.m_name = "after the cut";
            EXPECT_FALSE(t.Write());
        } else {
            ASSERT_TRUE(t.Blank());
            t.m_name = "after the cut";
            EXPECT_FALSE(t.Append());
        }
        EXPECT_EQ(boxes.Count(), 1u);
        if (boxes.Count() > 0)
            EXPECT_TRUE(txt::StartsWith(boxes.Texts()[0], txt::Format("ERROR %d: ", FOXERR_NOT_TABLE)))
                << boxes.Texts()[0];
        EXPECT_EQ(std::filesystem::file_size(dbf), static_cast<uintmax_t>(to)) << "the table file was written";
        t.Close();
        if (elsewhere >= 0) close(elsewhere);
    }
}

// What another program sees of the lease of a table open exclusively for
// writing: an open that may not wait is refused while the lease is held (and
// starts its break); one that may wait goes through, the lease let go at once,
// and the table looks at its file's length from then on.
TEST(FoxPeerLock, AnotherProgramsOpenOfAnExclusiveTableBreaksItsLease) {
    testutil::TempDir dir;
    const std::string dbf = dir / "peer.dbf";
    ASSERT_NO_FATAL_FAILURE(MakeTable(dbf, 5));
    {
        const int fd = open(dbf.c_str(), O_RDWR);
        const bool leases = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
        if (fd >= 0) close(fd);
        if (!leases) GTEST_SKIP() << "the file system of the temporary folder gives no leases";
    }
    CPeerTable t;
    ASSERT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
    // Opens the table file in another process: 0 opened, 1 refused for the lease, 2 other.
    auto opens = [&](int flags) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(dbf.c_str(), O_RDONLY | flags);
            _exit(fd >= 0 ? 0 : errno == EWOULDBLOCK ? 1 : 2);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(opens(O_NONBLOCK), 1) << "an open that may not wait went through while the lease was held";
    EXPECT_EQ(opens(0), 0);
    const uint64_t looks = fox::LengthLooksCounter();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(t.Blank());
        t.m_name = "after";
        ASSERT_TRUE(t.Append());
    }
    EXPECT_GE(fox::LengthLooksCounter() - looks, 3u);
    EXPECT_EQ(t.RecCount(), 8);
}

// A repair that fails (here: the index may not grow while its tags are built
// again, as on a full disk) leaves the mark, in shared and in exclusive use:
// meanwhile the opener reads the index as it is (its count too) and its own
// writes keep the mark. The cause passes (the file may grow again): the same
// opener tries the repair again, at its next read a second after the last try
// or at its next write, without being opened again, and every tag is exact.
TEST(FoxPeerLock, ARepairThatFailedIsTriedAgainOnceTheCausePasses) {
    testutil::TempDir dir;
    const std::string dbf = dir / "peer.dbf", cdx = dir / "peer.cdx";
    // Left by a write that did not end: the tags name 20 records of the 3,000,
    // so the repair builds them again, in pages the index does not have yet.
    ASSERT_NO_FATAL_FAILURE(MakeTable(dir / "small.dbf", 20));
    ASSERT_NO_FATAL_FAILURE(MakeTable(dbf, 3000));
    std::filesystem::copy_file(dir / "small.cdx", cdx, std::filesystem::copy_options::overwrite_existing);
    foxtest::Patch(cdx, 0x20, "WRIT");
    const auto cdxSize = static_cast<rlim_t>(std::filesystem::file_size(cdx));
    auto previous = fox::SetNoteWriter(CatchNote);
    struct Case {
        unsigned mode;
        bool edit;        // the writes are edits (else appends)
        bool readRetries; // the try after the cause passed is a read's (else a write's)
    };
    const Case cases[] = {{UM_RDWR, false, true}, {UM_RDWR, true, false}, {UM_RDWR, false, false},
                          {UM_EXCL | UM_RDWR, false, true}, {UM_EXCL | UM_RDWR, true, false}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.mode & UM_EXCL ? "exclusive" : "shared") + (c.edit ? ", an edit" : ", an append") +
                                 (c.readRetries ? ", a read tries again" : ", a write tries again");
        SCOPED_TRACE(name);
        const std::string copy = dir / name;
        std::filesystem::create_directories(copy);
        for (const char* ext : {".dbf", ".cdx"}) std::filesystem::copy_file(dir / ("peer" + std::string(ext)), copy + "/peer" + ext);
        const std::string table = copy + "/peer.dbf", index = copy + "/peer.cdx";
        g_notes.clear();
        // The child ends with the number of the first check that failed (0: none).
        int failedCheck = 0;
        const foxtest::ChildEnd end = foxtest::RunInChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit low{cdxSize, limit.rlim_max};
            if (setrlimit(RLIMIT_FSIZE, &low) != 0) return 2;
            CPeerTable t;
            if (!t.Open(table, c.mode)) return 3;
            size_t failures = 0;
            for (const std::string& n : g_notes) failures += n.find("could not be repaired") != std::string::npos;
            if (failures != 1) return 4;
            // Meanwhile: the count is there, and a write keeps the mark whatever becomes of it.
            if (t.RecCount() != 3000) return 5;
            auto write = [&](const char* text) {
                if (c.edit) {
                    if (!t.Goto(3) || !t.Edit(0)) return false;
                    t.m_name = text;
                    return t.Write();
                }
                if (!t.Blank()) return false;
                t.m_name = text;
                t.m_n = 3001;
                return t.Append();
            };
            const bool meanwhile = write("meanwhile");
            if (foxtest::IndexMark(index) != "WRIT") return 6;
            size_t again = 0;
            for (const std::string& n : g_notes) again += n.find("could not be repaired") != std::string::npos;
            if (again != 1) return 7;  // tried again (a write), said once
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 8;
            if (c.readRetries) {
                const bool repaired = testutil::WaitUntil([&] { return t.m_tagN.Rewind() && foxtest::IndexMark(index) == std::string(4, '\0'); },
                                                          30000, 20);
                if (!repaired) {
                    for (const std::string& n : g_notes) fprintf(stderr, "NOTE %s\n", n.c_str());
                    return 9;
                }
            }
            if (!write("after")) return 10;
            if (foxtest::IndexMark(index) != std::string(4, '\0')) return 11;
            const long rows = 3000 + (!c.edit && meanwhile ? 1 : 0) + (c.edit ? 0 : 1);
            if (t.RecCount() != rows) return 12;
            bool repaired = false;
            for (const std::string& n : g_notes) repaired = repaired || n.find("tags mended") != std::string::npos;
            return repaired ? 0 : 13;
        }, {}, &failedCheck);
        EXPECT_EQ(end, foxtest::ChildEnd::Finished) << "check " << failedCheck;
        EXPECT_EQ(foxtest::IndexMark(index), std::string(4, '\0'));
        CPeerTable t;
        ASSERT_TRUE(t.Open(table, UM_RDWR));
        EXPECT_GE(t.RecCount(), 3000);
        EXPECT_EQ(foxtest::IndexDifference(t, TagsOf(t)), "");
    }
    fox::SetNoteWriter(previous);
}

// A table whose index grows faster than its records (long keys, two tags on
// them): on a file system that refuses the index's new pages, the record
// can still be written, and only the keys' stores fail.
class CWideTable : public CFoxTable {
public:
    CWideTable() : CFoxTable("wide", UM_RDWR, "key:C:120:0,n:N:6:0") {}
    CFoxField m_key{this, "Key"};
    CFoxField m_n{this, "N"};
    CFoxIndex m_index{this};
    CFoxTag m_tagKey{&m_index, "Key"};
    CFoxTag m_tagUp{&m_index, "Up"};
    CFoxTag m_tagN{&m_index, "N"};
    std::vector<CFoxTag*> Tags() { return {&m_tagKey, &m_tagUp, &m_tagN}; }
    // Row n's key: letters in no order, so that leaves split anywhere.
    static std::string KeyOf(int n) {
        std::string k;
        uint32_t x = 2654435761u * static_cast<uint32_t>(n) + 12345u;
        for (int i = 0; i < 100; ++i) {
            x = x * 1103515245u + 12345u;
            k += static_cast<char>('A' + (x >> 16) % 26);
        }
        return k;
    }
    bool AppendRow(int n) {
        if (!Blank()) return false;
        m_key = KeyOf(n);
        m_n = n;
        return Append();
    }
};

// Every store of a write that a full disk refuses stops the stores that
// would name it: at whichever new page of a write the index may grow no
// more (a file size limit at each of the next pages), the append is refused
// with the table's count as it was, another process opens the table and
// finds every counted row under every tag, and once the file may grow again
// the same table object appends on, every row once and every tag exact.
TEST(FoxPeerLock, AStoreAFullDiskRefusesLeavesTheIndexSoundAndTheWriterGoesOn) {
    testutil::TempDir dir;
    const std::string dbf = dir / "wide.dbf", cdx = dir / "wide.cdx";
    {
        CWideTable t;
        ASSERT_TRUE(t.Create(dbf, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.m_tagKey.Index("key"));
        ASSERT_TRUE(t.m_tagUp.Index("UPPER(key)", "", true));
        ASSERT_TRUE(t.m_tagN.Index("n"));
        for (int i = 1; i <= 300; ++i) ASSERT_TRUE(t.AppendRow(i));
    }
    ASSERT_GT(std::filesystem::file_size(cdx), std::filesystem::file_size(dbf) + 64 * 1024);
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    auto previous = fox::SetNoteWriter(CatchNote);
    size_t refusedAt = 0;
    for (int page = 0; page < 12; ++page)
    for (const unsigned mode : {UM_RDWR, UM_EXCL | UM_RDWR}) {
        SCOPED_TRACE(txt::Format("the index may grow by %d pages, %s use", page, mode & UM_EXCL ? "exclusive" : "shared"));
        const std::string copy = dir / txt::Format("%d-%u", page, mode);
        std::filesystem::create_directories(copy);
        for (const char* ext : {".dbf", ".cdx"}) std::filesystem::copy_file(dir / ("wide" + std::string(ext)), copy + "/wide" + ext);
        const std::string table = copy + "/wide.dbf", index = copy + "/wide.cdx";
        const rlim_t cdxSize = static_cast<rlim_t>(std::filesystem::file_size(index));
        int toParent[2], toChild[2];
        ASSERT_EQ(pipe(toParent), 0);
        ASSERT_EQ(pipe(toChild), 0);
        // The child appends until the disk refuses, tells the parent how many
        // rows are counted, waits while the parent reads, then appends on.
        int failedCheck = 0;
        const foxtest::ChildEnd end = foxtest::RunInChild([&] {
            close(toParent[0]);
            close(toChild[1]);
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit low{cdxSize + static_cast<rlim_t>(page) * 512, limit.rlim_max};
            CWideTable t;
            if (!t.Open(table, mode)) return 2;
            if (setrlimit(RLIMIT_FSIZE, &low) != 0) return 3;
            int n = 300;
            while (n < 400 && t.AppendRow(n + 1)) ++n;
            if (n == 400 || FoxLastError() != FOXERR_WRITE) return 4;
            if (t.RecCount() != n) return 5;  // never 0 (the read may have repaired already)
            const std::string counted = std::to_string(n) + "\n";
            if (write(toParent[1], counted.data(), counted.size()) != static_cast<ssize_t>(counted.size())) return 7;
            char go = 0;
            if (read(toChild[0], &go, 1) != 1) return 8;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
            for (int i = 1; i <= 20; ++i)
                if (!t.AppendRow(n + i)) return 10;
            if (t.RecCount() != n + 20) return 11;
            return foxtest::IndexMark(index) == std::string(4, '\0') ? 0 : 12;
        }, [&] {
            // In the parent while the child runs (RunInChild waits only after this).
            close(toParent[1]);
            close(toChild[0]);
            std::string line;
            char ch;
            while (read(toParent[0], &ch, 1) == 1 && ch != '\n') line += ch;
            if (!line.empty()) {
                const long counted = std::stol(line);
                refusedAt = std::max(refusedAt, static_cast<size_t>(counted));
                if (!(mode & UM_EXCL)) {
                    // Another process reads the table the writer still has open.
                    CWideTable r;
                    EXPECT_TRUE(r.Open(table, UM_RDONLY));
                    EXPECT_EQ(r.RecCount(), counted);
                    EXPECT_EQ(foxtest::IndexDifference(r, r.Tags()), "");
                }
            }
            EXPECT_FALSE(line.empty()) << "the child ended before the disk refused an append";
            if (!line.empty()) {
                EXPECT_EQ(write(toChild[1], "g", 1), 1);
            }
            close(toParent[0]);
            close(toChild[1]);
        }, &failedCheck);
        EXPECT_EQ(end, foxtest::ChildEnd::Finished) << "check " << failedCheck;
        CWideTable t;
        ASSERT_TRUE(t.Open(table, UM_RDWR));
        EXPECT_EQ(foxtest::IndexMark(index), std::string(4, '\0'));
        EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
        std::set<long> seen;
        for (bool on = t.m_tagN.Rewind(); on; on = t.m_tagN.Next()) EXPECT_TRUE(seen.insert(t.m_n.GetLng()).second);
        EXPECT_EQ(static_cast<long>(seen.size()), t.RecCount());
        EXPECT_EQ(*seen.rbegin(), t.RecCount());
    }
    EXPECT_GT(refusedAt, 300u);
    fox::SetNoteWriter(previous);
}

}  // namespace
