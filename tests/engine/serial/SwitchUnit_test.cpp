/*
 * Drives CSwitchUnit against a simulated switching unit bound to COM5, with the port setting at 5.
 * Each SendSwitchCommand opens the port if it is not open, sends the command and returns the
 * unit's one-line answer. It logs ">> command" and "<< answer" in the application log. When the
 * unit stays silent, the port is closed and a box is shown. The port number is read again each
 * time the port is reopened.
 */
#include "SerialFixture.h"
#include "engine/serial/SwitchUnit.h"
#include "sim/SimSerialUnit.h"

using namespace serialtest;

namespace {

class SwitchUnitTest : public SerialTest {
protected:
    // The simulated unit must be started before it can be bound to COM5.
    void SetUp() override {
        SerialTest::SetUp();
        ASSERT_TRUE(unit.Start());
        unit.BindComPort(5);
        SetSetting(CSwitchUnit::kPortKey, "5");
    }
    CSimSwitchUnit unit;
};

}  // namespace

TEST_F(SwitchUnitTest, CommandsAndAnswersAreLogged) {
    CSwitchUnit sw;
    EXPECT_EQ(sw.SendSwitchCommand("lines on"), "OK");
    EXPECT_TRUE(unit.LinesOn());
    EXPECT_EQ(sw.SendSwitchCommand("lines?"), "ON");
    EXPECT_EQ(sw.SendSwitchCommand("lines off"), "OK");
    EXPECT_EQ(sw.SendSwitchCommand("lines?"), "OFF");
    EXPECT_TRUE(sw.IsPortOpen());
    EXPECT_EQ(unit.Commands(), (std::vector<std::string>{"lines on", "lines?", "lines off", "lines?"}));
    EXPECT_EQ(AppLog(), (std::vector<std::string>{">> lines on", "<< OK", ">> lines?", "<< ON", ">> lines off",
                                                  "<< OK", ">> lines?", "<< OFF"}));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SwitchUnitTest, AnswerWithLeadingLineEndIsRead) {
    CSwitchUnit sw;
    unit.SetNextReply("\r\nOK\r\n");
    EXPECT_EQ(sw.SendSwitchCommand("lines on"), "OK");
    EXPECT_EQ(AppLog().back(), "<< OK");
}

// Silence gives an empty answer and closes the port. The box text is also logged, with a leading
// "::".
TEST_F(SwitchUnitTest, SilenceIsReportedAndThePortReleased) {
    CSwitchUnit sw;
    unit.SetMode(CSimSwitchUnit::Mode::Silent);
    EXPECT_EQ(sw.SendSwitchCommand("lines off"), "");
    EXPECT_FALSE(sw.IsPortOpen());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Нет ответа от блока отбора телефонных линий !!!"});
    EXPECT_EQ(AppLog(), (std::vector<std::string>{">> lines off", "::Нет ответа от блока отбора телефонных линий !!!"}));

    // The next command opens the port again.
    unit.SetMode(CSimSwitchUnit::Mode::Answer);
    EXPECT_EQ(sw.SendSwitchCommand("lines on"), "OK");
    EXPECT_TRUE(sw.IsPortOpen());
}

// The answer's bytes come back unfiltered, with only the CR LF cut off.
TEST_F(SwitchUnitTest, GarbageIsReturnedAndLoggedAsItCame) {
    CSwitchUnit sw;
    unit.SetMode(CSimSwitchUnit::Mode::Garbage);
    unit.SetGarbage("\x01?#\xC4\r\n");  // 0xC4 is "Д" in the logs' code page
    std::string answer = sw.SendSwitchCommand("lines?");
    EXPECT_EQ(answer, "\x01?#Д");
    EXPECT_FALSE(CMyComPort::IsAnswerOK(answer));
    EXPECT_EQ(AppLog().back(), "<< \x01?#Д");
}

// In Stream mode the unit sends x characters with no line end. The command still returns with what
// arrived, and unlike silence this leaves the port open.
TEST_F(SwitchUnitTest, AUnitThatNeverEndsItsLineCannotHoldTheCaller) {
    CSwitchUnit sw;
    unit.SetMode(CSimSwitchUnit::Mode::Stream);
    std::string answer = sw.SendSwitchCommand("lines on");
    unit.SetMode(CSimSwitchUnit::Mode::Answer);
    EXPECT_FALSE(answer.empty());
    EXPECT_EQ(answer.find_first_not_of('x'), std::string::npos);
    EXPECT_TRUE(sw.IsPortOpen());
}

// A failed open shows a box that names the port but logs a generic line. Nothing is cached:
// setting the port back to 5 lets the same object succeed.
TEST_F(SwitchUnitTest, AMissingPortFailsAndIsTriedAgainNextTime) {
    SetSetting(CSwitchUnit::kPortKey, "44");  // nothing behind COM44
    CSwitchUnit sw;
    EXPECT_EQ(sw.SendSwitchCommand("lines off"), "");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Ошибка открытия COM-порт COM44"});
    EXPECT_EQ(AppLog(), std::vector<std::string>{"Ошибка открытия СОМ порта !!!"});

    SetSetting(CSwitchUnit::kPortKey, "5");
    EXPECT_EQ(sw.SendSwitchCommand("lines off"), "OK");
}

TEST_F(SwitchUnitTest, ClosingDropsThePortUntilTheNextCommand) {
    CSwitchUnit sw;
    sw.CloseSwitchPort();  // nothing open: nothing shown
    EXPECT_EQ(sw.SendSwitchCommand("lines on"), "OK");
    sw.CloseSwitchPort();
    EXPECT_FALSE(sw.IsPortOpen());
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(sw.SendSwitchCommand("lines?"), "ON");
}

// The console program writes to g_ConsoleLog. After CloseSwitchPort, the new setting 45 is read
// when the port reopens, and the failure uses the console text.
TEST_F(SwitchUnitTest, TheConsoleLogsToItsOwnLogWithItsOwnTexts) {
    CSwitchUnit sw(CSwitchUnit::Program::Console);
    EXPECT_EQ(sw.SendSwitchCommand("lines on"), "OK");
    EXPECT_EQ(LogTexts(g_ConsoleLog), (std::vector<std::string>{">> lines on", "<< OK"}));
    SetSetting(CSwitchUnit::kPortKey, "45");
    sw.CloseSwitchPort();
    EXPECT_EQ(sw.SendSwitchCommand("lines on"), "");
    EXPECT_EQ(boxes.Texts().back(), "Не могу открыть COM-порт COM45");
}
