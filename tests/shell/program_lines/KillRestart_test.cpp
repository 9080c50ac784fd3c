// Dovrel killed (SIGKILL, as a power cut would stop it) during calls on
// several lines, ten times over (in five tests of two rounds each, which run
// side by side, each on a data root of its own): after every start each
// recording file has exactly one register row and each row its file. A call that ended just
// before the kill is registered at the next start from the journal beside the
// register; a recording cut off by the kill is closed with the length it had
// on disk and registered; nothing is registered twice.
//
// Then Dovrel killed inside its own writes of the register: each run is told
// (LR_FOX_STOP_AT_WRITE) to stop dead after its n-th store into the
// register's files, a different n each time (eight rounds, four to a test),
// most of them inside an append's keys. After every such kill the next start
// leaves exactly one row for each recording and every tag of the register exact.
//
// The recorders run in real time, as a real recorder sends its frames. Faster
// ones leave Dovrel's input ring (1,000 frames, about 4 s of a real line) only
// a quarter of that time on the test's clock: on a machine loaded with other
// tests a stall of a second or so of its splitter then drops frames, and a call
// of a second or two comes out shorter than the minimum recording, or loses
// the frames that lift or hang the line up. In real time a stall costs what it
// would cost on a real recorder.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>

#include "DovrelRig.h"
#include "engine/lines/RecordJournal.h"
#include "fox/FoxTestUtil.h"
#include "fox/FoxWriteStop.h"
#include "engine/lines/BaseRec.h"
#include "sim/TelephoneLineModel.h"

namespace {

constexpr int kDevices = 2;
const std::vector<int> kLines = {1, 2, 3, 4, 5, 6, 7, 8};

class KillRestart : public linesrig::DovrelRig {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareTelephones(kDevices, kLines)); }
    // The recordings of this run: files whose name is not among `before`.
    std::vector<std::string> NewFiles(const std::vector<std::string>& before) const {
        std::vector<std::string> out;
        for (const std::string& f : RecordingFiles())
            if (!std::binary_search(before.begin(), before.end(), f)) out.push_back(f);
        return out;
    }
    // The recording of `line` among `files` whose header says it is finished.
    bool Closed(const std::vector<std::string>& files, int line) const {
        for (const std::string& f : files) {
            PukHeader h{};
            if (Header(f, h) && h.line == line && h.IsClosed()) return true;
        }
        return false;
    }
    bool Exists(const std::vector<std::string>& files, int line) const {
        for (const std::string& f : files) {
            PukHeader h{};
            if (Header(f, h) && h.line == line) return true;
        }
        return false;
    }
    // Every recording file has exactly one row, every row its file, every file is finished.
    void ExpectOneRowEachFile(const char* when) {
        SCOPED_TRACE(when);
        const std::vector<std::string> files = RecordingFiles();
        std::map<std::string, int> rowsOf;
        for (const auto& r : Rows()) {
            EXPECT_FALSE(r.file.empty()) << "a row without a file, line " << r.channel;
            ++rowsOf[r.file];
        }
        for (const std::string& f : files) {
            EXPECT_EQ(rowsOf[f], 1) << f;
            PukHeader h{};
            ASSERT_TRUE(Header(f, h)) << f;
            EXPECT_TRUE(h.IsClosed()) << f;
        }
        for (const auto& [f, n] : rowsOf)
            EXPECT_TRUE(std::binary_search(files.begin(), files.end(), f)) << "a row without its file: " << f;
    }

    // Whether the run has ended (it is not reaped: WaitExit still tells how).
    bool Ended() {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(dovrel.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == dovrel.Pid();
    }
    // Whether the register's index carries the mark of a write that did not end.
    bool IndexMarked() const {
        const std::string cdx = testutil::ReadFile(root / "dbfs/speak.cdx");
        return cdx.size() > 0x24 && cdx.compare(0x20, 4, std::string(4, '\0')) != 0;
    }
};

// The rounds of one test: the first round's number, and how many.
struct KillRounds {
    int first;
    int count;
};

void PrintTo(const KillRounds& r, std::ostream* os) {
    *os << "rounds " << r.first << " to " << r.first + r.count - 1;
}

class KillRestartRounds : public KillRestart, public ::testing::WithParamInterface<KillRounds> {};

TEST_P(KillRestartRounds, AfterEveryKillEachRecordingHasExactlyOneRowAndEachRowItsFile) {
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    const KillRounds rounds = GetParam();
    int cut = 0;           // recordings the kills cut off (files left unfinished)
    int justFinished = 0;  // recordings finished just before a kill whose rows were not in the register yet
    for (int round = rounds.first; round < rounds.first + rounds.count; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(StartDovrel(kLines));
        if (round > rounds.first) {
            ASSERT_NO_FATAL_FAILURE(ExpectOneRowEachFile("after the restart"));
        }
        if (HasFailure()) return;
        const std::vector<std::string> before = RecordingFiles();

        // Long calls, cut off by the kill; calls that end about when it comes.
        for (int n : {3, 4}) Call(n, 120000);
        for (int n : {5, 6}) Call(n, 15500 + 400 * round);
        // Once the long calls are on disk (their first 16 s), short calls whose
        // recordings close moments before the kill.
        ASSERT_TRUE(testutil::WaitUntil([&] { return Exists(NewFiles(before), 3) && Exists(NewFiles(before), 4); },
                                        kStartMs, 20))
            << Output();
        for (int n : {1, 2}) Call(n, 1200);
        Call(7, 800 + 200 * round);
        ASSERT_TRUE(testutil::WaitUntil([&] { return Closed(NewFiles(before), 1) && Closed(NewFiles(before), 2); },
                                        kStartMs, 5))
            << Output();
        ASSERT_EQ(dovrel.Signal(SIGKILL), 0);
        EXPECT_EQ(dovrel.WaitExit(kStartMs), -2);

        // What the kill left: files unfinished, and finished ones the register lacks.
        const std::vector<std::string> left = NewFiles(before);
        const auto rows = Rows();
        for (const std::string& f : left) {
            PukHeader h{};
            if (!Header(f, h)) continue;
            if (!h.IsClosed())
                ++cut;
            else if (std::none_of(rows.begin(), rows.end(), [&](const linesrig::SpeakRow& r) { return r.file == f; }))
                ++justFinished;
        }
        for (int n : kLines) phones[n]->Run(CLineScript().HangUp());
    }
    ASSERT_NO_FATAL_FAILURE(StartDovrel(kLines));
    ExpectOneRowEachFile("after the last restart");
    // A normal end: the journal goes, nothing is left waiting.
    ExitDovrel();
    ExpectOneRowEachFile("after the exit");
    EXPECT_FALSE(std::filesystem::exists(root / ("dbfs/" + std::string(CRecordJournal::kFileName))));
    // The kills did cut recordings off, and did come between a recording's end and its row.
    EXPECT_GE(cut, rounds.count);
    EXPECT_GE(justFinished, 1);
    std::printf("rounds %d to %d: %d recordings cut off, %d finished without their row at the kill; %zu recordings; "
                "%.1f s\n",
                rounds.first, rounds.first + rounds.count - 1, cut, justFinished, RecordingFiles().size(),
                std::chrono::duration<double>(Clock::now() - began).count());
}

// Rounds 0 to 9, two to a test.
INSTANTIATE_TEST_SUITE_P(TwoEach, KillRestartRounds,
                         ::testing::Values(KillRounds{0, 2}, KillRounds{2, 2}, KillRounds{4, 2}, KillRounds{6, 2},
                                           KillRounds{8, 2}),
                         [](const ::testing::TestParamInfo<KillRounds>& info) {
                             return "Rounds" + std::to_string(info.param.first) + "To" +
                                    std::to_string(info.param.first + info.param.count - 1);
                         });

class KillRestartStoreRounds : public KillRestart, public ::testing::WithParamInterface<KillRounds> {};

TEST_P(KillRestartStoreRounds, KilledInsideItsOwnWritesOfTheRegisterEveryTagStaysExact) {
    const KillRounds rounds = GetParam();
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    int inside = 0;    // kills that left the index's mark of a write in progress
    int atStart = 0;   // runs that stopped while writing rows of the journal at their start
    int external = 0;  // runs that never reached their store (killed from outside instead)
    std::vector<long> steps;
    for (int round = rounds.first; round < rounds.first + rounds.count; ++round) {
        SCOPED_TRACE(round);
        // Stores 2 to 89: an append of a row is about thirty (the record, the mark,
        // both halves of each changed node of eight tags, the counter, the count, the mark again).
        const long step = 2 + (round * 29) % 88;
        steps.push_back(step);
        dovrel.SetEnv("LR_FOX_STOP_AT_WRITE", txt::Format("speak:%ld", step));
        std::filesystem::remove(root / "control/lines.txt");
        ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
        ASSERT_TRUE(testutil::WaitUntil([&] { return Ended() || LinesShow(kLines, 0, 0); }, kStartMs, 50)) << Output();
        if (Ended()) {
            ++atStart;
        } else {
            for (int n : {1, 2, 7}) Call(n, 800 + 300 * n);
            for (int n : {5, 6}) Call(n, 3000 + 500 * round);
            if (!testutil::WaitUntil([&] { return Ended(); }, 60000, 20)) {
                ++external;
                dovrel.Signal(SIGKILL);
            }
        }
        EXPECT_EQ(dovrel.WaitExit(kStartMs), -2);
        if (IndexMarked()) ++inside;
        for (int n : kLines) phones[n]->Run(CLineScript().HangUp());

        // The next start, as a user's.
        dovrel.SetEnv("LR_FOX_STOP_AT_WRITE", "");
        ASSERT_NO_FATAL_FAILURE(StartDovrel(kLines));
        ASSERT_NO_FATAL_FAILURE(ExpectOneRowEachFile("after the restart"));
        EXPECT_FALSE(IndexMarked()) << "the start left the mark of the write in place";
        EXPECT_EQ(TagsDifference(), "");
        ExitDovrel();
        if (HasFailure()) return;
    }
    EXPECT_GE(inside, rounds.count / 2) << "too few kills fell inside a write of the register's index";
    std::printf("%d runs stopped at stores", rounds.count);
    for (long s : steps) std::printf(" %ld", s);
    std::printf(" of the register: %d inside a write of its index (%d while the start wrote the journal's rows), "
                "%d never got there; %zu rows for %zu recordings; %.1f s\n",
                inside, atStart, external, Rows().size(), RecordingFiles().size(),
                std::chrono::duration<double>(Clock::now() - began).count());
}

// Rounds 0 to 7 of the stores, four to a test.
INSTANTIATE_TEST_SUITE_P(FourEach, KillRestartStoreRounds, ::testing::Values(KillRounds{0, 4}, KillRounds{4, 4}),
                         [](const ::testing::TestParamInfo<KillRounds>& info) {
                             return "Rounds" + std::to_string(info.param.first) + "To" +
                                    std::to_string(info.param.first + info.param.count - 1);
                         });

// The depth of tag NUMBER of a register's index (1: its root is a leaf), or
// -1 with the reason the index could not be walked in `why`.
int NumberDepth(const std::string& cdxPath, std::string& why) {
    std::map<std::string, std::vector<size_t>> levels;
    uint32_t freeHead = 0;
    why.clear();
    if (!foxtest::TagLevels(cdxPath, levels, freeHead, why)) return why = cdxPath + ": " + why, -1;
    if (!levels.count("NUMBER")) return why = cdxPath + ": no tag NUMBER", -1;
    return static_cast<int>(levels["NUMBER"].size());
}

// A register whose tag NUMBER is one leaf so nearly full that the next row
// splits it: the tag grows its first interior level with the first call's
// row. Dovrel is killed at stores spread over that row's append, each time on
// the register as it was before; then started again (every other time Palomir
// opens the register first), it starts, keeps the call's recording with
// exactly one row, and every tag is exact with nothing beyond the count.
TEST_F(KillRestart, KilledInsideARootSplitOfItsRegisterItStartsAgainWithEveryTagExact) {
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    const std::string dbfs = root / "dbfs";
    const std::vector<std::string> files = {"speak.dbf", "speak.cdx"};
    // Rows with long numbers in no order, until one more row, as a call
    // without a caller's number writes it, would split NUMBER's root.
    auto appendRow = [&](const std::string& folder, long i, const std::string& number) {
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR);
        if (!speak.Open(folder + "/speak.dbf")) return false;
        CBaseRec rec{};
        rec.lineNumber = 9;
        rec.callType = 1;
        rec.startTime = std::time(nullptr) - 3600 + i;
        rec.endTime = rec.startTime + 5;
        rec.duration = 5;
        rec.number = number;
        rec.channelName = "Линия 9";
        rec.siteName = "Пункт 128";
        return speak.AppendRecording(rec);
    };
    long prefilled = 0;
    for (long i = 0; prefilled == 0; ++i) {
        ASSERT_LT(i, 200) << "NUMBER never came near a split";
        std::string number;
        for (int d = 0; d < 30; ++d) number += static_cast<char>('0' + (i * 7919 + d * d * 31 + d * i) % 10);
        ASSERT_TRUE(appendRow(dbfs, i, number));
        testutil::TempDir probe;
        for (const std::string& f : files) std::filesystem::copy_file(dbfs + "/" + f, probe / f);
        std::string why;
        ASSERT_EQ(NumberDepth(probe / "speak.cdx", why), 1) << why;
        ASSERT_TRUE(appendRow(probe.Path(), 1000, ""));
        const int depth = NumberDepth(probe / "speak.cdx", why);
        ASSERT_NE(depth, -1) << why;
        if (depth == 2) prefilled = i + 1;
    }
    testutil::TempDir saved;
    for (const std::string& f : files) std::filesystem::copy_file(dbfs + "/" + f, saved / f);
    // The stores of that append, counted by the engine's own stop on a copy.
    long stores = 0;
    for (long n = 1; stores == 0; ++n) {
        ASSERT_LT(n, 400);
        testutil::TempDir probe;
        for (const std::string& f : files) std::filesystem::copy_file(saved / f, probe / f);
        const foxtest::ChildEnd end = foxtest::RunInChild([&] {
            fox::ArmWriteStop("speak", n);
            return appendRow(probe.Path(), 1000, "") ? 0 : 3;
        });
        ASSERT_NE(end, foxtest::ChildEnd::Failed);
        if (end == foxtest::ChildEnd::Finished) stores = n - 1;
    }

    constexpr int kRoundsInSplit = 6;
    int inside = 0, external = 0;
    std::vector<long> steps;
    for (int round = 0; round < kRoundsInSplit; ++round) {
        SCOPED_TRACE(round);
        // The register as it was, no recordings, no journal.
        for (const std::string& f : files)
            std::filesystem::copy_file(saved / f, dbfs + "/" + f, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(root / "zvuk");
        std::filesystem::create_directories(root / "zvuk");
        std::filesystem::remove(dbfs + "/" + CRecordJournal::kFileName);
        const long step = 2 + round * (stores - 3) / (kRoundsInSplit - 1);
        steps.push_back(step);
        dovrel.SetEnv("LR_FOX_STOP_AT_WRITE", txt::Format("speak:%ld", step));
        std::filesystem::remove(root / "control/lines.txt");
        ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
        ASSERT_TRUE(LinesShow(kLines, 0, kStartMs)) << Output();
        Call(1, 800);
        if (!testutil::WaitUntil([&] { return Ended(); }, 60000, 20)) {
            ++external;
            dovrel.Signal(SIGKILL);
        }
        EXPECT_EQ(dovrel.WaitExit(kStartMs), -2);
        long byLength = 0, counted = 0;
        foxtest::RowsByLength(dbfs + "/speak.dbf", byLength, counted);
        // Killed inside the call's append: the index marked, the count not yet written.
        if (IndexMarked() && counted == prefilled) ++inside;
        for (int n : kLines) phones[n]->Run(CLineScript().HangUp());

        if (round % 2 == 1) {
            PalomirOpens("started by an operator before Dovrel");
            EXPECT_FALSE(IndexMarked()) << "Palomir left the mark of the write in place";
        }
        // The next start, as a user's.
        dovrel.SetEnv("LR_FOX_STOP_AT_WRITE", "");
        ASSERT_NO_FATAL_FAILURE(StartDovrel(kLines));
        EXPECT_FALSE(IndexMarked()) << "the start left the mark of the write in place";
        EXPECT_EQ(TagsDifference(), "");
        foxtest::RowsByLength(dbfs + "/speak.dbf", byLength, counted);
        EXPECT_EQ(byLength, counted) << "a record beyond the count is left for other programs";
        const std::vector<std::string> recordings = RecordingFiles();
        const auto rows = Rows();
        EXPECT_EQ(rows.size(), static_cast<size_t>(prefilled) + recordings.size());
        for (const std::string& f : recordings)
            EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const linesrig::SpeakRow& r) { return r.file == f; }),
                      1)
                << f;
        std::string why;
        EXPECT_EQ(NumberDepth(dbfs + "/speak.cdx", why), recordings.empty() ? 1 : 2) << why;
        ExitDovrel();
        if (HasFailure()) return;
    }
    EXPECT_GE(inside, kRoundsInSplit - 1) << "too few kills fell inside the append that splits NUMBER's root";
    std::printf("a register of %ld rows whose NUMBER leaf splits with the next row (an append of %ld stores): %d runs "
                "stopped at stores",
                prefilled, stores, kRoundsInSplit);
    for (long s : steps) std::printf(" %ld", s);
    std::printf(": %d inside that append, %d never got there; %.1f s\n", inside, external,
                std::chrono::duration<double>(Clock::now() - began).count());
}

}  // namespace
