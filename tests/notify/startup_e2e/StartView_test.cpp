// The real Dovrel (offscreen, unattended, on a simulated recorder) started with
// the start window "Дистанционный запуск оповещения": with ZAPUSK_VID 3 the
// remote-start executor opens at start-up through the start form; with 4 the
// automatic-notification view comes up first and the executor opens the first
// time the operator shows the start form. An unattended station so takes the
// console's jobs after a restart. Each case starts the program once.
#include "notify/program_e2e/ProgramRunner.h"

namespace {
using namespace programtest;

class StartViewProgram : public ProgramTest {
protected:
    static constexpr int kWaitMs = 120000;
};

TEST_F(StartViewProgram, WithRemoteStartAsTheStartWindowTheExecutorOpensAtStartUp) {
    Set("ZAPUSK_VID", "3");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    EXPECT_TRUE(testutil::WaitUntil([&] { return MailboxReady(); }, kWaitMs, 50)) << Output();
    EXPECT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "5"; }, kWaitMs));
    EXPECT_EQ(State().Get("title"), "Оповещение");
}

TEST_F(StartViewProgram, WithTheAutomaticViewFirstTheExecutorOpensWhenTheFormIsFirstShown) {
    Set("ZAPUSK_VID", "4");
    Set("Автозапуск", "1");  // no contact unit here: the view says so and can be left
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitState([](const ProgramState& s) { return s.Get("view") == "7"; }, kWaitMs)) << Output();
    EXPECT_EQ(State().Get("title"), "Поток автозапуска НЕ СОЗДАН");
    EXPECT_FALSE(MailboxReady());
    Command("view 5");
    EXPECT_TRUE(testutil::WaitUntil([&] { return MailboxReady(); }, kWaitMs, 50)) << Output();
    EXPECT_EQ(State().Get("view"), "5");
}

}  // namespace
