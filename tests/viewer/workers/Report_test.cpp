// Reports of the current selection: exactly the rows of the filter, in natural
// order, as a table the engine reads and as text lines; the name; a stop; the
// rights; the dialogs.
#include <QPushButton>
#include <QTimer>

#include "WorkersFixture.h"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "viewer/DlgStopReport.h"
#include "viewer/DlgTypFileGet.h"
#include "viewer/ThreadMakeReport.h"
#include "viewer/ViewerGlobals.h"

using namespace workerstest;
using viewer::CThreadMakeReport;

namespace {

// The fixture's scripted message service collects every box, and the scope installs it for the
// test; it is declared first, so the scope points at a built object and ends before it.
struct ReportCase : ::testing::Test {
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
    ViewerRoot root;
    testutil::TempDir cur;

    // Six rows alternate channels 1 and 2 (i % 2: i = 0 gives 1, i = 1 gives 2), and their start
    // minutes fall from 10 to 5, so record order runs against time order; row 2 has length 0 and
    // row 4 has call type 3.
    void SetUp() override {
        std::vector<Row> rows;
        for (int i = 0; i < 6; ++i) {
            Row r;
            r.channel = 1 + i % 2;
            r.channame = "Линия " + std::to_string(i);
            r.start = At(2026, 4, 1, 9, 10 - i, 0);  // natural order against time order
            // 3725 seconds is 01:02:05, so row 0 shows 01:02:05 and row 4 (3729) shows 01:02:09 in
            // the text report.
            r.dlit = i == 2 ? 0 : 3725 + i;
            r.number = "8495" + std::to_string(i);
            r.type = i == 4 ? 3 : 1;
            r.file = "20260401\\r" + std::to_string(i) + ".puk";
            rows.push_back(r);
        }
        // The record numbers returned by Append let the tests read back each row's stored start
        // time.
        recnos = root.Append(rows);
    }

    // A fixed m_tNow makes the report name predictable: REP_20260402_150405.
    void Make(CThreadMakeReport& w, bool dbf, const std::string& filter) {
        w.m_strRegister = root.Dbfs() + "/speak.dbf";
        w.m_strFilter = filter;
        w.m_strCurDir = cur.Path();
        w.m_bDbf = dbf;
        w.m_tNow = At(2026, 4, 2, 15, 4, 5);
    }

    std::vector<long> recnos;
};

// Splits on CR LF pairs; any text after the last pair fails the check rather than being returned.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        out.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "the last line has no CR LF";
    return out;
}

}  // namespace

TEST_F(ReportCase, TableHoldsExactlyTheSelection) {
    // Two passes: "channel = 2" selects rows 1, 3 and 5, and an empty filter selects all six.
    for (const std::string& filter : {std::string("channel = 2"), std::string()}) {
        CThreadMakeReport w;
    Make(w, true, filter);
        w.Run();
        ASSERT_TRUE(w.m_strError.empty()) << w.m_strError;
        EXPECT_EQ(w.m_strPath, cur.Path() + "/EXP/REP_20260402_150405.dbf");
        CFoxTblSpeak rep("rep", UM_RDONLY, kSpeakStruViewer);
        ASSERT_TRUE(rep.Open(w.m_strPath, UM_RDONLY));
        std::vector<std::string> files;
        // Rewind's result guards the loop, so an empty table is never read.
        for (bool on = rep.Rewind(); on && !rep.Eof(); on = rep.Skip(1)) {
            files.push_back(rep.m_Filename.GetString());
            EXPECT_EQ(rep.m_Number.GetString().substr(0, 4), "8495");
            EXPECT_FALSE(rep.m_Channame.GetString().empty());
        }
        const std::vector<std::string> all = {"20260401\\r0.puk", "20260401\\r1.puk", "20260401\\r2.puk",
                                              "20260401\\r3.puk", "20260401\\r4.puk", "20260401\\r5.puk"};
        // Rows come in record order; a time order would reverse them.
        if (filter.empty())
            EXPECT_EQ(files, all);
        else
            EXPECT_EQ(files, (std::vector<std::string>{all[1], all[3], all[5]}));
        EXPECT_EQ(w.m_nRows, static_cast<long>(files.size()));
    }
}

TEST_F(ReportCase, TextLinesInNaturalOrder) {
    CThreadMakeReport w;
    Make(w, false, "channel = 1");
    w.Run();
    ASSERT_TRUE(w.m_strError.empty()) << w.m_strError;
    // The name uses a backslash and no extension, unlike m_strPath.
    EXPECT_EQ(w.m_strName, "EXP\\REP_20260402_150405");
    const std::vector<std::string> lines = Lines(cp::Cp1251ToUtf8(testutil::ReadFile(w.m_strPath)));
    // Channel 1 selects rows 0, 2 and 4.
    ASSERT_EQ(lines.size(), 3u);
    CFoxTblSpeak speak;
    ASSERT_TRUE(speak.Open(root.Dbfs() + "/speak.dbf"));
    ASSERT_TRUE(speak.Goto(recnos[0]));
    const std::string ts0 = speak.m_Timestart.GetString();
    // "Линия 0" is 7 characters, so 20 - 7 = 13 blanks; "84950" is 5, so 20 - 5 = 15.
    const std::string pad15(15, ' '), pad13(13, ' ');  // "Линия N" and "8495N" in 20 characters
    // Columns: a line number right-aligned in three places, the 20-wide name, the start time, the
    // length as hh:mm:ss, the 20-wide number and the call-type name.
    EXPECT_EQ(lines[0], "  1 Линия 0" + pad13 + " " + ts0 + " 01:02:05 84950" + pad15 + " Входящий  зв.");
    ASSERT_TRUE(speak.Goto(recnos[2]));
    // Length 0: an empty length column.
    EXPECT_EQ(lines[1], "  1 Линия 2" + pad13 + " " + speak.m_Timestart.GetString() + "  84952" + pad15 + " Входящий  зв.");
    // Call type 3 has no name.
    ASSERT_TRUE(speak.Goto(recnos[4]));
    EXPECT_EQ(lines[2], "  1 Линия 4" + pad13 + " " + speak.m_Timestart.GetString() + " 01:02:09 84954" + pad15 + " 3");
}

// Lines 1 to 128 take the same three places, so every column after the line
// number starts at the same character in each line.
TEST_F(ReportCase, LineNumbersOfThreeDigitsKeepTheColumns) {
    // These three rows follow the six fixture rows, and "channel >= 5" selects only them, in the
    // order 5, 128, 42.
    std::vector<Row> rows;
    for (int channel : {5, 128, 42}) {
        Row r;
        r.channel = channel;
        r.channame = "Канал " + std::to_string(channel);
        r.start = At(2026, 4, 1, 10, 0, 0);
        r.dlit = 61;
        r.number = "8495" + std::to_string(channel);
        r.type = 2;
        r.file = "20260401\\c" + std::to_string(channel) + ".puk";
        rows.push_back(r);
    }
    root.Append(rows);
    CThreadMakeReport w;
    Make(w, false, "channel >= 5");
    w.Run();
    ASSERT_TRUE(w.m_strError.empty()) << w.m_strError;
    const std::vector<std::string> lines = Lines(cp::Cp1251ToUtf8(testutil::ReadFile(w.m_strPath)));
    ASSERT_EQ(lines.size(), 3u);
    CFoxTblSpeak speak;
    ASSERT_TRUE(speak.Open(root.Dbfs() + "/speak.dbf"));
    // All three share one start time, so the last record's start time stands for each line.
    ASSERT_TRUE(speak.Goto(speak.RecCount()));
    const std::string ts = speak.m_Timestart.GetString();
    // Where each column begins, in characters, after its line number.
    const auto columns = [](const std::string& line, const std::string& name, const std::string& number) {
        std::vector<int> at;
        for (const std::string& part : {name, std::string(" 00:01:01 "), number, std::string("Исходящий")})
            at.push_back(txt::Length(line.substr(0, line.find(part))));
        return at;
    };
    // 4 covers "NNN ", then 20 for the name, one blank and the start time; the number follows "
    // 00:01:01 " (10 characters), and the type follows the 20-wide number and its blank (21).
    const int length = 4 + 20 + 1 + txt::Length(ts);  // where the length column's blank stands
    const std::vector<int> expected = {4, length, length + 10, length + 10 + 21};
    const int channels[] = {5, 128, 42};
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string ch = std::to_string(channels[i]);
        SCOPED_TRACE(lines[i]);
        // For example "  5 " and "128 ".
        EXPECT_EQ(lines[i].substr(0, 4), std::string(3 - ch.size(), ' ') + ch + " ");
        EXPECT_EQ(columns(lines[i], "Канал " + ch, "8495" + ch), expected);
        EXPECT_EQ(txt::Length(lines[i]), txt::Length(lines[0]));
    }
}

// A stop keeps what was written; two reports within a second share a name.
TEST_F(ReportCase, StopAndSameSecond) {
    CThreadMakeReport w;
    Make(w, false, "");
    // The stop is set before Run, so no row is written, yet the file is still created.
    w.m_bStop = true;
    w.Run();
    EXPECT_TRUE(w.m_strError.empty());
    EXPECT_EQ(w.m_nRows, 0);
    EXPECT_TRUE(fsys::Exists(w.m_strPath));
    CThreadMakeReport again;
    Make(again, false, "");
    // The same m_tNow gives the same path; the second run writes all six lines there.
    again.Run();
    EXPECT_EQ(again.m_strPath, w.m_strPath);
    EXPECT_EQ(Lines(testutil::ReadFile(again.m_strPath)).size(), 6u);
}

// A report whose folder cannot be made says so and writes nothing.
TEST_F(ReportCase, FolderNotCreatable) {
    // A plain file named EXP keeps the folder from being made.
    testutil::WriteFile(cur.Path() + "/EXP", "a file in the way");
    CThreadMakeReport w;
    Make(w, false, "");
    w.Run();
    EXPECT_EQ(w.m_strError, "Невозможно создать файл \"EXP\\REP_20260402_150405\".");
}

// The command: administrators only; the kind asked; the dialog runs the report.
TEST_F(ReportCase, Command) {
    viewer::g_strCurDir = cur.Path() + "\\";
    viewer::g_nRights = viewer::RIGHTS_LIMITED;
    // With limited rights only the refusal box appears; no dialog is run.
    viewer::CDlgStopReport::RunReport(nullptr);
    EXPECT_TRUE(boxes.Contains("Доступно только для администратора !!!!"));

    viewer::g_nRights = viewer::RIGHTS_ADMIN;
    viewer::g_strFilter = "channel = 2";
    int shown = 0;
    // The runner answers each dialog: the type chooser picks text, and the progress dialog closes
    // after 1 ms.
    CDialogRunnerScope runner([&](QDialog& d) {
        ++shown;
        if (auto* type = dynamic_cast<viewer::CDlgTypFileGet*>(&d)) {
            type->TextButton()->click();
            return type->result();
        }
        auto* progress = dynamic_cast<viewer::CDlgStopReport*>(&d);
        EXPECT_NE(progress, nullptr);
        progress->m_nCloseDelayMs = 1;
        return d.exec();
    });
    viewer::CDlgStopReport::RunReport(nullptr);
    // Two dialogs are shown: the type chooser, then the progress dialog.
    EXPECT_EQ(shown, 2);
    std::vector<std::string> made;
    for (auto& e : std::filesystem::directory_iterator(cur.Path() + "/EXP")) made.push_back(e.path().string());
    // Exactly one report is expected in EXP, holding the three channel 2 rows.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Lines(testutil::ReadFile(made[0])).size(), 3u);
    // The end says where the report went.
    EXPECT_EQ(boxes.Texts().back(), "Отчёт записан в файл \"" + made[0] + "\".\r\nЗаписей в отчёте: 3");
}
