// How table-engine errors are caught and told while Dovrel runs, and the file
// that keeps register rows from one run to the next.
#include <gtest/gtest.h>

#include <thread>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "platform/MessageService.h"
#include "shell/tables/FoxErrorCatcher.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "shell/tables/SpeakBacklog.h"
#include "shell/tables/TableFaults.h"

namespace {

TEST(FoxErrorCatcher, KeepsTheEngineBoxesOfItsThreadAndPassesTheRestOn) {
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    std::vector<std::string> caught;
    {
        CFoxErrorCatcher catcher;
        CFoxTblSpeak missing("nosuch");
        // Opening a table that does not exist fails, and the engine's error text goes into the
        // catcher instead of reaching the message service as a box.
        EXPECT_FALSE(missing.Open(dir / "nosuch.dbf"));
        AfxMessageBox("Канал 2 не регистрируется !!!");  // not the engine's: shown
        // Another thread's engine error is shown as before.
        std::thread([&] {
            // This open runs on another thread, so the outer catcher does not take its error; it
            // becomes the second scripted box, the one whose text names other.dbf.
            CFoxTblSpeak other("other");
            other.Open(dir / "other.dbf");
        }).join();
        {
            CFoxErrorCatcher inner;
            CFoxTblSpeak again("again");
            again.Open(dir / "again.dbf");
            // The inner catcher holds exactly the one error raised while it was the innermost
            // scope.
            EXPECT_EQ(inner.Errors().size(), 1u);
        }
        // Errors() is copied while the catcher still exists, because the checks below run after
        // its scope has closed.
        caught = catcher.Errors();
    }
    ASSERT_EQ(caught.size(), 2u);  // its own and the inner scope's
    // FileOf and ReasonOf split a caught entry into the table path and the reason text.
    EXPECT_EQ(CFoxErrorCatcher::FileOf(caught[0]), dir / "nosuch.dbf");
    EXPECT_EQ(CFoxErrorCatcher::ReasonOf(caught[0]), "file not found (нет такого файла или папки)");
    EXPECT_EQ(CFoxErrorCatcher::FileOf(caught[1]), dir / "again.dbf");
    // Two boxes: the plain application message and the other thread's engine error; neither
    // nosuch.dbf nor again.dbf is among them.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts()[0], "Канал 2 не регистрируется !!!");
    EXPECT_NE(boxes.Texts()[1].find(dir / "other.dbf"), std::string::npos);
    // The scope is over: engine boxes are shown again.
    CFoxTblSpeak late("late");
    late.Open(dir / "late.dbf");
    // Once the catchers are gone, the count rises from two to three because this engine error is
    // shown as a box again.
    EXPECT_EQ(boxes.Count(), 3u);
    // The scripted service is still the active one, so the catchers leave the service as they
    // found it.
    EXPECT_EQ(GetMessageService(), &boxes);
}

// Take turns raw engine error texts into notices; a table's failure with a given reason is told
// once, and again only after Cleared marks that table as working.
TEST(TableFaults, EachFailureOfATableIsToldOnceUntilTheTableWorksAgain) {
    const std::string cut = "ERROR 11: Append: file is cut short: the header counts 9 records\n"
                            "TABLE: /d/dbfs/speak.dbf ALIAS: SPEAK RECNO: 3\n";
    const std::string cutLater = "ERROR 11: Blank: file is cut short: the header counts 9 records\n"
                                 "TABLE: /d/dbfs/speak.dbf ALIAS: SPEAK RECNO: 10\n";
    const std::string locked = "ERROR 7: Append: table header is locked by another user\n"
                               "TABLE: /d/dbfs/speak.dbf ALIAS: SPEAK RECNO: 3\n";
    const std::string lines = "ERROR 11: Rewind: file is cut short: the header counts 9 records\n"
                              "TABLE: /d/dbfs/lines.dbf ALIAS: LINES RECNO: 0\n";
    CTableFaults faults;
    // cut and cutLater differ only in the operation name and RECNO, so together they give one
    // notice built from the TABLE path and the reason that follows the operation name.
    EXPECT_EQ(faults.Take({cut, cutLater}),
              std::vector<std::string>{
                  "Ошибка таблицы /d/dbfs/speak.dbf: file is cut short: the header counts 9 records"});
    // The same failure is already known, so nothing is told.
    EXPECT_TRUE(faults.Take({cut}).empty());
    // locked gives the speak table a new reason and lines is a different table, so each gives one
    // notice.
    EXPECT_EQ(faults.Take({locked, lines}).size(), 2u);  // another cause, another table
    EXPECT_TRUE(faults.HasFault("/d/dbfs/speak.dbf"));
    // Only the speak table is cleared; the lines fault stays recorded.
    faults.Cleared("/d/dbfs/speak.dbf");
    EXPECT_FALSE(faults.HasFault("/d/dbfs/speak.dbf"));
    EXPECT_TRUE(faults.HasFault("/d/dbfs/lines.dbf"));
    // After Cleared, the first failure text is new again and gives one notice.
    EXPECT_EQ(faults.Take({cut}).size(), 1u);  // it failed again after working
}

TEST(SpeakBacklog, RowsSurviveTheFileAndAreWrittenInOrder) {
    testutil::TempDir dir;
    // An empty register in Dovrel layout is created so that WriteInto has a table to append to.
    ASSERT_TRUE(CreateSpeakTable(dir.Path(), SpeakLayout::Dovrel));
    CBaseRec a;
    a.startTime = 1700000000;
    a.endTime = 1700000042;
    a.duration = 42;
    a.lineNumber = 7;
    a.callType = 2;
    a.noAutoDel = 1;
    a.channelName = "Приёмная\tдиректора";
    a.siteName = "Пункт\r\nЕ";
    a.fileName = "20231114\\22132007.puk";
    a.number = "  8495\t7001 ";
    CBaseRec b;
    b.startTime = 1700000100;
    b.lineNumber = 3;
    const std::string file = dir / "speak.unsaved";
    ASSERT_TRUE(CSpeakBacklog::Save(file, {a}));
    // The second Save appends to the file, so Load returns a's row first and b's row second.
    ASSERT_TRUE(CSpeakBacklog::Save(file, {b}));  // added, the first kept
    // A line that is not a row is appended; Load still returns only the two saved rows, so it
    // skips lines it cannot parse.
    testutil::WriteFile(file, testutil::ReadFile(file) + "not a row\n");
    const std::vector<CBaseRec> rows = CSpeakBacklog::Load(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].startTime, a.startTime);
    EXPECT_EQ(rows[0].endTime, a.endTime);
    EXPECT_EQ(rows[0].duration, 42);
    EXPECT_EQ(rows[0].lineNumber, 7);
    EXPECT_EQ(rows[0].callType, 2);
    EXPECT_EQ(rows[0].noAutoDel, 1);
    EXPECT_EQ(rows[0].channelName, "Приёмная директора");
    // Tabs and carriage returns in text fields come back as spaces, one for each character, so
    // "Пункт\r\nЕ" reads back with two spaces.
    EXPECT_EQ(rows[0].siteName, "Пункт  Е");
    EXPECT_EQ(rows[0].fileName, a.fileName);
    // The loaded number keeps its leading and trailing blanks; only the tab became a space.
    EXPECT_EQ(rows[0].number, "  8495 7001 ");
    EXPECT_EQ(rows[1].lineNumber, 3);

    CFoxTblSpeak speak;
    ASSERT_TRUE(speak.Open(dir / "speak.dbf"));
    // WriteInto returns the number of rows written, here 2, and deletes the backlog file after
    // writing them.
    EXPECT_EQ(CSpeakBacklog::WriteInto(speak, file), 2);
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(speak.RecCount(), 2);
    ASSERT_TRUE(speak.Goto(1));
    EXPECT_EQ(speak.m_Channel.GetLng(), 7);
    // The number field of the table reads back without the blanks around it.
    EXPECT_EQ(speak.m_Number.GetString(), "8495 7001");
    ASSERT_TRUE(speak.Goto(2));
    EXPECT_EQ(speak.m_Channel.GetLng(), 3);
    // Nothing to write: nothing happens.
    EXPECT_EQ(CSpeakBacklog::WriteInto(speak, file), 0);
}

// If the register cannot be opened, WriteInto returns -1 and leaves every saved row in the file.
TEST(SpeakBacklog, RowsThatCannotBeWrittenStayInTheFile) {
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    const std::string file = dir / "speak.unsaved";
    CBaseRec a;
    a.lineNumber = 1;
    // The same row is saved twice, and both copies are kept.
    ASSERT_TRUE(CSpeakBacklog::Save(file, {a, a}));
    CFoxTblSpeak speak;  // no register in the default folder
    // The engine's default folder is pointed at the empty temp folder, which has no register, and
    // is reset afterwards so that later tests do not inherit it.
    FoxSetDefault(dir.Path());
    EXPECT_EQ(CSpeakBacklog::WriteInto(speak, file), -1);
    FoxSetDefault("");
    // Both rows, including the duplicate, are still in the file after the failed write.
    EXPECT_EQ(CSpeakBacklog::Load(file).size(), 2u);
}

}  // namespace
