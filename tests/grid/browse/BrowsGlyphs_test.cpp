// Letters show whole in the grids: the font of a positive height fills the
// character cell (so the marks of Ё and Й stay inside a row of that height),
// the rows of the grid view and the grid list control hold their font's whole
// line, a selected item of the list is one colour from end to end, and Esc in
// a grid reaches the dialog around it. The picture of a grid with "Ёлкино" and
// "ЙОД" in its rows is written beside the test program.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

#include "GridView.h"
#include "Screenshot.h"
#include "grid/BrowsCtrl.h"

using namespace gridtest;

namespace {

// The first and last pixel rows with ink when `text` is drawn as the grid
// draws a cell (left-aligned, vertically centred, one line) into a cell
// `height` pixels high; rows above the cell are negative. Drawn on a canvas
// three cells high, so nothing the font makes is clipped away.
std::pair<int, int> InkRows(const QFont& font, const QString& text, int height) {
    QImage canvas(400, 3 * height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(2, height, 396, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    int first = -1, last = -1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qGray(canvas.pixel(x, y)) < 200) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first - height, last - height};
}

// The font's whole line fits the cell and the capitals with marks and the
// tails stay inside it when drawn as a cell's text is.
void ExpectInsideTheCell(const QFont& font, int height) {
    EXPECT_LE(QFontMetrics(font).height(), height);
    const auto [top, bottom] = InkRows(font, "ЁЙУСТРОЙСТВА Щуpрд", height);
    EXPECT_GE(top, 0);
    EXPECT_LT(bottom, height);
}

// Holds whatever fonts the machine has: the faces the grid asks for first are
// installed by scripts/install-deps.sh, and where one is missing the name
// resolves to what the machine has (with the URW fonts, "Arial" is Nimbus
// Sans, whose line is so tall that its letters fill less of the cell).
TEST(GridFontCell, APositiveHeightIsTheWholeCellANegativeOneTheLetters) {
    for (const char* face : {"Courier", "Arial", "Times New Roman"})
        for (int height : {10, 14, 15, 20, 30}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
            LOGFONT lf;
            lf.lfHeight = height;
            lf.SetFaceName(face);
            const QFont font = CBrows::MakeFont(lf);
            ExpectInsideTheCell(font, height);
            // Most of the cell is used, in the face the grid asks for first.
            if (QFontInfo(font).family() == font.families().front())
                EXPECT_GE(font.pixelSize() * 10, height * 7) << QFontInfo(font).family().toStdString();
            lf.lfHeight = -height;
            EXPECT_EQ(CBrows::MakeFont(lf).pixelSize(), height);
        }
}

// The fitting holds for every face a request may end in, also one whose line
// stands far above and below its letters: each face the machine has of these.
TEST(GridFontCell, TheFittingHoldsForEveryInstalledFace) {
    int faces = 0;
    for (const char* family : {"DejaVu Sans Mono", "DejaVu Sans", "Liberation Sans", "Liberation Serif",
                               "Liberation Mono", "Nimbus Sans", "Nimbus Roman", "Nimbus Mono PS"}) {
        if (!QFontDatabase::hasFamily(family)) continue;
        QFont face{QString::fromLatin1(family)};
        if (QFontInfo(face).family() != QString::fromLatin1(family)) continue;
        ++faces;
        for (int height : {10, 14, 15, 20, 30}) {
            SCOPED_TRACE(std::string(family) + " " + std::to_string(height));
            face.setPixelSize(CBrows::CellPixelSize(face, height));
            ExpectInsideTheCell(face, height);
            // The letters still take a fair part of the cell.
            EXPECT_GE(face.pixelSize() * 2, height);
        }
    }
    EXPECT_GT(faces, 0);
}

// The first and last pixel rows of `image` that differ from its top left pixel.
std::pair<int, int> InkRowsOf(const QImage& image) {
    const QRgb back = image.pixel(0, 0);
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != back) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The empty page's text (a view's status text shows there too) keeps its
// tails: it is drawn in a rectangle as high as the font's line, also before
// the first table, while the row height is still the default 10 pixels.
TEST(GridEmptyText, TheTailsBelowTheBaselineShowWhole) {
    const QString text = QString::fromUtf8("Ожидание запуска: урд");
    CTestGrid g;
    g.m_strEmptyText = text.toStdString();
    g.setFrameShape(QFrame::NoFrame);
    g.resize(500, 200);
    g.show();
    QApplication::processEvents();
    const auto [top, bottom] = InkRowsOf(g.viewport()->grab().toImage());
    ASSERT_GE(top, 0);
    // The same text drawn with nothing to clip it.
    const QFontMetrics fm(g.BodyFont());
    QImage free(500, 3 * fm.height(), QImage::Format_RGB32);
    free.fill(Qt::white);
    {
        QPainter p(&free);
        p.setFont(g.BodyFont());
        p.setPen(Qt::black);
        p.drawText(QPoint(0, fm.height() + fm.ascent()), text);
    }
    const auto [freeTop, freeBottom] = InkRowsOf(free);
    EXPECT_EQ(bottom - top, freeBottom - freeTop);
    // Its rectangle is the font's whole line, at half the height, centred across.
    const QRect r = CBrows::EmptyTextRect(fm, text, 500, 200);
    EXPECT_EQ(r.height(), fm.height());
    EXPECT_NEAR(r.center().y(), 100, 1);
    EXPECT_EQ(r.left(), (500 - fm.horizontalAdvance(text)) / 2);
    EXPECT_EQ(CBrows::EmptyTextRect(fm, text, 50, 200).left(), 0);
}

class GridGlyphs : public TableFixture {
protected:
    void SetUp() override {
        // Record 1 carries the cursor; the others come in pairs that differ only in their marks.
        static const char* const fams[] = {"Начало",  "Пост Ёлкино", "Пост Елкино", "ЙОД",
                                           "ИОД",     "УСТРОЙСТВА",  "УСТРОИСТВА"};
        BuildPeople(dir.Path(), 7, [](long i) { return std::string(fams[i - 1]); });
    }
    CPeople t;
    CTestGrid g;
};

TEST_F(GridGlyphs, CapitalsWithMarksShowWholeInEveryRow) {
    g.AddColumn(&t.m_fam, "УСТРОЙСТВА Ёлкино", 200);
    g.AddColumn(&t.m_phone, "Телефон", 120);
    ShowGrid(g, 10, 400);
    t.Rewind();
    g.SetTable(&t);
    ASSERT_EQ(g.GetPageRowCount(), 7);
    const QFont body = g.BodyFont();
    EXPECT_GE(g.GetRowHeight(), QFontMetrics(body).height());
    EXPECT_GE(g.GetHeaderHeight(), QFontMetrics(g.HeaderFont()).height());
    for (const char* text : {"Пост Ёлкино", "ЙОД", "УСТРОЙСТВА"}) {
        SCOPED_TRACE(text);
        const auto [top, bottom] = InkRows(body, QString::fromUtf8(text), g.GetRowHeight());
        EXPECT_GE(top, 0);
        EXPECT_LT(bottom, g.GetRowHeight());
    }
    // On the screen the marks are there: the cell of "Ё" is not the cell of "Е".
    const QImage image = g.viewport()->grab().toImage();
    auto cell = [&](int row) { return image.copy(0, g.RowTop(row), 199, g.GetRowHeight()); };
    EXPECT_NE(cell(1), cell(2)) << "Ё drawn as Е";
    EXPECT_NE(cell(3), cell(4)) << "Й drawn as И";
    EXPECT_NE(cell(5), cell(6)) << "Й drawn as И";
    const QString path = QCoreApplication::applicationDirPath() + "/grid_glyphs.png";
    ASSERT_TRUE(testutil::SavePicture(g.grab().toImage(), path.toStdString()));
}

// The page paints every pixel of the viewport, which keeps nothing of what lay
// there before (another view's text): at a fractional scale too, where the
// rows and the lines between them leave device pixel rows that neither covers,
// and under the header buttons' rounded edges.
TEST_F(GridGlyphs, ThePagePaintsEveryPixelAtEveryScale) {
    g.AddColumn(&t.m_fam, "Фамилия", 200);
    g.AddColumn(&t.m_phone, "Телефон", 120);
    ShowGrid(g, 10, 400);
    t.Rewind();
    g.SetTable(&t);
    ASSERT_EQ(g.GetPageRowCount(), 7);
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        int first = -1;
        EXPECT_EQ(testutil::UnpaintedPixels(*g.viewport(), scale, &first), 0)
            << "at scale " << scale << " the first in device row " << first;
    }
}

TEST_F(GridGlyphs, ListItemsHoldTheirLineAndASelectedItemIsOneColourWithoutTheFocus) {
    CBrowsCtrl list;
    list.AddColumn(HeadBase(2, "Название", 120, 0));
    list.AddColumn(HeadBase(0, "И", 14, 0));  // narrower than its text's room
    list.AddColumn(HeadBase(0, "О", 14, 0));
    list.AddColumn(HeadBase(3, "Телефон", 90, 0));
    list.setFrameShape(QFrame::NoFrame);
    list.resize(360, 200);
    list.show();
    QApplication::processEvents();
    ASSERT_TRUE(t.Goto(2));
    list.SetTable(&t);
    list.clearFocus();
    ASSERT_FALSE(list.hasFocus());
    EXPECT_GE(list.RowHeight(), list.fontMetrics().height());
    const int selected = list.GetSelectedItem();
    ASSERT_GE(selected, 0);
    const QImage image = list.viewport()->grab().toImage();
    const QColor expected = list.palette().color(QPalette::Inactive, QPalette::Highlight);
    const QRect row = list.ItemRect(selected);
    // The row's top line runs through every cell and the room between them.
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(QColor(image.pixel(x, row.top())), expected) << "x " << x;
    const QString path = QCoreApplication::applicationDirPath() + "/grid_list_unfocused.png";
    ASSERT_TRUE(testutil::SavePicture(list.grab().toImage(), path.toStdString()));
}

TEST_F(GridGlyphs, EscInAGridClosesTheDialogAroundItAndEnterStaysTheGrids) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new CTestGrid;
    layout->addWidget(grid);
    grid->AddColumn(&t.m_fam, "Название", 200);
    dialog.resize(400, 300);
    dialog.show();
    QApplication::processEvents();
    t.Rewind();
    grid->SetTable(&t);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->m_dblClicks, std::vector<long>{1});
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    grid->SetTable(nullptr);
}

}  // namespace
