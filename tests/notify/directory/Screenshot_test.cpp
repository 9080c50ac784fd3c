// Pictures of the subscriber directory, the list catalogue and the list builder
// with Cyrillic rows, written beside the test program for looking at.
#include <gtest/gtest.h>

#include <QImage>

#include "Screenshot.h"
#include "notify/NotifyFixture.h"
#include "notify/directory/AbonView.h"
#include "notify/directory/DlgAbonEdit.h"
#include "notify/lists/DlgFormirSpiska.h"
#include "notify/lists/SpisOpovView.h"

namespace {

using ScreenshotTest = notifytest::NotifyFixture;

// Saves the widget's picture to LR_SCREENSHOT_DIR under the given name and fails if no image came
// back.
void Save(QWidget& w, const std::string& name) {
    const QImage image = testutil::SaveScreenshot(w, LR_SCREENSHOT_DIR, name);
    ASSERT_FALSE(image.isNull()) << name;
    // Something was drawn: the first rows are not of one colour.
    const int y = 30;
    const QRgb first = image.pixel(5, y);
    bool varied = false;
    // Checks every second pixel of row 30 against the pixel at x = 5 and stops at the first one
    // that differs.
    for (int x = 0; x < image.width() && !varied; x += 2) varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << name;
}

TEST_F(ScreenshotTest, DirectoryListsAndBuilder) {
    struct Row {
        const char* fam;
        const char* name;
        const char* number;
        const char* otdel;
        bool vip;
    } rows[] = {{"Ёлкина", "Анна", "84957001234", "Бухгалтерия", false},
                {"Абрамов", "Пётр", "89161234567", "Руководство", true},
                {"Жуков", "Игорь", "3051986", "Охрана", false},
                {"Щербаков", "Юрий", "84991112233", "Склад №2", false},
                {"Яковлева", "Элла", "101", "Диспетчерская", true}};
    std::vector<long> ids;
    // ids follows the order of rows, so ids[0] is Ёлкина, ids[1] Абрамов, ids[2] Жуков and ids[4]
    // Яковлева.
    for (const Row& r : rows) ids.push_back(Add(r.fam, r.number, r.name, r.otdel, r.vip));
    // List 1 holds Ёлкина and Жуков, and list 2 holds Абрамов and Яковлева.
    ASSERT_TRUE(AddList(root.Root(), 1, "Пожарная тревога", "пожар.wav", 1, {ids[0], ids[2]}));
    ASSERT_TRUE(AddList(root.Root(), 2, "Руководство предприятия", "сбор.wav", 0, {ids[1], ids[4]}));
    {
        // Each widget lives in its own block, so it is destroyed before the next one is built. The
        // views are resized but never shown.
        CAbonView view;
        view.resize(1300, 260);
        view.OnInitialUpdate();
        view.OnTimer(1);
        Save(view, "abonent-directory.png");
    }
    {
        CSpisOpovView view;
        view.resize(950, 200);
        view.OnInitialUpdate();
        view.OnTimer(1);
        Save(view, "list-catalogue.png");
    }
    {
        CFoxTblOpovesh reg;
        reg.Rewind();
        CFoxTblAbonent abon;
        abon.m_tagUniccod.Seek("==", ids[1]);
        // Абрамов gets m_Spissel through an Edit and Write pair before the builder is opened.
        abon.Edit();
        abon.m_Spissel = true;
        abon.Write();
        CDlgFormirSpiska dlg(root.Root(), &reg, false);
        Save(dlg, "list-builder.png");
    }
    {
        CFoxTblAbonent abon;
        abon.m_tagUniccod.Seek("==", ids[0]);
        abon.Edit();
        // A two-line address, so the card's picture includes its field of several lines.
        abon.m_Adres = "г. Тверь, ул. Советская, д. 12\nподъезд 3, кв. 45";
        abon.Write();
        CDlgAbonEdit card(RecnoOf(ids[0]));
        // The width is fixed at 520, and the height is taken from the card's own size hint.
        card.resize(520, card.sizeHint().height());
        Save(card, "abonent-card.png");
    }
}

}  // namespace
