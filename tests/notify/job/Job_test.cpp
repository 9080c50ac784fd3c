// Job folders, job tables and their tags, the job's text log, the status
// texts, the counts and the exported report.
#include <algorithm>

#include "fox/CdxFile.h"
#include "notify/JobRig.h"
#include "notify/job/JobReport.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace {
using namespace jobtest;

class NotificationJobTest : public JobTest {};

TEST_F(NotificationJobTest, OneJobAMinuteAndTheLineSelectionUnitIsAskedOnlyWhenThereIsOne) {
    // The job folder is named after the start minute: clock time 05.03.2027 14:07 gives
    // report/2703051407.
    EXPECT_TRUE(NotificationJob::CreateOpovJob(false, [&](const std::string& c) {
        switchCommands.push_back(c);
        return std::string("ok");
    }));
    EXPECT_EQ(g_strJobFolder, root / "report/2703051407");
    EXPECT_TRUE(fsys::IsDirectory(g_strJobFolder));
    // With Перехват_отбор at "0" no line-selection command is sent.
    EXPECT_TRUE(switchCommands.empty());  // "Перехват_отбор" is "0"

    // A second start within the minute is refused and the job in hand stays.
    EXPECT_FALSE(NotificationJob::CreateOpovJob(false, {}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Оповещение уже создано !"});
    EXPECT_EQ(g_strJobFolder, root / "report/2703051407");

    // A nonzero Перехват_отбор makes each start send the command and check its answer.
    settings.Set(kSettingsSection, "Перехват_отбор", "4");
    struct Case {
        const char* answer;
        int operatorAnswer;
        bool smsOnly;
        bool result;
        const char* question;  // nullptr: none asked
    };
    // "ok" passes without a question; an empty answer asks the operator, whose choice gives the
    // result; an unknown answer is quoted upper-cased in the question; an SMS-only job sends no
    // command.
    const Case cases[] = {
        {"ok", IDOK, false, true, nullptr},
        {"", IDOK, false, true, "\r\nПродолжить оповещение?"},
        {"", IDCANCEL, false, false, "\r\nПродолжить оповещение?"},
        {"busy", IDCANCEL, false, false, "Непонятный ответ \"BUSY\"\r\nПродолжить оповещение?"},
        {"busy", IDOK, true, true, nullptr},  // an SMS-only job does not switch lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case moves on a minute so its start gets a fresh folder.
        Clock::Advance(60000);
        boxes.Clear();
        switchCommands.clear();
        boxes.PushAnswer(c.operatorAnswer);
        EXPECT_EQ(NotificationJob::CreateOpovJob(c.smsOnly,
                                                 [&](const std::string& cmd) {
                                                     switchCommands.push_back(cmd);
                                                     return std::string(c.answer);
                                                 }),
                  c.result);
        EXPECT_EQ(switchCommands, c.smsOnly ? std::vector<std::string>{} : std::vector<std::string>{"lines on"});
        if (c.question) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Requests()[0].text, c.question);
            EXPECT_EQ(boxes.Requests()[0].flags, MB_OKCANCEL | MB_ICONSTOP);
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
        }
        // A declined start keeps the folder: the minute is used.
        EXPECT_TRUE(fsys::IsDirectory(g_strJobFolder));
    }
}

TEST_F(NotificationJobTest, TheJobTableTakesEveryMemberThatMayBeNotified) {
    const std::time_t today = Clock::Now();
    // The SMS number is trimmed to 79161234567, and english picks smsTextEng, "Meeting"; a blank
    // SMS number leaves the SMS fields empty.
    Sub a{"Алексеев", "2001001", "", " 79161234567 ", "12"};
    a.english = true;
    Sub b{"Борисов", "2001002", "3001002", "   ", ""};
    b.vip = true;
    Sub c{"Волков", "2001003"};
    // noBefore today excludes the member, yesterday keeps it.
    c.noBefore = today;  // not before today: left out
    Sub d{"Громов", "2001004"};
    d.noBefore = today - 86400;  // yesterday: in
    std::vector<long> ids;
    for (const Sub& s : {a, b, c, d}) ids.push_back(Add(s));
    // Id 999 has no subscriber and is passed over, so only a, b and d make rows: 3.
    ids.insert(ids.begin() + 1, 999);  // a member without a subscriber: passed over
    const std::string list = List(ids);
    ASSERT_TRUE(NotificationJob::CreateOpovJob(false, {}));
    JobSettings js;
    js.sendSms = true;
    js.kritOpov = 2;
    js.smsText = "Сбор";
    js.smsTextEng = "Meeting";
    EXPECT_EQ(NotificationJob::CreateReportTable(g_strJobFolder, list, false, js), 3);

    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(g_strJobFolder)));
    std::vector<std::vector<std::string>> got;
    for (bool on = r.Rewind(); on; on = r.Next())
        got.push_back({r.m_Fam.GetString(), r.m_Number1.GetString(), r.m_Number2.GetString(), r.m_Sms_num.GetString(),
                       r.m_Sms_text.GetString(), r.m_Ochered.GetString(), r.m_Vip.GetString(), r.m_Krit_opov.GetString(),
                       r.m_Kod_otv.GetString(), r.m_Status.GetString(), r.m_Lastupdate.GetString()});
    const std::string now = "05.03.2027 14:07:00";
    // Queue is a padded string, " 2" for each row and " 0" for the VIP; Vip reads "F" because VIP
    // first was off.
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{
                       {"Алексеев", "2001001", "", "79161234567", "Meeting", " 2", "F", "2", "12", "", now},
                       // A VIP of a list without VIP first: queue 0, but no raised limits.
                       {"Борисов", "2001002", "3001002", "", "", " 0", "F", "2", "", "", now},
                       {"Громов", "2001004", "", "", "", " 2", "F", "2", "", "", now}}));
    r.Close();

    // With VIP first the VIP row is marked; without SMS no row has an SMS number.
    Clock::Advance(60000);
    ASSERT_TRUE(NotificationJob::CreateOpovJob(false, {}));
    EXPECT_EQ(NotificationJob::CreateReportTable(g_strJobFolder, list, true, JobSettings()), 3);
    // With VIP first on, Борисов's row (index 1) is marked VIP; default settings carry no SMS, so
    // the SMS tag is empty.
    EXPECT_EQ(Rows(g_strJobFolder)[1].vip, true);
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(g_strJobFolder)));
    EXPECT_FALSE(r.m_tagSms_send.Rewind());
}

TEST_F(NotificationJobTest, TheJobTableHasItsSevenTagsInOrderAndTheForTagsHoldExactlyTheirRows) {
    const std::string folder = StartJob({{"Яковлев", "1"}, {"Абрамов", "2", "", "79160000001"}, {"Борисов", "3"}},
                                        JobSettings{true, 0, "x", "x", false});
    ASSERT_FALSE(folder.empty());
    // Rows in several queues: 0, 1, 8, 9, and an SMS already sent.
    {
        CFoxTblReport r;
        ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder)));
        // Records 1 to 3 get queues 9, 1 and 8; only queue 1 is below 8.
        const long queues[] = {9, 1, 8};
        long n = 0;
        for (bool on = r.Rewind(); on; on = r.Next()) {
            ASSERT_TRUE(r.Edit());
            r.m_Ochered = queues[n++];
            ASSERT_TRUE(r.Write());
        }
    }
    fox::CCdxFile cdx;
    int code = 0;
    std::string why;
    // The index file is opened directly to read each tag's name, key and FOR expression.
    ASSERT_TRUE(cdx.Open(path::Resolve(folder + "/report.cdx"), false, true, code, why)) << why;
    ASSERT_TRUE(cdx.BeginRead(code, why));
    std::vector<fox::CdxTagHeader> tags;
    ASSERT_TRUE(cdx.ReadTags(tags, code, why)) << why;
    cdx.EndRead();
    // Made in this order: their headers follow each other in the file.
    std::sort(tags.begin(), tags.end(), [](const auto& x, const auto& y) { return x.header < y.header; });
    std::vector<std::vector<std::string>> defs;
    for (const auto& t : tags) defs.push_back({txt::MakeUpper(t.name), t.keyExpr, t.forExpr});
    EXPECT_EQ(defs, (std::vector<std::vector<std::string>>{
                        {"OCHERED", "STR(ochered,1) + TTOC(lastupdate,1)", "ochered<8"},
                        {"LASTUPDATE", "lastupdate", "ochered<8"},
                        {"FAM", "fam", ""},
                        {"OPOV_TIME", "opov_time", ""},
                        {"STATUS", "status", ""},
                        {"OTDEL", "otdel", ""},
                        {"SMS_SEND", "lastupdate", ".NOT.EMPTY(ALLTRIM(sms_num)) AND sms_send#.T."}}));

    CFoxTblReport r;
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder)));
    auto walk = [&](CFoxTag& tag) {
        std::vector<long> out;
        for (bool on = tag.Rewind(); on; on = tag.Next()) out.push_back(r.RecNo());
        return out;
    };
    // The queue and lastupdate tags keep only ochered<8, that is record 2; SMS_SEND holds record 2
    // as the only row with an SMS number; FAM runs alphabetically: Абрамов 2, Борисов 3, Яковлев
    // 1.
    EXPECT_EQ(walk(r.m_tagOchered), (std::vector<long>{2}));  // queue 1 only; 8 and 9 are not pending
    EXPECT_EQ(walk(r.m_tagLastupdate), (std::vector<long>{2}));
    EXPECT_EQ(walk(r.m_tagSms_send), (std::vector<long>{2}));
    EXPECT_EQ(walk(r.m_tagFam), (std::vector<long>{2, 3, 1}));
    EXPECT_FALSE(r.m_tagUniccod.Exists());
    // Sending the SMS takes the row out of its tag.
    ASSERT_TRUE(r.Goto(2) && r.Edit());
    r.m_Sms_send = true;
    ASSERT_TRUE(r.Write());
    // sms_send true fails the tag's FOR expression, so the row leaves the tag.
    EXPECT_TRUE(walk(r.m_tagSms_send).empty());
}

TEST_F(NotificationJobTest, AStartWritesTheHeadAndCopiesTheMessage) {
    // Ten bytes of 77 are copied into the job's sound file.
    const std::string folder = StartJob({{"Петров", "2001001"}}, JobSettings(), false, std::vector<uint8_t>(10, 77));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(ReportText(folder), "Список оповещения: Тестовый список\r\nВремя запуска оповещения  : 05.03.2027  14:07 \r\n");
    EXPECT_EQ(testutil::ReadFile(NotificationJob::SoundPath(folder)), MessageFile(std::vector<uint8_t>(10, 77)));

    Clock::Advance(60000);
    JobSettings sms;
    sms.smsOnly = true;
    // An SMS-only job opens its log with the mailing heading in place of the list name.
    const std::string second = StartJob({{"Петров", "2001001"}}, sms);
    EXPECT_EQ(ReportText(second), "РАССЫЛКА СМС СООБЩЕНИЙ \r\nВремя запуска оповещения  : 05.03.2027  14:08 \r\n");

    // The log's later lines.
    ASSERT_TRUE(NotificationJob::AppendStopLines(folder, Clock::Now() - 125, Clock::Now(), 7));
    ASSERT_TRUE(NotificationJob::AppendContinueLines(folder, Clock::Now()));
    ASSERT_TRUE(NotificationJob::AppendEndLines(folder, Clock::Now() - 61, Clock::Now(), 7));
    const std::string dash80(80, '-'), dash73(73, '-');
    EXPECT_EQ(ReportText(folder),
              "Список оповещения: Тестовый список\r\nВремя запуска оповещения  : 05.03.2027  14:07 \r\n"
              "Время окончания оповещения  : 05.03.2027  14:08 \r\nПродолжительность оповещения: 2 мин. 05 сек\r\n"
              "\r\n" + dash80 + "\r\nКоличество абонентов: 7 \r\nОПОВЕЩЕНИЕ ОСТАНОВЛЕНО \r\n" + dash73 + "\r\n"
              "\r\nОПОВЕЩЕНИЕ ЗАПУЩЕНО ПОВТОРНО\r\nВремя запуска оповещения  : 05.03.2027  14:08 \r\n"
              "Время окончания оповещения: 05.03.2027  14:08 \r\nПродолжительность оповещения: 1 мин. 01 сек\r\n"
              "\r\n" + dash80 + "\r\nКоличество абонентов: 7 \r\n");
}

// A list or message name holding a path, "..", or a leading slash is refused, and CopyMessage
// refuses it too.
TEST_F(NotificationJobTest, NamesThatBecomePathsMustBePlainNames) {
    Add({"Петров", "2001001"});
    testutil::WriteFile(root / "secret.wav", "x");
    for (const std::string& bad : {std::string("../secret"), std::string("/etc/passwd"), std::string("..")}) {
        SCOPED_TRACE(bad);
        NotificationJob::StartRequest req;
        req.spisname = "x";
        req.dbfname = bad;
        req.messageFile = "msg.wav";
        EXPECT_EQ(NotificationJob::Start(req, {}), NotificationJob::StartResult::BadList);
        req.dbfname = List({1});
        req.messageFile = bad == ".." ? ".." : "../secret.wav";
        EXPECT_EQ(NotificationJob::Start(req, {}), NotificationJob::StartResult::BadList);
        EXPECT_FALSE(NotificationJob::CopyMessage(root / "report", req.messageFile));
    }
    // Nothing was created for them.
    EXPECT_TRUE(fsys::ListDir(root / "report").empty());
}

TEST_F(NotificationJobTest, AnEmptyListStartsNothing) {
    Sub late{"Петров", "2001001"};
    // A member barred until tomorrow leaves the list empty: no folder, and the operator is told.
    late.noBefore = Clock::Now() + 86400;
    EXPECT_EQ(StartJob({late}), "");
    EXPECT_TRUE(boxes.Contains("Список оповещения пуст...\r\nОповещение невозможно..."));
}

TEST(JobReportTexts, StatusTextsByStatusAndQueue) {
    struct Case {
        int status, queue;
        const char* grid;
        const char* report;
    };
    // The grid text turns to "удалён" at queue 8 for statuses 2, 3, 6 and 10, while the report
    // text depends on status alone; status 11 gives empty texts.
    const Case cases[] = {
        {0, 2, " ", " "},           {2, 3, "занято", "занято"},   {2, 8, "удалён", "занято"},
        {3, 4, "нет ответа", "нет отв."}, {3, 8, "удалён", "нет отв."}, {4, 2, "нет КПВ", ""},
        {5, 8, "нет города", ""},  {6, 3, "не дослушали", "не досл."}, {6, 8, "удалён", "не досл."},
        {7, 1, "попытка", "попытка"}, {8, 9, "оповещен", "оповещен"}, {9, 2, "остановлено", " "},
        {10, 3, "неверн. код", "нев. код"}, {10, 8, "удалён", "нев. код"}, {11, 2, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OpovStatusText(c.status, c.queue), c.grid) << c.status << "/" << c.queue;
        EXPECT_EQ(OpovReportStatusText(c.status), c.report) << c.status;
    }
}

TEST_F(NotificationJobTest, CountsAndTheExportedReport) {
    Sub longName{"Константинопольский-Задунайский", "2001003"};
    Sub petrov{"Петров", "2001001"};
    petrov.name = "иван";
    petrov.otch = "сергеевич";
    const std::string folder = StartJob({petrov, {"Сидоров", "2001002"}, longName},
                                        JobSettings(), false, std::vector<uint8_t>(5, 1));
    ASSERT_FALSE(folder.empty());
    CFoxTblReport r;
    // The table is opened with the UM_CP866 flag for writing its outcomes.
    ASSERT_TRUE(r.Open(NotificationJob::ReportTablePath(folder), UM_DELE | UM_RDWR | UM_CP866));
    // Petrov notified at 14:09 with an SMS, Sidorov removed after busy.
    ASSERT_TRUE(r.Goto(1) && r.Edit());
    r.m_Ochered = 9;
    r.m_Opov_ok = true;
    r.m_Status = 8;
    // Opov_time 120 s after 14:07:00 shows as 14:09 in the report, and the Sms_time set here shows
    // "+" in the S column.
    r.m_Opov_time = static_cast<long>(Clock::Now() + 120);
    r.m_Sms_time = static_cast<long>(Clock::Now());
    ASSERT_TRUE(r.Write());
    ASSERT_TRUE(r.Goto(2) && r.Edit());
    r.m_Ochered = 8;
    r.m_Status = 2;
    ASSERT_TRUE(r.Write());
    // Only Петров counts as notified, so 1 of 3, leaving 2 not notified.
    EXPECT_EQ(GetCounts(r, false), "Всего 3.   Оповещено 1.   Не оповещено 2.");
    EXPECT_EQ(GetCounts(r, true), "Оповещено :          1\r\nНе оповещено:          2\r\n");

    const std::string base = OnMakeReportFile(r, folder, Clock::Now());
    // The export name takes the date and time of Clock::Now(): 05.03.2027 14:07:00 gives
    // REP_20270305_140700.
    EXPECT_EQ(base, path::Resolve(root / "EXPOPOV/REP_20270305_140700"));
    const std::string dashes(80, '-');
    // Rows go by surname; the long surname is cut to 22 characters in the text report, and first
    // name and patronymic shrink to capital initials.
    const std::string expected =
        ReportText(folder) + "Оповещено :          1\r\nНе оповещено:          2\r\n" + "\r\n" + dashes + "\r\n" +
        "|  Ф И. О.             | статус |   Отдел   |   Должность  | Телефон    |Время|S" + "\r\n" + dashes +
        "\r\n|Константинопольский-За|        |Отдел      |Инженер       |2001003     |     | " +
        "\r\n|Петров И С            |оповещен|Отдел      |Инженер       |2001001     |14:09|+" +
        "\r\n|Сидоров И П           |занято  |Отдел      |Инженер       |2001002     |     | " + "\r\n" + dashes;
    EXPECT_EQ(cp::Cp1251ToUtf8(testutil::ReadFile(base + ".txt")), expected);
    EXPECT_EQ(testutil::ReadFile(base + ".wav"), MessageFile(std::vector<uint8_t>(5, 1)));
    CFoxTblReport exported;
    ASSERT_TRUE(exported.Open(base));
    std::vector<std::string> rows;
    for (bool on = exported.Rewind(); on; on = exported.Next())
        rows.push_back(exported.m_Fam.GetString() + "|" + exported.m_Ochered.GetString() + "|" +
                       exported.m_Status.GetString() + "|" + exported.m_Number1.GetString());
    // The exported table keeps 30 characters of the long surname and each row's queue and status
    // as written.
    EXPECT_EQ(rows, (std::vector<std::string>{"Константинопольский-Задунайски| 2| 0|", "Петров| 9| 8|", "Сидоров| 8| 2|"}));
}

}  // namespace
