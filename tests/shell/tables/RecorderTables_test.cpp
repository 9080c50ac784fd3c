// The recorder tables: their layouts, tags and defaults as the programs use them.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblDevs.h"
#include "shell/tables/FoxTblFinger.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"

namespace {

// Each test gets fresh recorder tables in a temporary folder that is made the default. Message
// boxes go to a scripted service, and any box left at the end fails the test, with the first text
// printed.
class RecorderTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateRecorderTables(dir.Path()));
        FoxSetDefault(dir.Path());
    }
    void TearDown() override {
        FoxSetDefault("");
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
    }
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
};

TEST_F(RecorderTablesTest, NewDevicesGetTheirLinesWithDefaults) {
    // The returned number is the new device id. A device added with an empty serial is named "Рег
    // N", and each device adds four line records.
    EXPECT_EQ(AddRecorderDevice(dir.Path(), "A1B2C3D4", "/run/usbrec/dev0"), 1);
    EXPECT_EQ(AddRecorderDevice(dir.Path(), "", "/run/usbrec/dev1"), 2);
    CFoxTblDevs devs;
    ASSERT_TRUE(devs.Goto(2));
    EXPECT_EQ(devs.m_Devname.GetString(), "Рег 2");
    EXPECT_EQ(devs.m_Devsystem.GetString(), "/run/usbrec/dev1");
    EXPECT_EQ(devs.NextDevid(), 3);
    CFoxTblLines lines;
    EXPECT_EQ(lines.RecCount(), 8);
    // Record number = line number: device 2's lines are records 5 to 8.
    ASSERT_TRUE(lines.m_tagDevid.Seek("==", 2L));
    EXPECT_EQ(lines.RecNo(), 5);
    EXPECT_EQ(lines.m_Name.GetString(), "Рег 2 канал 1");
    ASSERT_TRUE(lines.Goto(1));
    EXPECT_EQ(lines.m_Name.GetString(), "A1B2C3D4 канал 1");
    struct Want {
        CFoxField* field;
        const char* text;
    } wants[] = {
        {&lines.m_Type, "3"},       {&lines.m_Urab, "20"},          {&lines.m_Umin, "3"},
        {&lines.m_Uring, "70"},     {&lines.m_Aon, "T"},            {&lines.m_Aoncnt, "3"},
        {&lines.m_Dlitaon, "120"},  {&lines.m_Opovesh, "F"},        {&lines.m_Actvolum, "100"},
        {&lines.m_Acttime, "5"},    {&lines.m_Actenable, "T"},      {&lines.m_Tonats, "425"},
        {&lines.m_Tonmini, "345"},  {&lines.m_Gudoktime, "40"},     {&lines.m_Mprefix, "9"},
        {&lines.m_Answ_time, "60"}, {&lines.m_Answ_path, "autootvet.wav"}, {&lines.m_Autoa_ring, "3"},
        {&lines.m_Hot_maxtim, "30"}, {&lines.m_Hot_sym0, "0"},      {&lines.m_Hot_sym6, "6"},
        {&lines.m_Timotboj, "400"}, {&lines.m_Antictc, "2"},        {&lines.m_Hot_num5, ""},
        {&lines.m_Status, ""},      {&lines.m_Sir_num1, ""},
    };
    // Fields are fixed width, so values are trimmed before comparing, and the field's declared
    // name labels any failure.
    for (const Want& w : wants) EXPECT_EQ(txt::Trim(w.field->GetString()), w.text) << w.field->DeclaredName();
    EXPECT_EQ(lines.m_Status.GetLng(), 0);
    ASSERT_TRUE(lines.Goto(4));
    // Record 4 is device 1's fourth line; its Actenable is off, unlike record 1's "T".
    EXPECT_EQ(lines.m_Actenable.GetLng(), 0);  // line 4 has no level detector
    EXPECT_EQ(lines.m_Lins.GetLng(), 4);
}

TEST_F(RecorderTablesTest, DovrelReadsAndWritesTheViewersRegister) {
    // The builder makes Palomir's layout; Dovrel declares place and channame 100 wide.
    CFoxTblSpeak speak;
    // The table built by the fixture has 30-wide fields. The viewer layout below reads that same
    // file.
    EXPECT_EQ(speak.m_Channame.Width(), 30);
    EXPECT_EQ(speak.m_Place.Width(), 30);
    std::time_t start = Clock::FromLocal(LocalTime{2026, 2, 1, 10, 0, 0});
    struct Row {
        int channel, type;
        const char* file;
        long dlit;
        bool keep;
    } rows[] = {
        {3, 1, "20260201\\100000_03.puk", 65, false},
        {1, 9, "", 0, false},  // a missed call: no file, call type 9
        {3, 2, "20260201\\100500_03.puk", 12, true},
        {2, 4, "20260201\\101000_02.puk", 300, false},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(speak.Blank());
        speak.m_Noautodel = r.keep;
        speak.m_Channel = r.channel;
        speak.m_Filename = r.file;
        speak.m_Timestart = static_cast<long>(start + r.dlit);
        speak.m_Timeend = static_cast<long>(start + 2 * r.dlit);
        speak.m_Dlit = r.dlit;
        speak.m_Number = "89161234567";
        speak.m_Place = "Центральный пост";
        speak.m_Speektype = r.type;
        speak.m_Channame = "Очень длинное название канала, длиннее тридцати букв";
        ASSERT_TRUE(speak.Append());
    }
    // The viewer opens the same file for reading, writing and deletion. The channel name written
    // above was cut to the file's 30 characters.
    CFoxTblSpeak viewer("speak", UM_DELE | UM_RDWR, kSpeakStruViewer);
    ASSERT_TRUE(viewer.Goto(2));
    EXPECT_EQ(viewer.m_Filename.GetString(), "");
    EXPECT_EQ(viewer.m_Speektype.GetLng(), 9);
    EXPECT_EQ(viewer.m_Channame.GetString(), "Очень длинное название канала,");  // cut to 30 characters
    EXPECT_EQ(viewer.m_Timestart.GetLng(), start);
    // The cleaning walks "Autodel": protected recordings are not in it.
    std::vector<long> order;
    // Walking the Autodel tag from key 3 onward reaches only record 1.
    for (bool on = viewer.m_tagAutodel.Seek(">=", 3L); on && !viewer.Eof(); on = viewer.m_tagAutodel.Next())
        order.push_back(viewer.RecNo());
    EXPECT_EQ(order, (std::vector<long>{1}));
    order.clear();
    // The Prodolg tag runs in ascending duration order, 0, 12, 65 and 300, which gives records 2,
    // 3, 1 and 4.
    for (bool on = viewer.m_tagProdolg.Rewind(); on; on = viewer.m_tagProdolg.Next()) order.push_back(viewer.RecNo());
    EXPECT_EQ(order, (std::vector<long>{2, 3, 1, 4}));
    EXPECT_EQ(viewer.m_tagNumber.KeyExpr(), "NUMBER");
}

TEST_F(RecorderTablesTest, FingerHoldsThePassword) {
    CFoxTblFinger finger;
    ASSERT_TRUE(finger.Rewind());
    EXPECT_EQ(finger.m_Password.GetString(), "");
    // The first record is edited in place, and a second table object then sees the written
    // password.
    ASSERT_TRUE(finger.Edit(-1));
    finger.m_Password = "секрет";
    ASSERT_TRUE(finger.Write());
    CFoxTblFinger other;
    ASSERT_TRUE(other.Rewind());
    EXPECT_EQ(other.m_Password.GetString(), "секрет");
    // A table in use is not replaced.
    EXPECT_FALSE(CreateFingerTable(dir.Path(), "adm"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("ERROR 9: Create"), std::string::npos);
    // The box is cleared so that TearDown's check for no boxes still passes.
    boxes.Clear();
    finger.Close();
    other.Close();
    // Once both objects are closed, the table is created again with "adm" as its password.
    EXPECT_TRUE(CreateFingerTable(dir.Path(), "adm"));
    CFoxTblFinger again;
    ASSERT_TRUE(again.Rewind());
    EXPECT_EQ(again.m_Password.GetString(), "adm");
}

}  // namespace
