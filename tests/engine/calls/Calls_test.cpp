#include "CallRig.h"

namespace {
using namespace calltest;

class NotifyCallTest : public CallTest {};

TEST_F(NotifyCallTest, Smoke) {
    StartOne(NotifyRecord(), [](CExchangeLineModel& m) {
        SimParty p;
        p.rings = 1;
        m.SetParty("2345678", p);
    });
    const auto message = Message(2000);
    EXPECT_EQ(Call("2345678", 17, message), CALL_RESULT_NOTIFIED);
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(Results(), (std::vector<std::pair<int, int>>{{1, 17}}));
    EXPECT_EQ(Text(), "2345678 Оповещен");
    auto calls = Model(1).Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dialled, "2345678");
    EXPECT_EQ(calls[0].how, "ttttttt");
    for (auto& e : Model(1).Events()) printf("%8.3f %s\n", e.sample / 12000.0, e.what.c_str());
}
}  // namespace
