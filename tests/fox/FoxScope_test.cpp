// Scopes of tag orders: a tag limited to a range of keys shows only those
// records in every move (first, last, steps both ways, seeks, percent
// positions), together with a filter, and never reads the records beyond.
#include <gtest/gtest.h>

#include "FoxTestUtil.h"
#include "fox/Fox.h"
#include "platform/MessageService.h"

namespace {

const char* kStru = "num:N:6:0,name:C:10:0,stamp:T:8:0";

class CRows : public CFoxTable {
public:
    explicit CRows(unsigned mode = UM_DELE | UM_RDWR) : CFoxTable("rows", mode, kStru) {}
    CFoxField m_num{this, "Num"};
    CFoxField m_name{this, "Name"};
    CFoxField m_stamp{this, "Stamp"};
    CFoxIndex m_index{this};
    CFoxTag m_tagNum{&m_index, "Num"};
    CFoxTag m_tagName{&m_index, "Name"};
    CFoxTag m_tagStamp{&m_index, "Stamp"};
};

constexpr int kRows = 3000;
constexpr std::time_t kT0 = 1700000000;

// Row i (1-based) has num (i * 7) % 1000, name "<letter><i>" and stamp kT0 + i * 60.
class FoxScope : public ::testing::Test {
protected:
    void SetUp() override {
        FoxSetDefault(m_dir.Path());
        {
            CRows t(UM_EXCL | UM_RDWR);
            ASSERT_TRUE(t.Create(m_dir / "rows", UM_EXCL | UM_RDWR));
            ASSERT_TRUE(t.Open());
            ASSERT_TRUE(t.m_tagNum.Index("num"));
            ASSERT_TRUE(t.m_tagName.Index("name"));
            ASSERT_TRUE(t.m_tagStamp.Index("stamp"));
            for (int i = 1; i <= kRows; ++i) {
                ASSERT_TRUE(t.Blank());
                t.m_num = Num(i);
                t.m_name = Name(i);
                t.m_stamp = static_cast<long>(kT0 + i * 60);
                ASSERT_TRUE(t.Append());
            }
        }
        ASSERT_EQ(m_boxes.Count(), 0u);
    }
    void TearDown() override { FoxSetDefault(""); }

    static int Num(int i) { return (i * 7) % 1000; }
    static std::string Name(int i) { return std::string(1, static_cast<char>('a' + i % 5)) + std::to_string(i); }

    // The records of the whole order for which `keep` holds, in that order.
    std::vector<long> Expected(CFoxLocate& order, const std::function<bool(long)>& keep) {
        std::vector<long> out;
        for (long r : foxtest::Walk(order))
            if (keep(r)) out.push_back(r);
        return out;
    }
    static std::vector<long> Backward(CFoxLocate& order) {
        std::vector<long> out;
        for (bool on = order.Unwind(); on; on = order.Prev()) out.push_back(order.RecNo());
        return out;
    }

    testutil::TempDir m_dir;
    CScriptedMessageService m_boxes;
    CMessageServiceScope m_scope{&m_boxes};
};

}  // namespace

TEST_F(FoxScope, NumbersDatesAndPrefixes) {
    CRows t;
    struct Case {
        const char* name;
        CFoxTag* tag;
        CFoxValue low, high;
        std::function<bool(long)> keep;
    };
    const std::vector<Case> cases = {
        {"numbers 100..199", &t.m_tagNum, CFoxValue::Number(100), CFoxValue::Number(199),
         [](long r) { return Num(static_cast<int>(r)) >= 100 && Num(static_cast<int>(r)) <= 199; }},
        {"one number", &t.m_tagNum, CFoxValue::Number(7), CFoxValue::Number(7),
         [](long r) { return Num(static_cast<int>(r)) == 7; }},
        {"times of rows 2900..2950", &t.m_tagStamp, CFoxValue::Number(static_cast<double>(kT0 + 2900 * 60)),
         CFoxValue::Number(static_cast<double>(kT0 + 2950 * 60)), [](long r) { return r >= 2900 && r <= 2950; }},
        {"names beginning with c1", &t.m_tagName, CFoxValue::Text("c1"), CFoxValue::Text("c1"),
         [](long r) { return Name(static_cast<int>(r)).rfind("c1", 0) == 0; }},
        {"names b to c", &t.m_tagName, CFoxValue::Text("b"), CFoxValue::Text("c"),
         [](long r) { return Name(static_cast<int>(r))[0] == 'b' || Name(static_cast<int>(r))[0] == 'c'; }},
    };
    for (const Case& c : cases) {
        const std::vector<long> expected = Expected(*c.tag, c.keep);
        ASSERT_FALSE(expected.empty()) << c.name;
        ASSERT_TRUE(c.tag->SetScope(c.low, c.high)) << c.name;
        FoxResetRecordsRead();
        EXPECT_EQ(foxtest::Walk(*c.tag), expected) << c.name;
        // Reading the scope costs about its own records, not the table's.
        EXPECT_LE(FoxRecordsRead(), expected.size() * 2 + 4) << c.name;
        EXPECT_EQ(Backward(*c.tag), std::vector<long>(expected.rbegin(), expected.rend())) << c.name;
        // Percent positions and percent seeks stay in the scope.
        ASSERT_TRUE(c.tag->Rewind());
        EXPECT_EQ(c.tag->Percent(), 0) << c.name;
        ASSERT_TRUE(c.tag->Unwind());
        EXPECT_EQ(c.tag->Percent(), expected.size() > 1 ? 100 : 0) << c.name;
        for (double p : {0.0, 30.0, 100.0}) {
            EXPECT_TRUE(c.tag->Seek("%", p)) << c.name;
            EXPECT_TRUE(c.keep(c.tag->RecNo())) << c.name << " " << p;
        }
        EXPECT_EQ(c.tag->Seek("%", 0.0), 1);
        EXPECT_EQ(c.tag->RecNo(), expected.front());
        // Descending too.
        c.tag->SetDescending(true);
        EXPECT_EQ(foxtest::Walk(*c.tag), std::vector<long>(expected.rbegin(), expected.rend())) << c.name;
        c.tag->SetDescending(false);
        c.tag->ClearScope();
        EXPECT_EQ(foxtest::Walk(*c.tag).size(), static_cast<size_t>(kRows)) << c.name;
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(FoxScope, WithAFilterSeeksAndEmptyRanges) {
    CRows t;
    ASSERT_TRUE(t.SetFilter("MOD(num, 2) = 0"));
    const std::vector<long> all = foxtest::Walk(t.m_tagStamp);
    // The last ten minutes of the table: no record beyond them is read.
    ASSERT_TRUE(t.m_tagStamp.SetScope(CFoxValue::Number(static_cast<double>(kT0 + 2990 * 60)),
                                      CFoxValue::Number(static_cast<double>(kT0 + 3000 * 60))));
    FoxResetRecordsRead();
    std::vector<long> got = foxtest::Walk(t.m_tagStamp);
    std::vector<long> expected;
    for (long r : all)
        if (r >= 2990) expected.push_back(r);
    EXPECT_EQ(got, expected);
    EXPECT_LE(FoxRecordsRead(), 30u);
    // The first ten minutes, walked from the end: the rest of the table is not read either.
    ASSERT_TRUE(t.m_tagStamp.SetScope(CFoxValue::Number(static_cast<double>(kT0)),
                                      CFoxValue::Number(static_cast<double>(kT0 + 10 * 60))));
    FoxResetRecordsRead();
    got = Backward(t.m_tagStamp);
    EXPECT_EQ(got.size(), 5u);
    EXPECT_LE(FoxRecordsRead(), 30u);
    // A seek outside the scope finds nothing; inside it finds.
    ASSERT_TRUE(t.m_tagNum.SetScope(CFoxValue::Number(200), CFoxValue::Number(299)));
    EXPECT_EQ(t.m_tagNum.Seek("==", 300L), 0);
    EXPECT_TRUE(t.m_tagNum.Eof());
    EXPECT_EQ(t.m_tagNum.Seek(">=", 250L), 1);
    EXPECT_GE(t.m_num.GetLng(), 250);
    EXPECT_LE(t.m_num.GetLng(), 299);
    // An empty range: the order is at both ends.
    ASSERT_TRUE(t.m_tagNum.SetScope(CFoxValue::Number(5000), CFoxValue::Number(6000)));
    EXPECT_FALSE(t.m_tagNum.Rewind());
    EXPECT_TRUE(t.m_tagNum.Eof());
    EXPECT_FALSE(t.m_tagNum.Unwind());
    // The natural order has no scope.
    EXPECT_FALSE(t.SetScope(CFoxValue::Number(1), CFoxValue::Number(2)));
    EXPECT_EQ(m_boxes.Count(), 1u);
}
