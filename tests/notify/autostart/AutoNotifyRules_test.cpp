// The automatic notification's rules over lines of the test's own and the
// protocol without sockets: once a minute, the list looked for before "lines
// on", list 0 and 777, the stop, the message chosen for a start.
#include <map>

#include "RegisterList.h"
#include "notify/autostart/AutoNotify.h"
#include "notify/run/RunRig.h"

namespace {
using namespace runtest;
using autotest::RegisterList;

// Tests of the automatic notification core, driven through its protocol object with no sockets and
// over fake lines. SetUp registers list 1 with two subscribers and the message own.wav, then wires
// the protocol into the core, sets the upload path and arms the core before client 1 is accepted
// from the loopback. Each test feeds request lines to the protocol, ticks the core, and checks the
// replies gathered in `sent`, the job state, the switch commands recorded, and the job folder's
// rows and report. Time moves only through Clock::Advance, so the minute and the ticks are fully
// under the test's control.
class AutoRulesTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        std::filesystem::create_directories(root / "ZVUK");
        // The message has 1000 samples, all of value 100; the missing-message test deletes this
        // file to make the start fail.
        testutil::WriteFile(data.Dir("opovwave/own.wav"), jobtest::MessageFile(std::vector<uint8_t>(1000, 100)));
        RegisterList("Первый", List({Add(Sub{"Абрамов", "2000001"}), Add(Sub{"Борисов", "2000002"})}, 1), "own.wav");
        settings.Set(kSettingsSection, "Перехват_отбор", "5");
        // Every switch command the core sends gets this answer; a test may change it before
        // starting a list.
        switchAnswer = "OK";
        core.SetProtocol(&protocol);
        protocol.SetUploadPath(data.Dir("ZVUK/Auto739.wav"));
        core.Arm();
        ASSERT_TRUE(protocol.Accept(1, "127.0.0.1"));
    }
    // A start request of client 1 and the tick that handles it; what client 1 got.
    std::string StartList(const std::string& number) {
        // Clearing first means the result holds only the replies to this one request, including
        // any the tick sends.
        sent.clear();
        protocol.Receive(1, "OPV739_START " + number + "\r");
        core.Tick();
        return sent;
    }

    CFakeLines lines{4};
    // The callback plays the switch: it records each command in order and answers with
    // switchAnswer.
    CAutoNotify core{2, nullptr, &lines, [this](const std::string& c) {
                         switchCommands.push_back(c);
                         return switchAnswer;
                     }};
    std::string sent;
    // Every reply, to any client, is appended to `sent`; the close callback ignores the client.
    // The core is declared above, so it already exists when the protocol takes its reference.
    COpv739Protocol protocol{core, [this](int, const std::string& b) { sent += b; }, [](int) {}};
};

TEST_F(AutoRulesTest, AtMostOneJobAMinuteButAnEmptyFolderOfTheMinuteIsReused) {
    // An earlier attempt of this minute left an empty folder: the start goes on.
    std::filesystem::create_directories(NotificationJob::FolderFor(Clock::Now()));
    EXPECT_EQ(StartList("1"), "OK OPOV739_START\r");
    EXPECT_EQ(core.JobState(), 2);
    EXPECT_EQ(switchCommands, std::vector<std::string>{"lines on"});
    core.StopCurrent();
    // A second start in the same minute is refused with a timeout error, and the job state falls
    // back to 0.
    EXPECT_EQ(StartList("1"), "ERROR OPOV739_TIMEOUT\r");
    EXPECT_EQ(core.StatusText(), "Оповещение запускается не чаще 1 раза в минуту !");
    EXPECT_EQ(core.JobState(), 0);
}

TEST_F(AutoRulesTest, AMissingListIsReportedBeforeLinesOnAndTheViewStaysArmed) {
    for (const char* number : {"9", "777"}) {  // 777 with "НомерСписка" 0 finds no list either
        EXPECT_EQ(StartList(number), "ERROR SPISOK NOT FOUND !!!\r") << number;
        EXPECT_EQ(core.JobState(), 0);
        EXPECT_TRUE(core.Armed());
    }
    EXPECT_TRUE(switchCommands.empty());
    EXPECT_FALSE(std::filesystem::exists(NotificationJob::FolderFor(Clock::Now())));
    EXPECT_EQ(core.StatusText(), "Список незадан оповещение невозможно !!!!");
    // With this setting, number 777 finds list 1, so the same request now starts.
    settings.Set(kSettingsSection, "НомерСписка", "1");
    EXPECT_EQ(StartList("777"), "OK OPOV739_START\r");
}

TEST_F(AutoRulesTest, StopReturnsCallsInProgressAndRepliesToTheStarter) {
    ASSERT_EQ(StartList("1"), "OK OPOV739_START\r");
    EXPECT_FALSE(core.Armed());
    EXPECT_EQ(g_NotifyIdle, 0);
    // One second later, a tick places the calls: one for each of the two subscribers.
    Clock::Advance(1000);
    core.Tick();
    ASSERT_EQ(lines.open.size(), 2u);
    sent.clear();
    protocol.Receive(1, "OPV739_STOP\r");
    EXPECT_EQ(sent, "OK OPOV739_STOP\rOK OPV739_STOP.\r");
    // The stop returns every call: each row ends with ochered 2 and status 9.
    for (const Row& r : Rows(g_strJobFolder)) {
        EXPECT_EQ(r.ochered, 2);
        EXPECT_EQ(r.status, 9);
    }
    EXPECT_TRUE(core.Armed());
    EXPECT_EQ(g_NotifyIdle, 0);  // still armed: the frame's commands stay greyed
    EXPECT_NE(ReportText(g_strJobFolder).find("ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО"), std::string::npos);
}

TEST_F(AutoRulesTest, TheEndReArmsAndCountsTheStatistics) {
    ASSERT_EQ(StartList("1"), "OK OPOV739_START\r");
    sent.clear();
    // At most ten one-second ticks, each ending every open call with outcome 1, until the job
    // leaves state 2.
    for (int i = 0; i < 10 && core.JobState() == 2; ++i) {
        Clock::Advance(1000);
        core.Tick();
        const auto open = lines.open;
        for (const auto& c : open) lines.Finish(c.cookie, 1);
    }
    EXPECT_EQ(core.JobState(), 0);
    EXPECT_EQ(sent, "OK OPOV739_END\r");
    EXPECT_EQ(protocol.StartingClient(), -1);
    EXPECT_EQ(core.GridText(), "Ожидание автозапуска оповещения");
    EXPECT_EQ(core.StatusText().rfind("Оповещение окончено (", 0), 0u);
    // Both subscribers are counted as notified and none as deleted.
    EXPECT_EQ(protocol.Statistics(), "Статистика. Всего: 2    Оповещено:2   Не оповещено:0   Удалено:0 ");
    EXPECT_EQ(switchCommands, (std::vector<std::string>{"lines on", "lines off"}));
}

TEST_F(AutoRulesTest, AnOddLinesOnAnswerIsShownAndTheStartGoesOn) {
    // An answer other than "OK" to "lines on" does not stop the start.
    switchAnswer = "ERR\r\nX";
    EXPECT_EQ(StartList("1"), "OK OPOV739_START\r");
    EXPECT_EQ(core.JobState(), 2);
}

TEST_F(AutoRulesTest, AMissingMessageIsReportedWithoutStackingBoxes) {
    std::filesystem::remove(data.Dir("opovwave/own.wav"));
    ASSERT_EQ(StartList("1"), "OK OPOV739_START\r");
    // The box runs its own event loop, in which timer 1 fires again.
    int nested = 0;
    boxes.SetResponder([&](const MessageBoxRequest&) {
        // The responder ticks the core from inside the box up to three times; nested staying at 1
        // shows the inner tick opened no second box.
        if (nested++ < 3) core.Tick();
        return IDOK;
    });
    core.Tick();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Файл оповещения не найден 222"});
    EXPECT_EQ(nested, 1);
    core.Tick();  // the next tick reports it again
    EXPECT_EQ(boxes.Count(), 2u);
    // With the message missing, no call is placed on any line.
    EXPECT_TRUE(lines.calls.empty());
}

TEST_F(AutoRulesTest, TheAllowListSetting) {
    // With TCP_Allow unset, the list is both loopback addresses; when set, the comma-separated
    // entries are taken with their spaces trimmed.
    EXPECT_EQ(COpv739Protocol::AllowListFromProfile(), (std::vector<std::string>{"127.0.0.1", "::1"}));
    settings.Set(kSettingsSection, "TCP_Allow", "10.0.0.1, 10.0.0.2");
    EXPECT_EQ(COpv739Protocol::AllowListFromProfile(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
}

TEST_F(AutoRulesTest, TheCatalogueListsEveryListWithItsNumber) {
    // The list file "SP000012" gives number 12; each number is right-aligned in six columns after
    // a tab.
    RegisterList("Второй", "SP000012", "own.wav");
    EXPECT_EQ(CAutoNotify::BuildCatalogue(), "Первый \t     1\rВторой \t    12\r");
}

}  // namespace
