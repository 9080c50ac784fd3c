// The external base without its view: the import of a text file (whole lines,
// dial numbers, SMS, organisation code page), the report (also of a base
// without `firma`), the names that become paths, the hand-over.
#include <filesystem>

#include "notify/JobRig.h"
#include "notify/extbase/ExtBaseImport.h"
#include "notify/extbase/ExtBasePaths.h"
#include "notify/scripts/MessageScriptBlocks.h"
#include "notify/tables/FoxTblExtopv.h"
#include "notify/tables/FoxTblStart.h"

namespace {
using namespace jobtest;

struct ExtRow {
    std::string phone, spares, firma, script, smsNum, smsText;
    long queue = -1;
};

class ExtBaseTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        std::filesystem::create_directories(data.Dir("EXT_DBF/DBFS"));
        std::filesystem::create_directories(data.Dir("EXT_DBF/WAVE"));
    }
    std::vector<ExtRow> Rows(const std::string& path) {
        CFoxTblExtopv t;
        EXPECT_TRUE(t.Open(path, UM_DELE | UM_RDWR));
        std::vector<ExtRow> out;
        for (bool on = t.Rewind(); on && !t.Eof(); on = t.Next())
            out.push_back({t.m_Opv_phone.GetString(), t.m_Dop_phone.GetString(), t.m_Firma.GetString(),
                           t.m_Opv_script.GetString(), t.m_Sms_num.GetString(), t.m_Sms_text.GetString(),
                           t.m_Opv_och.GetLng()});
        return out;
    }
    ExtImportResult Import(const std::string& text, bool dosCode = false) {
        testutil::WriteFile(data.Dir("import.txt"), text);
        return ImportExtBase(data.Dir("import.txt"), Clock::Now(), dosCode);
    }
};

// Expects five rows: 2000001; 2000002; *100#; 2000006; and the comma-less line, which becomes a
// row with no phone whose text goes into the script. The empty line makes no row. The lines with
// "20-00-03", "2000004abc" and the over-long one are refused whole.
TEST_F(ExtBaseTest, TheImportTakesWholeLinesAndOnlyDialNumbers) {
    const std::string longLine = "\"2000009\",\"Длинная\"," + std::string(3000, 'x');
    const std::string text = cp::Utf8ToCp1251(
        "\"2000001\",\"Завод\",\"FIL:hello\",\"NUM:12\"\r\n"
        "\"2000002 3000002 30-00-03 3000004\",\"Склад\",\"SMS:89161234567 Сбор в 9:00\"\r\n"
        "\"20-00-03\",\"Дефисы\",\"FIL:x\"\r\n"
        "\"2000004abc\",\"Буквы\"\r\n" +
        longLine + "\r\n" +
        "\"*100#\",\"Служба\",\"SMS:Перезвоните\"\r\n"
        "\"2000006\",\"Плохое SMS\",\"SMS:8916-123 текст\"\r\n"
        "\r\n"
        "\"просто текст без запятых\"\r\n");
    const ExtImportResult r = Import(text);
    ASSERT_EQ(r.outcome, ExtImportResult::Imported);
    // The base name is fixed because the import is given the test clock's time, and every test
    // here starts from the same clock.
    EXPECT_EQ(r.name, "20270305140700");
    EXPECT_EQ(r.rows, 5);
    // Two rows refused, the long line among them; a spare and an SMS dropped.
    EXPECT_EQ(r.refused.size(), 5u);
    // Reads the base back in record order, so rows[i] follows the order of the accepted lines in
    // the text.
    const std::vector<ExtRow> rows = Rows(r.path);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].phone, "2000001");
    EXPECT_EQ(rows[0].firma, "Завод");
    // The script block is "OPV:" followed by each FIL/NUM item, each ending in CRLF. Queue 0 is
    // the value a freshly imported row starts with.
    EXPECT_EQ(rows[0].script, "OPV:\r\nFIL:hello\r\nNUM:12\r\n");
    EXPECT_EQ(rows[0].queue, 0);
    EXPECT_EQ(rows[1].phone, "2000002");
    // Only dial numbers are kept as spares: "30-00-03" falls out of the list and the others stay
    // in their order, joined by one space.
    EXPECT_EQ(rows[1].spares, "3000002 3000004");
    // A leading 8 in the SMS number is written as 7, so "89161234567" becomes "79161234567". The
    // text after the first space is the message.
    EXPECT_EQ(rows[1].smsNum, "79161234567");
    EXPECT_EQ(rows[1].smsText, "Сбор в 9:00");
    EXPECT_EQ(rows[2].phone, "*100#");
    // An SMS item with no number keeps its text and leaves the number empty.
    EXPECT_EQ(rows[2].smsNum, "");
    EXPECT_EQ(rows[2].smsText, "Перезвоните");
    EXPECT_EQ(rows[3].phone, "2000006");
    EXPECT_EQ(rows[3].smsNum, "") << "an SMS number with a dash is dropped";
    EXPECT_EQ(rows[4].phone, "");
    EXPECT_EQ(rows[4].script, "OPV:\r\nпросто текст без запятых\r\n");
    // No accepted row may have a phone beginning with 'x', which is the filler of the over-long
    // line.
    for (const ExtRow& row : rows) EXPECT_NE(row.phone.find('x'), 0u);
    // The refusals are in the notification log.
    std::string log;
    // Every file in the LOG folder is read and converted from CP1251, so the check does not depend
    // on which day file the refusals landed in.
    for (auto& e : std::filesystem::directory_iterator(data.Dir("LOG")))
        log += cp::Cp1251ToUtf8(testutil::ReadFile(e.path().string()));
    EXPECT_NE(log.find("длиннее 2047"), std::string::npos) << log;
    EXPECT_NE(log.find("20-00-03"), std::string::npos) << log;
}

TEST_F(ExtBaseTest, ALineOfExactlyTheLimitIsTakenAndOneMoreIsRefused) {
    const std::string head = "\"2000001\",\"Орг\",\"";
    // The two lines differ by exactly one byte. The head is 20 bytes in UTF-8, so exact is 20 +
    // (limit − 21) + 1 = limit bytes, and over is limit + 1.
    std::string exact = head + std::string(kExtImportMaxLine - head.size() - 1, 'a') + "\"";
    ASSERT_EQ(exact.size(), kExtImportMaxLine);
    std::string over = head + std::string(kExtImportMaxLine - head.size(), 'a') + "\"";
    // Plain LF line ends are used here to show that the import splits on them as well as on CRLF.
    const ExtImportResult r = Import(exact + "\n" + over + "\n");
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.refused.size(), 1u);
}

TEST_F(ExtBaseTest, TheOrganisationIsReadInTheCodePageTheSettingNames) {
    const std::string dos = "\"2000001\",\"" + cp::Utf8ToCp866("Пример") + "\",\"FIL:a\"\n";
    // With dosCode true the organisation is read as CP866, and with false as CP1251. Both must
    // give back the same UTF-8 text.
    EXPECT_EQ(Rows(Import(dos, true).path).at(0).firma, "Пример");
    // Moves the test clock on before the second import, which gets its time from Clock::Now().
    Clock::Advance(1000);
    const std::string win = "\"2000001\",\"" + cp::Utf8ToCp1251("Пример") + "\",\"FIL:a\"\n";
    EXPECT_EQ(Rows(Import(win, false).path).at(0).firma, "Пример");
}

TEST_F(ExtBaseTest, AnImportFileThatCannotBeReadMakesNoBase) {
    // Calls the import directly on a path that was never written, so nothing may appear under
    // DBFS.
    const ExtImportResult r = ImportExtBase(data.Dir("missing.txt"), Clock::Now(), false);
    EXPECT_EQ(r.outcome, ExtImportResult::NoFile);
    EXPECT_TRUE(std::filesystem::is_empty(data.Dir("EXT_DBF/DBFS")));
}

TEST_F(ExtBaseTest, TheReportHasALineARowAndAnEmptyColumnWithoutFirma) {
    const ExtImportResult r = Import(cp::Utf8ToCp1251("\"2000001\",\"Завод\",\"FIL:a\"\n\"2000002\",\"" +
                                                      std::string(60, 'O') + "\",\"FIL:b\"\n"));
    {
        // Marks the first row as notified with both times set to now, so the report has one
        // finished row with a time to print. The table closes at the end of the block before the
        // report reads it.
        CFoxTblExtopv t;
        ASSERT_TRUE(t.Open(r.path, UM_DELE | UM_RDWR));
        ASSERT_TRUE(t.Goto(1));
        ASSERT_TRUE(t.Edit());
        t.m_Opv_st = EXT_STATUS_NOTIFIED;
        t.m_Opv_lst = static_cast<long>(Clock::Now());
        t.m_Opv_tim = static_cast<long>(Clock::Now());
        ASSERT_TRUE(t.Write());
    }
    const std::string report = MakeExtReport(r.name);
    ASSERT_FALSE(report.empty());
    // The report is written next to DBFS as "REP" + base name + ".txt", and its path is returned.
    EXPECT_EQ(report, data.Dir("EXT_DBF/REP" + r.name + ".txt"));
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(report));
    EXPECT_NE(text.find("Отчёт по оповещению за 05.03.2027\n\n"), std::string::npos) << text;
    // The organisation column is 50 characters wide: "Завод" (5) padded with 45 spaces. The status
    // is padded to 12 characters, followed by the time, then the phone right-aligned in 12
    // characters.
    EXPECT_NE(text.find("Завод" + std::string(45, ' ') + "|оповещен    |14:07|     2000001|0||\n"), std::string::npos)
        << text;
    // A 60-character organisation is cut to 49 characters and marked with '>' so the column stays
    // 50 wide.
    EXPECT_NE(text.find(std::string(49, 'O') + ">|"), std::string::npos) << text;

    // A base of an outside program without `firma`.
    const char* noFirma =
        "opv_phone:C:15:0,dop_phone:C:254:0,opv_script:M:4:0,opv_ok:L:1:0,opv_lst:T:8:0,opv_tim:T:8:0,"
        "opv_och:N:2:0,opv_zan:N:2:0,opv_ned:N:2:0,opv_na:N:2:0,opv_st:N:2:0,sms_num:C:15:0,sms_text:C:254:0,"
        "sms_send:L:1:0,sms_time:T:8:0";
    {
        // Builds the table from the given structure string, which lacks the `firma` field, the way
        // an outside program's base would look.
        CFoxTblExtopv t("plain", UM_DELE | UM_RDWR, noFirma);
        ASSERT_TRUE(t.Create(data.Dir("EXT_DBF/DBFS/plain.dbf")));
        ASSERT_TRUE(t.Open(data.Dir("EXT_DBF/DBFS/plain.dbf"), UM_DELE | UM_RDWR));
        EXPECT_FALSE(t.HasFirma());
        ASSERT_TRUE(t.Blank());
        t.m_Opv_phone = "2000003";
        t.m_Opv_st = EXT_STATUS_BUSY;
        ASSERT_TRUE(t.Append());
    }
    const std::string plain = MakeExtReport("plain");
    ASSERT_FALSE(plain.empty());
    // Without `firma` the organisation column is still printed, as 50 spaces, so the columns line
    // up with those of bases that have it.
    EXPECT_NE(cp::Cp1251ToUtf8(testutil::ReadFile(plain)).find(std::string(50, ' ') + "|занято      ||     2000003|0||"),
              std::string::npos)
        << cp::Cp1251ToUtf8(testutil::ReadFile(plain));
    // A name with a path part makes no report; an empty string is the failure result.
    EXPECT_TRUE(MakeExtReport("../plain").empty());
}

TEST_F(ExtBaseTest, NamesBecomePathsOnlyInsideTheirFolders) {
    std::string out;
    EXPECT_TRUE(extbase::PhrasePath("hello", out));
    EXPECT_EQ(out, data.Dir("EXT_DBF/WAVE/hello.wav"));
    EXPECT_TRUE(extbase::PhrasePath("  привет ", out));
    EXPECT_EQ(out, data.Dir("EXT_DBF/WAVE/привет.wav"));
    // A phrase or base name must be a plain, non-empty file name: no "..", no slash or backslash,
    // no absolute path. On failure PhrasePath also clears `out`.
    for (const std::string bad : {"", "..", "../x", "a/b", "a\\b", "/etc/passwd", "..\\..\\dbfs\\speak"}) {
        EXPECT_FALSE(extbase::PhrasePath(bad, out)) << bad;
        EXPECT_TRUE(out.empty()) << bad;
        EXPECT_FALSE(extbase::BasePath(bad, out)) << bad;
    }
    // A dial number is one or more ASCII digits, '*' or '#'. Dashes, '+', spaces, letters and
    // full-width digits are refused.
    for (const std::string good : {"2000001", "*100#", "#", "0"}) EXPECT_TRUE(extbase::IsDialNumber(good)) << good;
    for (const std::string bad : {"", "20-00", "+7999", "2000 001", "12a", "１２"})
        EXPECT_FALSE(extbase::IsDialNumber(bad)) << bad;
}

TEST_F(ExtBaseTest, AnImportedBaseIsHandedOverInTheControlRecord) {
    CFoxTblStart c;
    // Creates a control record with a schedule for day 1 so the test can check that the hand-over
    // leaves the schedule untouched.
    ASSERT_TRUE(c.Create(data.Dir("EXT_DBF/DBFS/start.dbf")));
    ASSERT_TRUE(c.Open(data.Dir("EXT_DBF/DBFS/start.dbf"), UM_DELE | UM_RDWR));
    ASSERT_TRUE(c.Blank());
    c.m_Work_1 = "08:00-18:00";
    ASSERT_TRUE(c.Append());
    c.Close();
    // The hand-over writes the base name into the record and sets both B_US and START.
    ASSERT_TRUE(HandOverExtBase("20270305140700"));
    ASSERT_TRUE(c.Open(data.Dir("EXT_DBF/DBFS/start.dbf"), UM_DELE | UM_RDWR));
    ASSERT_TRUE(c.Goto(1));
    EXPECT_EQ(txt::Trim(c.m_Name.GetString()), "20270305140700");
    EXPECT_NE(c.m_B_us.GetLng(), 0);
    EXPECT_NE(c.m_Start.GetLng(), 0);
    EXPECT_EQ(txt::Trim(c.Work(1).GetString()), "08:00-18:00");
}

TEST_F(ExtBaseTest, ItemListsBecomeScriptAndSmsBlocks) {
    // The script block keeps the FIL and NUM items in order and skips the SMS item.
    EXPECT_EQ(FormatOpvBlock("\"FIL:a\",\"SMS:123 t\",\"NUM:5\""), "OPV:\r\nFIL:a\r\nNUM:5\r\n");
    // The SMS block is only the SMS item's text, with the space after "SMS:" left out.
    EXPECT_EQ(FormatSmsBlock("\"FIL:a\",\"SMS: 123 t\""), "123 t");
    // An empty list still gives the header line.
    EXPECT_EQ(FormatOpvBlock(""), "OPV:\r\n");
}

}  // namespace

#include "notify/extbase/ExtSchedule.h"

namespace {

TEST(ExtSchedule, ADayIsOpenFromItsFirstToItsLastMinuteOnly) {
    struct Case {
        const char* field;
        int minute;
        bool open;
    } cases[] = {
        {"08:00-18:00", 8 * 60, true},      {"08:00-18:00", 18 * 60, true},
        {"08:00-18:00", 7 * 60 + 59, false}, {"08:00-18:00", 18 * 60 + 1, false},
        {" 08:00-18:00 ", 12 * 60, true},    {"08:00-08:00", 8 * 60, true},
        {"08:00-08:00", 8 * 60 + 1, false},  {"22:00-06:00", 23 * 60, false},
        {"22:00-06:00", 60, false},          {"", 0, false},
        {"8:00-18:00", 12 * 60, false},      {"08.00-18.00", 12 * 60, false},
        {"0a:00-18:00", 12 * 60, false},     {"00:00-23:59", 23 * 60 + 59, true},
    };
    // Both ends are inclusive, and a day with from == to is open only in that one minute. A range
    // that crosses midnight is never open. Only a zero-padded HH:MM-HH:MM with colons matches,
    // after the outer spaces are trimmed, and an empty field is closed.
    for (const Case& c : cases) EXPECT_EQ(extbase::IsScheduleOpen(c.field, c.minute), c.open) << c.field << " " << c.minute;
    EXPECT_EQ(extbase::StateText(extbase::EXT_VIEW_STOPPED_FLAG), "Оповещение остановлено по флагу Старт/Стоп");
    // A state with no text of its own gives an empty string.
    EXPECT_EQ(extbase::StateText(5), "");
}

}  // namespace
