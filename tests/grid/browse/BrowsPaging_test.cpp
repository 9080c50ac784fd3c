// The grid view's page over a tag order: filling at the beginning, in the
// middle and at the end, paging with the keys and the bar, the cursor, the
// vertical thumb, and how many records each page fill reads.
#include <gtest/gtest.h>

#include "GridView.h"

using namespace gridtest;

namespace {

constexpr long kRecords = 100;
constexpr int kRows = 10;

class GridPaging : public TableFixture {
protected:
    void SetUp() override {
        BuildPeople(dir.Path(), kRecords);
        walk = Walk(t.m_tagFam);
        ASSERT_EQ(walk.size(), static_cast<size_t>(kRecords));
        g.AddColumn(&t.m_fam, "Фамилия", 160);
        g.AddColumn(&t.m_id, "Номер", 60);
        g.AddColumn(&t.m_phone, "Телефон");
        ShowGrid(g, kRows);
    }
    // The grid on the surname order, cursor on its first record.
    void Start() {
        t.m_tagFam.Rewind();
        reads = ReadsOf([&] { g.SetTable(&t.m_tagFam); });
        ASSERT_EQ(g.GetRowsPerPage(), kRows);
    }
    void Key(Qt::Key key) { QTest::keyClick(&g, key); }
    void CtrlKey(Qt::Key key) {
        CtrlDown(&g);
        QTest::keyClick(&g, key, Qt::ControlModifier);
        CtrlUp(&g);
    }

    CPeople t;
    CTestGrid g;
    std::vector<long> walk;
    uint64_t reads = 0;
};

TEST_F(GridPaging, FirstPageStartsAtTheFirstRecordAndReadsOnePage) {
    Start();
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    EXPECT_EQ(g.GetCurRow(), 0);
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    EXPECT_EQ(g.GetVScrollPos(), 0);
    // A page is 10 of 100 records: the bar's page is 10 percent.
    EXPECT_EQ(g.GetVScrollPage(), 10);
    EXPECT_EQ(g.verticalScrollBar()->value(), 0);
    // The cells are cached per row.
    CPeople u;
    ASSERT_TRUE(u.Goto(walk[3]));
    EXPECT_EQ(g.GetColumn(1)->Cell(3).strText, u.m_fam.GetString());
    EXPECT_EQ(g.GetColumn(2)->Cell(3).strText, txt::Format("%6ld", walk[3]));
}

TEST_F(GridPaging, AnOrderNotYetOpenStartsAtItsFirstRecord) {
    CPeople fresh;
    ASSERT_FALSE(fresh.IsOpen());
    g.SetTable(&fresh.m_tagFam);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
}

TEST_F(GridPaging, PageDownAndUpWithTheKeys) {
    Start();
    // PgDn first takes the cursor to the last row, reading only that row.
    EXPECT_EQ(ReadsOf([&] { Key(Qt::Key_PageDown); }), 1u);
    EXPECT_EQ(g.m_nCurRecNo, walk[kRows - 1]);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    // Then it pages: the old last row starts the new page.
    reads = ReadsOf([&] { Key(Qt::Key_PageDown); });
    EXPECT_EQ(PageOf(g), Slice(walk, kRows - 1, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[2 * kRows - 2]);
    EXPECT_EQ(g.GetCurRow(), kRows - 1);
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    // PgUp: to the first row, then a page back that ends with the old first row.
    Key(Qt::Key_PageUp);
    EXPECT_EQ(g.m_nCurRecNo, walk[kRows - 1]);
    reads = ReadsOf([&] { Key(Qt::Key_PageUp); });
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    // At the first record PgUp stays.
    Key(Qt::Key_PageUp);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
}

TEST_F(GridPaging, CtrlEndShowsTheEndPageWithItsLastRowEmptyAndCtrlHomeComesBack) {
    Start();
    // Without Ctrl, Home and End do nothing.
    Key(Qt::Key_End);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    reads = ReadsOf([&] { CtrlKey(Qt::Key_End); });
    EXPECT_EQ(PageOf(g), Slice(walk, kRecords - (kRows - 1), kRows - 1));
    EXPECT_EQ(g.m_nCurRecNo, walk.back());
    EXPECT_EQ(g.GetCurRow(), kRows - 2);
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    EXPECT_EQ(g.GetVScrollPos(), g.GetVScrollLimit());
    EXPECT_EQ(g.verticalScrollBar()->value(), g.verticalScrollBar()->maximum());
    // Down at the last record goes nowhere.
    Key(Qt::Key_Down);
    EXPECT_EQ(g.m_nCurRecNo, walk.back());
    reads = ReadsOf([&] { CtrlKey(Qt::Key_Home); });
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    EXPECT_EQ(g.GetVScrollPos(), 0);
}

TEST_F(GridPaging, CtrlHomeTakesTheFirstRecordEvenAfterAFailedStepBack) {
    Start();
    for (int i = 0; i < 3; ++i) Key(Qt::Key_Down);
    g.OnVScroll(SB_LINEUP, 0);  // nothing before the first row: the order is at its beginning
    ASSERT_TRUE(g.m_pLocate->Bof());
    CtrlKey(Qt::Key_Home);
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    EXPECT_EQ(g.GetCurRow(), 0);
}

TEST_F(GridPaging, ATablePastItsEndGivesTheEndPageWithTheCursorOnTheLastRecord) {
    t.m_tagFam.Unwind();
    t.m_tagFam.Skip(1);
    ASSERT_TRUE(t.Eof());
    g.SetTable(&t.m_tagFam);
    EXPECT_EQ(PageOf(g), Slice(walk, kRecords - (kRows - 1), kRows - 1));
    EXPECT_EQ(g.m_nCurRecNo, walk.back());
    Key(Qt::Key_Up);
    EXPECT_EQ(g.m_nCurRecNo, walk[kRecords - 2]);
}

TEST_F(GridPaging, CursorMovesReadOnlyTheNewRowAndScrollAtTheEdges) {
    Start();
    EXPECT_EQ(ReadsOf([&] { Key(Qt::Key_Down); }), 1u);
    EXPECT_EQ(g.m_nCurRecNo, walk[1]);
    EXPECT_EQ(g.GetPrevRecNo(), walk[0]);
    for (int i = 0; i < kRows - 2; ++i) Key(Qt::Key_Down);
    EXPECT_EQ(g.GetCurRow(), kRows - 1);
    // Down in the last row: the first row drops and the next record comes in.
    EXPECT_LE(ReadsOf([&] { Key(Qt::Key_Down); }), 2u);
    EXPECT_EQ(PageOf(g), Slice(walk, 1, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[kRows]);
    for (int i = 0; i < kRows - 1; ++i) Key(Qt::Key_Up);
    EXPECT_EQ(g.GetCurRow(), 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    // Up at the first record goes nowhere.
    Key(Qt::Key_Up);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
}

TEST_F(GridPaging, MouseClickMovesTheCursorAndEnterOrDoubleClickOpensTheRecord) {
    Start();
    QWidget* vp = g.viewport();
    const int y3 = g.RowTop(3) + 5;
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(20, y3));
    EXPECT_EQ(g.m_nCurRecNo, walk[3]);
    // Right of the last visible column and below the last row change nothing.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(g.GetVisibleWidth() + 5, g.RowTop(5) + 5));
    EXPECT_EQ(g.m_nCurRecNo, walk[3]);
    Key(Qt::Key_Return);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(20, y3));
    EXPECT_EQ(g.m_dblClicks, (std::vector<long>{walk[3], walk[3]}));
    // The right button remembers its screen point and reports its client point.
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, QPoint(30, g.RowTop(4) + 5));
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, QPoint(30, g.RowTop(4) + 5));
    EXPECT_EQ(g.m_nCurRecNo, walk[4]);
    EXPECT_EQ(g.m_ptRButton, vp->mapToGlobal(QPoint(30, g.RowTop(4) + 5)));
    ASSERT_EQ(g.m_rButtons.size(), 1u);
    EXPECT_EQ(g.m_rButtons[0], QPoint(30, g.RowTop(4) + 5));
}

TEST_F(GridPaging, LinesWithTheBarAndTheWheelStopOnceAtTheEnd) {
    Start();
    // Bar arrow and wheel move the page, not the cursor.
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(PageOf(g), Slice(walk, 1, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    EXPECT_EQ(g.GetCurRow(), -1);
    EXPECT_EQ(g.verticalScrollBar()->value(), g.GetVScrollPos());
    Wheel(g.viewport(), true);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    Wheel(g.viewport(), false);
    EXPECT_EQ(PageOf(g), Slice(walk, 1, kRows));
    for (long i = 0; i < kRecords; ++i) g.OnVScroll(SB_LINEDOWN, 0);
    // The last record stands one row up from the bottom, once; then nothing moves.
    EXPECT_EQ(PageOf(g), Slice(walk, kRecords - (kRows - 1), kRows - 1));
    EXPECT_EQ(g.GetVScrollPos(), g.GetVScrollLimit());
    Wheel(g.viewport(), false);
    EXPECT_EQ(PageOf(g), Slice(walk, kRecords - (kRows - 1), kRows - 1));
    // With the cursor off the page, a key brings the page back around it.
    Key(Qt::Key_Down);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
}

TEST_F(GridPaging, BarPagesKeepTheCursorRecord) {
    Start();
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(PageOf(g), Slice(walk, kRows - 1, kRows));
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(PageOf(g), Slice(walk, 2 * (kRows - 1), kRows));
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(PageOf(g), Slice(walk, kRows - 1, kRows));
    g.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    EXPECT_EQ(g.GetVScrollPos(), 0);
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
}

TEST_F(GridPaging, ThumbReleasedSeeksThePercentAndTheSoughtRecordStartsThePage) {
    Start();
    const int limit = g.GetVScrollLimit();
    ASSERT_EQ(limit, 91);
    // Releasing the thumb without moving it does not seek.
    EXPECT_EQ(ReadsOf([&] { g.OnVScroll(SB_THUMBPOSITION, 0); }), 0u);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));
    g.OnVScroll(SB_THUMBTRACK, 45);
    EXPECT_EQ(PageOf(g), Slice(walk, 0, kRows));  // dragging only moves the thumb
    reads = ReadsOf([&] { g.OnVScroll(SB_THUMBPOSITION, 45); });
    CPeople u;
    ASSERT_TRUE(u.m_tagFam.Seek("%", 45L * 100 / limit));
    const size_t at = IndexOf(walk, u.RecNo());
    ASSERT_LT(at, walk.size());
    EXPECT_EQ(PageOf(g), Slice(walk, at, kRows));
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    // The cursor kept its record, now off the page.
    EXPECT_EQ(g.m_nCurRecNo, walk[0]);
    EXPECT_EQ(g.GetCurRow(), -1);
    EXPECT_GT(g.GetVScrollPos(), 30);
    EXPECT_LT(g.GetVScrollPos(), 60);
    // The thumb at the bottom: the last record is sought and the end page shows.
    g.OnVScroll(SB_THUMBTRACK, limit);
    g.OnVScroll(SB_THUMBPOSITION, limit);
    EXPECT_EQ(PageOf(g), Slice(walk, kRecords - (kRows - 1), kRows - 1));
    EXPECT_EQ(g.GetVScrollPos(), limit);
}

TEST_F(GridPaging, RefreshKeepsTheCursorRowAndF5ReReadsInPlace) {
    Start();
    for (int i = 0; i < 4; ++i) Key(Qt::Key_Down);
    for (int i = 0; i < 20; ++i) g.OnVScroll(SB_LINEDOWN, 0);
    Key(Qt::Key_Down);  // back around the cursor: it starts the page
    EXPECT_EQ(PageOf(g), Slice(walk, 4, kRows));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    ASSERT_EQ(g.GetCurRow(), 2);
    // Ctrl+F5 fills the page around the cursor, which stays in its row.
    reads = ReadsOf([&] { CtrlKey(Qt::Key_F5); });
    EXPECT_EQ(PageOf(g), Slice(walk, 4, kRows));
    EXPECT_EQ(g.GetCurRow(), 2);
    // Around a record the engine reads it once more to step each way from it.
    EXPECT_LE(reads, static_cast<uint64_t>(kRows + 2));
    // Another table object changes a shown record; F5 shows the change.
    CPeople u;
    ASSERT_TRUE(u.Goto(walk[7]));
    ASSERT_TRUE(u.Edit());
    u.m_phone = "99-99";
    ASSERT_TRUE(u.Write());
    EXPECT_NE(g.GetColumn(3)->Cell(3).strText, "99-99");  // painting reads nothing
    reads = ReadsOf([&] { Key(Qt::Key_F5); });
    EXPECT_EQ(g.GetColumn(3)->Cell(3).strText, "99-99");
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    // Refresh takes the table's current record as the cursor.
    ASSERT_TRUE(t.Goto(walk[8]));
    g.Refresh();
    EXPECT_EQ(g.m_nCurRecNo, walk[8]);
    EXPECT_EQ(g.GetCurRow(), 4);
}

TEST_F(GridPaging, ResizingDropsRowsAroundTheCursorAndGrowingFillsUp) {
    Start();
    for (int i = 0; i < 8; ++i) Key(Qt::Key_Down);
    ASSERT_EQ(g.GetCurRow(), 8);
    const int extraH = g.height() - g.viewport()->height();
    // Five rows: with the cursor in the lower half the rows go from the top.
    g.resize(g.width(), 18 + 4 * 16 + 8 + extraH);
    QApplication::processEvents();
    ASSERT_EQ(g.GetRowsPerPage(), 5);
    EXPECT_EQ(PageOf(g), Slice(walk, 5, 5));
    EXPECT_EQ(g.GetCurRow(), 3);
    // Growing again re-reads the page and fills it up after its last row.
    reads = ReadsOf([&] {
        g.resize(g.width(), 18 + 9 * 16 + 8 + extraH);
        QApplication::processEvents();
    });
    EXPECT_EQ(PageOf(g), Slice(walk, 5, kRows));
    EXPECT_LE(reads, static_cast<uint64_t>(kRows));
    // A window no taller than the header still has one row.
    g.resize(g.width(), 10 + extraH);
    QApplication::processEvents();
    EXPECT_EQ(g.GetRowsPerPage(), 1);
    EXPECT_EQ(g.GetPageRowCount(), 1);
    const long shown = g.GetPage().front().nRecNo;
    // A one-row page still moves by a record with the page keys.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(PageOf(g), (std::vector<long>{walk[IndexOf(walk, shown) + 1]}));
}

// A view may attach its order before its window has a size (a frame runs the
// initial updates before it shows itself): that page holds one row, and it is
// built again once the size comes, so a cursor on the last record shows the
// end page, not the last record alone at the top.
TEST_F(GridPaging, APageMadeBeforeTheGridHasItsSizeIsBuiltAtTheSize) {
    CTestGrid early;
    early.AddColumn(&t.m_fam, "Фамилия", 160);
    t.m_tagFam.Unwind();
    early.SetTable(&t.m_tagFam);
    ASSERT_EQ(early.GetPageRowCount(), 1);
    ShowGrid(early, kRows);
    ASSERT_EQ(early.GetRowsPerPage(), kRows);
    EXPECT_EQ(PageOf(early), Slice(walk, kRecords - (kRows - 1), kRows - 1));
    EXPECT_EQ(early.m_nCurRecNo, walk.back());
    EXPECT_EQ(early.GetCurRow(), kRows - 2);
    // Elsewhere in the order the cursor record starts the page.
    CTestGrid middle;
    middle.AddColumn(&t.m_fam, "Фамилия", 160);
    ASSERT_TRUE(t.m_tagFam.Goto(walk[50]));
    middle.SetTable(&t.m_tagFam);
    ShowGrid(middle, kRows);
    EXPECT_EQ(PageOf(middle), Slice(walk, 50, kRows));
    EXPECT_EQ(middle.GetCurRow(), 0);
}

// With the cursor on the last record the page keeps ending there, its last row
// empty, when the window grows or shrinks; elsewhere growing fills up after
// the last row and shrinking drops rows around the cursor, as before.
TEST_F(GridPaging, WithTheCursorOnTheLastRecordResizingKeepsThePageEndingThere) {
    Start();
    const int extraH = g.height() - g.viewport()->height();
    auto resizeTo = [&](int rows) {
        g.resize(g.width(), 18 + (rows - 1) * 16 + 8 + extraH);
        QApplication::processEvents();
        ASSERT_EQ(g.GetRowsPerPage(), rows);
    };
    CtrlKey(Qt::Key_End);
    ASSERT_EQ(PageOf(g), Slice(walk, kRecords - (kRows - 1), kRows - 1));
    for (int rows : {15, 5, 12}) {
        SCOPED_TRACE(rows);
        resizeTo(rows);
        EXPECT_EQ(PageOf(g), Slice(walk, kRecords - (rows - 1), rows - 1));
        EXPECT_EQ(g.m_nCurRecNo, walk.back());
        EXPECT_EQ(g.GetCurRow(), rows - 2);
        EXPECT_EQ(g.GetVScrollPos(), g.GetVScrollLimit());
    }
    // The cursor one row up: the end page grows by nothing after its last row.
    Key(Qt::Key_Up);
    resizeTo(14);
    EXPECT_EQ(PageOf(g), Slice(walk, kRecords - 11, 11));
    EXPECT_EQ(g.m_nCurRecNo, walk[kRecords - 2]);
}

// Page fills at the beginning, the middle and the end of a larger order read
// no more than a page, however long the order is.
TEST_F(GridPaging, PageFillsReadOnePageAnywhereInALargerOrder) {
    FoxSetDefault("");
    testutil::TempDir big;
    BuildPeople(big.Path(), 3000);
    CPeople b;
    CTestGrid grid;
    grid.AddColumn(&b.m_fam, "Фамилия", 160);
    ShowGrid(grid, 25);
    b.m_tagFam.Rewind();
    EXPECT_LE(ReadsOf([&] { grid.SetTable(&b.m_tagFam); }), 25u);
    for (int thumb : {0, 30, 50, 70}) {
        grid.OnVScroll(SB_THUMBTRACK, thumb + 1);
        EXPECT_LE(ReadsOf([&] { grid.OnVScroll(SB_THUMBPOSITION, thumb + 1); }), 25u) << thumb;
        EXPECT_EQ(grid.GetPageRowCount(), 25);
    }
    CtrlDown(&grid);
    EXPECT_LE(ReadsOf([&] { QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier); }), 25u);
    EXPECT_EQ(grid.GetPageRowCount(), 24);
    EXPECT_LE(ReadsOf([&] { QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier); }), 25u);
    EXPECT_LE(ReadsOf([&] { QTest::keyClick(&grid, Qt::Key_F5, Qt::ControlModifier); }), 27u);
    CtrlUp(&grid);
    EXPECT_LE(ReadsOf([&] { QTest::keyClick(&grid, Qt::Key_F5); }), 25u);
    EXPECT_LE(ReadsOf([&] { grid.OnVScroll(SB_PAGEDOWN, 0); }), 25u);
    EXPECT_LE(ReadsOf([&] { grid.OnVScroll(SB_PAGEUP, 0); }), 25u);
    // Painting reads nothing.
    EXPECT_EQ(ReadsOf([&] { grid.grab(); }), 0u);
}

}  // namespace
