// Reader and splitter against the simulated recorder, faster than real time:
// what each line is handed, the listening queue, and a ring that overruns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "DeviceFixture.h"

namespace {

using devtest::CCheckingLine;
using devtest::WaitUntil;

class SplitterTest : public devtest::DeviceFixture {};

// Every sample of a line has the same value.
class CFixedModel : public ISimLineModel {
public:
    CFixedModel(int value, uint8_t voltage) : m_value(value), m_voltage(voltage) {}
    uint8_t OnInput(uint16_t (&samples)[kInSampleGroups]) override {
        for (auto& s : samples) s = static_cast<uint16_t>(m_value);
        return m_voltage;
    }
    void OnOutput(const uint8_t (&)[kOutSampleTimes], uint8_t) override {}

private:
    int m_value;
    uint8_t m_voltage;
};

// Samples 0 and 1 of each frame carry the device's frame number (10 bits each).
class CFrameNumberModel : public ISimLineModel {
public:
    uint8_t OnInput(uint16_t (&samples)[kInSampleGroups]) override {
        for (auto& s : samples) s = 0;
        samples[0] = static_cast<uint16_t>(m_frame & 1023);
        samples[1] = static_cast<uint16_t>((m_frame >> 10) & 1023);
        ++m_frame;
        return kIdleLineVoltage;
    }
    void OnOutput(const uint8_t (&)[kOutSampleTimes], uint8_t) override {}

private:
    int m_frame = 0;
};

// A line whose splitter calls stop while its gate is closed.
class CGatedLine : public CCheckingLine {
public:
    using CCheckingLine::CCheckingLine;
    void OnSample(uint8_t high, uint8_t low) override {
        CCheckingLine::OnSample(high, low);
        if (closed) {
            held = true;
            gate.Wait();
            closed = false;
        }
    }
    std::atomic<bool> closed{false};
    std::atomic<bool> held{false};
    CEvent gate{true};
};

// Fast enough to be quick, slow enough for a splitter on a loaded machine to keep pace.
constexpr double kSpeed = 4.0;

TEST_F(SplitterTest, EachLineGetsExactlyTheSamplesAndVoltagesSentInOrder) {
    const uint8_t volts[2][4] = {{150, 100, 127, 255}, {0, 200, 131, 90}};
    StartSim(2, kSpeed, [&] {
        for (int d = 0; d < 2; ++d)
            for (int n = 1; n <= 4; ++n) SetVoltage(d, n, volts[d][n - 1]);
    });
    StartAll();
    ASSERT_TRUE(WaitUntil([&] {
        for (int d = 0; d < 2; ++d)
            for (int n = 1; n <= 4; ++n)
                if (devtest::FramesOf(Line(d, n)) < 600) return false;
        return true;
    }));
    app.StopAllDevices();
    for (int d = 0; d < 2; ++d) {
        const auto stats = sim->Stats(d);
        EXPECT_EQ(stats.inputLost, 0u);
        EXPECT_EQ(app.Registrator(d)->ReadThread()->Ring().Dropped(), 0u);
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(testing::Message() << "device " << d << " line " << n);
            CCheckingLine* line = Line(d, n);
            EXPECT_EQ(line->LineNumber(), d * 4 + n);
            EXPECT_EQ(line->first, CRampLineModel::RampStart(n));  // from the device's first frame
            EXPECT_EQ(line->rampBreaks, 0);
            EXPECT_EQ(line->badFrames, 0);
            EXPECT_EQ(line->samples, line->frames * kInSampleGroups);
            ASSERT_FALSE(line->voltages.empty());
            for (uint8_t v : line->voltages) ASSERT_EQ(v, volts[d][n - 1]);
            // Every frame the splitter took reached the line: nothing lost, nothing twice.
            EXPECT_EQ(line->frames, app.Registrator(d)->FramesSplit());
        }
        EXPECT_LE(app.Registrator(d)->FramesSplit(), stats.inputFrames);
    }
}

// A device forty times faster than real time: the reader finds many frames at a
// time (often more than one read takes) and the splitter takes them from the
// ring in batches. A stop that comes while the splitter is in the middle of a
// batch still lets it split the rest of that batch: every frame the reader put
// into the ring has either reached the lines or is still in the ring, and the
// lines got them without a gap and in order.
TEST_F(SplitterTest, FramesReadAndSplitInBatchesAreNeitherLostNorReordered) {
    StartSim(1, 40.0, [&] { sim->SetLineModel(0, 2, std::make_shared<CFrameNumberModel>()); });
    app.SetLineFactory([](int number) -> std::unique_ptr<CPhoneLine> {
        if (number == 1) return std::make_unique<CGatedLine>(number);
        return std::make_unique<CCheckingLine>(number);
    });
    StartAll();
    CRegistrator* device = app.Registrator(0);
    auto* gated = static_cast<CGatedLine*>(Line(0, 1));
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(0, 2)) >= 4000; }, 30000));
    // Hold the splitter inside a frame, ask the device to stop, then let it go on.
    gated->gate.Reset();
    gated->closed = true;
    ASSERT_TRUE(WaitUntil([&] { return gated->held.load(); }));
    std::thread stopper([&] { app.StopAllDevices(); });
    ASSERT_TRUE(WaitUntil([&] { return device->StopRequested(); }));
    gated->gate.Set();
    stopper.join();

    // While the splitter was held the ring may have overrun: those frames are counted as dropped.
    const CFrameRing& ring = device->ReadThread()->Ring();
    CCheckingLine* numbered = Line(0, 2);
    EXPECT_EQ(numbered->frames + static_cast<uint64_t>(ring.Count()) + ring.Dropped(), ring.Pushed());
    EXPECT_EQ(device->FramesSplit(), numbered->frames);
    const size_t checked = numbered->kept.size() / kInSampleGroups;  // the line keeps the first 8000 frames
    ASSERT_EQ(checked, std::min<size_t>(numbered->frames, CCheckingLine::kKeepSamples / kInSampleGroups));
    uint64_t gaps = 0;
    for (size_t f = 0; f < checked; ++f) {
        const int number = numbered->kept[f * 50] | (numbered->kept[f * 50 + 1] << 10);
        ASSERT_GE(number, static_cast<int>(f + gaps)) << "frame " << f << " out of order";
        gaps = static_cast<uint64_t>(number) - f;
    }
    // Every frame missing was dropped by the ring, or lost by the device itself
    // when the reader was kept from the processor (a loaded machine).
    EXPECT_LE(gaps, ring.Dropped() + sim->Stats(0).inputLost);
    // The frames came in batches, not one a read.
    EXPECT_GT(ring.Pushed(), 2 * device->ReadThread()->Reads());
}

TEST_F(SplitterTest, LowBitsByteE4GoesToLinesOneToFourAsThreeTwoOneZero) {
    // High byte 0x5A on every line, low bits 3, 2, 1, 0: every low-bits byte is 0xE4.
    StartSim(1, kSpeed, [&] {
        for (int n = 1; n <= 4; ++n) sim->SetLineModel(0, n, std::make_shared<CFixedModel>((0x5A << 2) | (4 - n), 170));
    });
    StartAll();
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(0, 4)) >= 20; }));
    app.StopAllDevices();
    for (int n = 1; n <= 4; ++n) {
        CCheckingLine* line = Line(0, n);
        ASSERT_FALSE(line->kept.empty());
        for (uint16_t v : line->kept) {
            ASSERT_EQ(v >> 2, 0x5A);
            ASSERT_EQ(v & 3, 4 - n);
        }
    }
}

TEST_F(SplitterTest, ListeningGivesBlocksOf500SamplesOfTheChosenLineOnly) {
    StartSim(2, kSpeed, [&] {
        SetVoltage(0, 1, 140);
        SetVoltage(1, 2, 200);
    });
    StartAll();
    auto checkBlock = [](const COnePlay& b, int level) {
        EXPECT_EQ(b.count, 500);
        EXPECT_EQ(b.level, level);
        // The high bytes of a ramp: find where it starts, then every byte must follow.
        int start = -1;
        for (int s = b.data[0] * 4; s < b.data[0] * 4 + 4 && start < 0; ++s) {
            bool fits = true;
            for (int k = 0; k < 500 && fits; ++k) fits = b.data[k] == (((s + k) & 1023) >> 2);
            if (fits) start = s;
        }
        EXPECT_GE(start, 0) << "block is not 500 samples of the line in order";
        return start;
    };

    g_SpyLine = 6;  // device 1, line 2
    ASSERT_TRUE(WaitUntil([&] { return app.m_arrOnePlay.Size() >= 4; }));
    g_SpyLine = 0;
    auto blocks = app.m_arrOnePlay.Snapshot();
    int previous = -1;
    for (const auto& b : blocks) {
        int start = checkBlock(b, 200 - 127);
        if (previous >= 0) {
            EXPECT_EQ(start, (previous + 500) & 1023) << "blocks follow each other";
        }
        previous = start;
    }

    // Another device's line: this device's blocks stop and its partial block is dropped.
    // (Blocks already on their way may still come; the next ones are all of the new line.)
    auto onlyBlocksOfLevel = [&](int level) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            app.m_arrOnePlay.Clear();
            if (!WaitUntil([&] { return app.m_arrOnePlay.Size() >= 3; })) return false;
            bool all = true;
            for (const auto& b : app.m_arrOnePlay.Snapshot()) all = all && b.level == level;
            if (all) return true;
        }
        return false;
    };
    g_SpyLine = 1;
    ASSERT_TRUE(onlyBlocksOfLevel(140 - 127));
    for (const auto& b : app.m_arrOnePlay.Snapshot()) checkBlock(b, 140 - 127);
    g_SpyLine = 6;
    ASSERT_TRUE(WaitUntil([&] {
        int n = 0;
        for (const auto& b : app.m_arrOnePlay.Snapshot()) n += b.level == 200 - 127;
        return n >= 2;
    }));
    g_SpyLine = 0;
    bool sawDevice1 = false;
    COnePlay b;
    while (app.m_arrOnePlay.Pop(b)) {
        if (b.level != 200 - 127) continue;
        checkBlock(b, 200 - 127);  // a whole new block, not the rest of the old one
        sawDevice1 = true;
    }
    EXPECT_TRUE(sawDevice1);
}

TEST_F(SplitterTest, AnOverrunRingDropsTheOldestFramesKeepsTheOrderAndLogsIt) {
    StartSim(1, 10.0, [&] { sim->SetLineModel(0, 3, std::make_shared<CFrameNumberModel>()); });
    app.SetLineFactory([](int number) -> std::unique_ptr<CPhoneLine> {
        if (number == 1) return std::make_unique<CGatedLine>(number);
        return std::make_unique<CCheckingLine>(number);
    });
    StartAll();
    auto* gated = static_cast<CGatedLine*>(Line(0, 1));
    CRegistrator* device = app.Registrator(0);
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(gated) >= 10; }));
    gated->gate.Reset();
    gated->closed = true;
    ASSERT_TRUE(WaitUntil([&] { return gated->held.load(); }));
    // The splitter stands still; the reader keeps reading and the ring overruns.
    ASSERT_TRUE(WaitUntil([&] { return device->ReadThread()->Ring().Dropped() >= 300; }, 20000));
    sim->StopInput(0, true);
    gated->gate.Set();
    ASSERT_TRUE(WaitUntil([&] { return device->ReadThread()->Ring().Count() == 0; }));
    app.StopAllDevices();

    const CFrameRing& ring = device->ReadThread()->Ring();
    EXPECT_EQ(ring.Peak(), CFrameRing::kSlots);
    CCheckingLine* numbered = Line(0, 3);
    ASSERT_EQ(numbered->kept.size() % kInSampleGroups, 0u);
    const size_t frames = numbered->kept.size() / kInSampleGroups;
    ASSERT_GT(frames, 1000u);
    int jumps = 0;
    int lost = 0;
    int previous = -1;
    for (size_t f = 0; f < frames; ++f) {
        const int number = numbered->kept[f * 50] | (numbered->kept[f * 50 + 1] << 10);
        if (previous >= 0) {
            ASSERT_GT(number, previous) << "frame " << f << " came out of order";
            if (number != previous + 1) {
                ++jumps;
                lost += number - previous - 1;
            }
        }
        previous = number;
    }
    // One gap where the oldest frames went. A reader kept from the processor
    // long enough (a loaded machine) also lets the device's own buffer run
    // over: those frames the device counts, and they may make a gap of their own.
    const uint64_t deviceLost = sim->Stats(0).inputLost;
    if (deviceLost == 0) EXPECT_EQ(jumps, 1);
    EXPECT_GE(jumps, 1);
    EXPECT_EQ(static_cast<uint64_t>(lost), ring.Dropped() + deviceLost);
    EXPECT_EQ(numbered->frames, ring.Pushed() - ring.Dropped());
    const std::string log = Log();
    EXPECT_NE(log.find("CReadThread: буфер кадров переполнен, отброшено старых кадров: "), std::string::npos) << log;
    EXPECT_EQ(devtest::CountOf(log, "CReadThread EXIT"), 0);
}

}  // namespace
