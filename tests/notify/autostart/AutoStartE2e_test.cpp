// The automatic notification view end to end: a client speaks to its TCP server
// over the loopback while the lists it starts are dialled through real lines of
// simulated recorders and the simulated exchange.
#include <QCoreApplication>
#include <QTcpServer>
#include <map>
#include <mutex>

#include "RegisterList.h"
#include "engine/serial/ContactUnit.h"
#include "engine/serial/SerialPorts.h"
#include "engine/serial/ThreadBsk739.h"
#include "notify/JobRig.h"
#include "notify/NotifyLineRig.h"
#include "notify/TcpClient.h"
#include "notify/autostart/Opov739View.h"
#include "notify/tcp/Opv739Server.h"
#include "notify/views/JobTableGrid.h"
#include "platform/CodePage.h"
#include "platform/ShellGlobals.h"
#include "sim/SimAutoRecordLine.h"
#include "sim/SimSerialUnit.h"

namespace {
using namespace calltest;
using namespace linetest;
using autotest::RegisterList;
using jobtest::CJobData;
using jobtest::Sub;
using tcptest::Connected;
using tcptest::FreePort;
using tcptest::Pump;

// Each number dialled, with the samples it was given.
struct NumberAndSamples {
    std::pair<std::string, std::string> operator()(const OpovLine&, const std::string& number, const uint8_t* samples,
                                                   int count) const {
        return {number, std::string(reinterpret_cast<const char*>(samples), static_cast<size_t>(count))};
    }
};
using AutoStartLineTest = NotifyLineTestOf<NumberAndSamples>;

class AutoStartE2eTest : public AutoStartLineTest {
protected:
    void SetUp() override {
        AutoStartLineTest::SetUp();
        data.Prepare();
        std::filesystem::create_directories(root / "ZVUK");
        SetAll({{"Неотвечает", "50"}});
        StartLines(1, {{"2000001", Answers()}, {"2000002", Answers()}, {"2000009", Kind(SimParty::NoAnswer)}});
        // List 1: two who answer, with its own message; list 2: one who never answers.
        RegisterList("Первый", data.List({data.Add(Sub{"Абрамов", "2000001"}), data.Add(Sub{"Борисов", "2000002"})}, 1),
                     "first.wav");
        RegisterList("Второй", data.List({data.Add(Sub{"Громов", "2000009"})}, 2), "first.wav");
        testutil::WriteFile(data.Dir("opovwave/first.wav"), jobtest::MessageFile(listMessage));
    }
    void TearDown() override {
        view.reset();
        AutoStartLineTest::TearDown();
        g_bAutoStartRequest = 0;
    }
    void OpenView(int autoStart, CContactUnit* unit = nullptr) {
        port = FreePort();
        COpov739View::Program p;
        p.contactUnit = unit;
        p.autoStart = autoStart;
        p.tcpPort = std::to_string(port);
        p.lines = &lines;
        view = std::make_unique<COpov739View>(nullptr, p);
        view->OnInitialUpdate();
    }
    CJobData data{root.Path()};
    std::unique_ptr<COpov739View> view;
    int port = 0;
    const std::vector<uint8_t> listMessage = Message(3000, 5);
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};
};

TEST_F(AutoStartE2eTest, AClientRunsStopsUploadsAndItsDisconnectStopsItsJob) {
    OpenView(2);
    ASSERT_NE(view->Server(), nullptr);
    ASSERT_TRUE(view->Server()->Listening());
    EXPECT_EQ(view->ShownText(), "Ожидание соединения (TCP)");
    auto a = Connected(port);
    ASSERT_TRUE(Pump([&] { return view->Core().StatusText().find("Соединение с 127.0.0.1") != std::string::npos; }));

    // The catalogue, a start of list 1, its state and statistics during the run, its end.
    EXPECT_EQ(a->Ask("OPV739_SPISOPV\r"), cp::Utf8ToCp1251("Первый \t     1\rВторой \t     2\r"));
    a->Send("OPV739_START 1\r");
    ASSERT_TRUE(a->Expect("OK OPOV739_START\r"));
    const std::string job1 = g_strJobFolder;
    auto b = Connected(port);
    EXPECT_EQ(b->Ask("OPV739_STATE\r"), "OK OPV739_PROCES\r");
    const std::string stat = cp::Cp1251ToUtf8(b->Ask("OPV739_STAT\r"));
    EXPECT_TRUE(stat == "Запуск оповещения...\r" || stat.rfind("Статистика. Всего: 2", 0) == 0) << stat;
    EXPECT_EQ(b->Ask("OPV739_START 2\r"), "ERROR FALSE START\r");
    ASSERT_TRUE(a->Expect("OK OPOV739_END\r", 120000));
    EXPECT_EQ(cp::Cp1251ToUtf8(b->Ask("OPV739_STAT\r")), "Статистика. Всего: 2    Оповещено:2   Не оповещено:0   Удалено:0 \r");
    EXPECT_EQ(b->Ask("OPV739_STATE\r"), "OK OPV739_FREE\r");
    EXPECT_EQ(view->ShownText(), "Ожидание автозапуска оповещения");
    for (const auto& row : data.Rows(job1)) EXPECT_EQ(row.ochered, 9);
    // The grid has left the finished job's rows: without the data root's "dbfs/report.dbf" it
    // shows none, with the job grid's columns and the waiting text.
    EXPECT_EQ(view->GetColumnCount(), 13);
    view->resize(1400, 500);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GetPage().size(), 0u);
    EXPECT_EQ(view->GetColumn(3)->m_strTitle, "Статус");
    const std::string head = data.ReportText(job1);
    EXPECT_EQ(head.rfind("Список оповещения: Первый\r\nЗвуковой файл: ", 0), 0u) << head;
    ASSERT_EQ(lines.Dialled().size(), 2u);
    EXPECT_EQ(lines.Dialled()[0].second, std::string(listMessage.begin(), listMessage.end()));

    // A list that does not exist.
    a->Send("OPV739_START 55\r");
    ASSERT_TRUE(a->Expect("ERROR SPISOK NOT FOUND !!!\r"));

    // STOP during a run from the other client: the starter hears the stop, the sender becomes the starter.
    Clock::Advance(60000);
    a->Send("OPV739_START 2\r");
    ASSERT_TRUE(a->Expect("OK OPOV739_START\r"));
    const std::string job2 = g_strJobFolder;
    EXPECT_EQ(b->Ask("OPV739_STOP\r"), "OK OPV739_STOP.\r");
    ASSERT_TRUE(a->Expect("OK OPOV739_STOP\r"));
    EXPECT_NE(data.ReportText(job2).find("ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО"), std::string::npos);
    EXPECT_EQ(b->Ask("OPV739_STATE\r"), "OK OPV739_FREE\r");

    // B uploads a message; the next start plays it.
    std::vector<uint8_t> uploadedSamples = Message(2000, 9);
    const std::string uploaded = jobtest::MessageFile(uploadedSamples);
    EXPECT_EQ(b->Ask(txt::Format("OPV739_SEND_FILE %d\r", static_cast<int>(uploaded.size()))),
              txt::Format("OK OPV739_FILE_GET %d\r", static_cast<int>(uploaded.size())));
    b->Send(uploaded);
    ASSERT_TRUE(b->Expect("OK OPV739_FILE_LOAD\r"));
    Clock::Advance(60000);
    const size_t before = lines.Dialled().size();
    b->Send("OPV739_START 2\r");
    ASSERT_TRUE(b->Expect("OK OPOV739_START\r"));
    const std::string job3 = g_strJobFolder;
    EXPECT_EQ(testutil::ReadFile(NotificationJob::SoundPath(job3)), uploaded);
    ASSERT_TRUE(Pump([&] { return lines.Dialled().size() > before; }, 60000));
    EXPECT_EQ(lines.Dialled()[before].second, std::string(uploadedSamples.begin(), uploadedSamples.end()));

    // The starting client goes away: its job is stopped; A is still served.
    b->Close();
    ASSERT_TRUE(Pump([&] { return view->Core().JobState() == 0; }));
    EXPECT_NE(data.ReportText(job3).find("ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО"), std::string::npos);
    EXPECT_EQ(a->Ask("OPV739_STATE\r"), "OK OPV739_FREE\r");

    // 777 runs the list of "НомерСписка"; the upload was forgotten, so it plays the list's message.
    settings.Set(kSettingsSection, "НомерСписка", "1");
    Clock::Advance(60000);
    const size_t before777 = lines.Dialled().size();
    a->Send("OPV739_START 777\r");
    ASSERT_TRUE(a->Expect("OK OPOV739_START\r"));
    EXPECT_EQ(data.ReportText(g_strJobFolder).rfind("Список оповещения: Первый\r\n", 0), 0u);
    ASSERT_TRUE(a->Expect("OK OPOV739_END\r", 120000));
    const auto dialled = lines.Dialled();
    ASSERT_EQ(dialled.size(), before777 + 2);
    EXPECT_EQ(dialled[before777].second, std::string(listMessage.begin(), listMessage.end()));

    // "Остановить автозапуск" closes the server and every client.
    view->OnStopAutoStart();
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_EQ(g_NotifyIdle, 1);
}

TEST_F(AutoStartE2eTest, APortThatCannotBeHadIsShown) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    COpov739View::Program p;
    p.autoStart = 2;
    p.tcpPort = std::to_string(taken.serverPort());
    p.lines = &lines;
    view = std::make_unique<COpov739View>(nullptr, p);
    view->OnInitialUpdate();
    EXPECT_EQ(view->ShownText().rfind("Порт TCP ", 0), 0u) << view->ShownText();
}

TEST_F(AutoStartE2eTest, AContactUnitStartRunsTheConfiguredListWithTheRecordedMessage) {
    settings.Set(kSettingsSection, serial::kTimeScaleKey, "0.2");
    settings.Set(kSettingsSection, CContactUnit::kPortKey, "6");
    settings.Set(kSettingsSection, CThreadBsk739::kMaxTimeKey, "60");
    settings.Set(kSettingsSection, "НомерСписка", "1");
    CSimContactUnit unit;
    ASSERT_TRUE(unit.Start());
    unit.BindComPort(6);
    CSimAutoRecordLine recorder;
    recorder.LeaveFiles(false);  // the test writes the recording itself
    CContactUnit contacts;
    contacts.RestartBskThread(0, &recorder);
    ASSERT_NE(contacts.Thread(), nullptr);
    OpenView(1, &contacts);
    EXPECT_EQ(view->Core().StatusText(), "Ожидание автозапуска оповещения");

    // Contact 1 closes: the unit's line records the message; contact 2 asks for the start.
    ASSERT_TRUE(unit.PlayScript("00 00 01 00 wait:300 00 02 00 00"));
    ASSERT_TRUE(Pump([&] { return recorder.Starts() > 0; }));
    std::string puk(340, '\0');
    for (int i = 0; i < 20000; ++i) puk.push_back(static_cast<char>((i * 37) & 0xFF));
    testutil::WriteFile(CThreadBsk739::MessageFile(), puk);
    ASSERT_TRUE(Pump([&] { return view->Core().JobState() == 2; }, 60000)) << view->Core().StatusText();
    const std::string job = g_strJobFolder;
    ASSERT_TRUE(Pump([&] { return view->Core().JobState() == 0; }, 120000));
    EXPECT_EQ(view->Core().StatusText().rfind("Оповещение окончено (", 0), 0u) << view->Core().StatusText();
    EXPECT_EQ(view->ShownText(), "Ожидание автозапуска оповещения");
    for (const auto& row : data.Rows(job)) EXPECT_EQ(row.ochered, 9);
    const std::string text = data.ReportText(job);
    EXPECT_EQ(text.rfind("Список оповещения: Первый\r\nЗвуковой файл: ", 0), 0u) << text;

    // The job played the recording converted at this start, not the list's message.
    const std::string stamp = text.substr(text.find("Звуковой файл: ") + std::string("Звуковой файл: ").size(), 14);
    const std::string converted = testutil::ReadFile(data.Dir("opovwave/" + stamp + ".wav"));
    ASSERT_GT(converted.size(), 340u);
    EXPECT_EQ(testutil::ReadFile(NotificationJob::SoundPath(job)), converted);
    const auto dialled = lines.Dialled();
    ASSERT_EQ(dialled.size(), 2u);
    EXPECT_EQ(dialled[0].second, converted.substr(340));

    contacts.Thread()->RequestStop();
    EXPECT_TRUE(contacts.Thread()->WaitForExit(10000));
}

}  // namespace
