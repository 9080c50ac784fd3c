// The external base end to end: a text file with good, malformed and over-long
// lines is imported, the base runs on the simulated recorders and exchange
// through real dialling (each outcome from a real call), the outcomes are
// written into the base, and the base is reported.
#include <chrono>
#include <map>
#include <thread>

#include "ExtRig.h"
#include "engine/serial/GsmModem.h"
#include "engine/serial/SerialPorts.h"
#include "engine/calls/CallRig.h"
#include "notify/SmsFeed.h"
#include "sim/SimGsmModem.h"
#include "notify/ExtOpovCore.h"
#include "platform/CodePage.h"
#include "platform/ShellGlobals.h"

namespace {
using namespace calltest;
using namespace exttest;

// Wraps the engine's lines to note each number whose call actually started, so the test can count
// the dials per number after the run.
class CNotingLines : public CEngineLines {
public:
    bool StartOpovCall(const OpovLine& line, const std::string& number, HWND window, int cookie,
                       const uint8_t* samples, int count, bool record, const std::string& code) override {
        // Only a start that succeeded is noted: a refused start placed no call, so it must not
        // count as a dial.
        const bool ok = CEngineLines::StartOpovCall(line, number, window, cookie, samples, count, record, code);
        if (ok) {
            // This lock pairs with the one in Dialled, so a start and a read never touch the
            // vector at once.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dialled.push_back(number);
        }
        return ok;
    }
    // Returns a copy taken under the lock, so the caller can walk it while calls may still start.
    std::vector<std::string> Dialled() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dialled;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_dialled;
};

// A default SimParty answers and hears the message; Kind sets a fixed outcome, and HangsUp sets
// the hang-up time in milliseconds.
SimParty Answers() { return SimParty(); }
SimParty Kind(SimParty::Kind kind) {
    SimParty p;
    p.kind = kind;
    return p;
}
SimParty HangsUp(int ms) {
    SimParty p;
    p.hangUpMs = ms;
    return p;
}

// Built once and handed to every line model in the test's Start call; the keys are the numbers as
// they are dialled.
const std::map<std::string, SimParty>& Parties() {
    static const std::map<std::string, SimParty> parties = {
        {"2000001", Answers()},                 // hears the message to its end
        {"2000002", Kind(SimParty::Busy)},      // busy ...
        {"3000002", Answers()},                 // ... its spare number answers
        {"2000003", Kind(SimParty::NoAnswer)},  // never answers
        {"2000004", HangsUp(7000)},             // hangs up 2 s into the message (answer seen after 5 s)
        {"*100#", Answers()},                   // a service number
    };
    return parties;
}

class ExtRunE2eTest : public CallTest {
protected:
    void SetUp() override {
        CallTest::SetUp();
        PrepareExtFolder(root.Path());
        // The phrase every row's script says: twelve seconds of speech.
        std::string phrase;
        ASSERT_TRUE(extbase::PhrasePath("hello", phrase));
        // A 12000 ms message: the party at 2000004 hangs up at 7000 ms with its answer seen after
        // 5 s, so it hears only 2 s and its row ends as not heard out.
        testutil::WriteFile(phrase, Wave(Message(12000)));
        // With Занято at 1, 2000002 is dialled twice before its spare is tried, as the check on
        // the dialled list expects.
        for (auto [key, value] : std::map<std::string, std::string>{
                 {"Занято", "1"}, {"Неотвечает", "1"}, {"Недослушал", "1"}, {"DOS_CODE", "0"}})
            settings.Set(kSettingsSection, key, value);
        SetDialling([](DiallingSettings& d) { d.vremyaNeotveta = 10; });
    }
    // The core goes first so nothing drives the lines or the modem while they stop, and the SMS
    // hand-off is emptied before the modem thread stops; the globals go back to their starting
    // values for the next test.
    void TearDown() override {
        core.reset();
        SmsHandOff().SetModems({});
        modem.StopThread();
        if (gsmStarted) gsm.Stop();
        CallTest::TearDown();
        g_strJobFolder.clear();
        g_NotifyIdle = 1;
    }

    void StartModem() {
        // Set before gsm.Start(), so the simulated modem runs at this time scale.
        settings.Set(kSettingsSection, serial::kTimeScaleKey, "0.05");
        ASSERT_TRUE(gsm.Start());
        gsmStarted = true;
        // The simulator sits on COM 3, and GSM_SMS_1 names that port for modem 1, the number the
        // modem member is built with.
        gsm.BindComPort(3);
        settings.Set(kSettingsSection, "GSM_SMS_1", "3");
        ASSERT_TRUE(modem.InitGsmModem());
        ASSERT_NE(modem.Thread(), nullptr);
        // Waits up to 20000 ms for the modem thread to settle before any SMS can be handed to it.
        ASSERT_TRUE(modem.Thread()->WaitIdle(20000));
        // Modem 1 maps to this thread; any other number gets nullptr.
        SmsHandOff().SetModems([this](int m) { return m == 1 ? modem.Thread() : nullptr; });
    }

    CNotingLines lines;
    std::unique_ptr<CExtOpovCore> core;
    CSimGsmModem gsm;
    bool gsmStarted = false;
    CGsmModem modem{1};
};

TEST_F(ExtRunE2eTest, AnImportedBaseRunsOnTheSimulatorAndIsReported) {
    Start(
        1, [](int) { return NotifyRecord(); },
        [](int, CExchangeLineModel& m) {
            for (const auto& [number, party] : Parties()) m.SetParty(number, party);
        });
    StartModem();
    // Seven lines, written in CP1251: five become rows, while the hyphenated number and the
    // 2100-character line are refused, which gives rows 5 and refused 2 below.
    const std::string text = cp::Utf8ToCp1251(
        "\"2000001\",\"Завод\",\"FIL:hello\"\r\n"
        "\"2000002 3000002\",\"Склад\",\"FIL:hello\",\"SMS:89160000002 Сбор\"\r\n"
        "\"20-00-09\",\"Дефисы\",\"FIL:hello\"\r\n"             // malformed number: refused
        "\"2000003\",\"Почта\",\"FIL:hello\"\r\n"
        "\"2000005\",\"Длинная\"," + std::string(2100, 'x') + "\r\n"  // over-long: refused whole
        "\"2000004\",\"Банк\",\"FIL:hello\"\r\n"
        "\"*100#\",\"Служба\",\"FIL:hello\"\r\n");
    const std::string file = root.Root() + "import.txt";
    testutil::WriteFile(file, text);

    // Every command the core sends gets the answer "OK".
    core = std::make_unique<CExtOpovCore>(&lines, [](const std::string&) { return std::string("OK"); });
    core->Engine().SetLimits(RetryLimits::FromProfile());
    ASSERT_TRUE(core->Open());
    const ExtImportResult imported = core->Import(file, false);
    ASSERT_EQ(imported.outcome, ExtImportResult::Imported);
    EXPECT_EQ(imported.rows, 5);
    EXPECT_EQ(imported.refused.size(), 2u);

    // The view's tick: once a second in the program, faster here.
    ASSERT_TRUE(testutil::WaitUntil(
        [&] {
            core->Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return core->State() == extbase::EXT_VIEW_FINISHED;
        },
        240000));
    // One more tick after the finish, then the control record must hold the finished state too.
    core->Tick();
    EXPECT_EQ(ReadControl().status, extbase::EXT_VIEW_FINISHED);

    // The busy row now holds its spare 3000002 with no spares left; queue 9 on every row, status 8
    // and ok where the message was heard, status 3 with one no-answer for 2000003, status 6 for
    // 2000004.
    const std::vector<RowState> rows = ReadRows(imported.path);
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<RowState> expected = {
        {"2000001", "", 9, 8, 0, 0, 0, true},
        {"3000002", "", 9, 8, 0, 0, 0, true},
        {"2000003", "", 9, 3, 0, 1, 0, false},
        {"2000004", "", 9, 6, 0, 0, 0, false},
        {"*100#", "", 9, 8, 0, 0, 0, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].phone);
        EXPECT_EQ(rows[i].phone, expected[i].phone);
        EXPECT_EQ(rows[i].spares, expected[i].spares);
        EXPECT_EQ(rows[i].queue, expected[i].queue);
        EXPECT_EQ(rows[i].status, expected[i].status);
        EXPECT_EQ(rows[i].noAnswer, expected[i].noAnswer);
        EXPECT_EQ(rows[i].ok, expected[i].ok);
    }
    const std::vector<std::string> dialled = lines.Dialled();
    // No dialled number is malformed, so "20-00-09" never reached a line.
    for (const std::string& n : dialled) EXPECT_TRUE(extbase::IsDialNumber(n)) << n;
    // Busy twice for 2000002: the first call and one retry, then the spare answers.
    EXPECT_EQ(std::count(dialled.begin(), dialled.end(), "2000002"), 2) << "Занято 1: one retry, then the spare";

    // The row's SMS went through the modem and its outcome is in the base.
    EXPECT_EQ(gsm.SentPdus().size(), 1u);
    {
        CFoxTblExtopv t;
        ASSERT_TRUE(t.Open(imported.path, UM_DELE | UM_RDWR));
        // Record 2 is the Склад row; its SMS number was stored with a leading 7 where the text had
        // 8.
        ASSERT_TRUE(t.Goto(2));
        EXPECT_EQ(txt::Trim(t.m_Sms_num.GetString()), "79160000002");
        EXPECT_NE(t.m_Sms_send.GetLng(), 0);
        EXPECT_FALSE(txt::Trim(t.m_Sms_time.GetString()).empty());
        // Once sent, the row drops out of the SMS_SEND tag, so the tag is empty.
        EXPECT_FALSE(t.m_tagSms_send.Rewind());
    }

    // The report is read back from CP1251; the three status lines and a firm name must all appear
    // in it.
    const std::string report = core->MakeReport();
    ASSERT_FALSE(report.empty());
    const std::string body = cp::Cp1251ToUtf8(testutil::ReadFile(report));
    EXPECT_NE(body.find("Отчёт по оповещению за"), std::string::npos) << body;
    for (const char* line : {"|оповещен    |", "|нет ответа  |", "|оповещ недос|"})
        EXPECT_NE(body.find(line), std::string::npos) << line << "\n" << body;
    EXPECT_NE(body.find("Завод"), std::string::npos) << body;
}

}  // namespace
