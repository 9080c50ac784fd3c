// The grid list control: columns and the hidden "Recno" column, the page
// around the table's current record (also among equal keys and in natural
// order), keys, the dialog's scroll bar, the column-click message, double
// clicks, size changes and records deleted elsewhere.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <filesystem>

#include "GridView.h"
#include "Screenshot.h"
#include "grid/BrowsCtrl.h"

using namespace gridtest;

namespace {

class CTestList : public CBrowsCtrl {
public:
    std::vector<long> m_dblClicks;
    std::vector<long> m_positionedOn;
    std::vector<QPoint> m_rClicks;
    int m_setTables = 0;
    void OnRecordDblClk(long recno) override {
        m_dblClicks.push_back(recno);
        m_positionedOn.push_back(m_pLocate ? m_pLocate->RecNo() : 0);
    }
    void OnRClick(int x, int y) override { m_rClicks.push_back(QPoint(x, y)); }
    std::string GetCalcText(int column) override {
        return column == 1 ? txt::Format("№%ld", m_pLocate->RecNo()) : CBrowsCtrl::GetCalcText(column);
    }
    int GetRowImage(long recno) override { return static_cast<int>(recno % 2); }
    void OnSetTable() override { ++m_setTables; }
};

// Records 10..19 share one surname; the others are all different.
std::string RepeatedSurnames(long i) { return i >= 10 && i <= 19 ? "Иванов" : SurnameOf(i); }

class GridList : public TableFixture {
protected:
    void SetUp() override {
        BuildPeople(dir.Path(), 60, RepeatedSurnames);
        walk = Walk(t.m_tagFam);
        list.AddColumn(HeadBase(2, "Фамилия", 150, 0));
        list.AddColumn(HeadBase(0, "Знак", 60, 0));
        list.AddColumn(HeadBase(1, "Номер", 60, 1));
    }
    // Shows the list with room for `items` items.
    void Show(int items) {
        list.setFrameShape(QFrame::NoFrame);
        list.resize(400, 300);
        list.show();
        QApplication::processEvents();
        const int extra = list.height() - list.viewport()->height();
        list.resize(400, items * list.RowHeight() + extra + 3);
        QApplication::processEvents();
    }
    std::vector<long> Items() const {
        std::vector<long> out;
        for (const CBrowsCtrlItem& it : list.GetItems()) out.push_back(it.recno);
        return out;
    }
    CPeople t;
    CTestList list;
    std::vector<long> walk;
};

TEST_F(GridList, RepositionsOnTheCurrentRecordItselfAmongEqualKeys) {
    Show(10);
    ASSERT_TRUE(t.Goto(15));  // the sixth of ten "Иванов"
    const uint64_t reads = ReadsOf([&] { list.SetTable(&t.m_tagFam); });
    EXPECT_EQ(list.m_setTables, 1);
    EXPECT_EQ(list.GetTable(), &t.m_tagFam);
    EXPECT_EQ(list.GetCurRecNo(), 15);
    EXPECT_EQ(list.GetRememberedRecNo(), 15);
    const int focused = list.GetFocusedItem();
    ASSERT_EQ(focused, 5);  // items-per-page / 2 records before it
    EXPECT_EQ(list.GetSelectedItem(), focused);
    EXPECT_EQ(list.GetItemText(focused, 0), "Иванов");
    EXPECT_EQ(Items(), Slice(walk, IndexOf(walk, 15) - 5, 10));
    EXPECT_LE(reads, 12u);
    // In natural order as well.
    ASSERT_TRUE(t.Goto(42));
    list.SetTable(&t);
    EXPECT_EQ(list.GetCurRecNo(), 42);
    EXPECT_EQ(Items(), (std::vector<long>{37, 38, 39, 40, 41, 42, 43, 44, 45, 46}));
}

TEST_F(GridList, ColumnsAreCompletedAndRecnoIsHiddenButHoldsTheNumber) {
    CTestList other;
    other.AddColumn(HeadBase(2, "", -1, -1));      // title and width from the field
    other.AddColumn(HeadBase(1, "Номер", 0, 7));   // width 0 kept, alignment from the type
    other.AddColumn(HeadBase(0, "", 2000, 2));     // computed, width 2000 kept
    other.AddColumn(HeadBase(4, "Балл", 2001, 1));  // too wide: from the field
    other.AddColumn(HeadBase(0, "Итог", -5, 9));    // computed: title x 8 + 20, right
    other.resize(300, 200);
    other.show();
    t.Rewind();
    other.SetTable(&t);
    const std::vector<HeadBase>& cols = other.GetInsertedColumns();
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[0].strTitle, "FAM");
    EXPECT_EQ(cols[0].nWidth, 20 * 5);
    EXPECT_EQ(cols[0].nAlign, 0);
    EXPECT_EQ(cols[1].nWidth, 0);
    EXPECT_EQ(cols[1].nAlign, 1);
    EXPECT_EQ(cols[2].strTitle, "Поле номер 2");
    EXPECT_EQ(cols[2].nWidth, 2000);
    EXPECT_EQ(cols[2].nAlign, 2);
    EXPECT_EQ(cols[3].nWidth, 7 * 5);
    EXPECT_EQ(cols[4].nWidth, 4 * 8 + 20);
    EXPECT_EQ(cols[4].nAlign, 1);
    EXPECT_EQ(cols[5].strTitle, "Recno");
    EXPECT_EQ(cols[5].nWidth, 0);
    EXPECT_EQ(other.GetLastColumn(), 5);
    EXPECT_TRUE(other.Header()->isSectionHidden(5));
    EXPECT_EQ(other.Header()->sectionSize(0), 100);
    // Item texts: fields trimmed at both ends, computed ones from the hook, "Recno" as "%d ".
    EXPECT_EQ(other.GetItemText(0, 0), SurnameOf(1));
    EXPECT_EQ(other.GetItemText(0, 1), "1");
    EXPECT_EQ(other.GetItemText(0, 2), "Колонка ");
    EXPECT_EQ(other.GetItemText(0, 3), "0.25");
    for (int i = 0; i < other.GetItemCount(); ++i) EXPECT_EQ(other.GetItemText(i, 5), txt::Format("%d ", i + 1));
    EXPECT_EQ(other.GetItems()[1].image, 0);
    EXPECT_EQ(other.GetItems()[2].image, 1);
}

TEST_F(GridList, WithoutColumnsEveryFieldIsShown) {
    CTestList plain;
    plain.resize(300, 200);
    plain.show();
    t.Rewind();
    plain.SetTable(&t);
    const std::vector<HeadBase>& cols = plain.GetInsertedColumns();
    ASSERT_EQ(cols.size(), 6u);
    EXPECT_EQ(cols[1].strTitle, "FAM");
    EXPECT_EQ(cols[1].nWidth, 20 * 8);
    EXPECT_EQ(cols[1].nAlign, 0);
    EXPECT_EQ(cols[3].strTitle, "SCORE");
    EXPECT_EQ(cols[3].nWidth, 7 * 8);
    EXPECT_EQ(cols[3].nAlign, 1);
    EXPECT_EQ(cols[4].nWidth, 3 * 8);  // "VIP" is longer than the field
}

TEST_F(GridList, KeysMoveThroughTheOrderAndHomeEndReachBothEnds) {
    Show(10);
    ASSERT_TRUE(t.Goto(walk[30]));
    list.SetTable(&t.m_tagFam);
    ASSERT_EQ(Items(), Slice(walk, 25, 10));
    list.setFocus();
    for (int i = 0; i < 4; ++i) QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.GetFocusedItem(), 9);
    // Down on the last item brings the next record in at the bottom.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(Items(), Slice(walk, 26, 10));
    EXPECT_EQ(list.GetCurRecNo(), walk[35]);
    EXPECT_EQ(list.GetFocusedItem(), 9);
    // PgDn on the last item: the page starts with it, and the focus goes to the bottom.
    QTest::keyClick(&list, Qt::Key_PageDown);
    EXPECT_EQ(Items(), Slice(walk, 35, 10));
    EXPECT_EQ(list.GetCurRecNo(), walk[44]);
    // PgUp: to the first item, then a page back ending with it.
    QTest::keyClick(&list, Qt::Key_PageUp);
    EXPECT_EQ(list.GetCurRecNo(), walk[35]);
    QTest::keyClick(&list, Qt::Key_PageUp);
    EXPECT_EQ(Items(), Slice(walk, 26, 10));
    EXPECT_EQ(list.GetCurRecNo(), walk[26]);
    // Up on the first item brings the record before it in at the top.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(Items(), Slice(walk, 25, 10));
    EXPECT_EQ(list.GetCurRecNo(), walk[25]);
    // End: the last record, its item selected, on a page of half + 1 items.
    QTest::keyClick(&list, Qt::Key_End);
    EXPECT_EQ(Items(), Slice(walk, 60 - 6, 6));
    EXPECT_EQ(list.GetCurRecNo(), walk.back());
    EXPECT_EQ(list.GetSelectedItem(), 5);
    EXPECT_EQ(list.GetThumb(), 100);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.GetCurRecNo(), walk.back());
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(Items(), Slice(walk, 0, 10));
    EXPECT_EQ(list.GetCurRecNo(), walk[0]);
    EXPECT_EQ(list.GetSelectedItem(), 0);
    EXPECT_EQ(list.GetThumb(), 0);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(Items(), Slice(walk, 0, 10));
}

TEST_F(GridList, TheDialogsScrollBarMovesThePageAndFollowsIt) {
    Show(10);
    QScrollBar bar(Qt::Vertical);
    list.AttachScrollBar(&bar);
    EXPECT_EQ(bar.maximum(), 100);
    t.m_tagFam.Rewind();
    list.SetTable(&t.m_tagFam);
    EXPECT_EQ(bar.value(), 0);
    const long selected = list.GetCurRecNo();
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(Items(), Slice(walk, 1, 10));
    EXPECT_EQ(list.GetFocusedItem(), -1);  // the selected record left the page; the selection did not move
    bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(Items(), Slice(walk, 0, 10));
    EXPECT_EQ(list.GetCurRecNo(), selected);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(Items(), Slice(walk, 9, 10));
    EXPECT_EQ(list.GetCurRecNo(), walk[9]);
    EXPECT_EQ(bar.value(), list.GetThumb());
    EXPECT_GT(bar.value(), 0);
    bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(Items(), Slice(walk, 0, 10));
    // The thumb released at 50: the record at 50 percent, in the middle of the page.
    list.OnScrollBar(SB_THUMBTRACK, 50, &bar);
    EXPECT_EQ(bar.value(), 50);
    EXPECT_EQ(Items(), Slice(walk, 0, 10));
    const uint64_t reads = ReadsOf([&] { list.OnScrollBar(SB_THUMBPOSITION, 50, &bar); });
    CPeople u;
    ASSERT_TRUE(u.m_tagFam.Seek("%", 50L));
    EXPECT_EQ(list.GetCurRecNo(), u.RecNo());
    EXPECT_EQ(Items(), Slice(walk, IndexOf(walk, u.RecNo()) - 5, 10));
    EXPECT_LE(reads, 13u);
    EXPECT_GT(bar.value(), 35);
    EXPECT_LT(bar.value(), 65);
    // Without a drag the release seeks nothing.
    EXPECT_EQ(ReadsOf([&] { list.OnScrollBar(SB_THUMBPOSITION, 0, &bar); }), 0u);
    // The wheel steps one line a turn.
    Wheel(list.viewport(), false);
    EXPECT_EQ(Items(), Slice(walk, IndexOf(walk, u.RecNo()) - 4, 10));
}

TEST_F(GridList, ColumnClickPostsTheColumnNumberToTheNotifyWindow) {
    Show(8);
    t.Rewind();
    list.SetTable(&t);
    CMsgCollector dialog;
    QHeaderView* header = list.Header();
    // Without a notify window nothing is posted.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(header->sectionViewportPosition(1) + 5, 5));
    list.m_pNotifyWnd = dialog.Handle();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(header->sectionViewportPosition(2) + 5, 5));
    ASSERT_TRUE(dialog.WaitFor(WM_BROWSCTRL_COLUMNCLICK, 1, 2000));
    const std::vector<WindowMsg> msgs = dialog.Messages(WM_BROWSCTRL_COLUMNCLICK);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].wParam, 3u);
    EXPECT_EQ(msgs[0].lParam, 0);
}

TEST_F(GridList, DoubleAndRightClicksReportTheRecord) {
    Show(8);
    t.Rewind();
    list.SetTable(&t);
    const QPoint p(30, 2 * list.RowHeight() + 4);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(list.m_dblClicks, (std::vector<long>{3}));
    EXPECT_EQ(list.m_positionedOn, (std::vector<long>{3}));
    // Below the items: no item, record 0.
    list.OnLButtonDblClk(-1, QPoint());
    QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(30, 4 * list.RowHeight() + 4));
    QTest::mouseRelease(list.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(30, 4 * list.RowHeight() + 4));
    EXPECT_EQ(list.GetCurRecNo(), 5);
    ASSERT_EQ(list.m_rClicks.size(), 1u);
    EXPECT_EQ(list.m_rClicks[0], list.viewport()->mapToGlobal(QPoint(30, 4 * list.RowHeight() + 4)));
}

TEST_F(GridList, SizeChangesDropAndAddItems) {
    Show(10);
    ASSERT_TRUE(t.Goto(walk[30]));
    list.SetTable(&t.m_tagFam);
    ASSERT_EQ(list.GetSelectedItem(), 5);
    const int extra = list.height() - list.viewport()->height();
    // Four items: while the selection is in the lower half items go from the top.
    list.resize(400, 4 * list.RowHeight() + extra + 3);
    QApplication::processEvents();
    EXPECT_EQ(list.GetItemsPerPage(), 4);
    EXPECT_EQ(list.GetCurRecNo(), walk[30]);
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_TRUE(list.GetSelectedItem() >= 0);
    const std::vector<long> small = Items();
    // Shrinking by several items at once leaves no gap inside the page.
    EXPECT_EQ(small, Slice(walk, IndexOf(walk, small.front()), 4));
    EXPECT_EQ(list.GetCurRecNo(), walk[30]);
    list.resize(400, 10 * list.RowHeight() + extra + 3);
    QApplication::processEvents();
    EXPECT_EQ(list.GetItemCount(), 10);
    EXPECT_EQ(Items(), Slice(walk, IndexOf(walk, small.front()), 10));
    EXPECT_EQ(list.GetCurRecNo(), walk[30]);
}

TEST_F(GridList, ReloadDropsRecordsDeletedElsewhereAndAnEmptyTableShowsNothing) {
    Show(6);
    t.Rewind();
    list.SetTable(&t);
    CPeople other;
    ASSERT_TRUE(other.Goto(2));
    ASSERT_TRUE(other.Edit());
    ASSERT_TRUE(other.Delete(1));
    ASSERT_TRUE(other.Write());
    list.FillPage(false);
    EXPECT_EQ(Items(), (std::vector<long>{1, 3, 4, 5, 6, 7}));
    list.ReloadPage();  // the order's current record starts the page
    EXPECT_FALSE(Items().empty());

    FoxSetDefault("");
    testutil::TempDir empty;
    BuildPeople(empty.Path(), 0);
    CPeople e;
    CTestList none;
    QScrollBar bar(Qt::Vertical);
    none.AttachScrollBar(&bar);
    bar.setValue(40);
    none.resize(300, 200);
    none.show();
    e.Rewind();
    none.SetTable(&e);
    EXPECT_EQ(none.GetItemCount(), 0);
    EXPECT_EQ(none.GetCurRecNo(), 0);
    EXPECT_EQ(bar.value(), 0);
    QTest::keyClick(&none, Qt::Key_End);
    QTest::keyClick(&none, Qt::Key_Down);
    EXPECT_EQ(none.GetItemCount(), 0);
}

TEST_F(GridList, Screenshot) {
    Show(8);
    ASSERT_TRUE(t.Goto(12));
    list.SetTable(&t.m_tagFam);
    list.setFocus();
    const QString path = QCoreApplication::applicationDirPath() + "/grid_list.png";
    ASSERT_TRUE(testutil::SavePicture(list.grab().toImage(), path.toStdString()));
    EXPECT_TRUE(std::filesystem::exists(path.toStdString()));
}

}  // namespace
