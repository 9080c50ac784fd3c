// Two processes append to and edit one table with three tags at the same time.
// Afterwards every row is there once, every tag holds every record in order,
// the counters raised under the record lock show that no lock was ignored, and
// no reader saw a half-written row.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "FoxShareTable.h"
#include "TestUtil.h"
#include "fox/TableCore.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

struct Result {
    long appended = 0, reads = 0, torn = 0, seeks = 0;
    std::map<long, long> increments;
};

Result ReadResult(const std::string& file) {
    Result r;
    std::ifstream in(file);
    std::string word;
    while (in >> word) {
        if (word == "appended") in >> r.appended;
        else if (word == "reads") {
            std::string t, s;
            in >> r.reads >> t >> r.torn >> s >> r.seeks;
        } else if (word == "inc") {
            long rec, k;
            in >> rec >> k;
            r.increments[rec] += k;
        }
    }
    return r;
}

pid_t Start(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

TEST(FoxShare, TwoProcessesAppendAndEditOneTable) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    testutil::TempDir dir;
    {
        CFoxShare t;
        ASSERT_TRUE(t.Create(dir / "share.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(dir / "share.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.m_tagKey.Index("key"));
        ASSERT_TRUE(t.m_tagRow.Index("STR(writer,2) + STR(seq,8)"));
        ASSERT_TRUE(t.m_tagVal.Index("val", "val >= 0", true));
    }
    const int kWriters = 2;
    std::vector<pid_t> pids;
    for (int w = 1; w <= kWriters; ++w)
        pids.push_back(Start({LR_FOX_SHARE_HELPER, dir.Path(), std::to_string(w), "3000",
                              dir / ("result" + std::to_string(w))}));
    for (pid_t p : pids) ASSERT_GT(p, 0);
    // Both writers report that they have the table open (a writer that failed
    // to start or to open ends the wait)...
    auto opened = [&](int w) { return std::filesystem::exists(dir / ("result" + std::to_string(w) + ".open")); };
    bool bothOpen = false, writerEnded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!bothOpen && !writerEnded && std::chrono::steady_clock::now() < deadline) {
        bothOpen = opened(1) && opened(2);
        for (pid_t p : pids) writerEnded = writerEnded || waitpid(p, nullptr, WNOHANG) == p;
        if (!bothOpen && !writerEnded) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // ...and while they have it open, nobody gets it exclusively.
    if (bothOpen) {
        CScriptedMessageService quiet;
        CMessageServiceScope inner(&quiet);
        CFoxShare excl;
        EXPECT_FALSE(excl.Open(dir / "share.dbf", UM_EXCL | UM_RDWR));
        const std::string box = quiet.Texts().empty() ? std::string() : quiet.Texts().back();
        EXPECT_NE(box.find("ERROR 9: Open:"), std::string::npos) << box;
    }
    // Now they start their work.
    testutil::WriteFile(dir / "go", "");
    if (!bothOpen) {
        for (pid_t p : pids) kill(p, SIGKILL);
        for (pid_t p : pids) waitpid(p, nullptr, 0);
        FAIL() << (writerEnded ? "a writer ended before it had the table open" : "the writers never opened the table");
    }
    for (pid_t p : pids) {
        ASSERT_GT(p, 0);
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer reported errors or saw a half-written row";
    }
    std::vector<Result> results;
    long total = 0;
    std::map<long, long> increments;
    for (int w = 1; w <= kWriters; ++w) {
        results.push_back(ReadResult(dir / ("result" + std::to_string(w))));
        total += results.back().appended;
        for (auto [rec, k] : results.back().increments) increments[rec] += k;
        EXPECT_EQ(results.back().torn, 0);
        EXPECT_GT(results.back().appended, 100) << "writer " << w;
        EXPECT_GT(results.back().reads, 100) << "writer " << w;
    }
    {
        CFoxShare excl;  // and once they are gone, it is
        EXPECT_TRUE(excl.Open(dir / "share.dbf", UM_EXCL | UM_RDWR));
    }
    CFoxShare t;
    ASSERT_TRUE(t.Open(dir / "share.dbf", UM_RDWR));
    ASSERT_EQ(t.RecCount(), total);
    // Every row once: each writer's sequence numbers 1..n, no gap, no double.
    std::map<long, std::set<long>> seqs;
    std::map<long, long> upd;
    long rows = 0, withVal = 0;
    for (bool on = t.Rewind(); on; on = t.Next(), ++rows) {
        EXPECT_TRUE(seqs[t.m_writer.GetLng()].insert(t.m_seq.GetLng()).second);
        EXPECT_EQ(t.m_chk.GetLng(),
                  ShareCheck(t.m_writer.GetLng(), t.m_seq.GetLng(), t.m_key.GetString(), t.m_val.GetLng()));
        upd[t.RecNo()] = t.m_upd.GetLng();
        if (t.m_val.GetLng() >= 0) ++withVal;
    }
    EXPECT_EQ(rows, total);
    for (int w = 1; w <= kWriters; ++w) {
        const auto& s = seqs[w];
        EXPECT_EQ(static_cast<long>(s.size()), results[static_cast<size_t>(w - 1)].appended);
        if (!s.empty()) {
            EXPECT_EQ(*s.rbegin(), static_cast<long>(s.size()));
        }
    }
    // No lock was ignored: each row's counter is the number of edits made to it.
    long edits = 0;
    for (auto [rec, n] : upd) {
        EXPECT_EQ(n, increments[rec]) << "record " << rec;
        edits += n;
    }
    EXPECT_GT(edits, 50);
    // Every tag holds every record, in order.
    std::string why;
    EXPECT_TRUE(t.Core()->CheckIndex(why)) << why;
    auto walk = [&](CFoxTag& tag, auto keyOf) {
        std::vector<long> recs;
        std::string last;
        bool first = true;
        for (bool on = tag.Rewind(); on; on = tag.Next()) {
            recs.push_back(t.RecNo());
            std::string k = keyOf();
            if (!first) {
                EXPECT_LE(last, k) << tag.Name();
            }
            last = k;
            first = false;
        }
        return recs;
    };
    auto keys = walk(t.m_tagKey, [&] { return t.m_key.GetString(); });
    auto rowsInOrder = walk(t.m_tagRow, [&] { return txt::Format("%02ld%08ld", t.m_writer.GetLng(), t.m_seq.GetLng()); });
    EXPECT_EQ(static_cast<long>(keys.size()), total);
    EXPECT_EQ(static_cast<long>(std::set<long>(keys.begin(), keys.end()).size()), total);
    EXPECT_EQ(static_cast<long>(rowsInOrder.size()), total);
    std::vector<long> vals;
    long previous = LONG_MAX;
    for (bool on = t.m_tagVal.Rewind(); on; on = t.m_tagVal.Next()) {
        vals.push_back(t.RecNo());
        EXPECT_GE(previous, t.m_val.GetLng());  // descending
        previous = t.m_val.GetLng();
        EXPECT_GE(t.m_val.GetLng(), 0);
    }
    EXPECT_EQ(static_cast<long>(vals.size()), withVal);
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

}  // namespace

namespace {

class CBusyTable : public CFoxTable {
public:
    explicit CBusyTable(unsigned mode) : CFoxTable("busy", mode, "channel:N:3:0,filename:C:20:0") {}
    CFoxField m_channel{this, "channel"};
    CFoxField m_filename{this, "filename"};
    CFoxIndex m_index{this};
    CFoxTag m_tagChannel{&m_index, "channel"};
};

}  // namespace

// Readers that take the index again as soon as they let it go, each call
// holding it for a while (a search that matches nothing walks the whole table
// in one call, as a viewer's filter does), never keep a writer out for good:
// Linux grants a shared lock while a writer waits, so two such readers in turn
// would always hold the index, and the writer (the registration window's
// append) would wait for as long as they read. It waits only for the calls in
// progress. Checked by what the readers did: the writer ends while they still
// have most of their calls to make.
TEST(FoxShare, BusyReadersDoNotKeepAWriterOutOfTheIndex) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    testutil::TempDir dir;
    const std::string path = dir / "busy.dbf";
    {
        CBusyTable t(UM_EXCL | UM_RDWR);
        ASSERT_TRUE(t.Create(path, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(path, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.m_tagChannel.Index("channel"));
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(t.Blank());
            t.m_channel = i % 100;
            t.m_filename = "row";
            ASSERT_TRUE(t.Append());
        }
    }
    constexpr long kCallsEach = 600;
    constexpr int kAppends = 20;
    std::atomic<bool> writerDone{false};
    std::atomic<long> calls{0};
    std::atomic<int> readersOpen{0};
    auto reader = [&] {
        CBusyTable r(UM_RDONLY);
        if (!r.Open(path, UM_RDONLY) || !r.SetFilter("channel = 999")) return;
        ++readersOpen;
        for (long i = 0; i < kCallsEach && !writerDone; ++i) {
            r.Rewind();
            ++calls;
        }
    };
    std::thread first(reader), second(reader);
    // Both readers at work before the writer comes.
    while (readersOpen < 2 || calls < 20) {
        if (calls >= 2 * kCallsEach) break;
        std::this_thread::yield();
    }
    CBusyTable w(UM_RDWR);
    bool opened = w.Open(path, UM_RDWR);
    int appended = 0;
    for (int i = 0; opened && i < kAppends; ++i) {
        if (!w.Blank()) break;
        w.m_channel = 1;
        w.m_filename = "new";
        appended += w.Append() ? 1 : 0;
    }
    const long callsAtEnd = calls;
    writerDone = true;
    first.join();
    second.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(appended, kAppends);
    EXPECT_EQ(readersOpen, 2);
    std::printf("the writer's %d appends ended after %ld of the readers' %ld calls\n", kAppends, callsAtEnd,
                2 * kCallsEach);
    EXPECT_LT(callsAtEnd, kCallsEach) << "the writer waited until the readers had made most of their calls";
    EXPECT_EQ(boxes.Count(), 0u);
}
