// Siren control end to end: the line dials the simulated siren unit, reads its
// challenge, sends the command with its CRC and waits for the confirmation;
// only "777" counts as delivered, anything else (or nothing) is retried.
#include "CallRig.h"

namespace {
using namespace calltest;

class SirenCallTest : public CallTest {
protected:
    void StartSiren(const SimParty& unit) {
        LinesRecord r = NotifyRecord();
        r.sir_ctrl = true;
        r.sir_ident = "СИР-7";
        r.sir_phone = "5551";
        r.sir_num = {"258", "300", "", ""};
        StartOne(r, [&](CExchangeLineModel& m) { m.SetParty("5551", unit); });
        std::vector<CPhoneLine*> sirens;
        app.GetOpovLines(sirens);
        ASSERT_EQ(sirens, std::vector<CPhoneLine*>{Line(1)});
    }
    void Command(int a, int b, const std::string& numbers) {
        CPhoneLine* line = Line(1);
        std::lock_guard<std::mutex> lock(line->Mutex());
        ASSERT_TRUE(line->SirenCommand(a, b, numbers));
    }
    int SirenMode() {
        CPhoneLine* line = Line(1);
        std::lock_guard<std::mutex> lock(line->Mutex());
        return line->m_nSirenMode;
    }
};

SimParty SirenUnit(const std::string& confirm = "777") {
    SimParty p;
    p.kind = SimParty::Siren;
    p.challenge = "3A";
    p.confirm = confirm;
    return p;
}

TEST_F(SirenCallTest, TheCommandReachesTheUnitWithItsCrcAndIsDeliveredOn777) {
    StartSiren(SirenUnit());
    Command(5, 1, "7 258");
    ASSERT_TRUE(WaitUntil([&] { return OpvLog().find("СИР-7Команда доставлена...  ") != std::string::npos; }));
    EXPECT_TRUE(WaitIdle());
    const auto commands = Model(1).SirenCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].symbols, "3A201010209A");
    EXPECT_EQ(commands[0].bytes, (std::array<uint8_t, 6>{0xA3, 0x02, 0x01, 0x01, 0x02, 0xA9}));
    EXPECT_TRUE(commands[0].challengeRight);
    EXPECT_TRUE(commands[0].crcRight);
    EXPECT_TRUE(commands[0].confirmed);
    EXPECT_EQ(Text(), "5551 *3A# 3A201010209A|  777");
    EXPECT_EQ(SirenMode(), SIREN_NONE);
    EXPECT_EQ(window.Count(WM_CALL_RESULT), 0u);
    auto calls = Model(1).Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dialled, "5551");
    // A siren call is recorded (type 4) like an operator's recording; its row
    // is queued once the recording is written, which may come after the line is idle.
    ASSERT_TRUE(WaitUntil([&] { return !app.m_arrBaseRec.Snapshot().empty(); }));
    auto records = app.m_arrBaseRec.Snapshot();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].callType, CALL_TYPE_OPERATOR);
}

TEST_F(SirenCallTest, AnyOtherConfirmationIsNotADeliveryAndTheCommandGoesAgain) {
    StartSiren(SirenUnit("778"));
    Command(10, 3, "300");
    // The unit takes the command, the line does not take "778" for a confirmation, and calls again.
    ASSERT_TRUE(WaitUntil([&] { return Model(1).SirenCommands().size() >= 2; }));
    const auto commands = Model(1).SirenCommands();
    for (const auto& c : commands) {
        EXPECT_EQ(c.bytes[1], 0x2C);  // 300
        EXPECT_EQ(c.bytes[2], 0x01);
        EXPECT_EQ(c.bytes[3], 3);
        EXPECT_EQ(c.bytes[4], 5);
        EXPECT_TRUE(c.crcRight);
    }
    const std::string log = OpvLog();
    // The exchange saw the line let go when the call failed and take it again.
    const int64_t released = Model(1).FindEvent("release");
    const int64_t again = Model(1).FindEvent("seize", static_cast<uint64_t>(released));
    ASSERT_GT(released, 0);
    ASSERT_GT(again, released);
    // Between the two, the line's hold-off of 1.2 s, within a frame, counted in
    // the frames the line took: from the failed call's end (status 8) to the
    // retry's call. (The exchange hears both a little later, by however far the
    // PC's output runs ahead of its input, which a busy machine changes.)
    const auto* line = static_cast<const CClockedLine*>(Line(1));
    const long letGo = line->FrameOfStatus(LINE_STATUS_STOP);
    const long seizedAgain = line->FrameOfStatus(LINE_STATUS_NOTIFY, letGo);
    ASSERT_GT(letGo, 0);
    ASSERT_GT(seizedAgain, letGo);
    EXPECT_NEAR((seizedAgain - letGo) / 240.0, 1.2, 1.0 / 240);
    EXPECT_NE(log.find("СИР-7Команда не подтверждена...  "), std::string::npos);
    EXPECT_EQ(log.find("Команда доставлена"), std::string::npos);
}

TEST_F(SirenCallTest, AConfirmationThatNeverComesEndsAfterTenSecondsAndIsRetried) {
    StartSiren(SirenUnit(""));
    Command(10, 3, "258");
    ASSERT_TRUE(WaitUntil([&] { return Model(1).SirenCommands().size() >= 2; }));
    auto calls = Model(1).Calls();
    ASSERT_GE(calls.size(), 2u);
    // From the command's end to the line letting go: the wait of 1910 output frames (10 s).
    EXPECT_EQ(OpvLog().find("Команда доставлена"), std::string::npos);
    const double held = static_cast<double>(calls[0].endedAt - calls[0].seizedAt) / 12000;
    EXPECT_GT(held, 10 + 5);  // dial tone, dialling, ringing, challenge and command take more than 5 s
}

TEST_F(SirenCallTest, AChallengeThatNeverComesEndsTheSameWay) {
    SimParty silent = SirenUnit();
    silent.challenge = "3A";
    silent.delayMs = 60000;  // the unit answers and keeps silent
    StartSiren(silent);
    Command(10, 3, "258");
    ASSERT_TRUE(WaitUntil([&] { return Model(1).Calls().size() >= 2; }));
    EXPECT_TRUE(Model(1).SirenCommands().empty());
    const auto calls = Model(1).Calls();
    const double held = static_cast<double>(calls[0].endedAt - calls[0].seizedAt) / 12000;
    EXPECT_GT(held, 10);
    EXPECT_LT(held, 25);
}

}  // namespace
