// The subscriber directory, the register of lists and the list files.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/MessageService.h"

namespace {

// Each test gets a fresh temporary folder holding an empty directory and an empty list register
// under "dbfs". That folder is made the default, so tables opened without a path find it. TearDown
// fails the test if any message box was shown and prints the first text.
class SubscriberTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateAbonentTable(dir / "dbfs"));
        ASSERT_TRUE(CreateOpoveshTable(dir / "dbfs"));
        FoxSetDefault(dir / "dbfs");
    }
    void TearDown() override {
        // Clears the default folder so that nothing later resolves into the temporary folder after
        // it is removed.
        FoxSetDefault("");
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
    }
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    // Declared after boxes, so it is built after boxes and destroyed before it, and the service it
    // installs never outlives the object it points to.
    CMessageServiceScope scope{&boxes};
};

// Calling NewUniccod does not use up an id. The first call gives 1, and the loop's first call
// gives 1 again before that record is appended.
TEST_F(SubscriberTablesTest, NewIdsAreNeverReused) {
    CFoxTblAbonent t;
    EXPECT_EQ(t.NewUniccod(), 1);  // an empty directory starts at 1
    for (const char* fam : {"Петров", "Иванов", "Сидоров"}) {
        long id = t.NewUniccod();
        ASSERT_TRUE(t.Blank());
        t.m_Fam = fam;
        t.m_Number1 = "123";
        t.m_Uniccod = id;
        ASSERT_TRUE(t.Append());
    }
    EXPECT_EQ(t.NewUniccod(), 4);
    // Deleting the subscriber with the highest id does not free that id: lists
    // that name id 3 must not pass to the next new person.
    ASSERT_TRUE(t.m_tagUniccod.Seek("==", 3L));
    ASSERT_TRUE(t.Edit());
    ASSERT_TRUE(t.Delete(1));
    ASSERT_TRUE(t.Write());
    EXPECT_FALSE(t.m_tagUniccod.Seek("==", 3L));
    EXPECT_EQ(t.NewUniccod(), 4);
    // The same in exclusive use.
    t.Close();
    // Opening the table exclusively, with deleted records in view, gives the same next id.
    CFoxTblAbonent excl("abonent", UM_EXCL | UM_DELE | UM_RDWR);
    EXPECT_EQ(excl.NewUniccod(), 4);
}

TEST_F(SubscriberTablesTest, DirectoryOrdersAndSeeks) {
    std::vector<long> ids;
    // AddSubscriber returns the ids 1 to 4 in the order the subscribers are added.
    for (auto [fam, num, vip] : std::vector<std::tuple<const char*, const char*, bool>>{
             {"Яковлев", "8916", false}, {"абрамов", "7495", true}, {"Борисов", "8800", false}, {"Ёлкин", "5", false}}) {
        DemoSubscriber s;
        s.fam = fam;
        s.number1 = num;
        s.vip = vip;
        ids.push_back(AddSubscriber(dir / "dbfs", s));
    }
    EXPECT_EQ(ids, (std::vector<long>{1, 2, 3, 4}));
    CFoxTblAbonent t;
    std::vector<std::string> fams;
    for (bool on = t.m_tagFam.Rewind(); on; on = t.m_tagFam.Next()) fams.push_back(t.m_Fam.GetString());
    // Machine order of the upper-cased CP1251 bytes: Ё (0xA8) before А (0xC0).
    EXPECT_EQ(fams, (std::vector<std::string>{"Ёлкин", "абрамов", "Борисов", "Яковлев"}));
    // A ">=" seek on a prefix lands on the first key not below it and returns 1. An "==" seek for
    // an id that is absent returns 0.
    EXPECT_EQ(t.m_tagFam.Seek(">=", "БОР"), 1);
    EXPECT_EQ(t.m_Fam.GetString(), "Борисов");
    EXPECT_EQ(t.m_tagNumber1.Seek(">=", "88"), 1);
    EXPECT_EQ(t.m_Number1.GetString(), "8800");
    EXPECT_EQ(t.m_tagUniccod.Seek("==", 2L), 1);
    EXPECT_EQ(t.m_Fam.GetString(), "абрамов");
    EXPECT_EQ(t.m_tagUniccod.Seek("==", 9L), 0);
    // The console's class declares the first 16 fields only and reads the same file.
    CFoxTblAbonent console("abonent", UM_DELE | UM_RDWR, kAbonentStruConsole);
    ASSERT_TRUE(console.m_tagUniccod.Seek("==", 4L));
    EXPECT_EQ(console.m_Fam.GetString(), "Ёлкин");
    // FieldCount gives 22, not the 16 that this structure declares, so it counts the fields of the
    // file itself.
    EXPECT_EQ(console.FieldCount(), 22);
}

// A new subscriber has 0 in this field. A date set through FoxStrToTime reads back in
// day.month.year form. Storing -1 reads back as 0, the empty date.
TEST_F(SubscriberTablesTest, NoNotifyDateIsALocalDateAndMinusOneLeavesItEmpty) {
    DemoSubscriber s;
    s.fam = "Тест";
    s.number1 = "1";
    AddSubscriber(dir / "dbfs", s);
    CFoxTblAbonent t;
    ASSERT_TRUE(t.Goto(1));
    EXPECT_EQ(t.m_No_opvdat.GetLng(), 0);
    ASSERT_TRUE(t.Edit());
    t.m_No_opvdat = FoxStrToTime("20260315");
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(t.m_No_opvdat.GetString(), "15.03.2026");
    ASSERT_TRUE(t.Edit());
    t.m_No_opvdat = -1L;
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(t.m_No_opvdat.GetLng(), 0);
}

TEST_F(SubscriberTablesTest, ListsAndHotButtons) {
    // List 1 is stored under spisopov as SP000001, and its members keep the order given ({3, 1,
    // 2}, not sorted).
    ASSERT_TRUE(AddList(dir.Path(), 1, "Руководство", "msg1.wav", 5, {3, 1, 2}));
    ASSERT_TRUE(AddList(dir.Path(), 2, "Дежурные", "msg2.wav", 0, {}));
    ASSERT_TRUE(AddList(dir.Path(), 7, "Все", "msg7.wav", 2, {1}));
    CFoxTblOpovesh reg;
    EXPECT_EQ(reg.m_tagHotnum.Seek("==", 5L), 1);
    EXPECT_EQ(reg.m_Spisname.GetString(), "Руководство");
    EXPECT_EQ(reg.m_Dbfname.GetString(), "SP000001");
    EXPECT_EQ(reg.m_tagHotnum.Seek("==", 3L), 0);
    std::vector<long> hot;
    // The hot-button tag runs in ascending order. A list with hot button 0 is kept and comes
    // first. A seek for 3, which no list has, returns 0.
    for (bool on = reg.m_tagHotnum.Rewind(); on; on = reg.m_tagHotnum.Next()) hot.push_back(reg.m_Hot_num.GetLng());
    EXPECT_EQ(hot, (std::vector<long>{0, 2, 5}));
    CFoxTblObrspis list;
    ASSERT_TRUE(list.Open(dir / "spisopov/SP000001"));
    std::vector<long> members;
    for (bool on = list.Rewind(); on; on = list.Next()) members.push_back(list.m_Uninum.GetLng());
    EXPECT_EQ(members, (std::vector<long>{3, 1, 2}));
    // A list file is created anew, replacing one of the same name.
    list.Close();
    CFoxTblObrspis temp;
    // The path uses a backslash separator and still opens. The new list file starts with no
    // records, and one Blank followed by Append gives one record.
    ASSERT_TRUE(temp.Create(dir / "spisopov\\tempSP", 0x602));
    ASSERT_TRUE(temp.Open(dir / "spisopov\\tempSP"));
    EXPECT_EQ(temp.RecCount(), 0);
    ASSERT_TRUE(temp.Blank());
    temp.m_Uninum = 42;
    ASSERT_TRUE(temp.Append());
    EXPECT_EQ(temp.RecCount(), 1);
}

}  // namespace
