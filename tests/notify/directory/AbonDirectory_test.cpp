// The subscriber card and the directory's searches, delete and export, on their tables.
#include <gtest/gtest.h>

#include "fox/FoxFunctions.h"
#include "notify/NotifyFixture.h"
#include "notify/directory/AbonCard.h"
#include "notify/directory/AbonDirectory.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace {

using notifytest::NotifyFixture;
using AbonCardTest = NotifyFixture;
using AbonDirectoryTest = NotifyFixture;

// Load(0) opens a card for a new subscriber. Ids keep rising: the first is 1, the next Add gives
// 2, and after id 2 is deleted the next save gets 3, not 2 again.
TEST_F(AbonCardTest, ANewSubscriberGetsAnIdThatWasNeverGiven) {
    CAbonCard card;
    ASSERT_TRUE(card.Load(0));
    EXPECT_EQ(card.Caption(), "Добавление нового абонента");
    // The spaces around both fields are trimmed by Save; the Goto(card.RecNo()) below checks the
    // stored text.
    card.m_strFam = "  Петров ";
    card.m_strNumber1 = " 8916 ";
    ASSERT_EQ(card.Save(), "");
    EXPECT_EQ(card.Uniccod(), 1);  // the first of an empty directory
    const long second = Add("Сидоров", "2");
    EXPECT_EQ(second, 2);
    // Deleting the highest id does not free it.
    CFoxTblAbonent t;
    // The seek makes id 2 the table's current record, and CAbonDirectory deletes the current
    // record of the table it was given, so the seek has to come first.
    ASSERT_TRUE(t.m_tagUniccod.Seek("==", 2L));
    CAbonDirectory dir(t);
    ASSERT_TRUE(dir.DeleteCurrent());
    CAbonCard next;
    next.Load(0);
    next.m_strNumber1 = "3";
    ASSERT_EQ(next.Save(), "");
    EXPECT_EQ(next.Uniccod(), 3);
    // Trimmed on save.
    ASSERT_TRUE(t.Goto(card.RecNo()));
    EXPECT_EQ(t.m_Fam.GetString(), "Петров");
    EXPECT_EQ(t.m_Number1.GetString(), "8916");
    EXPECT_EQ(t.m_No_opvdat.GetLng(), 0);  // the untouched picker leaves the date empty
}

TEST_F(AbonCardTest, AnEmptyMainNumberIsRefusedAndNothingIsWritten) {
    CAbonCard card;
    card.Load(0);
    card.m_strFam = "Петров";
    // A number made only of spaces trims to empty. Save returns the error text and writes no
    // record, so RecCount stays 0.
    card.m_strNumber1 = "   ";
    EXPECT_EQ(card.Save(), "Поле \"Номер основной\" неможет быть пустым !!!");
    CFoxTblAbonent t;
    EXPECT_EQ(t.RecCount(), 0);
}

TEST_F(AbonCardTest, EditingKeepsWhatTheCardDoesNotShow) {
    const long id = Add("Петров", "111");
    {
        CFoxTblAbonent t;
        ASSERT_TRUE(t.m_tagUniccod.Seek("==", id));
        ASSERT_TRUE(t.Edit());
        // These fields are set straight in the table because the card does not show them; the save
        // below must keep each one, and the id too.
        t.m_English = true;
        t.m_Spissel = true;
        t.m_Dis_lines1 = "__00__";
        t.m_Dis_lines2 = "0_";
        // The date 2099-12-31 is after today, so the loaded card shows the date as checked.
        t.m_No_opvdat = static_cast<long>(FoxStrToTime("20991231"));
        t.m_Bu_capcod = 123456L;
        ASSERT_TRUE(t.Write());
    }
    CAbonCard card;
    ASSERT_TRUE(card.Load(RecnoOf(id)));
    EXPECT_EQ(card.Caption(), "Редактирование абонента");
    EXPECT_EQ(card.m_strUniccod, std::to_string(id));
    EXPECT_TRUE(card.m_bDateChecked);  // a date after today shows
    card.m_strName = "Пётр";
    card.m_bVip = true;
    ASSERT_EQ(card.Save(), "");
    CFoxTblAbonent t;
    ASSERT_TRUE(t.m_tagUniccod.Seek("==", id));
    EXPECT_EQ(t.m_Name.GetString(), "Пётр");
    EXPECT_EQ(t.m_Vip.GetLng(), 1);
    EXPECT_EQ(t.m_English.GetLng(), 1);
    EXPECT_EQ(t.m_Spissel.GetLng(), 1);
    EXPECT_EQ(t.m_Dis_lines1.GetString(), "__00__");
    EXPECT_EQ(t.m_Dis_lines2.GetString(), "0_");
    EXPECT_EQ(t.m_Bu_capcod.GetLng(), 123456);
    EXPECT_EQ(t.m_No_opvdat.GetLng(), FoxStrToTime("20991231"));  // picker untouched
    EXPECT_EQ(t.m_Uniccod.GetLng(), id);
}

TEST_F(AbonCardTest, TheDatePickerSetsOrClearsTheHoldBackDate) {
    const long id = Add("Петров", "111");
    CAbonCard card;
    card.Load(RecnoOf(id));
    // m_bDateChanged marks the picker as touched. When the date is checked, only the day is
    // stored: 20300115 at 15:00 is saved as FoxStrToTime("20300115"). When it is unchecked, the
    // date is stored as 0.
    card.m_bDateChanged = true;
    card.m_bDateChecked = true;
    card.m_tmNoOpv = FoxStrToTime("20300115") + 15 * 3600;  // the picked day, any hour
    ASSERT_EQ(card.Save(), "");
    CFoxTblAbonent t;
    ASSERT_TRUE(t.m_tagUniccod.Seek("==", id));
    EXPECT_EQ(t.m_No_opvdat.GetLng(), FoxStrToTime("20300115"));
    // The card is loaded again so that the second save starts from the record the first save
    // wrote.
    card.Load(RecnoOf(id));
    card.m_bDateChanged = true;
    card.m_bDateChecked = false;
    ASSERT_EQ(card.Save(), "");
    ASSERT_TRUE(t.m_tagUniccod.Seek("==", id));
    EXPECT_EQ(t.m_No_opvdat.GetLng(), 0);
}

TEST_F(AbonDirectoryTest, TwoTableObjectsSeeEachOthersEdits) {
    // As Dovrel and the console would: one object writes, the other reads fresh.
    CFoxTblAbonent mine, theirs;
    // Both table objects start on an empty table. The record written by Add is found by theirs'
    // seek, and after mine deletes it, theirs no longer finds it.
    ASSERT_EQ(mine.RecCount(), 0);
    const long id = Add("Петров", "111");
    ASSERT_TRUE(theirs.m_tagFam.Seek(">=", "ПЕТРОВ"));
    EXPECT_EQ(theirs.m_Uniccod.GetLng(), id);
    CAbonCard card;  // its own table object
    card.Load(theirs.RecNo());
    card.m_strNumber1 = "222";
    ASSERT_EQ(card.Save(), "");
    ASSERT_TRUE(mine.m_tagNumber1.Seek(">=", "222"));
    EXPECT_EQ(mine.m_Fam.GetString(), "Петров");
    CAbonDirectory dir(mine);
    ASSERT_TRUE(dir.DeleteCurrent());
    EXPECT_FALSE(theirs.m_tagUniccod.Seek("==", id));
    // A record locked by one is not written by the other.
    const long id2 = Add("Сидоров", "333");
    ASSERT_TRUE(theirs.m_tagUniccod.Seek("==", id2));
    ASSERT_TRUE(theirs.Edit());
    // The lock timeout is cut to 50 so that the save on the record theirs holds locked fails
    // quickly instead of waiting. It is set back afterwards, Cancel drops theirs' edit, and
    // boxes.Clear() discards whatever messages the refused save raised.
    FoxSetLockTimeout(50);
    CAbonCard locked;
    locked.Load(theirs.RecNo());
    EXPECT_NE(locked.Save(), "");
    FoxSetLockTimeout(5000);
    theirs.Cancel();
    boxes.Clear();
}

// Quotes, parentheses and ".T." in the search text are matched as text and never evaluated. Case
// is ignored: "о'брайен" reaches "О'Брайен" and "пет" reaches "Петров".
TEST_F(AbonDirectoryTest, SearchTextIsAKeyNeverAnExpression) {
    Add("Иванов", "100");
    Add("О'Брайен", "200");
    Add("Д\"Артаньян", "300");
    Add("Петров", "400");
    Add("Abc) OR .T. OR (x", "500");
    CFoxTblAbonent t;
    CAbonDirectory dir(t);
    struct Case {
        const char* text;
        bool found;
        const char* fam;
    } cases[] = {
        {"о'брайен", true, "О'Брайен"},
        {"Д\"АРТ", true, "Д\"Артаньян"},
        {"пет", true, "Петров"},
        {"ABC) OR", true, "Abc) OR .T. OR (x"},
        {"\" OR .T. OR \"", true, "Abc) OR .T. OR (x"},  // the first key after the quote, not every record
        {"ЯЯЯ", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dir.SearchByName(c.text), c.found);
        if (c.found) EXPECT_EQ(t.m_Fam.GetString(), c.fam);
    }
    // The number search "3" lands on "300". "9" finds none of 100 to 500, and no search shows a
    // message.
    EXPECT_TRUE(dir.SearchByNumber("3"));
    EXPECT_EQ(t.m_Number1.GetString(), "300");
    EXPECT_FALSE(dir.SearchByNumber("9"));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(AbonDirectoryTest, ExportWritesEveryoneInSurnameOrder) {
    Add("Яковлев", "1", "яков", "Отдел кадров и снабжения");
    Add("Абрамов", "2", "", "ИТ");
    Add("Константинопольский-Длинный", "3", "пётр", "");
    CFoxTblAbonent t;
    CAbonDirectory dir(t);
    // The file is written under REPORT with a SPIS_ name, in CP1251, and starts with the heading
    // line. Each row is fixed width and sorted by surname: Абрамов, then Константинопольский, then
    // Яковлев.
    const std::string file = dir.ExportText(root.Root());
    ASSERT_FALSE(file.empty());
    EXPECT_NE(file.find("/REPORT/SPIS_"), std::string::npos);
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(file));
    EXPECT_EQ(text.find("\r\n\tСПИСОК АБОНЕНТОВ ОПОВЕЩЕНИЯ на "), 0u);
    const size_t a = text.find("|Абрамов  П            |ИТ         |");
    // The name column is 22 characters wide, so "Константинопольский-Длинный" is cut to
    // "Константинопольский-Дл". The department column holds 11, which gives "Отдел кадро".
    const size_t k = text.find("|Константинопольский-Дл|");
    const size_t y = text.find("|Яковлев Я П           |Отдел кадро|              |1           |");
    EXPECT_NE(a, std::string::npos);
    EXPECT_NE(k, std::string::npos);
    EXPECT_NE(y, std::string::npos);
    EXPECT_LT(a, k);
    EXPECT_LT(k, y);
    // The name is the surname followed by the upper-cased initials of the first name and the
    // patronymic, with leading spaces dropped. An empty first name leaves a blank, as in "Абрамов
    // П".
    EXPECT_EQ(CAbonDirectory::ExportName("Ли", "анна", " мария"), "Ли А М");
}

}  // namespace
