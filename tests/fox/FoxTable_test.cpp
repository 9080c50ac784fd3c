// The table classes as the programs use them: opening, binding, writing with
// the lock protocol, orders, seeks, percent positions, filters, sharing
// between table objects, code pages and the "LIBFOX" error boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "FoxTestUtil.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "fox/TableCore.h"
#include "platform/Clock.h"
#include "platform/MessageService.h"

namespace {

using foxtest::Walk;

const char* kStru = "id:N:6:0,name:C:20:0,born:D:8:0,stamp:T:8:0,vip:L:1:0,note:M:4:0,score:N:7:2";

class CPeople : public CFoxTable {
public:
    explicit CPeople(unsigned mode = UM_DELE | UM_RDWR, const char* name = "people") : CFoxTable(name, mode, kStru) {}
    CFoxField m_id{this, "Id"};
    CFoxField m_name{this, "Name"};
    CFoxField m_born{this, "Born"};
    CFoxField m_stamp{this, "Stamp"};
    CFoxField m_vip{this, "Vip"};
    CFoxField m_note{this, "Note"};
    CFoxField m_score{this, "Score"};
    CFoxField m_absent{this, "Absent"};  // not in the file
    CFoxIndex m_index{this};
    CFoxTag m_tagId{&m_index, "Id"};
    CFoxTag m_tagName{&m_index, "Name"};
    CFoxTag m_tagVip{&m_index, "Vipname"};
    CFoxTag m_tagMissing{&m_index, "Nothere"};
};

class FoxTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        FoxSetDefault(dir.Path());
        CPeople t(UM_EXCL | UM_RDWR);
        ASSERT_TRUE(t.Create(dir / "people", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open());
        ASSERT_TRUE(t.m_tagId.Index("id"));
        ASSERT_TRUE(t.m_tagName.Index("UPPER(name)"));
        ASSERT_TRUE(t.m_tagVip.Index("name", "vip", true));
        t.Close();
        EXPECT_EQ(boxes.Count(), 0u);
    }
    void TearDown() override { FoxSetDefault(""); }

    // Appends people with ids and names; every third one is a VIP.
    void Fill(CPeople& t, const std::vector<std::pair<int, std::string>>& rows) {
        for (const auto& [id, name] : rows) {
            ASSERT_TRUE(t.Blank());
            t.m_id = id;
            t.m_name = name;
            t.m_vip = id % 3 == 0;
            ASSERT_TRUE(t.Append());
        }
    }
    std::string LastBox() const { return boxes.Count() ? boxes.Texts().back() : std::string(); }

    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
};

TEST_F(FoxTableTest, OpensOnFirstUseAndBindsFieldsByName) {
    CPeople t;
    EXPECT_FALSE(t.IsOpen());
    EXPECT_EQ(t.RecCount(), 0);
    EXPECT_TRUE(t.IsOpen());
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.m_name.Width(), 20);
    EXPECT_EQ(t.m_name.Type(), 'C');
    EXPECT_FALSE(t.m_absent.IsBound());
    EXPECT_TRUE(t.m_tagName.Exists());
    EXPECT_FALSE(t.m_tagMissing.Exists());
    EXPECT_EQ(t.Alias(), "PEOPLE");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(FoxTableTest, WritesReadBackWithTextTrimmedAndCut) {
    CPeople t;
    ASSERT_TRUE(t.Blank());
    t.m_id = 7;
    t.m_name = "  Иванов Иван Иванович Длинный";  // longer than 20 characters: cut
    t.m_score = 12.345;
    t.m_vip = true;
    t.m_note = "строка 1\r\nстрока 2";
    t.m_absent = "nowhere";  // a field the file lacks takes nothing
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(t.RecNo(), 1);
    CPeople u;
    ASSERT_TRUE(u.Goto(1));
    EXPECT_EQ(u.m_id.GetLng(), 7);
    EXPECT_EQ(u.m_name.GetString(), "  Иванов Иван Иванов");
    EXPECT_EQ(u.m_score.GetString(), "  12.35");
    EXPECT_DOUBLE_EQ(u.m_score.GetDouble(), 12.35);
    EXPECT_EQ(u.m_vip.GetLng(), 1);
    EXPECT_EQ(u.m_note.GetString(), "строка 1\r\nстрока 2");
    EXPECT_EQ(u.m_absent.GetString(), "");
    EXPECT_EQ(u.m_born.GetLng(), 0);
    EXPECT_EQ(u.m_born.GetString(), "");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(FoxTableTest, DatesAreLocalTimesAndMinusOneBlanksThem) {
    CPeople t;
    std::time_t when = Clock::FromLocal(LocalTime{2026, 5, 17, 13, 45, 10});
    ASSERT_TRUE(t.Blank());
    t.m_stamp = static_cast<long>(when);
    t.m_born = FoxStrToTime("20000229");
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(t.m_stamp.GetLng(), when);
    EXPECT_EQ(t.m_stamp.GetString(), "17.05.2026 13:45:10");
    EXPECT_EQ(t.m_born.GetString(), "29.02.2000");
    EXPECT_EQ(t.m_born.GetLng(), Clock::FromLocal(LocalTime{2000, 2, 29}));
    ASSERT_TRUE(t.Edit());
    t.m_born = -1L;
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(t.m_born.GetLng(), 0);
    CFoxString s;
    EXPECT_EQ(s.Format("%V", t.m_born.GetValue()), "  .  .    ");
    EXPECT_EQ(s.Format("[%V] 100%%", t.m_stamp.GetValue()), "[17.05.2026 13:45:10] 100%");
    EXPECT_EQ(s.Format("", t.m_vip.GetValue()), ".F.");
    EXPECT_EQ(FoxStrToTime("no date"), -1);
    EXPECT_EQ(FoxStrToTime(""), 0);
}

TEST_F(FoxTableTest, TagsFollowAppendsEditsAndDeletes) {
    CPeople t;
    Fill(t, {{30, "Сидоров"}, {10, "Андреев"}, {20, "Борисов"}, {40, "Яковлев"}, {5, "андреев"}});
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{5, 2, 3, 1, 4}));
    EXPECT_EQ(Walk(t.m_tagName), (std::vector<long>{2, 5, 3, 1, 4}));  // equal keys in record order
    EXPECT_EQ(Walk(t.m_tagVip), (std::vector<long>{1}));                // FOR vip, descending
    // Edit a key: the record moves in its tags.
    ASSERT_TRUE(t.Goto(4));
    ASSERT_TRUE(t.Edit());
    t.m_id = 1;
    t.m_vip = true;
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{4, 5, 2, 3, 1}));
    EXPECT_EQ(Walk(t.m_tagVip), (std::vector<long>{4, 1}));
    // Delete: hidden under UM_DELE, still in the tags.
    ASSERT_TRUE(t.Goto(2));
    ASSERT_TRUE(t.Edit());
    ASSERT_TRUE(t.Delete(1));
    ASSERT_TRUE(t.Write());
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{4, 5, 3, 1}));
    EXPECT_EQ(Walk(t), (std::vector<long>{1, 3, 4, 5}));
    CPeople all(UM_RDWR);
    EXPECT_EQ(Walk(all.m_tagId), (std::vector<long>{4, 5, 2, 3, 1}));
    std::string why;
    EXPECT_TRUE(t.Core()->CheckIndex(why)) << why;
    EXPECT_EQ(boxes.Count(), 0u) << LastBox();
}

TEST_F(FoxTableTest, SeekRelations) {
    CPeople t;
    Fill(t, {{30, "Сидоров"}, {10, "Андреев"}, {20, "Борисов"}, {20, "Бобров"}, {50, "Яковлев"}});
    struct Case {
        const char* rel;
        double key;
        int found;
        long recno;
    } numbers[] = {
        {"==", 20, 1, 3}, {"=", 20, 1, 3}, {">=", 15, 1, 3}, {">", 20, 1, 1}, {"<=", 25, 1, 4},
        {"<", 20, 1, 2},  {"==", 15, 0, 0}, {">=", 60, 0, 0}, {"<", 10, 0, 0},
    };
    for (const Case& c : numbers) {
        EXPECT_EQ(t.m_tagId.Seek(c.rel, c.key), c.found) << c.rel << " " << c.key;
        if (c.found) {
            EXPECT_EQ(t.RecNo(), c.recno) << c.rel << " " << c.key;
        } else {
            EXPECT_TRUE(t.Eof()) << c.rel << " " << c.key;
        }
    }
    // Text keys: "=" matches the beginning, "==" the whole key, ">=" the first not below.
    EXPECT_EQ(t.m_tagName.Seek("=", "БО"), 1);
    EXPECT_EQ(t.RecNo(), 4);
    EXPECT_EQ(t.m_tagName.Seek("==", "БО"), 0);
    EXPECT_EQ(t.m_tagName.Seek("==", "БОРИСОВ"), 1);
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(t.m_tagName.Seek(">=", "В"), 1);
    EXPECT_EQ(t.RecNo(), 1);
    // The same seeks in a descending order follow its direction.
    t.m_tagId.SetDescending(true);
    EXPECT_EQ(t.m_tagId.Seek(">=", 25.0), 1);  // the first not above 25 going down: 20 (record 4, last of the equal keys)
    EXPECT_EQ(t.RecNo(), 4);
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{5, 1, 4, 3, 2}));
    t.m_tagId.SetDescending(false);
    // A seek on the natural order is an error; a percent seek is not.
    EXPECT_EQ(t.Seek(">=", 1L), 0);
    EXPECT_NE(LastBox().find("ERROR 17: Seek:"), std::string::npos) << LastBox();
    EXPECT_EQ(t.Seek("%", 100.0), 1);
    EXPECT_EQ(t.RecNo(), 5);
}

TEST_F(FoxTableTest, PercentPositionsAndPercentSeeks) {
    CPeople t;
    std::vector<std::pair<int, std::string>> rows;
    for (int i = 1; i <= 2000; ++i) rows.push_back({(i * 7919) % 2003, "x"});
    Fill(t, rows);
    for (CFoxLocate* order : {static_cast<CFoxLocate*>(&t), static_cast<CFoxLocate*>(&t.m_tagId)}) {
        ASSERT_TRUE(order->Rewind());
        EXPECT_EQ(order->Percent(), 0);
        ASSERT_TRUE(order->Unwind());
        EXPECT_EQ(order->Percent(), 100);
        order->Skip(1);
        EXPECT_TRUE(order->Eof());
        EXPECT_EQ(order->Percent(), 100);
        for (double p : {10.0, 25.0, 50.0, 75.0, 99.0}) {
            ASSERT_EQ(order->Seek("%", p), 1);
            EXPECT_NEAR(order->Percent(), p, 2.0) << p;
        }
        // Positions grow along the order.
        double last = -1;
        int n = 0;
        for (bool on = order->Rewind(); on; on = order->Next(), ++n) {
            double p = order->Percent();
            ASSERT_GE(p, last);
            last = p;
        }
        EXPECT_EQ(n, 2000);
    }
    // Descending: mirrored.
    t.m_tagId.SetDescending(true);
    ASSERT_TRUE(t.m_tagId.Rewind());
    EXPECT_EQ(t.m_tagId.Percent(), 0);
    ASSERT_EQ(t.m_tagId.Seek("%", 30.0), 1);
    EXPECT_NEAR(t.m_tagId.Percent(), 30, 2.0);
}

TEST_F(FoxTableTest, BofEofAndSkipRules) {
    CPeople t;
    Fill(t, {{1, "a"}, {2, "b"}, {3, "c"}});
    ASSERT_TRUE(t.Rewind());
    EXPECT_FALSE(t.Bof());
    EXPECT_FALSE(t.Skip(-1));
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);  // the first record stays current
    EXPECT_TRUE(t.Skip(2));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.Skip(1));
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 4);
    EXPECT_EQ(t.m_name.GetString(), "");  // past the end every field is blank
    EXPECT_TRUE(t.Skip(-1));                // back from the end: the last record
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.Goto(9));
    EXPECT_NE(LastBox().find("ERROR 14: Goto:"), std::string::npos);
    EXPECT_NE(LastBox().find("ALIAS: PEOPLE"), std::string::npos);
    EXPECT_EQ(boxes.Requests().back().caption, "LIBFOX");
}

TEST_F(FoxTableTest, FilterAppliesToEveryOrder) {
    CPeople t;
    Fill(t, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {6, "e"}});
    ASSERT_TRUE(t.SetFilter("id > 1 AND NOT vip"));
    EXPECT_EQ(Walk(t), (std::vector<long>{2, 4}));
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{2, 4}));
    EXPECT_EQ(t.m_tagId.Seek(">=", 3L), 1);
    EXPECT_EQ(t.RecNo(), 4);
    EXPECT_FALSE(t.SetFilter("id > "));  // refused: the old filter stays
    EXPECT_NE(LastBox().find("ERROR 10: SetFilter:"), std::string::npos);
    EXPECT_EQ(Walk(t), (std::vector<long>{2, 4}));
    ASSERT_TRUE(t.SetFilter(""));
    EXPECT_EQ(Walk(t).size(), 5u);
}

// Whether an order still shows its current record, after another table object
// changed it so that it fails the filter or the tag's FOR condition, or deleted it.
TEST_F(FoxTableTest, CurrentPassesTellsWhetherTheOrderStillShowsTheRecord) {
    CPeople t;
    Fill(t, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {6, "e"}});  // records 3 and 5 are VIPs
    struct Case {
        long recno;
        bool natural, byId, vipsOnly;  // natural order, tag Id, tag Vipname (FOR vip)
    };
    auto expectAll = [&](const char* when, std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(when) + ", record " + std::to_string(c.recno));
            ASSERT_TRUE(t.Goto(c.recno));
            EXPECT_EQ(t.CurrentPasses(), c.natural);
            EXPECT_EQ(t.m_tagId.CurrentPasses(), c.byId);
            EXPECT_EQ(t.m_tagVip.CurrentPasses(), c.vipsOnly);
        }
    };
    expectAll("no filter", {{1, true, true, false}, {3, true, true, true}, {5, true, true, true}});
    ASSERT_TRUE(t.SetFilter("id > 1"));
    expectAll("filter id > 1", {{1, false, false, false}, {2, true, true, false}, {3, true, true, true}});
    // Another table object changes records: the next read of them tells.
    {
        CPeople other;
        ASSERT_TRUE(other.Goto(3));
        ASSERT_TRUE(other.Edit());
        other.m_vip = false;  // leaves the FOR condition
        ASSERT_TRUE(other.Write());
        ASSERT_TRUE(other.Goto(2));
        ASSERT_TRUE(other.Edit());
        other.m_id = 0;  // leaves the filter
        ASSERT_TRUE(other.Write());
        ASSERT_TRUE(other.Goto(4));
        ASSERT_TRUE(other.Edit());
        ASSERT_TRUE(other.Delete(1));
        ASSERT_TRUE(other.Write());
    }
    expectAll("after the changes",
              {{2, false, false, false}, {3, true, true, false}, {4, false, false, false}, {5, true, true, true}});
    // Without UM_DELE a deleted record is shown.
    CPeople all(UM_RDWR);
    ASSERT_TRUE(all.Goto(4));
    EXPECT_TRUE(all.CurrentPasses());
    // An edit in progress is judged with its new values.
    ASSERT_TRUE(t.Goto(3));
    ASSERT_TRUE(t.Edit());
    t.m_vip = true;
    EXPECT_TRUE(t.m_tagVip.CurrentPasses());
    t.Cancel();
    // Past the end nothing is shown.
    t.Unwind();
    t.Skip(1);
    ASSERT_TRUE(t.Eof());
    EXPECT_FALSE(t.CurrentPasses());
    EXPECT_FALSE(t.m_tagVip.CurrentPasses());
    EXPECT_EQ(boxes.Count(), 0u) << LastBox();
}

TEST_F(FoxTableTest, LockProtocolBetweenTwoTableObjects) {
    CPeople a, b;
    Fill(a, {{1, "a"}, {2, "b"}});
    ASSERT_TRUE(a.Goto(1));
    ASSERT_TRUE(a.Edit());
    ASSERT_TRUE(b.Goto(1));
    EXPECT_FALSE(b.Edit(0));  // the record is locked by the other object
    EXPECT_NE(LastBox().find("ERROR 8: Edit:"), std::string::npos);
    ASSERT_TRUE(b.Goto(2));
    EXPECT_TRUE(b.Edit(0));  // another record is free
    b.Cancel();
    a.m_name = "changed";
    ASSERT_TRUE(a.Write());
    ASSERT_TRUE(b.Goto(1));
    EXPECT_TRUE(b.Edit(0));
    EXPECT_EQ(b.m_name.GetString(), "changed");
    b.Cancel();
    // Writes without a lock are refused.
    EXPECT_FALSE(a.Write());
    EXPECT_NE(LastBox().find("ERROR 15: Write:"), std::string::npos);
    EXPECT_FALSE(a.Append());
    // Rows appended by one object are seen by the other.
    Fill(a, {{3, "c"}});
    EXPECT_EQ(b.RecCount(), 3);
    ASSERT_TRUE(b.Goto(2));
    EXPECT_TRUE(b.Next());
    EXPECT_EQ(b.RecNo(), 3);
    EXPECT_EQ(b.m_tagId.Seek("==", 3L), 1);
}

TEST_F(FoxTableTest, ExclusiveUseIsRespected) {
    CPeople shared;
    ASSERT_TRUE(shared.Open());
    CPeople excl(UM_EXCL | UM_RDWR);
    EXPECT_FALSE(excl.Open());
    EXPECT_NE(LastBox().find("ERROR 9: Open:"), std::string::npos);
    shared.Close();
    ASSERT_TRUE(excl.Open());
    CPeople other;
    EXPECT_FALSE(other.Open());
    // A tag is built only in exclusive use.
    excl.Close();
    ASSERT_TRUE(shared.Open());
    EXPECT_FALSE(shared.m_tagId.Index("id"));
    EXPECT_NE(LastBox().find("ERROR 20: Index:"), std::string::npos);
    // Create refuses to replace a table in use.
    CPeople creator(UM_EXCL | UM_RDWR);
    EXPECT_FALSE(creator.Create(dir / "people"));
    EXPECT_NE(LastBox().find("ERROR 9: Create:"), std::string::npos);
}

TEST_F(FoxTableTest, MissingTagLeavesTheTableUsable) {
    CPeople t;
    Fill(t, {{1, "a"}});
    EXPECT_FALSE(t.m_tagMissing.Rewind());
    EXPECT_NE(LastBox().find("ERROR 17: Rewind: tag \"Nothere\""), std::string::npos) << LastBox();
    size_t before = boxes.Count();
    Fill(t, {{2, "b"}});
    EXPECT_EQ(boxes.Count(), before);
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{1, 2}));
}

// A table whose index cannot be used (junk in it, cut short, emptied, gone) is
// read from its table file alone with UM_NOINDEX: every row in natural order
// (deleted ones hidden with UM_DELE), memos included, no tag bound, the index
// file never opened, and the table held exclusively when asked. Writing that
// way is refused: the index would fall behind the records.
TEST_F(FoxTableTest, ATableIsReadWithoutItsIndex) {
    {
        CPeople t;
        Fill(t, {{5, "пятый"}, {3, "третий"}, {9, "девятый"}});
        ASSERT_TRUE(t.Goto(2) && t.Edit());
        t.m_note = "заметка";
        ASSERT_TRUE(t.Write());
        ASSERT_TRUE(t.Goto(3) && t.Edit());
        t.Delete(1);
        ASSERT_TRUE(t.Write());
    }
    const std::string cdx = dir / "people.cdx";
    const std::string whole = testutil::ReadFile(cdx);
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"junk in the index", [&] { testutil::WriteFile(cdx, whole.substr(0, 1024) + std::string(2048, '\x5A') +
                                                             whole.substr(1024 + 2048)); }},
        {"index cut short", [&] { testutil::WriteFile(cdx, whole.substr(0, 1536)); }},
        {"index emptied", [&] { testutil::WriteFile(cdx, ""); }},
        {"index gone", [&] { std::filesystem::remove(cdx); }},
        {"index sound", [&] { testutil::WriteFile(cdx, whole); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const bool present = std::filesystem::exists(cdx);
        const std::string before = present ? testutil::ReadFile(cdx) : std::string();
        boxes.Clear();
        CPeople t(UM_EXCL | UM_DELE | UM_NOINDEX);
        ASSERT_TRUE(t.Open(dir / "people", UM_EXCL | UM_DELE | UM_NOINDEX)) << LastBox();
        std::vector<std::pair<long, std::string>> rows;
        for (bool on = t.Rewind(); on && !t.Eof(); on = t.Skip(1)) rows.emplace_back(t.m_id.GetLng(), t.m_note.GetString());
        EXPECT_EQ(rows, (std::vector<std::pair<long, std::string>>{{5, ""}, {3, "заметка"}}));
        EXPECT_FALSE(t.m_tagId.Exists());
        EXPECT_EQ(t.Core()->IndexFilePath(), "");
        // Held: nobody else opens it meanwhile.
        CPeople other(UM_RDONLY);
        EXPECT_FALSE(other.Open(dir / "people", UM_RDONLY));
        t.Close();
        EXPECT_EQ(present ? testutil::ReadFile(cdx) : std::string(), before) << "the index is not touched";
        // Writing without the index is refused.
        CPeople w(UM_RDWR | UM_NOINDEX);
        EXPECT_FALSE(w.Open(dir / "people", UM_RDWR | UM_NOINDEX));
        EXPECT_NE(LastBox().find("ERROR 2: Open: a table opened without its index is read only"), std::string::npos)
            << LastBox();
    }
}

TEST_F(FoxTableTest, MissingFilesAndWrongStructuresAreReported) {
    CPeople t(UM_DELE | UM_RDWR, "nosuch");
    EXPECT_EQ(t.RecCount(), 0);
    EXPECT_NE(LastBox().find("ERROR 1: RecCount:"), std::string::npos) << LastBox();
    // A table that cannot be opened is named, so the operator knows which file failed.
    EXPECT_NE(LastBox().find("TABLE: " + (dir / "nosuch.dbf")), std::string::npos) << LastBox();
    testutil::WriteFile(dir / "cut.dbf", std::string(20, 'x'));
    CPeople cut(UM_DELE | UM_RDWR, "cut");
    EXPECT_FALSE(cut.Rewind());
    EXPECT_NE(LastBox().find("TABLE: " + (dir / "cut.dbf")), std::string::npos) << LastBox();
    CPeople bad(UM_EXCL | UM_RDWR);
    class CBad : public CFoxTable {
    public:
        CBad() : CFoxTable("bad", UM_EXCL | UM_RDWR, "1x:Q:5:0") {}
    } b;
    EXPECT_FALSE(b.Create(dir / "bad"));
    EXPECT_NE(LastBox().find("ERROR 13: Create:"), std::string::npos) << LastBox();
    // A table in a folder that does not exist is not created, and says why.
    CPeople lost(UM_EXCL | UM_RDWR);
    EXPECT_FALSE(lost.Create(dir / "nofolder/people"));
    EXPECT_NE(LastBox().find("ERROR 2: Create:"), std::string::npos) << LastBox();
    EXPECT_NE(LastBox().find("cannot create file (нет такого файла или папки)"), std::string::npos) << LastBox();
}

TEST_F(FoxTableTest, NumbersThatDoNotFitAreRefused) {
    CPeople t;
    ASSERT_TRUE(t.Blank());
    t.m_id = 1234567;  // N(6)
    EXPECT_NE(LastBox().find("ERROR 19: Replace:"), std::string::npos) << LastBox();
    t.m_id = 123456;
    ASSERT_TRUE(t.Append());
    EXPECT_EQ(t.m_id.GetLng(), 123456);
}

TEST_F(FoxTableTest, Cp866TablesKeepTheirText) {
    class CList : public CFoxTable {
    public:
        CList() : CFoxTable("list866", UM_RDWR | UM_CP866, "fam:C:10:0") {}
        CFoxField m_fam{this, "Fam"};
    } t;
    ASSERT_TRUE(t.Create(dir / "list866", UM_EXCL | UM_RDWR | UM_CP866));
    ASSERT_TRUE(t.Blank());
    t.m_fam = "Ёжиков";
    ASSERT_TRUE(t.Append());
    t.Close();
    std::string bytes = testutil::ReadFile(dir / "list866.dbf");
    EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 0x65);
    EXPECT_NE(bytes.find(cp::Utf8ToCp866("Ёжиков")), std::string::npos);
    ASSERT_TRUE(t.Goto(1));
    EXPECT_EQ(t.m_fam.GetString(), "Ёжиков");
    EXPECT_EQ(FoxStrTranslate(cp::Utf8ToCp866("Ёж"), FoxCp866Table), cp::Utf8ToCp1251("Ёж"));
    EXPECT_EQ(FoxAllTrim("  a b  "), "a b");
}

TEST_F(FoxTableTest, CopyZapAndPack) {
    CPeople t;
    Fill(t, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    ASSERT_TRUE(t.Goto(2));
    ASSERT_TRUE(t.Edit());
    ASSERT_TRUE(t.Delete(1));
    ASSERT_TRUE(t.Write());
    class CIds : public CFoxTable {
    public:
        CIds() : CFoxTable("ids", UM_RDWR, "id:N:6:0,name:C:5:0") {}
        CFoxField m_id{this, "Id"};
    } ids;
    ASSERT_TRUE(ids.Create(dir / "ids", UM_EXCL | UM_RDWR));
    ASSERT_TRUE(ids.Open(dir / "ids", UM_RDWR));
    EXPECT_EQ(t.m_tagId.Copy(ids, 0, "id > 1"), 2);
    EXPECT_EQ(ids.RecCount(), 2);
    ASSERT_TRUE(ids.Goto(2));
    EXPECT_EQ(ids.m_id.GetLng(), 4);
    t.Close();
    CPeople x(UM_EXCL | UM_RDWR);
    ASSERT_TRUE(x.Open());
    ASSERT_TRUE(x.Pack());
    EXPECT_EQ(x.RecCount(), 3);
    EXPECT_EQ(Walk(x.m_tagId), (std::vector<long>{1, 2, 3}));
    ASSERT_TRUE(x.Goto(2));
    EXPECT_EQ(x.m_id.GetLng(), 3);
    ASSERT_TRUE(x.Zap());
    EXPECT_EQ(x.RecCount(), 0);
    EXPECT_TRUE(Walk(x.m_tagId).empty());
    std::string why;
    EXPECT_TRUE(x.Core()->CheckIndex(why)) << why;
    EXPECT_EQ(boxes.Count(), 0u) << LastBox();
}

TEST_F(FoxTableTest, WiderDeclarationsAndFewerFieldsReadTheFile) {
    // A class that declares "name" 100 wide and binds only two fields reads a file made 20 wide.
    class CNarrow : public CFoxTable {
    public:
        CNarrow() : CFoxTable("people", UM_DELE | UM_RDWR, "id:N:6:0,name:C:100:0") {}
        CFoxField m_name{this, "Name"};
        CFoxField m_note{this, "Note"};
    } n;
    CPeople t;
    Fill(t, {{1, "Петров"}});
    ASSERT_TRUE(t.Edit());
    t.m_note = "memo";
    ASSERT_TRUE(t.Write());
    ASSERT_TRUE(n.Goto(1));
    EXPECT_EQ(n.m_name.Width(), 20);
    EXPECT_EQ(n.m_name.GetString(), "Петров");
    EXPECT_EQ(n.m_note.GetString(), "memo");
    EXPECT_EQ(n.FieldCount(), 7);
}

TEST_F(FoxTableTest, MemoRewriteGoesToNewBlocks) {
    CPeople t;
    Fill(t, {{1, "a"}});
    ASSERT_TRUE(t.Edit());
    t.m_note = std::string(300, 'x');
    ASSERT_TRUE(t.Write());
    auto size1 = std::filesystem::file_size(dir / "people.fpt");
    ASSERT_TRUE(t.Edit());
    t.m_note = "short";
    ASSERT_TRUE(t.Write());
    EXPECT_GT(std::filesystem::file_size(dir / "people.fpt"), size1);
    CPeople u;
    ASSERT_TRUE(u.Goto(1));
    EXPECT_EQ(u.m_note.GetString(), "short");
}

TEST_F(FoxTableTest, RussianCollationIgnoresCaseAndPutsYoAfterYe) {
    ASSERT_TRUE(FoxSetCollate("RUSSIAN"));
    class CWords : public CFoxTable {
    public:
        CWords() : CFoxTable("words", UM_EXCL | UM_RDWR, "w:C:10:0") {}
        CFoxField m_w{this, "W"};
        CFoxIndex m_index{this};
        CFoxTag m_tag{&m_index, "W"};
    } t;
    ASSERT_TRUE(t.Create(dir / "words"));
    ASSERT_TRUE(t.Open());
    for (const char* w : {"жук", "Ёж", "ель", "Яма", "abc", "Жаба", "ёлка", "Ель", "123"}) {
        ASSERT_TRUE(t.Blank());
        t.m_w = w;
        ASSERT_TRUE(t.Append());
    }
    ASSERT_TRUE(t.m_tag.Index("w"));
    FoxSetCollate("MACHINE");
    std::vector<std::string> got;
    for (bool on = t.m_tag.Rewind(); on; on = t.m_tag.Next()) got.push_back(t.m_w.GetString());
    EXPECT_EQ(got, (std::vector<std::string>{"123", "abc", "ель", "Ель", "Ёж", "ёлка", "Жаба", "жук", "Яма"}));
    EXPECT_EQ(t.m_tag.Seek("=", "ЁЛ"), 1);
    EXPECT_EQ(t.m_w.GetString(), "ёлка");
    t.Close();
    // The collation is kept with the tag.
    ASSERT_TRUE(t.Open());
    ASSERT_TRUE(t.m_tag.Rewind());
    EXPECT_EQ(t.m_w.GetString(), "123");
    EXPECT_EQ(t.m_tag.Seek("==", "ЖАБА"), 1);
}

TEST_F(FoxTableTest, ErrorsEndAWorkerThatAsksForIt) {
    CPeople t;
    Fill(t, {{1, "a"}});
    bool threw = false;
    {
        CFoxThrowScope throwing;
        try {
            t.Goto(99);
        } catch (const CFoxException& e) {
            threw = true;
            EXPECT_EQ(e.Code(), FOXERR_RANGE);
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(FoxLastError(), FOXERR_RANGE);
    // Without the scope the call returns its failure value after the box.
    EXPECT_FALSE(t.Goto(99));
    ASSERT_EQ(boxes.Count(), 2u);
    std::string path = t.Path();
    EXPECT_EQ(boxes.Texts()[1],
              "ERROR 14: Goto: record 99 is out of range (1..1)\nTABLE: " + path + " ALIAS: PEOPLE RECNO: 1\n");
    EXPECT_EQ(boxes.Requests()[1].flags & MB_ICONMASK, MB_ICONERROR);
}

}  // namespace

namespace {

// An order steps on its index alone while nothing needs the records: a walk
// that reads no field reads no record, deleted rows are still hidden, and a
// field read after a move is the record as it is now.
TEST_F(FoxTableTest, StepsReadRecordsOnlyWhenTheyAreUsed) {
    CPeople t;
    ASSERT_TRUE(t.Open());
    Fill(t, {{5, "e"}, {3, "c"}, {1, "a"}, {4, "d"}, {2, "b"}});
    ASSERT_TRUE(t.m_tagId.Seek("==", 4));
    ASSERT_TRUE(t.Edit());
    ASSERT_TRUE(t.Delete());
    ASSERT_TRUE(t.Write());
    FoxResetRecordsRead();
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{3, 5, 2, 1}));
    EXPECT_TRUE(t.m_tagName.Seek("==", "C"));
    EXPECT_TRUE(t.m_tagId.Seek("%", 50));
    EXPECT_EQ(FoxRecordsRead(), 0u);
    // A filter needs the records.
    ASSERT_TRUE(t.SetFilter("id > 1"));
    EXPECT_EQ(Walk(t.m_tagId), (std::vector<long>{5, 2, 1}));
    EXPECT_GT(FoxRecordsRead(), 0u);
    ASSERT_TRUE(t.SetFilter(""));
    // Another table object changes the current record: the next move shows it.
    ASSERT_TRUE(t.m_tagId.Seek("==", 3));
    EXPECT_EQ(t.m_name.GetString(), "c");
    {
        CPeople other;
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.m_tagId.Seek("==", 3));
        ASSERT_TRUE(other.Edit());
        other.m_name = "changed";
        ASSERT_TRUE(other.Write());
    }
    ASSERT_TRUE(t.m_tagId.Seek("==", 3));
    EXPECT_EQ(t.m_name.GetString(), "changed");
    // Copy reads the records it copies.
    CPeople copy(UM_EXCL | UM_RDWR, "copy");
    ASSERT_TRUE(copy.Create(dir / "copy", UM_EXCL | UM_RDWR));
    ASSERT_TRUE(copy.Open(dir / "copy", UM_EXCL | UM_RDWR));
    ASSERT_TRUE(t.m_tagId.Rewind());
    EXPECT_EQ(t.m_tagId.Copy(copy), 4);
    ASSERT_TRUE(copy.Goto(1));
    EXPECT_EQ(copy.m_id.GetLng(), 1);
    EXPECT_EQ(copy.m_name.GetString(), "a");
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
