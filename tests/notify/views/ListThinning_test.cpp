// The list-thinning dialog "Редактирование списка оповещаемых" closes on Esc
// from its list, as Отмена: the one-off list stays as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

#include "grid/Brows.h"
#include "notify/NotifyFixture.h"
#include "notify/views/DlgEndOpovSpis.h"

namespace {

using ListThinningTest = notifytest::NotifyFixture;

TEST_F(ListThinningTest, EscInTheListClosesTheDialogAsCancel) {
    Add("Абрамов", "2000001");
    Add("Ёлкина", "2000002");
    CDlgEndOpovSpis dlg(root.Root());
    dlg.show();
    QApplication::processEvents();
    auto* list = dlg.findChild<CBrows*>();
    ASSERT_NE(list, nullptr);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(std::filesystem::exists(root / "spisopov/tempSP.dbf"));
}

}  // namespace
