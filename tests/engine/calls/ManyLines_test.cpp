// 32 simulated recorders, 128 lines calling at once: every call gets exactly
// one result, with its own cookie and the outcome its party gave, and every
// exchange saw its own number. A device the engine gives up ends the test at
// once, saying which and why.
#include <map>

#include "CallRig.h"
#include "platform/Text.h"

namespace {
using namespace calltest;

class ManyLinesTest : public CallTest {
protected:
    // The devices the engine has given up, with what the simulator saw of them: "" while none.
    std::string FailedDevices() {
        std::string out;
        for (int slot = 0; sim && slot < sim->DeviceCount(); ++slot)
            if (CRegistrator* device = app.Registrator(slot); device && device->HasFailed())
                out += txt::Format("The engine gave up device %d (lines %d - %d). ", slot, slot * 4 + 1, slot * 4 + 4) +
                       sim->Describe(slot) + "\n";
        return out;
    }
};

std::string NumberOf(int line) { return txt::Format("3%06d", 100 + line * 7); }

// Line n's party: every fourth is busy, every fourth answers and keys the code, the rest answer.
int ExpectedResult(int line) { return line % 4 == 0 ? CALL_RESULT_BUSY : CALL_RESULT_NOTIFIED; }

TEST_F(ManyLinesTest, AllLinesOfThirtyTwoDevicesCallAtOnce) {
    constexpr int kDevices = 32;
    constexpr int kLines = kDevices * 4;
    Start(
        kDevices, [](int) { return NotifyRecord(); },
        [](int number, CExchangeLineModel& m) {
            SimParty p;
            if (number % 4 == 0) p.kind = SimParty::Busy;
            if (number % 4 == 1) {
                p.keys = "12";
                p.keysAfterMessage = true;
            }
            m.SetParty(NumberOf(number), p);
        },
        3.0);
    // Nothing would bring a failed device back: every wait ends at once, and the test fails saying why.
    testutil::WaitStop failed([this] { return FailedDevices(); }, [](const std::string& why) { ADD_FAILURE() << why; });
    const auto message = Message(2000);
    std::map<int, int> lineOfCookie;
    for (int i = 0; i < kLines; ++i) {
        CPhoneLine* line = app.FindFreeOpovLine();
        ASSERT_NE(line, nullptr) << i;
        const int number = line->LineNumber();
        const int cookie = 5000 + number;
        lineOfCookie[cookie] = number;
        ASSERT_TRUE(app.StartOpovCall(line, NumberOf(number), window.Handle(), cookie, message.data(),
                                      static_cast<int>(message.size()), false, number % 4 == 1 ? "12" : ""));
    }
    EXPECT_EQ(app.FindFreeOpovLine(), nullptr);
    EXPECT_EQ(lineOfCookie.size(), static_cast<size_t>(kLines));

    // Every call ends with a result, a call on a failed device too.
    ASSERT_TRUE(window.WaitFor(WM_CALL_RESULT, kLines, 120000)) << window.Count(WM_CALL_RESULT) << FailedDevices();
    // Every line is idle again (closing prompts and hold-offs over) and nothing more came.
    for (int n = 1; n <= kLines; ++n) EXPECT_TRUE(WaitIdle(n)) << n;
    const auto results = Results();
    ASSERT_EQ(results.size(), static_cast<size_t>(kLines));
    std::map<int, int> seen;
    for (const auto& [code, cookie] : results) {
        ASSERT_TRUE(lineOfCookie.count(cookie)) << cookie;
        EXPECT_EQ(++seen[cookie], 1) << "cookie " << cookie;
        EXPECT_EQ(code, ExpectedResult(lineOfCookie[cookie])) << "line " << lineOfCookie[cookie];
    }
    for (int n = 1; n <= kLines; ++n) {
        const auto calls = Model(n).Calls();
        ASSERT_EQ(calls.size(), 1u) << n;
        EXPECT_EQ(calls[0].dialled, NumberOf(n)) << n;
    }
    for (int dev = 0; dev < kDevices; ++dev) EXPECT_EQ(sim->Stats(dev).inputLost, 0u) << dev;
}

}  // namespace
