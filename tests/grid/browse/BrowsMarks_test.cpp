// Marking with Ctrl and by keys, the empty order, records deleted by another
// table object while they are shown, printing, and a screenshot to look at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <filesystem>

#include "GridView.h"
#include "Screenshot.h"
#include "platform/qt/DialogRunner.h"

using namespace gridtest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

class GridMarks : public TableFixture {
protected:
    void SetUp() override {
        BuildPeople(dir.Path(), 30);
        g.AddColumn(&t.m_fam, "Фамилия", 160);
        g.AddColumn(&t.m_id, "Номер", 60);
        ShowGrid(g, 8);
    }
    void Start(bool marking) {
        g.m_bMultiSelect = marking;
        t.Rewind();
        g.SetTable(&t);  // natural order: rows are records 1, 2, ...
    }
    void Click(int row, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(g.viewport(), button, Qt::NoModifier, QPoint(20, g.RowTop(row) + 5));
    }
    COLORREF TextColour(int row) {
        COLORREF text, back;
        g.GetPaintColors(row, *g.GetColumn(1), &text, &back);
        return text;
    }
    CPeople t;
    CTestGrid g;
};

TEST_F(GridMarks, CtrlClicksMarkAndUnmarkAndAPlainClickClearsThem) {
    Start(true);
    CtrlDown(&g);
    Click(2);
    Click(4);
    EXPECT_EQ(g.m_arrMarked, (std::vector<long>{3, 5}));
    EXPECT_TRUE(g.IsMarked(5));
    EXPECT_EQ(TextColour(2), kRed);
    EXPECT_NE(TextColour(1), kRed);
    Click(2);
    EXPECT_EQ(g.m_arrMarked, (std::vector<long>{5}));
    // Ctrl counts as down until the grid itself sees it go up.
    Click(6);
    EXPECT_EQ(g.m_arrMarked, (std::vector<long>{5, 7}));
    // A double click with Ctrl toggles the mark and opens nothing.
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, g.RowTop(6) + 5));
    EXPECT_TRUE(g.m_dblClicks.empty());
    CtrlUp(&g);
    EXPECT_FALSE(g.IsCtrlDown());
    // The right button on a marked record keeps the marks, on another clears them.
    Click(4, Qt::RightButton);
    EXPECT_EQ(g.m_nCurRecNo, 5);
    EXPECT_FALSE(g.m_arrMarked.empty());
    Click(1);
    EXPECT_TRUE(g.m_arrMarked.empty());
    EXPECT_EQ(g.m_nCurRecNo, 2);
    // Without Ctrl a double click clears the marks and opens the record.
    g.m_arrMarked = {9};
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, g.RowTop(1) + 5));
    EXPECT_TRUE(g.m_arrMarked.empty());
    EXPECT_EQ(g.m_dblClicks, (std::vector<long>{2}));
}

TEST_F(GridMarks, InsertMarksAndMovesDownAndCtrlAMarksTheWholeOrder) {
    Start(true);
    QTest::keyClick(&g, Qt::Key_Insert);
    QTest::keyClick(&g, Qt::Key_Insert);
    EXPECT_EQ(g.m_arrMarked, (std::vector<long>{1, 2}));
    EXPECT_EQ(g.m_nCurRecNo, 3);
    QTest::keyClick(&g, Qt::Key_Up);
    QTest::keyClick(&g, Qt::Key_Insert);
    EXPECT_EQ(g.m_arrMarked, (std::vector<long>{1}));
    EXPECT_EQ(g.m_nCurRecNo, 3);
    // Ctrl+A: every record from the first to the last, in order.
    CtrlDown(&g);
    QTest::keyClick(&g, Qt::Key_A, Qt::ControlModifier);
    CtrlUp(&g);
    std::vector<long> all;
    for (long i = 1; i <= 30; ++i) all.push_back(i);
    EXPECT_EQ(g.m_arrMarked, all);
    EXPECT_EQ(g.GetPageRowCount(), 8);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(TextColour(row), kRed);
}

TEST_F(GridMarks, WithoutMarkingInsertDoesNothingAndCtrlAMarksUnseen) {
    Start(false);
    QTest::keyClick(&g, Qt::Key_Insert);
    EXPECT_TRUE(g.m_arrMarked.empty());
    EXPECT_EQ(g.m_nCurRecNo, 1);
    CtrlDown(&g);
    Click(3);
    EXPECT_TRUE(g.m_arrMarked.empty());
    EXPECT_EQ(g.m_nCurRecNo, 4);
    // The Russian layout's key of "A" is the same key.
    QKeyEvent ef(QEvent::KeyPress, 0x0424, Qt::ControlModifier, QStringLiteral("ф"));
    QApplication::sendEvent(&g, &ef);
    CtrlUp(&g);
    EXPECT_EQ(g.m_arrMarked.size(), 30u);
    EXPECT_NE(TextColour(0), kRed);  // marks show only with marking on
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, g.RowTop(3) + 5));
    EXPECT_EQ(g.m_dblClicks, (std::vector<long>{4}));
}

TEST_F(GridMarks, ARecordDeletedElsewhereLeavesThePageAndTheCursorTakesTheNext) {
    Start(false);
    QTest::keyClick(&g, Qt::Key_Down);
    QTest::keyClick(&g, Qt::Key_Down);
    ASSERT_EQ(g.m_nCurRecNo, 3);
    CPeople other;
    for (long rec : {3L, 5L}) {
        ASSERT_TRUE(other.Goto(rec));
        ASSERT_TRUE(other.Edit());
        ASSERT_TRUE(other.Delete(1));
        ASSERT_TRUE(other.Write());
    }
    // Painting reads nothing: the rows stay until the page is read again.
    g.grab();
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8}));
    QTest::keyClick(&g, Qt::Key_F5);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(g.m_nCurRecNo, 4);
    EXPECT_EQ(g.GetCurRow(), 2);
    // The cursor's record goes: Ctrl+F5 builds the page around the next one.
    ASSERT_TRUE(other.Goto(4));
    ASSERT_TRUE(other.Edit());
    ASSERT_TRUE(other.Delete(1));
    ASSERT_TRUE(other.Write());
    CtrlDown(&g);
    QTest::keyClick(&g, Qt::Key_F5, Qt::ControlModifier);
    CtrlUp(&g);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(g.m_nCurRecNo, 6);
    // Moving onto a row whose record went meanwhile reads the page again.
    ASSERT_TRUE(other.Goto(7));
    ASSERT_TRUE(other.Edit());
    ASSERT_TRUE(other.Delete(1));
    ASSERT_TRUE(other.Write());
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(PageOf(g), (std::vector<long>{1, 2, 6, 8, 9, 10, 11, 12}));
    EXPECT_EQ(g.m_nCurRecNo, 8);
    // Stepping on from a page whose last row went still finds the next record.
    ASSERT_TRUE(other.Goto(12));
    ASSERT_TRUE(other.Edit());
    ASSERT_TRUE(other.Delete(1));
    ASSERT_TRUE(other.Write());
    g.OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(PageOf(g).back(), 13);
}

TEST_F(GridMarks, AnEmptyOrderShowsItsTextAndIgnoresTheKeys) {
    FoxSetDefault("");
    testutil::TempDir empty;
    BuildPeople(empty.Path(), 0);
    CPeople e;
    CTestGrid grid;
    grid.AddColumn(&e.m_fam, "Фамилия", 160);
    ShowGrid(grid, 8);
    e.Rewind();
    grid.SetTable(&e);
    EXPECT_EQ(grid.GetPageRowCount(), 0);
    EXPECT_EQ(grid.GetVScrollPos(), 0);
    EXPECT_EQ(grid.m_strEmptyText, "Нет записей...");
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Return, Qt::Key_Insert, Qt::Key_Right})
        EXPECT_EQ(ReadsOf([&] { QTest::keyClick(&grid, key); }), 0u);
    EXPECT_TRUE(grid.m_dblClicks.empty());
    // The empty text is drawn at half the height.
    const QImage image = grid.viewport()->grab().toImage();
    bool inked = false;
    for (int x = 0; x < image.width() && !inked; ++x) inked = qGray(image.pixel(x, image.height() / 2)) < 128;
    EXPECT_TRUE(inked);
    // Records appear; F5 fills the empty page from the first record.
    CPeople other;
    for (long i = 1; i <= 3; ++i) {
        ASSERT_TRUE(other.Blank());
        other.m_id = i;
        other.m_fam = SurnameOf(i);
        ASSERT_TRUE(other.Append());
    }
    QTest::keyClick(&grid, Qt::Key_F5);
    EXPECT_EQ(PageOf(grid), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(grid.m_nCurRecNo, 1);
    EXPECT_EQ(grid.GetVScrollPos(), grid.GetVScrollLimit());  // everything shown: the end
}

TEST_F(GridMarks, NothingHappensWithoutAnOrder) {
    EXPECT_EQ(g.m_pLocate, nullptr);
    QTest::keyClick(&g, Qt::Key_Down);
    Click(1);
    g.FillPage(true);
    g.OnVScroll(SB_LINEDOWN, 0);
    g.grab();
    EXPECT_EQ(g.GetPageRowCount(), 0);
    EXPECT_EQ(g.m_nCurRecNo, -1);
}

TEST_F(GridMarks, PrintsThePageAndPreviewRunsThroughTheDialogRunner) {
    Start(true);
    const std::string pdf = dir / "grid.pdf";
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        QPainter painter(&printer);
        g.OnPrint(painter, &printer);
    }
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    int shown = 0;
    CDialogRunnerScope runner([&](QDialog&) {
        ++shown;
        return IDCANCEL;
    });
    g.OnFilePrintPreview();
    g.OnFilePrint();
    EXPECT_EQ(shown, 2);
}

// A grid with Cyrillic content, colours, marks and a computed column, saved
// beside the test program for a look (the picture is not compared).
TEST_F(GridMarks, ScreenshotWithCyrillicContent) {
    g.AddCalcColumn(0, "Статус", 110);
    g.AddColumn(&t.m_phone, "Телефон", 120);
    g.AddColumn(&t.m_score, "Балл", 70);
    g.m_calc = [&](int) { return g.m_pLocate->RecNo() % 4 == 0 ? "Оповещён" : "Нет ответа"; };
    g.m_colors = [&](CBrowsHeader* col, COLORREF* text, COLORREF*) {
        if (col->m_nColumn == 3 && g.m_pLocate->RecNo() % 4 == 0) *text = RGB(0, 128, 0);
    };
    g.SetCursorColors(RGB(10, 10, 10), RGB(221, 221, 221));
    ShowGrid(g, 14, 560);
    Start(true);
    g.m_arrMarked = {3, 6};
    QTest::keyClick(&g, Qt::Key_Down);
    QTest::keyClick(&g, Qt::Key_Down);
    const QString path = QCoreApplication::applicationDirPath() + "/grid_browse.png";
    ASSERT_TRUE(testutil::SavePicture(g.grab().toImage(), path.toStdString()));
    EXPECT_TRUE(std::filesystem::exists(path.toStdString()));
}

}  // namespace
