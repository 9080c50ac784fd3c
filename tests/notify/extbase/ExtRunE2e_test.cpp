// The external base end to end: a text file with good, malformed and over-long
// lines is imported, the base runs on the simulated recorders and exchange
// through real dialling (each outcome from a real call), the outcomes are
// written into the base, and the base is reported.
#include <algorithm>
#include <map>

#include "ExtRig.h"
#include "notify/NotifyLineRig.h"
#include "notify/extbase/ExtOpovCore.h"
#include "platform/CodePage.h"
#include "platform/ShellGlobals.h"

namespace {
using namespace calltest;
using namespace exttest;
using namespace linetest;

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

class ExtRunE2eTest : public NotifyLineTest {
protected:
    void SetUp() override {
        NotifyLineTest::SetUp();
        PrepareExtFolder(root.Path());
        // The phrase every row's script says: twelve seconds of speech.
        std::string phrase;
        ASSERT_TRUE(extbase::PhrasePath("hello", phrase));
        testutil::WriteFile(phrase, Wave(Message(12000)));
        SetAll({{"Занято", "1"}, {"Неотвечает", "1"}, {"Недослушал", "1"}, {"DOS_CODE", "0"}});
    }
    void TearDown() override {
        core.reset();
        NotifyLineTest::TearDown();
    }

    std::unique_ptr<CExtOpovCore> core;
};

TEST_F(ExtRunE2eTest, AnImportedBaseRunsOnTheSimulatorAndIsReported) {
    StartLines(1, Parties());
    StartModem();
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

    core = std::make_unique<CExtOpovCore>(&lines, [](const std::string&) { return std::string("OK"); });
    core->Engine().SetLimits(RetryLimits::FromProfile());
    ASSERT_TRUE(core->Open());
    const ExtImportResult imported = core->Import(file, false);
    ASSERT_EQ(imported.outcome, ExtImportResult::Imported);
    EXPECT_EQ(imported.rows, 5);
    EXPECT_EQ(imported.refused.size(), 2u);

    // The view's tick: once a second in the program, faster here.
    ASSERT_TRUE(TickUntil([&] {
        core->Tick();
        return core->State() == extbase::EXT_VIEW_FINISHED;
    }));
    core->Tick();
    EXPECT_EQ(ReadControl().status, extbase::EXT_VIEW_FINISHED);

    // Busy counts what was retried: 2000002's busy call was retried once, then its
    // spare took the row over with fresh counts. Недослушал 1 ends a row at its
    // first hang-up, which is then not counted.
    ASSERT_NO_FATAL_FAILURE(ExpectRows(imported.path, {
        {"2000001", "", 9, 8, 0, 0, 0, true},
        {"3000002", "", 9, 8, 0, 0, 0, true},
        {"2000003", "", 9, 3, 0, 1, 0, false},
        {"2000004", "", 9, 6, 0, 0, 0, false},
        {"*100#", "", 9, 8, 0, 0, 0, true},
    }));
    const std::vector<std::string> dialled = DialledNumbers();
    for (const std::string& n : dialled) EXPECT_TRUE(extbase::IsDialNumber(n)) << n;
    EXPECT_EQ(std::count(dialled.begin(), dialled.end(), "2000002"), 2) << "Занято 1: one retry, then the spare";

    // The row's SMS went through the modem and its outcome is in the base.
    EXPECT_EQ(gsm.SentPdus().size(), 1u);
    {
        CFoxTblExtopv t;
        ASSERT_TRUE(t.Open(imported.path, UM_DELE | UM_RDWR));
        ASSERT_TRUE(t.Goto(2));
        EXPECT_EQ(txt::Trim(t.m_Sms_num.GetString()), "79160000002");
        EXPECT_NE(t.m_Sms_send.GetLng(), 0);
        EXPECT_FALSE(txt::Trim(t.m_Sms_time.GetString()).empty());
        EXPECT_FALSE(t.m_tagSms_send.Rewind());
    }

    const std::string report = core->MakeReport();
    ASSERT_FALSE(report.empty());
    const std::string body = cp::Cp1251ToUtf8(testutil::ReadFile(report));
    EXPECT_NE(body.find("Отчёт по оповещению за"), std::string::npos) << body;
    for (const char* line : {"|оповещен    |", "|нет ответа  |", "|оповещ недос|"})
        EXPECT_NE(body.find(line), std::string::npos) << line << "\n" << body;
    EXPECT_NE(body.find("Завод"), std::string::npos) << body;
}

}  // namespace
