// Dovrel killed (SIGKILL, as a power cut would stop it) during calls on
// several lines, ten times over: after every start each recording file has
// exactly one register row and each row its file. A call that ended just
// before the kill is registered at the next start from the journal beside the
// register; a recording cut off by the kill is closed with the length it had
// on disk and registered; nothing is registered twice.
//
// The recorders run four times faster than real time, so a recording reaches
// the disk (its first 16 s of audio) within seconds.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "DovrelRig.h"
#include "engine/lines/RecordJournal.h"
#include "sim/TelephoneLineModel.h"

namespace {

constexpr int kDevices = 2;
constexpr double kSpeed = 4.0;
constexpr int kRounds = 10;
const std::vector<int> kLines = {1, 2, 3, 4, 5, 6, 7, 8};

class KillRestart : public linesrig::DovrelRig {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Prepare(kDevices, [](int, CFoxTblLines& lines) { IncomingLine(lines); }));
        for (int n : kLines) {
            phones[n] = std::make_shared<CTelephoneLineModel>(static_cast<uint32_t>(n));
            models[n] = phones[n];
        }
        ASSERT_NO_FATAL_FAILURE(StartSim(kDevices, kSpeed));
    }
    // A call answered after one ring, `speakMs` of conversation (line time), then hung up.
    void Call(int line, int speakMs) { phones[line]->Run(CLineScript().Ring(1, 400, 100).Lift().Speak(speakMs).HangUp()); }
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

    std::map<int, std::shared_ptr<CTelephoneLineModel>> phones;
};

TEST_F(KillRestart, AfterEveryKillEachRecordingHasExactlyOneRowAndEachRowItsFile) {
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    int cut = 0;           // recordings the kills cut off (files left unfinished)
    int justFinished = 0;  // recordings finished just before a kill whose rows were not in the register yet
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(StartDovrel(kLines));
        if (round > 0) {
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
    EXPECT_GE(cut, kRounds);
    EXPECT_GE(justFinished, 1);
    std::printf("%d rounds: %d recordings cut off, %d finished without their row at the kill; %zu recordings; %.1f s\n",
                kRounds, cut, justFinished, RecordingFiles().size(),
                std::chrono::duration<double>(Clock::now() - began).count());
}

}  // namespace
