// The grid view's columns: completion from the fields, computed columns and
// cell colours through the hooks, header clicks that sort by a tag and back,
// and scrolling across columns.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>

#include "GridView.h"

using namespace gridtest;

namespace {

class GridColumns : public TableFixture {
protected:
    void SetUp() override {
        BuildPeople(dir.Path(), 40);
        walkFam = Walk(t.m_tagFam);
    }
    CPeople t;
    CTestGrid g;
    std::vector<long> walkFam;
};

TEST_F(GridColumns, WithoutColumnsEveryFieldGetsOneByItsTypeAndName) {
    ShowGrid(g, 5, 400);
    t.Rewind();
    g.SetTable(&t);
    ASSERT_EQ(g.GetColumnCount(), 5);
    const char* titles[] = {"Id", "Fam", "Phone", "Score", "Vip"};
    // Width: the larger of field width x 7 and title length x 8.
    const int widths[] = {42, 140, 84, 49, 24};
    const int aligns[] = {2, 0, 0, 2, 1};
    for (int c = 1; c <= 5; ++c) {
        const CBrowsHeader* col = g.GetColumn(c);
        EXPECT_EQ(col->m_strTitle, titles[c - 1]);
        EXPECT_EQ(col->m_nWidth, widths[c - 1]);
        EXPECT_EQ(col->m_nAlign, aligns[c - 1]);
        EXPECT_EQ(col->m_nField, c);
        EXPECT_EQ(col->m_nColumn, c);
    }
    EXPECT_EQ(g.GetColumn(5)->Cell(2).strText, ".T.");  // record 3 is a VIP
    EXPECT_EQ(g.GetColumn(4)->Cell(2).strText, "   0.75");
}

TEST_F(GridColumns, DescribedColumnsAreCompletedAtTheFirstPage) {
    ShowGrid(g, 5, 700);
    EXPECT_EQ(g.AddColumn(&t.m_fam, ""), 1);
    EXPECT_EQ(g.AddCalcColumn(4, "", -1, -1, "[%V]"), 2);
    EXPECT_EQ(g.AddCalcColumn(0, "", -1), 3);
    EXPECT_EQ(g.AddCalcColumn(0, "Итог", 50, 2), 4);
    EXPECT_EQ(g.SetColumnTag(0, &t.m_tagFam), 0);
    EXPECT_EQ(g.SetColumnTag(5, &t.m_tagFam), 0);
    EXPECT_EQ(g.SetColumnTag(1, &t.m_tagFam), 1);
    EXPECT_FALSE(g.AreColumnsComplete());
    g.m_calc = [&](int column) { return txt::Format("c%d:%ld", column, g.m_pLocate->RecNo()); };
    t.Rewind();
    g.SetTable(&t);
    const CBrowsHeader* fam = g.GetColumn(1);
    EXPECT_EQ(fam->m_strTitle, "FAM");
    EXPECT_EQ(fam->m_nWidth, 20 * 7 + 4);
    EXPECT_EQ(fam->m_nAlign, 0);
    const CBrowsHeader* score = g.GetColumn(2);
    EXPECT_EQ(score->m_strTitle, "SCORE");
    EXPECT_EQ(score->m_nAlign, 2);
    EXPECT_EQ(score->Cell(1).strText, "[   0.50]");  // the picture prints the value
    // A computed column with width -1 is 10 pixels wide and named by its 0-based index.
    const CBrowsHeader* calc = g.GetColumn(3);
    EXPECT_EQ(calc->m_strTitle, "Поле номер 2");
    EXPECT_EQ(calc->m_nWidth, 10);
    EXPECT_EQ(calc->m_nAlign, 0);
    EXPECT_EQ(calc->Cell(1).strText, "c2:2");
    EXPECT_EQ(g.GetColumn(4)->Cell(4).strText, "c3:5");
    // Trailing blanks of a field are not shown.
    EXPECT_EQ(fam->Cell(0).strText, SurnameOf(1));
}

TEST_F(GridColumns, CellColoursComeFromTheHookAndTheCursorRowFollowsTheRules) {
    ShowGrid(g, 6);
    g.AddColumn(&t.m_fam, "Фамилия", 160);
    g.AddColumn(&t.m_id, "Номер", 60);
    g.SetCursorColors(RGB(10, 10, 10), RGB(221, 221, 221));
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 128, 0);
    // Column 2 shows even numbers red; every row of column 1 gets a green background.
    g.m_colors = [&](CBrowsHeader* col, COLORREF* text, COLORREF* back) {
        if (col->m_nColumn == 2 && t.m_id.GetLng() % 2 == 0) *text = red;
        if (col->m_nColumn == 1) *back = green;
    };
    t.Rewind();
    g.SetTable(&t);
    const CBrowsHeader& num = *g.GetColumn(2);
    const CBrowsHeader& fam = *g.GetColumn(1);
    EXPECT_EQ(num.Cell(1).crText, red);
    EXPECT_EQ(num.Cell(2).crText, num.m_crText);
    EXPECT_EQ(fam.Cell(3).crBack, green);
    COLORREF text, back;
    g.GetPaintColors(2, num, &text, &back);
    EXPECT_EQ(text, num.m_crText);
    EXPECT_EQ(back, num.m_crBack);
    // The cursor row (record 1): cursor colours ...
    g.GetPaintColors(0, num, &text, &back);
    EXPECT_EQ(text, RGB(10, 10, 10));
    EXPECT_EQ(back, RGB(221, 221, 221));
    // ... but a text colour the hook chose stays.
    QTest::keyClick(&g, Qt::Key_Down);
    g.GetPaintColors(1, num, &text, &back);
    EXPECT_EQ(text, red);
    EXPECT_EQ(back, RGB(221, 221, 221));
}

TEST_F(GridColumns, HeaderClicksSortByTheTagAndBackAndKeepTheCursorRecord) {
    ShowGrid(g, 8);
    g.AddColumn(&t.m_fam, "Фамилия", 160);
    g.AddColumn(&t.m_id, "Номер", 60);
    g.AddColumn(&t.m_phone, "Телефон", 120);
    g.SetColumnTag(1, &t.m_tagFam);
    g.SetColumnTag(2, &t.m_tagId);
    g.EnableMultiSelect();
    t.Rewind();
    g.SetTable(&t);
    for (int i = 0; i < 3; ++i) QTest::keyClick(&g, Qt::Key_Down);
    const long cursor = g.m_nCurRecNo;
    ASSERT_EQ(cursor, 4);
    g.m_arrMarked = {2, 3};
    QPushButton* famButton = g.GetColumn(1)->m_pButton;
    ASSERT_NE(famButton, nullptr);
    EXPECT_EQ(famButton->text(), "Фамилия");
    QTest::mouseClick(famButton, Qt::LeftButton);
    EXPECT_EQ(g.m_pLocate, &t.m_tagFam);
    EXPECT_EQ(g.GetColumn(1)->m_nSortState, 1);
    EXPECT_EQ(g.GetColumn(1)->m_pButton->text(), "* Фамилия");
    EXPECT_TRUE(g.m_arrMarked.empty());
    // The cursor record stays, in its row, with the surname order around it.
    EXPECT_EQ(g.m_nCurRecNo, cursor);
    EXPECT_EQ(g.GetCurRow(), 3);
    const size_t at = IndexOf(walkFam, cursor);
    ASSERT_GE(at, 3u);
    EXPECT_EQ(PageOf(g), Slice(walkFam, at - 3, 8));
    // Again: descending, "^ ".
    QTest::mouseClick(g.GetColumn(1)->m_pButton, Qt::LeftButton);
    EXPECT_EQ(g.GetColumn(1)->m_nSortState, 2);
    EXPECT_EQ(g.GetColumn(1)->m_pButton->text(), "^ Фамилия");
    EXPECT_TRUE(t.m_tagFam.IsDescending());
    std::vector<long> desc(walkFam.rbegin(), walkFam.rend());
    const size_t dat = IndexOf(desc, cursor);
    EXPECT_EQ(PageOf(g), Slice(desc, dat - 3, 8));
    EXPECT_EQ(g.m_nCurRecNo, cursor);
    // Another tagged column takes the mark over.
    QTest::mouseClick(g.GetColumn(2)->m_pButton, Qt::LeftButton);
    EXPECT_EQ(g.GetColumn(1)->m_nSortState, 0);
    EXPECT_EQ(g.GetColumn(1)->m_pButton->text(), "Фамилия");
    EXPECT_EQ(g.GetColumn(2)->m_pButton->text(), "* Номер");
    EXPECT_EQ(g.m_pLocate, &t.m_tagId);
    // A column without a tag ignores the click.
    QTest::mouseClick(g.GetColumn(3)->m_pButton, Qt::LeftButton);
    EXPECT_EQ(g.m_pLocate, &t.m_tagId);
    EXPECT_EQ(g.GetColumn(2)->m_nSortState, 1);
    // A view's own SetTable clears the sort marks from the buttons too.
    t.m_tagFam.SetDescending(false);
    g.SetTable(&t.m_tagFam);
    EXPECT_EQ(g.GetColumn(2)->m_pButton->text(), "Номер");
}

TEST_F(GridColumns, ColumnsScrollAcrossByWholeColumns) {
    ShowGrid(g, 5, 200);
    for (const char* title : {"Первая", "Вторая", "Третья", "Четвёртая"}) g.AddColumn(&t.m_fam, title, 100);
    t.Rewind();
    g.SetTable(&t);
    EXPECT_EQ(g.GetFirstVisible(), 0);
    EXPECT_EQ(g.GetVisibleCount(), 2);
    EXPECT_TRUE(g.IsHScrollEnabled());
    EXPECT_EQ(g.GetHScrollRange(), 400);
    EXPECT_NE(g.GetColumn(2)->m_pButton, nullptr);
    EXPECT_EQ(g.GetColumn(3)->m_pButton, nullptr);
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.GetFirstVisible(), 1);
    EXPECT_EQ(g.GetHScrollPos(), 100);
    EXPECT_EQ(g.GetColumn(1)->m_pButton, nullptr);
    ASSERT_NE(g.GetColumn(2)->m_pButton, nullptr);
    EXPECT_EQ(g.GetColumn(2)->m_pButton->geometry(), QRect(0, 0, 100, g.GetHeaderHeight()));
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.GetFirstVisible(), 2);
    // The last column is visible and everything fits: no further.
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.GetFirstVisible(), 2);
    EXPECT_EQ(g.GetHScrollPos(), 400);  // the full width once the last column shows
    g.OnHScroll(SB_PAGELEFT, 0);
    EXPECT_EQ(g.GetFirstVisible(), 0);
    g.OnHScroll(SB_PAGERIGHT, 0);
    EXPECT_EQ(g.GetFirstVisible(), 1);
    QTest::keyClick(&g, Qt::Key_Left);
    EXPECT_EQ(g.GetFirstVisible(), 0);
    QTest::keyClick(&g, Qt::Key_Left);
    EXPECT_EQ(g.GetFirstVisible(), 0);
    // The thumb released in the third column's share shows from the second column.
    g.OnHScroll(SB_THUMBTRACK, 120);
    g.OnHScroll(SB_THUMBPOSITION, 120);
    EXPECT_EQ(g.GetFirstVisible(), 1);
    // Wide enough for all: columns come back from the left and the bar is off.
    const int extraW = g.width() - g.viewport()->width();
    g.resize(500 + extraW, g.height());
    QApplication::processEvents();
    EXPECT_EQ(g.GetFirstVisible(), 0);
    EXPECT_EQ(g.GetVisibleCount(), 4);
    EXPECT_FALSE(g.IsHScrollEnabled());
    EXPECT_FALSE(g.horizontalScrollBar()->isEnabled());
    // A long title is cut on its button with "...".
    g.RemoveAllColumns();
    g.AddColumn(&t.m_fam, "Очень длинный заголовок", 100);
    g.FillPage(true);
    EXPECT_EQ(g.GetColumn(1)->m_pButton->text(), "Очень дли...");
}

TEST_F(GridColumns, ColumnsInTheDefaultColoursFollowTheSystemColours) {
    ShowGrid(g, 5);
    g.AddColumn(&t.m_fam, "Фамилия", 160);
    g.AddColumn(&t.m_id, "Номер", 60);
    t.Rewind();
    g.SetTable(&t);
    CBrowsHeader* fam = g.GetColumn(1);
    CBrowsHeader* num = g.GetColumn(2);
    num->m_crText = RGB(0, 0, 200);
    QPalette pal = g.palette();
    pal.setColor(QPalette::Base, QColor(250, 250, 200));
    pal.setColor(QPalette::Text, QColor(40, 40, 40));
    g.setPalette(pal);
    EXPECT_EQ(fam->m_crBack, RGB(250, 250, 200));
    EXPECT_EQ(fam->m_crText, RGB(40, 40, 40));
    EXPECT_EQ(fam->Cell(2).crBack, RGB(250, 250, 200));
    EXPECT_EQ(num->m_crText, RGB(0, 0, 200));  // a colour of its own stays
    EXPECT_EQ(g.GetDefaultBackColor(), RGB(250, 250, 200));
    // Columns added later take the new defaults.
    g.AddColumn(&t.m_phone, "Телефон", 100);
    EXPECT_EQ(g.GetColumn(3)->m_crBack, RGB(250, 250, 200));
}

TEST(GridFitText, CutsToTheColumnWithDots) {
    EXPECT_EQ(CBrowsCore::FitText("Иванов", 46, 7), "Иванов");  // 6 x 7 = 42 fits in 46 - 4
    EXPECT_EQ(CBrowsCore::FitText("Иванова", 46, 7), "Ива...");
    EXPECT_EQ(CBrowsCore::FitText("Иванова", 10, 7), "...");
    EXPECT_EQ(CBrowsCore::FitText("", 10, 7), "");
}

}  // namespace

namespace {

// The grid's Courier is asked for by a list of monospaced families, the
// installed DejaVu Sans Mono first, so it never falls to a thin look-alike.
TEST(GridFont, CourierIsAskedForByMonospacedFamiliesDejaVuFirst) {
    LOGFONT lf;
    lf.lfHeight = 15;
    lf.SetFaceName("Courier");
    const QFont font = CBrows::MakeFont(lf);
    ASSERT_FALSE(font.families().isEmpty());
    EXPECT_EQ(font.families().front(), "DejaVu Sans Mono");
    EXPECT_TRUE(font.families().contains("Courier"));
    if (QFontDatabase::hasFamily("DejaVu Sans Mono")) {
        EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans Mono");
        EXPECT_TRUE(QFontInfo(font).fixedPitch());
    }
    // A proportional face is not asked for among the monospaced ones.
    LOGFONT plain;
    plain.SetFaceName("Arial");
    EXPECT_FALSE(CBrows::MakeFont(plain).families().contains("DejaVu Sans Mono"));
}

// A proportional face is asked for by a list too: first the face of the same
// metrics that the install script installs, then the requested name, so on a
// machine with the URW fonts "Arial" does not end in Nimbus Sans.
TEST(GridFont, ProportionalFacesAreAskedForByAFaceOfTheSameMetricsFirst) {
    struct Case {
        const char* face;
        std::uint8_t pitchAndFamily;
        const char* first;
    };
    for (const Case& c : {Case{"Arial", 0x20, "Liberation Sans"}, Case{"MS Sans Serif", 0x00, "Liberation Sans"},
                          Case{"Times New Roman", 0x12, "Liberation Serif"}, Case{"Georgia", 0x10, "Liberation Serif"}}) {
        SCOPED_TRACE(c.face);
        LOGFONT lf;
        lf.lfHeight = 15;
        lf.lfPitchAndFamily = c.pitchAndFamily;
        lf.SetFaceName(c.face);
        const QFont font = CBrows::MakeFont(lf);
        ASSERT_GE(font.families().size(), 2);
        EXPECT_EQ(font.families().at(0), c.first);
        EXPECT_EQ(font.families().at(1), c.face);
        if (QFontDatabase::hasFamily(c.first)) EXPECT_EQ(QFontInfo(font).family(), c.first);
    }
}

}  // namespace
