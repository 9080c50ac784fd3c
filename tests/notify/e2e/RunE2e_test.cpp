// Notification jobs end to end: the run engine dials a list of subscribers
// with scripted behaviour through real lines of simulated recorders, the
// simulated exchange and the real call script, and sends SMS through a
// simulated GSM modem. Every outcome comes from a real call.
#include <chrono>
#include <map>
#include <thread>

#include "notify/JobRig.h"
#include "notify/NotifyLineRig.h"
#include "notify/job/JobReport.h"
#include "notify/run/NotifyRunEngine.h"
#include "platform/FileSys.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

namespace {
using namespace calltest;
using namespace linetest;
using jobtest::CJobData;
using jobtest::ExpectTagsHoldTheirRows;
using jobtest::Row;
using jobtest::Sub;

// The subscribers and what they do.
const std::map<std::string, SimParty>& Parties() {
    static const std::map<std::string, SimParty> parties = {
        {"2000001", Answers("123")},              // answers and keys the right code
        {"2000002", Answers("999")},              // keys a wrong code
        {"2000003", Kind(SimParty::Busy)},        // busy
        {"2000004", Kind(SimParty::NoAnswer)},    // never answers
        {"2000005", HangsUp(7000)},               // hangs up 2 s into the message (answer seen after 5 s)
        // "2000006" is a number the exchange does not know: busy tone after 6 s
        {"3000006", Answers()},                   // the second number answers
        {"2000007", Answers()},                   // the VIP
        {"2000008", Answers()},                   // answers, and gets an SMS
    };
    return parties;
}

std::vector<Sub> Subscribers() {
    Sub a{"Абрамов", "2000001", "", "", "123"};
    Sub b{"Борисов", "2000002", "", "", "456"};
    Sub c{"Волков", "2000003"};
    Sub d{"Громов", "2000004"};
    Sub e{"Дмитриев", "2000005"};
    Sub f{"Егоров", "2000006", "3000006"};
    Sub v{"Жуков", "2000007"};
    v.vip = true;
    Sub s{"Зайцев", "2000008", "", "79160000008"};
    return {a, b, c, d, e, f, v, s};
}

// The end of every row of the list: number1, number2, queue, status, busy, no answer, hung up, wrong code, notified, VIP.
const std::vector<Row> kFinal = {
    {"2000001", "", 9, 8, 0, 0, 0, 0, true, false},
    {"2000002", "", 8, 10, 0, 0, 0, 1, false, false},
    {"2000003", "", 8, 2, 2, 0, 0, 0, false, false},
    {"2000004", "", 8, 3, 0, 1, 0, 0, false, false},
    {"2000005", "", 8, 6, 0, 0, 1, 0, false, false},
    {"3000006", "", 9, 8, 0, 0, 0, 0, true, false},
    {"2000007", "", 9, 8, 0, 0, 0, 0, true, true},
    {"2000008", "", 9, 8, 0, 0, 0, 0, true, false},
};

class NotifyE2eTest : public NotifyLineTest {
protected:
    void SetUp() override {
        NotifyLineTest::SetUp();
        data.Prepare();
        SetAll({{"Занято", "2"}, {"Неотвечает", "1"}, {"Недослушал", "1"}, {"ОшибкаДТМФ", "1"}, {"NaborMini", "3"}});
    }
    void TearDown() override {
        engine.reset();
        NotifyLineTest::TearDown();
    }
    // Two recorders, every line a notification line with all the parties behind it.
    void StartLines(int devices = 2) { NotifyLineTest::StartLines(devices, Parties()); }
    std::string NewJob(const JobSettings& js, bool vipFirst = true) {
        Clock::Advance(60000);
        // The lines move the clock meanwhile: the job's start lies between these two.
        jobStartFrom = Clock::Now();
        const std::string folder =
            data.StartJob(Subscribers(), js, vipFirst, Message(12000));
        jobStartTo = Clock::Now();
        EXPECT_FALSE(folder.empty());
        engine = std::make_unique<CNotifyRunEngine>(RunPolicy::RunView(), &lines);
        engine->SetHooks({nullptr, nullptr, [this](const std::string& t) { endText = t; }, nullptr});
        EXPECT_TRUE(engine->OpenJob(folder));
        EXPECT_TRUE(engine->Begin(js.smsOnly));
        return folder;
    }
    // Ticks until the job ends or `until` holds; false on time-out.
    bool Drive(const std::function<bool()>& until = {}) {
        return TickUntil([&] {
            engine->DispatchCalls();
            return (until && until()) || !engine->Running();
        });
    }
    static JobSettings CodeJob() {
        JobSettings js;
        js.kritOpov = 2;
        js.sendSms = true;
        js.smsText = "Сбор в 9:00";
        js.smsTextEng = js.smsText;
        return js;
    }
    void ExpectFinal(const std::string& folder) {
        const std::vector<Row> rows = data.Rows(folder);
        ASSERT_EQ(rows.size(), kFinal.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(kFinal[i].number1);
            jobtest::ExpectRow(rows[i], kFinal[i]);
        }
    }

    CJobData data{root.Path()};
    std::unique_ptr<CNotifyRunEngine> engine;
    std::string endText;
    std::time_t jobStartFrom = 0, jobStartTo = 0;
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};
};

TEST_F(NotifyE2eTest, AListOfScriptedSubscribersEndsWithTheOutcomesTheyGave) {
    StartLines();
    StartModem();
    const std::string folder = NewJob(CodeJob());
    ASSERT_TRUE(Drive());
    EXPECT_FALSE(engine->Running());
    ExpectFinal(folder);
    ExpectTagsHoldTheirRows(folder);

    // The VIP went first; every number of the list was dialled; the busy one twice,
    // the unknown one twice before its second number.
    const auto dialled = lines.Dialled();
    ASSERT_FALSE(dialled.empty());
    EXPECT_EQ(dialled[0], (std::pair<std::string, int>{"2000007", 1}));
    std::map<std::string, int> times;
    for (const auto& d : dialled) ++times[d.first];
    EXPECT_EQ(times, (std::map<std::string, int>{{"2000001", 1}, {"2000002", 1}, {"2000003", 2}, {"2000004", 1},
                                                 {"2000005", 1}, {"2000006", 2}, {"3000006", 1}, {"2000007", 1},
                                                 {"2000008", 1}}));
    // The SMS went through the modem and its outcome is in its row.
    const auto sent = gsm.SentPdus();
    ASSERT_EQ(sent.size(), 1u);
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder)));
    ASSERT_TRUE(r.Goto(8));
    EXPECT_TRUE(r.m_Sms_send.GetLng());
    EXPECT_NE(r.m_Sms_time.GetLng(), 0);
    EXPECT_FALSE(r.m_tagSms_send.Rewind());
    // The job's text log: its head, then the end lines.
    long minutes = 0, seconds = 0;
    ASSERT_EQ(sscanf(endText.c_str(), "Оповещение окончено (%ld минут %ld сек)", &minutes, &seconds), 2) << endText;
    const std::string text = data.ReportText(folder);
    auto headAt = [](std::time_t t) {
        return "Список оповещения: Тестовый список\r\nВремя запуска оповещения  : " +
               Clock::Format("%d.%m.%Y  %H:%M", t) + " \r\n";
    };
    const std::string head = headAt(jobStartFrom);
    if (text.compare(0, head.size(), head) != 0) EXPECT_EQ(text.substr(0, head.size()), headAt(jobStartTo));
    const std::string tail = txt::Format("Продолжительность оповещения: %ld мин. %02ld сек\r\n\r\n", minutes, seconds) +
                             std::string(80, '-') + "\r\nКоличество абонентов: 8 \r\n";
    ASSERT_GT(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string endLine = "Время окончания оповещения: ";
    EXPECT_EQ(text.compare(head.size(), endLine.size(), endLine), 0);
    EXPECT_TRUE(boxes.Contains(endText));
}

TEST_F(NotifyE2eTest, AJobStoppedMidwayAndContinuedEndsAsOneRunStraightThrough) {
    StartLines();
    const std::string folder = NewJob(CodeJob());
    // Stop once some calls have ended and others are in progress.
    ASSERT_TRUE(Drive([&] {
        auto rows = data.Rows(folder);
        int done = 0, calling = 0;
        for (const Row& r : rows) {
            done += r.ochered >= 8;
            calling += r.ochered == 1;
        }
        return done >= 2 && calling >= 1;
    }));
    ASSERT_TRUE(engine->Running());
    engine->Stop();
    EXPECT_FALSE(engine->Running());
    int stopped = 0;
    for (const Row& r : data.Rows(folder)) {
        EXPECT_NE(r.ochered, 1);
        stopped += r.status == 9;
    }
    EXPECT_GE(stopped, 1);
    ExpectTagsHoldTheirRows(folder);
    // Let the stopped lines settle, then continue to the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(engine->Continue(), CNotifyRunEngine::ContinueResult::Continued);
    ASSERT_TRUE(Drive());
    ExpectFinal(folder);
    ExpectTagsHoldTheirRows(folder);
    const std::string text = data.ReportText(folder);
    EXPECT_NE(text.find("ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО \r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nОПОВЕЩЕНИЕ ЗАПУЩЕНО ПОВТОРНО\r\n"), std::string::npos);
}

TEST_F(NotifyE2eTest, ADeviceThatFailsDuringTheJobLosesNoRow) {
    StartLines();
    JobSettings js;
    std::vector<Sub> all;
    // Everybody answers, with a long message, so calls are in progress on both devices.
    const std::string folder = [&] {
        Clock::Advance(60000);
        std::vector<Sub> subs;
        for (int i = 0; i < 8; ++i) subs.push_back({"Абонент" + std::to_string(i), "2000007"});
        const std::string f = data.StartJob(subs, js, false, Message(6000));
        engine = std::make_unique<CNotifyRunEngine>(RunPolicy::RunView(), &lines);
        EXPECT_TRUE(engine->OpenJob(f));
        EXPECT_TRUE(engine->Begin(false));
        return f;
    }();
    ASSERT_TRUE(Drive([&] { return !Model(5).Calls().empty() && !Model(6).Calls().empty(); }));
    sim->ClosePipes(1);  // the second recorder fails with its calls
    ASSERT_TRUE(Drive());
    EXPECT_FALSE(engine->Running());
    for (const Row& r : data.Rows(folder)) {
        EXPECT_EQ(r.ochered, 9);
        EXPECT_TRUE(r.ok);
    }
    // The rows cut off were dialled again, on the first recorder.
    const auto dialled = lines.Dialled();
    EXPECT_GT(dialled.size(), 8u);
    for (size_t i = 8; i < dialled.size(); ++i) EXPECT_LE(dialled[i].second, 4);
}

TEST_F(NotifyE2eTest, RecordedAnswersGoToTheJobsZvukFolder) {
    StartLines(1);
    Clock::Advance(60000);
    const std::string folder = data.StartJob({{"Жуков", "2000007"}}, JobSettings(), false, Message(12000));
    // Answers are recorded from the moment the subscriber answers (the dialling
    // setting); the line engine writes them into the job's folder the run gave it.
    SetDialling([](DiallingSettings& d) { d.urovenOtvetov = 2; });
    engine = std::make_unique<CNotifyRunEngine>(RunPolicy::RunView(), &lines);
    ASSERT_TRUE(engine->OpenJob(folder));
    ASSERT_TRUE(engine->Begin(false));
    ASSERT_TRUE(Drive());
    EXPECT_EQ(data.Rows(folder)[0].ochered, 9);
    // The recording is finished by the line's writer, which may come after the run's end.
    const std::string zvuk = NotificationJob::ZvukFolder(folder);
    ASSERT_TRUE(testutil::WaitUntil([&] { return !fsys::ListDir(zvuk).empty(); }, 20000));
    const auto files = fsys::ListDir(zvuk);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name.substr(0, 6), "000001");
    EXPECT_EQ(files[0].name.substr(12), ".puk");
}

TEST_F(NotifyE2eTest, AnSmsOnlyJobCountsOnlyTheMessagesSent) {
    StartModem();
    JobSettings js;
    js.smsOnly = true;
    js.sendSms = true;
    js.smsText = "Проверка";
    js.smsTextEng = js.smsText;
    Clock::Advance(60000);
    Sub good{"Абрамов", "", "", "79160000001"};
    Sub bad{"Борисов", "", "", "7916abc"};  // not a number: the modem refuses it
    Sub none{"Волков", "2000003"};
    const std::string folder = data.StartJob({good, bad, none}, js);
    ASSERT_FALSE(folder.empty());
    engine = std::make_unique<CNotifyRunEngine>(RunPolicy::RunView(), &lines);
    std::string ended;
    engine->SetHooks({nullptr, nullptr, [&](const std::string& t) { ended = t; }, nullptr});
    ASSERT_TRUE(engine->OpenJob(folder));
    ASSERT_TRUE(engine->Begin(true));
    EXPECT_EQ(g_bSmsOnly, 1);
    ASSERT_TRUE(Drive());
    EXPECT_EQ(ended.rfind("Рассылка окончена (", 0), 0u) << ended;
    const std::vector<Row> rows = data.Rows(folder);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ochered, 9);
    EXPECT_TRUE(rows[0].ok);
    EXPECT_EQ(rows[1].ochered, 8);  // the failed send notified nobody
    EXPECT_FALSE(rows[1].ok);
    EXPECT_EQ(rows[2].ochered, 2);  // no SMS number: untouched
    EXPECT_TRUE(lines.Dialled().empty());
    EXPECT_EQ(gsm.SentPdus().size(), 1u);
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder)));
    EXPECT_EQ(GetCounts(r, false), "Всего 3.   Оповещено 1.   Не оповещено 2.");
}

}  // namespace
