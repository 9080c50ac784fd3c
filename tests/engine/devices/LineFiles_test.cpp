// The lines' recording and play files with the device threads running, on a
// disk that stands still: the other lines of the device (and of other devices)
// go on while a recording waits for the disk, a recording is complete on disk
// before its row is handed on, and the files a line plays were read ahead.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "DeviceFixture.h"
#include "engine/lines/LineFileLayer.h"
#include "engine/lines/LineFiles.h"
#include "engine/lines/PukHeader.h"
#include "platform/Sync.h"

namespace {

using devtest::CCheckingLine;
using devtest::WaitUntil;

// The real disk, except that its recording writes wait while the gate is
// closed, and it notes every play-file read and any row handed on before the
// file's close.
class CStuckDisk : public ILineFileLayer {
public:
    explicit CStuckDisk(CEngineApp& app) : m_app(app) { m_pPrevious = SetLineFileLayer(this); }
    ~CStuckDisk() override {
        gate.Set();
        m_app.RecordWriter().Flush();
        SetLineFileLayer(m_pPrevious);
    }

    int CreateRecording(std::string& path, std::string& relPath) override {
        Hold();
        return ILineFileLayer::CreateRecording(path, relPath);
    }
    bool Write(int fd, const void* data, size_t n, int64_t offset) override {
        Hold();
        return ILineFileLayer::Write(fd, data, n, offset);
    }
    void Close(int fd) override {
        if (!m_app.m_arrBaseRec.Empty()) rowBeforeClose = true;
        ILineFileLayer::Close(fd);
    }
    bool Read(const std::string& path, std::vector<uint8_t>& out, int max) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_Reads[std::filesystem::path(path).filename().string()];
        }
        return ILineFileLayer::Read(path, out, max);
    }
    int ReadsOf(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_Reads[name];
    }

    CEvent gate{true, true};  // open
    std::atomic<int> held{0};
    std::atomic<bool> rowBeforeClose{false};

private:
    void Hold() {
        if (gate.IsSet()) return;
        ++held;
        gate.Wait();
    }
    CEngineApp& m_app;
    ILineFileLayer* m_pPrevious = nullptr;
    std::mutex m_mutex;
    std::map<std::string, int> m_Reads;
};

class LineFilesTest : public devtest::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        for (const char* d : {"zvuk", "opovwave"}) std::filesystem::create_directories(root / d);
    }
    template <class F>
    auto Locked(CPhoneLine* line, F f) {
        std::lock_guard<std::mutex> lock(line->Mutex());
        return f(*line);
    }
};

// Eight times real time, so that a recording fills its 16-s buffer in 2 s.
constexpr double kSpeed = 8.0;

TEST_F(LineFilesTest, ARecordingWaitingForTheDiskHoldsUpNoOtherLineAndIsCompleteBeforeItsRow) {
    CStuckDisk disk(app);
    StartSim(2, kSpeed);
    StartAll();
    CPhoneLine* recording = Line(0, 1);
    CPhoneLine* playing = Line(0, 2);

    disk.gate.Reset();
    ASSERT_TRUE(Locked(recording, [](CPhoneLine& l) { return l.StartOperatorRecord(); }));
    // The second line sends a tone, so that the writer writes frames back to back at the device's pace.
    Locked(playing, [](CPhoneLine& l) { l.m_bTone500 = true; });
    // The recording's first full buffer goes to the writer, which waits for the disk.
    ASSERT_TRUE(WaitUntil([&] { return disk.held.load() > 0; }, 30000));

    // Meanwhile the device's splitter and writer go on: the other lines of the
    // device get their input and their output, and so does the other device.
    // (Counted without the lines' locks, which a device stuck on the disk would hold.)
    CRegistrator* device = app.Registrator(0);
    CRegistrator* other = app.Registrator(1);
    const uint64_t split = device->FramesSplit();
    const uint64_t splitOther = other->FramesSplit();
    const uint64_t written = device->WriteThread()->FramesWritten();
    ASSERT_TRUE(WaitUntil([&] {
        return device->FramesSplit() >= split + 2 * kInFramesPerSecond &&
               other->FramesSplit() >= splitOther + 2 * kInFramesPerSecond &&
               device->WriteThread()->FramesWritten() >= written + 2 * 190;
    }, 30000)) << "the device stood still while the disk did: " << device->FramesSplit() - split << " "
                << other->FramesSplit() - splitOther << " " << device->WriteThread()->FramesWritten() - written;
    // The tone went on reaching the device.
    EXPECT_NE(sim->LastOutputFrame(0).Sample(0, 2), kSilenceSample);
    EXPECT_TRUE(Locked(recording, [](CPhoneLine& l) { return l.IsRecording(); }));

    // The recording ends; its file is not complete yet, so no row goes on.
    Locked(recording, [](CPhoneLine& l) { l.RequestRecordStop(); });
    ASSERT_TRUE(WaitUntil([&] { return !Locked(recording, [](CPhoneLine& l) { return l.IsRecording(); }); }));
    EXPECT_TRUE(Locked(recording, [](CPhoneLine& l) { return l.IsFileBeingWritten(); }));
    EXPECT_TRUE(app.m_arrBaseRec.Empty());

    disk.gate.Set();
    ASSERT_TRUE(WaitUntil([&] { return !app.m_arrBaseRec.Empty(); }));
    EXPECT_FALSE(disk.rowBeforeClose.load());
    EXPECT_FALSE(Locked(recording, [](CPhoneLine& l) { return l.IsFileBeingWritten(); }));
    const auto rows = app.m_arrBaseRec.Snapshot();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].callType, CALL_TYPE_OPERATOR);
    std::string rel = rows[0].fileName;
    for (char& c : rel)
        if (c == '\\') c = '/';
    const std::string bytes = testutil::ReadFile(root / ("zvuk/" + rel));
    ASSERT_GT(bytes.size(), kPukHeaderSize + static_cast<size_t>(CPhoneLine::kRecordBufferBytes));
    PukHeader header;
    std::memcpy(&header, bytes.data(), kPukHeaderSize);
    EXPECT_EQ(header.closedMark, kPukClosedMark);
    EXPECT_EQ(header.callType, CALL_TYPE_OPERATOR);
    // The simulated line sends a ramp: every sample of the file follows the one before,
    // across the full buffer handed over and the rest written at the end.
    std::vector<uint16_t> samples((bytes.size() - kPukHeaderSize) / 5 * 4);
    UnpackPukSamples(reinterpret_cast<const uint8_t*>(bytes.data()) + kPukHeaderSize, bytes.size() - kPukHeaderSize,
                     samples.data());
    for (size_t i = 1; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], (samples[i - 1] + 1) & 1023) << "sample " << i << " of the file";
    EXPECT_EQ(Log().find("ошибка записи"), std::string::npos) << Log();
}

// Exit and device failure finish a recording with StopLineRecording: it returns
// only once the file is on disk and its row queued, however slow the disk.
TEST_F(LineFilesTest, StoppingALineRecordingWaitsUntilItsFileIsCompleteAndItsRowQueued) {
    CStuckDisk disk(app);
    StartSim(1, kSpeed);
    StartAll();
    CPhoneLine* line = Line(0, 1);
    ASSERT_TRUE(Locked(line, [](CPhoneLine& l) { return l.StartOperatorRecord(); }));
    // Long enough to be kept (more than the minimum of 12000 bytes, 0.8 s).
    const uint64_t from = app.Registrator(0)->FramesSplit();
    ASSERT_TRUE(WaitUntil([&] { return app.Registrator(0)->FramesSplit() >= from + 2 * kInFramesPerSecond; }));
    disk.gate.Reset();
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        CEngineApp::StopLineRecording(line);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return disk.held.load() > 0; }));
    EXPECT_FALSE(returned.load());  // the disk holds the file, so the stop has not come back
    EXPECT_TRUE(app.m_arrBaseRec.Empty());
    disk.gate.Set();
    stopper.join();
    const auto rows = app.m_arrBaseRec.Snapshot();
    ASSERT_EQ(rows.size(), 1u);
    std::string rel = rows[0].fileName;
    for (char& c : rel)
        if (c == '\\') c = '/';
    const std::string bytes = testutil::ReadFile(root / ("zvuk/" + rel));
    ASSERT_GT(bytes.size(), kPukHeaderSize + 12000u);
    PukHeader header;
    std::memcpy(&header, bytes.data(), kPukHeaderSize);
    EXPECT_EQ(header.closedMark, kPukClosedMark);
    EXPECT_FALSE(disk.rowBeforeClose.load());
}

TEST_F(LineFilesTest, AnswerFilesAndPromptsArePlayedFromWhatWasReadAheadAndFollowTheDisk) {
    CStuckDisk disk(app);
    const std::string first(30000, '\x41');
    testutil::WriteFile(root / "opovwave/answer.wav", first);
    testutil::WriteFile(root / "opovwave/spasibo.wav", std::string(20000, '\x42'));
    StartSim(1, kSpeed);
    StartAll([](CPhoneLine& line) {
        LineConfig config;
        config.answerFile = "answer.wav";
        line.Configure(config);
    });
    // The answer file of the lines and the call script's prompts were read when the device started.
    ASSERT_TRUE(WaitUntil([&] {
        return app.PlayFiles().Holds(kOpovWaveFolder, "answer.wav") && app.PlayFiles().Holds(kOpovWaveFolder, "spasibo.wav");
    }));
    EXPECT_EQ(disk.ReadsOf("answer.wav"), 1);  // one read for the four lines
    EXPECT_EQ(disk.ReadsOf("spasibo.wav"), 1);

    // Played and looked at in one locked step: the writer's call script may end the playback afterwards.
    struct Played {
        bool ok = false;
        int length = 0;
        std::string head;  // the first 30000 bytes played
    };
    auto answer = [&](CPhoneLine* line) {
        return Locked(line, [](CPhoneLine& l) {
            Played p;
            p.ok = l.PlayAnswerFile();
            p.length = l.m_nPlayLen;
            p.head.assign(reinterpret_cast<const char*>(l.m_pPlay), 30000);
            return p;
        });
    };
    CPhoneLine* line = Line(0, 3);
    const Played firstPlay = answer(line);
    EXPECT_TRUE(firstPlay.ok);
    EXPECT_EQ(firstPlay.length, static_cast<int>(first.size()) + CPhoneLine::kAnswerBeepSamples);
    EXPECT_EQ(firstPlay.head, first);
    EXPECT_EQ(Locked(Line(0, 4), [](CPhoneLine& l) {
                  l.PlayOpovWave("spasibo.wav");
                  return l.m_nPlayLen;
              }),
              20000 + CPhoneLine::kPlayTailSilence);
    EXPECT_EQ(disk.ReadsOf("answer.wav"), 1) << "a line read the disk under its lock";
    EXPECT_EQ(disk.ReadsOf("spasibo.wav"), 1) << "a line read the disk under its lock";

    // A new answer file is read again by the store, and the next answer plays it.
    const std::string second(30000, '\x51');
    testutil::WriteFile(root / "opovwave/answer.wav.new", second + "tail");
    std::filesystem::rename(root / "opovwave/answer.wav.new", root / "opovwave/answer.wav");
    ASSERT_TRUE(WaitUntil([&] { return disk.ReadsOf("answer.wav") == 2; }));
    Played secondPlay;
    ASSERT_TRUE(WaitUntil([&] {
        secondPlay = answer(line);
        return secondPlay.head == second;
    }));
    EXPECT_EQ(secondPlay.length, static_cast<int>(second.size()) + 4 + CPhoneLine::kAnswerBeepSamples);
}

}  // namespace
