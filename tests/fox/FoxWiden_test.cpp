// Widening number fields of a table made narrower by an earlier program: every
// row (deleted ones too) keeps its values, memos and tags work on the new
// table, the old files stay as the backup, and a table in use elsewhere is left
// as it is.
#include <gtest/gtest.h>

#include <filesystem>

#include "FoxTestUtil.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "fox/TableCore.h"
#include "platform/MessageService.h"

namespace {

using foxtest::Walk;

// Each entry reads name:type:width:decimals, so channel and line2 start as two-character numbers
// that hold -9 to 99, which the backup checks near the end of the first test confirm.
const char* kNarrow = "flag:L:1:0,channel:N:2:0,name:C:12:0,score:N:6:2,note:M:4:0,stamp:T:8:0,line2:N:2:0";

// Binds each member to its field by name, and the three tags to one index; the defaults open with
// UM_DELE | UM_RDWR and the narrow layout.
class CCalls : public CFoxTable {
public:
    explicit CCalls(unsigned mode = UM_DELE | UM_RDWR, const char* stru = kNarrow) : CFoxTable("calls", mode, stru) {}
    CFoxField m_flag{this, "Flag"};
    CFoxField m_channel{this, "Channel"};
    CFoxField m_name{this, "Name"};
    CFoxField m_score{this, "Score"};
    CFoxField m_note{this, "Note"};
    CFoxField m_stamp{this, "Stamp"};
    CFoxField m_line2{this, "Line2"};
    CFoxIndex m_index{this};
    CFoxTag m_tagChannel{&m_index, "Channel"};
    CFoxTag m_tagName{&m_index, "Name"};
    CFoxTag m_tagWhere{&m_index, "Where"};
};

class FoxWidenTest : public ::testing::Test {
protected:
    // Builds the table exclusively: three tags, then 40 rows whose values come from their number,
    // so ExpectRows can recompute each one.
    void SetUp() override {
        CCalls t(UM_EXCL | UM_RDWR);
        ASSERT_TRUE(t.Create(dir / "calls.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(dir / "calls.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.m_tagChannel.Index("channel"));
        ASSERT_TRUE(t.m_tagName.Index("UPPER(name)"));
        // The FOR condition admits only rows with channel above 10, and channel runs 98, 96, ...
        // down to 20, so all 40 rows start in this tag.
        ASSERT_TRUE(t.m_tagWhere.Index("STR(channel,3)+name", "channel > 10"));
        for (int i = 1; i <= 40; ++i) {
            ASSERT_TRUE(t.Blank());
            t.m_flag = i % 2 == 0;
            // i = 1 gives 98 and i = 40 gives 20, so every value fits the two-digit width.
            t.m_channel = 100 - i * 2;  // 98 down to 20
            t.m_name = "Канал " + std::to_string(i);
            t.m_score = i * 1.25;
            t.m_note = std::string(i * 10, 'x');
            t.m_stamp = 1700000000L + i;
            t.m_line2 = i;
            ASSERT_TRUE(t.Append());
        }
        // Record 7 is deleted so the widening has to carry the deleted mark across as well as the
        // values.
        ASSERT_TRUE(t.Goto(7));
        ASSERT_TRUE(t.Edit());
        ASSERT_TRUE(t.Delete(1));
        ASSERT_TRUE(t.Write());
        t.Close();
        // Building the table must raise no message box, so later counts start from zero.
        ASSERT_EQ(boxes.Count(), 0u);
    }
    // Checks all 40 rows, the deletion mark included; it runs on both the widened table and the
    // backup, which must read the same.
    void ExpectRows(CCalls& t) {
        ASSERT_EQ(t.RecCount(), 40);
        for (int i = 1; i <= 40; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(t.Goto(i));
            EXPECT_EQ(t.Deleted(), i == 7);
            EXPECT_EQ(t.m_flag.GetLng(), i % 2 == 0 ? 1 : 0);
            EXPECT_EQ(t.m_channel.GetLng(), 100 - i * 2);
            EXPECT_EQ(t.m_name.GetString(), "Канал " + std::to_string(i));
            // The largest score, 40 x 1.25 = 50.00, fits width 6 with 2 decimals.
            EXPECT_DOUBLE_EQ(t.m_score.GetDouble(), i * 1.25);
            EXPECT_EQ(t.m_note.GetString(), std::string(i * 10, 'x'));
            EXPECT_EQ(t.m_stamp.GetLng(), 1700000000L + i);
            EXPECT_EQ(t.m_line2.GetLng(), i);
        }
    }

    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
};

TEST_F(FoxWidenTest, NarrowFieldsAreWidenedAndEveryRowKeepsItsValues) {
    // The names are given in mixed case and still match; "name" is a text field, so its 40 is not
    // applied, as the width check below shows.
    const FoxWidenOutcome out = FoxWidenFields(dir / "calls.dbf", {{"CHANNEL", 3}, {"line2", 3}, {"name", 40}});
    ASSERT_EQ(out.result, FoxWiden::Widened) << out.why;
    EXPECT_EQ(out.backup, dir / "calls_n2.dbf");
    EXPECT_EQ(boxes.Count(), 0u);
    // The working files of the change are gone once it succeeds.
    for (const char* f : {"calls.widen.dbf", "calls.widen.cdx", "calls.widen.fpt"})
        EXPECT_FALSE(std::filesystem::exists(dir / f)) << f;

    CCalls t;
    ASSERT_TRUE(t.Open(dir / "calls.dbf", UM_DELE | UM_RDWR));
    EXPECT_EQ(t.m_channel.Width(), 3);
    EXPECT_EQ(t.m_line2.Width(), 3);
    EXPECT_EQ(t.m_name.Width(), 12);   // a text field is never touched
    EXPECT_EQ(t.m_score.Width(), 6);
    EXPECT_EQ(t.m_score.Decimals(), 2);
    ExpectRows(t);
    std::string why;
    EXPECT_TRUE(t.Core()->CheckIndex(why)) << why;
    // The tags find what they found before, and the new width takes three digits.
    ASSERT_TRUE(t.m_tagChannel.Seek("==", 20L));
    EXPECT_EQ(t.RecNo(), 40);
    ASSERT_TRUE(t.Goto(40));
    ASSERT_TRUE(t.Edit());
    // 128 needs three characters, so this holds only after the widening.
    EXPECT_TRUE(t.m_channel.Holds(128));
    t.m_channel = 128;
    ASSERT_TRUE(t.Write());
    ASSERT_TRUE(t.m_tagChannel.Seek("==", 128L));
    EXPECT_EQ(t.RecNo(), 40);
    // The Where key starts with STR(channel,3), so "128" finds row 40 by prefix.
    ASSERT_TRUE(t.m_tagWhere.Seek("=", "128"));
    EXPECT_EQ(t.RecNo(), 40);
    // Every live row still has channel above 10, row 40 included now that it is 128.
    EXPECT_EQ(Walk(t.m_tagWhere).size(), 39u);  // the deleted row is hidden
    // Appending a three-digit value checks that the widened table also takes new rows.
    ASSERT_TRUE(t.Blank());
    t.m_channel = 100;
    t.m_name = "Новая";
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(boxes.Count(), 0u);
    t.Close();

    // The backup is the old table as it was, readable as any table.
    CCalls old;
    ASSERT_TRUE(old.Open(out.backup, UM_RDWR));
    EXPECT_EQ(old.m_channel.Width(), 2);
    ExpectRows(old);
    // Two characters hold 99 and -9 but not 100 or -10.
    EXPECT_FALSE(old.m_channel.Holds(100));
    EXPECT_TRUE(old.m_channel.Holds(99));
    EXPECT_TRUE(old.m_channel.Holds(-9));
    EXPECT_FALSE(old.m_channel.Holds(-10));
    EXPECT_TRUE(old.Core()->CheckIndex(why)) << why;
}

// A width no wider than the current one, an unknown field, a text field and an empty list all
// leave the file byte for byte as it was and make no backup.
TEST_F(FoxWidenTest, AWideEnoughTableIsLeftAlone) {
    const auto before = testutil::ReadFile(dir / "calls.dbf");
    for (const std::vector<FoxFieldWidth>& fields :
         {std::vector<FoxFieldWidth>{{"channel", 2}}, {{"absent", 3}}, {{"name", 30}}, {}}) {
        const FoxWidenOutcome out = FoxWidenFields(dir / "calls.dbf", fields);
        EXPECT_EQ(out.result, FoxWiden::Unchanged) << out.why;
    }
    EXPECT_EQ(testutil::ReadFile(dir / "calls.dbf"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "calls_n2.dbf"));
}

TEST_F(FoxWidenTest, ATableInUseElsewhereIsLeftAsItIs) {
    const auto before = testutil::ReadFile(dir / "calls.dbf");
    // An open reader elsewhere makes the change return InUse without a message box, without
    // touching the file and without leaving working files.
    CCalls reader(UM_DELE | UM_RDONLY);
    ASSERT_TRUE(reader.Open(dir / "calls.dbf", UM_DELE | UM_RDONLY));
    const FoxWidenOutcome out = FoxWidenFields(dir / "calls.dbf", {{"channel", 3}});
    EXPECT_EQ(out.result, FoxWiden::InUse) << out.why;
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(testutil::ReadFile(dir / "calls.dbf"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "calls_n2.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "calls.widen.dbf"));
    reader.Close();

    // A missing table gives Failed with a reason.
    const FoxWidenOutcome missing = FoxWidenFields(dir / "nosuch.dbf", {{"channel", 3}});
    EXPECT_EQ(missing.result, FoxWiden::Failed);
    EXPECT_FALSE(missing.why.empty());
}

// An interrupted earlier change left its new files behind, and a backup of an
// older change has the name: the change is made again under the next name.
TEST_F(FoxWidenTest, LeftoversOfAnInterruptedChangeAndATakenBackupNameDoNotStopIt) {
    // Half-written working files are replaced, and since calls_n2.dbf is taken the backup goes to
    // calls_n2_1.dbf, leaving the older one as it was.
    testutil::WriteFile(dir / "calls.widen.dbf", "half written");
    testutil::WriteFile(dir / "calls.widen.cdx", "half written");
    testutil::WriteFile(dir / "calls_n2.dbf", "an older backup");
    const FoxWidenOutcome out = FoxWidenFields(dir / "calls.dbf", {{"channel", 3}});
    ASSERT_EQ(out.result, FoxWiden::Widened) << out.why;
    EXPECT_EQ(out.backup, dir / "calls_n2_1.dbf");
    EXPECT_EQ(testutil::ReadFile(dir / "calls_n2.dbf"), "an older backup");
    CCalls t;
    ASSERT_TRUE(t.Open(dir / "calls.dbf", UM_RDWR));
    EXPECT_EQ(t.m_channel.Width(), 3);
    ExpectRows(t);
    // Once wide, nothing more happens.
    t.Close();
    // Asking again for width 3 finds it already there.
    EXPECT_EQ(FoxWidenFields(dir / "calls.dbf", {{"channel", 3}}).result, FoxWiden::Unchanged);
}

}  // namespace
