// The SMS feed over two simulated GSM modems: which modem takes which row,
// the idle polls, and outcomes that come back after another job was opened.
#include <chrono>
#include <thread>

#include "engine/serial/GsmModem.h"
#include "engine/serial/SerialPorts.h"
#include "notify/JobRig.h"
#include "notify/run/SmsFeed.h"
#include "sim/SimGsmModem.h"

namespace {
using namespace jobtest;

// Two simulated modems are bound to COM ports 3 and 4. The GSM_SMS_1 and GSM_SMS_2 settings name
// those ports for the two CGsmModem objects.
class SmsFeedTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        settings.Set(kSettingsSection, serial::kTimeScaleKey, "0.25");
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(gsm[i].Start());
            gsm[i].BindComPort(3 + i);
            settings.Set(kSettingsSection, i == 0 ? "GSM_SMS_1" : "GSM_SMS_2", std::to_string(3 + i));
        }
        // Modem number 2 maps to modems[1], and any other number maps to modems[0].
        handOff.SetModems([this](int m) { return modems[m == 2 ? 1 : 0].Thread(); });
        handOff.SetIdle();
    }
    void TearDown() override {
        // The modem threads are stopped before the simulated modems they talk to.
        for (auto& m : modems) m.StopThread();
        for (auto& g : gsm) g.Stop();
        JobTest::TearDown();
    }
    // Initialises only the first count modems, waiting up to 20 s for each one's thread to go
    // idle. Tests that call Init(1) never start modem 2.
    void Init(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(modems[i].InitGsmModem());
            ASSERT_TRUE(modems[i].Thread()->WaitIdle(20000));
        }
    }
    // Modems without a thread are skipped. The function returns false on the first thread that
    // does not go idle within 20 s.
    bool WaitIdle() {
        for (auto& m : modems)
            if (m.Thread() && !m.Thread()->WaitIdle(20000)) return false;
        return true;
    }
    std::string SmsJob(int rows) {
        std::vector<Sub> subs;
        // Each subscriber has only an SMS number, "79160000000" plus its index.
        for (int i = 0; i < rows; ++i) subs.push_back({"Абонент" + std::to_string(i), "", "", "7916000000" + std::to_string(i)});
        JobSettings js;
        js.sendSms = true;
        js.smsOnly = true;
        js.smsText = "Текст";
        js.smsTextEng = "Text";
        const std::string folder = StartJob(subs, js);
        // Row 2 is the oldest.
        CFoxTblReport r;
        EXPECT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
        // Backdates row 2 by 100 seconds so it is the oldest. With fewer than two rows nothing is
        // changed.
        if (rows >= 2 && r.Goto(2) && r.Edit()) {
            r.m_Lastupdate = static_cast<long>(Clock::Now() - 100);
            r.Write();
        }
        return folder;
    }

    CSimGsmModem gsm[2];
    CGsmModem modems[2]{CGsmModem(1), CGsmModem(2)};
    CSmsHandOff handOff;
};

TEST_F(SmsFeedTest, TwoModemsTakeTheOldestRowsAndNeverTheSameOne) {
    Init(2);
    const std::string folder = SmsJob(3);
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
    // Modem 1 takes the oldest row, 2, and modem 2 takes row 1. The two never share a row.
    FeedSmsFromReport(r, folder, true, SmsFeedOptions(), handOff);
    EXPECT_EQ(handOff.State(1).record, 2);
    EXPECT_EQ(handOff.State(2).record, 1);
    ASSERT_TRUE(WaitIdle());
    // Their outcomes are written; modem 1 takes the last row, modem 2 has nothing left.
    FeedSmsFromReport(r, folder, true, SmsFeedOptions(), handOff);
    EXPECT_EQ(handOff.State(1).record, 3);
    // A record of -1 means modem 2 was given no row.
    EXPECT_EQ(handOff.State(2).record, -1);
    ASSERT_TRUE(WaitIdle());
    // The third feed finds no row left to send and leaves the hand-off idle.
    FeedSmsFromReport(r, folder, true, SmsFeedOptions(), handOff);
    EXPECT_TRUE(handOff.Idle());
    const std::vector<Row> rows = Rows(folder);
    for (const Row& row : rows) {
        EXPECT_EQ(row.ochered, 9);
        EXPECT_EQ(row.status, 8);
        EXPECT_TRUE(row.ok);
    }
    // Modem 1 sent rows 2 and 3 and modem 2 sent row 1, so the PDU counts are 2 and 1.
    EXPECT_EQ(gsm[0].SentPdus().size(), 2u);
    EXPECT_EQ(gsm[1].SentPdus().size(), 1u);
}

TEST_F(SmsFeedTest, OneRowIsSentByOneModemOnly) {
    Init(2);
    const std::string folder = SmsJob(1);
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
    FeedSmsFromReport(r, folder, true, SmsFeedOptions(), handOff);
    EXPECT_EQ(handOff.State(1).record, 1);
    // With a single row, only modem 1 is given work.
    EXPECT_EQ(handOff.State(2).record, -1);
    // The executor's form: modem 1 only.
    ASSERT_TRUE(WaitIdle());
    SmsFeedOptions only1;
    only1.modem2 = false;
    // With modem2 off the feed hands nothing out, and modem 2 never sends.
    FeedSmsFromReport(r, folder, true, only1, handOff);
    EXPECT_TRUE(handOff.Idle());
    EXPECT_EQ(gsm[1].SentPdus().size(), 0u);
}

TEST_F(SmsFeedTest, AnIdleModemReadsItsMessagesOnTheEleventhTick) {
    Init(1);
    const std::string folder = StartJob({{"Петров", "2001001"}});  // no SMS in this job
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
    const size_t before = gsm[0].CountCommands("AT+CMGL");
    // The job has no SMS rows. Ten feeds send no AT+CMGL, and the eleventh sends one.
    for (int tick = 1; tick <= 10; ++tick) FeedSmsFromReport(r, folder, false, SmsFeedOptions(), handOff);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(gsm[0].CountCommands("AT+CMGL"), before);
    FeedSmsFromReport(r, folder, false, SmsFeedOptions(), handOff);
    // The poll runs on the modem's thread, so the test waits for the command count instead of
    // reading it at once.
    ASSERT_TRUE(gsm[0].WaitForCommands("AT+CMGL", before + 1, 20000));
    EXPECT_TRUE(handOff.Idle());
    EXPECT_TRUE(gsm[0].SentPdus().empty());
}

TEST_F(SmsFeedTest, TheExecutorsIdleModemReadsItsMessagesOnTheTenthTickAndNotFromZero) {
    Init(1);
    const std::string folder = StartJob({{"Петров", "2001001"}});  // no SMS in this job
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
    SmsFeedOptions executor;
    executor.modem2 = false;
    executor.stepOverOther = false;
    executor.pollOnReachingZero = true;
    const size_t before = gsm[0].CountCommands("AT+CMGL");
    // With these options, nine feeds send no poll and the tenth sends one. The countdown then
    // starts again at 10.
    for (int tick = 1; tick <= 9; ++tick) FeedSmsFromReport(r, folder, false, executor, handOff);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(gsm[0].CountCommands("AT+CMGL"), before);
    FeedSmsFromReport(r, folder, false, executor, handOff);
    ASSERT_TRUE(gsm[0].WaitForCommands("AT+CMGL", before + 1, 20000));
    EXPECT_EQ(handOff.State(1).idleCountdown, 10);
    ASSERT_TRUE(WaitIdle());
    // A countdown of 0 polls no more.
    handOff.State(1).idleCountdown = 0;
    for (int tick = 1; tick <= 12; ++tick) FeedSmsFromReport(r, folder, false, executor, handOff);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(gsm[0].CountCommands("AT+CMGL"), before + 1);
}

TEST_F(SmsFeedTest, AnOutcomeGoesToTheJobItWasSentFor) {
    Init(1);
    const std::string first = SmsJob(1);
    CFoxTblReport a;
    ASSERT_TRUE(a.Open(NotificationJob::ReportTablePath(first), UM_DELE | UM_RDWR | UM_CP866));
    FeedSmsFromReport(a, first, true, SmsFeedOptions(), handOff);
    ASSERT_EQ(handOff.State(1).record, 1);
    ASSERT_TRUE(WaitIdle());
    // Another job is opened before the outcome is taken.
    Clock::Advance(60000);
    const std::string second = StartJob({{"Сидоров", "2001002"}});
    CFoxTblReport b;
    ASSERT_TRUE(b.Open(NotificationJob::ReportTablePath(second), UM_DELE | UM_RDWR | UM_CP866));
    // The first job's table is closed, and the feed runs on the second job. The outcome of the SMS
    // sent earlier still reaches the first job's row.
    a.Close();
    FeedSmsFromReport(b, second, false, SmsFeedOptions(), handOff);
    EXPECT_TRUE(handOff.Idle());
    EXPECT_EQ(Rows(first)[0].ochered, 9);   // the first job's row got its outcome
    EXPECT_EQ(Rows(second)[0].ochered, 2);  // the second job's row 1 is untouched
    // The second job's row keeps queue 2 and status 0.
    EXPECT_EQ(Rows(second)[0].status, 0);
}

}  // namespace
