// Rows whose records another table object changed so that they no longer pass
// the table's filter or the tag's FOR condition: they leave the page when it is
// read again, a cursor move onto one reads the page again, and a cursor record
// that no longer passes gives its place to the record after it.
#include <gtest/gtest.h>

#include <functional>

#include "GridView.h"

using namespace gridtest;

namespace {

// The people table with one more tag: the ids of the records whose score is below 5.
class CPeopleLow : public CPeople {
public:
    explicit CPeopleLow(unsigned mode = UM_DELE | UM_RDWR) : CPeople(mode) {}
    CFoxTag m_tagLow{&m_index, "Low"};
};

class GridFilter : public TableFixture {
protected:
    void SetUp() override {
        BuildPeople(dir.Path(), 40);  // record i: id i, score i / 4, VIP when i is a multiple of 3
        {
            CPeopleLow x(UM_EXCL | UM_RDWR);
            ASSERT_TRUE(x.m_tagLow.Index("id", "score < 5"));  // records 1..19
        }
        g.AddColumn(&t.m_fam, "Фамилия", 160);
        g.AddColumn(&t.m_id, "Номер", 60);
        ShowGrid(g, 8);
    }
    void Key(Qt::Key key) { QTest::keyClick(&g, key); }
    void CtrlKey(Qt::Key key) {
        CtrlDown(&g);
        QTest::keyClick(&g, key, Qt::ControlModifier);
        CtrlUp(&g);
    }
    // Another table object changes records.
    void ChangeElsewhere(std::initializer_list<long> recs, const std::function<void(CPeopleLow&)>& change) {
        CPeopleLow other;
        for (long rec : recs) {
            ASSERT_TRUE(other.Goto(rec));
            ASSERT_TRUE(other.Edit());
            change(other);
            ASSERT_TRUE(other.Write());
        }
    }
    void SetVip(std::initializer_list<long> recs) {
        ChangeElsewhere(recs, [](CPeopleLow& o) { o.m_vip = true; });
    }
    void SetScore(std::initializer_list<long> recs, double score) {
        ChangeElsewhere(recs, [score](CPeopleLow& o) { o.m_score = score; });
    }

    CPeopleLow t;
    CTestGrid g;
};

TEST_F(GridFilter, RowsThatNoLongerPassTheFilterLeaveThePage) {
    ASSERT_TRUE(t.SetFilter(".NOT. vip"));
    t.Rewind();
    g.SetTable(&t);
    ASSERT_EQ(PageOf(g), (std::vector<long>{1, 2, 4, 5, 7, 8, 10, 11}));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    ASSERT_EQ(g.m_nCurRecNo, 4);
    SetVip({4, 7});
    // Painting reads nothing: the rows stay until the page is read again.
    g.grab();
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 4, 5, 7, 8, 10, 11}));
    // F5 reads the page again without them; the cursor takes the row in its place.
    Key(Qt::Key_F5);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 5, 8, 10, 11, 13, 14}));
    EXPECT_EQ(g.m_nCurRecNo, 5);
    EXPECT_EQ(g.GetCurRow(), 2);
    // Moving onto a row whose record no longer passes reads the page again.
    SetVip({8});
    Key(Qt::Key_Down);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 5, 10, 11, 13, 14, 16}));
    EXPECT_EQ(g.m_nCurRecNo, 10);
    EXPECT_EQ(g.GetCurRow(), 3);
    // The cursor's own record no longer passes: Ctrl+F5 builds the page around the next.
    SetVip({10});
    CtrlKey(Qt::Key_F5);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 5, 11, 13, 14, 16, 17}));
    EXPECT_EQ(g.m_nCurRecNo, 11);
    EXPECT_EQ(g.GetCurRow(), 3);
}

TEST_F(GridFilter, RowsThatNoLongerPassTheTagsForConditionLeaveThePage) {
    t.m_tagLow.Rewind();
    g.SetTable(&t.m_tagLow);
    ASSERT_EQ(PageOf(g), (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8}));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    ASSERT_EQ(g.m_nCurRecNo, 3);
    SetScore({3, 5}, 10);
    Key(Qt::Key_F5);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(g.m_nCurRecNo, 4);
    // A cursor move onto a row that left the tag reads the page again.
    SetScore({6}, 7.5);
    Key(Qt::Key_Down);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 4, 7, 8, 9, 10, 11}));
    EXPECT_EQ(g.m_nCurRecNo, 7);
    // The cursor record leaves the tag: Refresh-like page fill goes on from the next.
    SetScore({7}, 5);
    CtrlKey(Qt::Key_F5);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 4, 8, 9, 10, 11, 12}));
    EXPECT_EQ(g.m_nCurRecNo, 8);
    // A record coming back into the tag shows again on the next read.
    SetScore({3}, 0.5);
    Key(Qt::Key_F5);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 4, 8, 9, 10, 11, 12}));  // in place: nothing new on it
    CtrlKey(Qt::Key_Home);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 3, 4, 8, 9, 10, 11}));
}

}  // namespace
