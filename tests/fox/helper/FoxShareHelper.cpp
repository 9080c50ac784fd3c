// One of the processes of the two-process test (FoxShare_test.cpp): for a given
// time it appends rows to the shared table, edits random rows under the record
// lock (raising their counter by one), and reads rows checking that none is
// half written. It writes what it did into a result file and exits with 0 when
// the engine reported nothing.
//
// Once the table is open it says so by creating "<result file>.open", and it
// starts its work only when "<folder>/go" exists, so the test can check that
// the table is refused exclusively while both writers hold it.
//
// Usage: fox_share_helper <folder> <writer id> <milliseconds> <result file>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "FoxShareTable.h"
#include "platform/MessageService.h"

// The least work each writer does, whatever the time given.
constexpr long kMinAppends = 150;
constexpr long kMinReads = 150;
constexpr long kMinEdits = 60;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s folder id ms result\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    int id = std::atoi(argv[2]);
    int ms = std::atoi(argv[3]);
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    FoxSetLockTimeout(20000);
    CFoxShare t;
    if (!t.Open(folder + "/share.dbf")) {
        std::fprintf(stderr, "open failed\n");
        return 3;
    }
    std::ofstream(std::string(argv[4]) + ".open").put('\n');
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(folder + "/go")) {
        if (std::chrono::steady_clock::now() > waitUntil) {
            std::fprintf(stderr, "writer %d: never told to start\n", id);
            return 4;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::mt19937 rng(static_cast<unsigned>(id * 7919 + 17));
    std::map<long, long> increments;
    long appended = 0, reads = 0, torn = 0, seeks = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    long edits = 0;
    // Run for the time given and, on a busy machine, until enough of each kind
    // of work has been done for the checks to mean something.
    auto more = [&] {
        return std::chrono::steady_clock::now() < deadline || appended <= kMinAppends || reads <= kMinReads ||
               edits <= kMinEdits;
    };
    while (more() && boxes.Count() == 0) {
        int op = static_cast<int>(rng() % 10);
        if (op < 5) {
            ++appended;
            long val = static_cast<long>(rng() % 100000) - 10000;
            std::string key = ShareKey(rng());
            if (!t.Blank()) break;
            t.m_writer = id;
            t.m_seq = appended;
            t.m_key = key;
            t.m_val = val;
            t.m_upd = 0;
            t.m_chk = ShareCheck(id, appended, key, val);
            if (!t.Append()) break;
        } else if (op < 8) {
            long n = t.RecCount();
            if (n == 0) continue;
            long rec = 1 + static_cast<long>(rng() % static_cast<unsigned long>(n));
            if (!t.Goto(rec) || !t.Edit(-1)) break;
            long upd = t.m_upd.GetLng();
            long val = static_cast<long>(rng() % 100000) - 10000;
            std::string key = ShareKey(rng());
            // Stay a moment inside the lock, so that an ignored lock would lose an update.
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
            t.m_upd = upd + 1;
            t.m_key = key;
            t.m_val = val;
            t.m_chk = ShareCheck(t.m_writer.GetLng(), t.m_seq.GetLng(), key, val);
            if (!t.Write()) break;
            ++increments[rec];
            ++edits;
        } else {
            long n = t.RecCount();
            for (int i = 0; i < 20 && n > 0; ++i) {
                long rec = 1 + static_cast<long>(rng() % static_cast<unsigned long>(n));
                if (!t.Goto(rec)) break;
                ++reads;
                if (t.m_chk.GetLng() != ShareCheck(t.m_writer.GetLng(), t.m_seq.GetLng(), t.m_key.GetString(),
                                                   t.m_val.GetLng()))
                    ++torn;
                std::string key = t.m_key.GetString();
                if (t.m_tagKey.Seek("==", key)) {
                    ++seeks;
                    // The key found may be one another process is just changing
                    // (its record is written before its keys); the row itself
                    // must still be whole.
                    if (t.m_chk.GetLng() != ShareCheck(t.m_writer.GetLng(), t.m_seq.GetLng(),
                                                       t.m_key.GetString(), t.m_val.GetLng()))
                        ++torn;
                }
            }
        }
    }
    std::ofstream out(argv[4]);
    out << "appended " << appended << "\n";
    out << "reads " << reads << " torn " << torn << " seeks " << seeks << "\n";
    for (auto [rec, k] : increments) out << "inc " << rec << " " << k << "\n";
    for (const std::string& b : boxes.Texts()) std::fprintf(stderr, "writer %d: %s\n", id, b.c_str());
    return boxes.Count() == 0 && torn == 0 ? 0 : 1;
}
