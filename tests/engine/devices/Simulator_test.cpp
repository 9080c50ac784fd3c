// The simulated recorder keeps the deadlines of a recorder's hardware, whatever
// else the machine does: its clock runs under the real-time scheduler where the
// system allows it, and a clock held by input pacing (a PC behind with its
// input) still takes the PC's output frames within the writer's time-out.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "TestUtil.h"
#include "engine/devices/DeviceTiming.h"
#include "engine/devices/UsbIF.h"
#include "sim/RecorderSim.h"

namespace {

class SimulatorTest : public ::testing::Test {
protected:
    void Start(double speed) {
        CRecorderSim::Options options;
        options.folder = dir.Path();
        options.speed = speed;
        sim = std::make_unique<CRecorderSim>(options);
    }
    void Open() {
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        usb.SetFolder(dir.Path());
        ASSERT_NE(usb.FindDevices(), 0);
        in = usb.OpenPipe(kReadPipeName, 0);
        out = usb.OpenPipe(kWritePipeName, 0);
        ASSERT_NE(in, kInvalidPipe);
        ASSERT_NE(out, kInvalidPipe);
    }
    void TearDown() override {
        CUsbIF::ClosePipe(in);
        CUsbIF::ClosePipe(out);
        if (sim) sim->Stop();
    }

    testutil::TempDir dir;
    std::unique_ptr<CRecorderSim> sim;
    CUsbIF usb;
    PipeHandle in = kInvalidPipe;
    PipeHandle out = kInvalidPipe;
};

TEST_F(SimulatorTest, AClockHeldByInputPacingStillTakesThePcsFramesWithinTheWritersTimeOut) {
    constexpr int kLead = 48;
    Start(20.0);
    // The PC takes none of its input: the device's clock is held from the pacing's lead on.
    sim->PaceInput(0, [] { return uint64_t{0}; }, kLead);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim->WaitFor(
        [&] {
            const SimDeviceStats st = sim->Stats(0);
            return st.inputFrames + static_cast<uint64_t>(st.pendingInput) >= kLead;
        },
        60000));
    // The PC's writer streams all the same: the device takes every frame within the writer's time-out.
    UsbOutFrame frame{};
    frame.FillSamples(kSilenceSample);
    const int timeoutMs = DeviceTiming{}.writeTimeoutMs;
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(WriteFrameTo(out, frame.bytes, timeoutMs, -1), TransferResult::Ok) << "frame " << i;
    // Its input ran on only by the frames due before the output ticks the clock moved on to.
    const SimDeviceStats st = sim->Stats(0);
    EXPECT_GT(st.paceSteps, 0u);
    EXPECT_LE(st.inputFrames + static_cast<uint64_t>(st.pendingInput), kLead + 2 * st.paceSteps);
    EXPECT_EQ(st.inputLost, 0u);
}

// The scheduling policy of every thread of this process named `name`; -1 when there is none.
int PolicyOfThreads(const std::string& name, bool& all) {
    int policy = -1;
    all = true;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm = testutil::ReadFile(task.path().string() + "/comm");
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != name) continue;
        policy = sched_getscheduler(static_cast<pid_t>(std::stol(task.path().filename().string())));
        all = all && policy == SCHED_FIFO;
    }
    return policy;
}

TEST_F(SimulatorTest, ItsClockRunsUnderTheRealTimeSchedulerWhereTheSystemAllowsIt) {
    bool allowed = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    if (!allowed) GTEST_SKIP() << "this process may not use the real-time scheduler (an ordinary user)";
    Start(1.0);
    ASSERT_NO_FATAL_FAILURE(Open());
    bool all = false;
    // The clock thread sets its scheduling before its first step.
    ASSERT_TRUE(sim->WaitFor([&] { return PolicyOfThreads("usbrec-sim", all) != -1; }, 60000));
    ASSERT_TRUE(sim->WaitFor([&] { return sim->Stats(0).outputFrames + sim->Stats(0).inputFrames > 0; }, 60000));
    EXPECT_EQ(PolicyOfThreads("usbrec-sim", all), SCHED_FIFO);
    EXPECT_TRUE(all);
}

}  // namespace
