// The list catalogue view and the list builder dialog driven through their
// commands, with the dialogs answered by the test.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "notify/NotifyFixture.h"
#include "notify/lists/DlgFormirSpiska.h"
#include "notify/lists/DlgHotBtnSet.h"
#include "notify/lists/SpisOpovView.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/views/DlgStartOpov.h"
#include "notify/voice/DlgOpovFileGet.h"
#include "platform/FileSys.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace {

// Fixture that opens a CSpisOpovView over the fixture's tables; Open must run before Names or any
// command.
class SpisOpovViewTest : public notifytest::NotifyFixture {
protected:
    // The view is shown and pending events are processed before OnInitialUpdate and a tick of
    // timer 1. The tests read rows only after both.
    void Open() {
        view = std::make_unique<CSpisOpovView>();
        view->resize(1000, 400);
        view->show();
        QCoreApplication::processEvents();
        view->OnInitialUpdate();
        view->OnTimer(1);
    }
    // Reads column 1 for each row of the current page, so it sees only what the view shows.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int row = 0; row < view->GetPageRowCount(); ++row) out.push_back(view->GetColumn(1)->Cell(row).strText);
        return out;
    }
    std::unique_ptr<CSpisOpovView> view;
};

TEST_F(SpisOpovViewTest, ShowsTheRegisterAndItsMenu) {
    ASSERT_TRUE(AddList(root.Root(), 1, "Пожар", "пожар.wav", 1, {}));
    ASSERT_TRUE(AddList(root.Root(), 2, "Эвакуация", "эвак.wav", 0, {}));
    Open();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Пожар", "Эвакуация"}));
    const char* titles[] = {"Имя списка", "Комментарий", "Файл оповещения", "Редактировал", "Последняя редакция"};
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(view->GetColumn(c)->m_strTitle, titles[c - 1]);
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Редактировать список", "Добавить список", "Удалить список", "Клонирование списка",
                                  "Запуск оповещения", "В текстовый файл"}));
    // The fifth action, starting a notification, is disabled here while editing is enabled.
    EXPECT_FALSE(menu->actions()[4]->isEnabled());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    // After the access level drops to ACCESS_USER and the actions are updated, adding is disabled.
    // Calling the handler directly then only shows the administrator-only message.
    g_AccessLevel = ACCESS_USER;
    view->Commands().UpdateActions();
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    view->OnAddList();
    EXPECT_EQ(boxes.Texts().back(), "Доступно только для администратора !!!!");
}

TEST_F(SpisOpovViewTest, AddThroughTheBuilderDialog) {
    const long a = Add("Абрамов", "1"), b = Add("Борисов", "2");
    // Two message files; the chooser is expected to preselect the last one, тревога.wav.
    testutil::WriteFile(root / "opovwave/первый.wav", "RIFF");
    testutil::WriteFile(root / "opovwave/тревога.wav", "RIFF....");
    Open();
    int hotDialogs = 0;
    // Each modal dialog is answered by its type: file chooser, hot-button dialog, and otherwise
    // the builder, which the reference cast requires.
    CDialogRunnerScope runner([&](QDialog& d) -> int {
        if (auto* files = dynamic_cast<CDlgOpovFileGet*>(&d)) {
            // The last file is preselected.
            EXPECT_EQ(files->List()->currentItem()->text().toStdString(), "тревога.wav");
            files->OnOK();
            return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        }
        if (auto* hot = dynamic_cast<CDlgHotBtnSet*>(&d)) {
            ++hotDialogs;
            // Picks button 7, which the saved register row is later checked to hold.
            hot->OnHotButton(7);
            return IDOK;
        }
        auto& dlg = dynamic_cast<CDlgFormirSpiska&>(d);
        d.show();
        QCoreApplication::processEvents();
        // OK without a name only shows the message, so the same dialog goes on being driven.
        dlg.OnOK();  // nothing yet: the name is asked for
        EXPECT_EQ(boxes.Texts().back(), "Введите имя списка оповещения");
        dlg.NameEdit()->setText("Новый");
        dlg.OnChooseFile();
        EXPECT_EQ(dlg.FileEdit()->text().toStdString(), "тревога.wav");
        dlg.OnOK();
        EXPECT_EQ(boxes.Texts().back(), "Пустой список оповещения!!!");
        // The left list shows both; the first moves over.
        EXPECT_EQ(dlg.All().GetItemCount(), 2);
        // Clicking row 0 selects the first subscriber; after the move, each side holds one.
        dlg.All().OnLButtonDown(0);
        dlg.OnMoveRight();
        EXPECT_EQ(dlg.All().GetItemCount(), 1);
        EXPECT_EQ(dlg.Selected().GetItemCount(), 1);
        // Opens the hot-button dialog exactly once, as hotDialogs counts.
        dlg.OnHotButton();
        dlg.OnOK();
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    ASSERT_TRUE(view->Commands().Dispatch(CSpisOpovView::ID_LIST_ADD));
    EXPECT_EQ(hotDialogs, 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Новый"}));
    // The save sets g_bListsChanged, the view shows the new list, and its file holds a alone.
    EXPECT_EQ(g_bListsChanged, 1);
    EXPECT_EQ(ListFile("SP000001"), (std::vector<long>{a}));
    CFoxTblOpovesh reg;
    ASSERT_TRUE(reg.Rewind());
    EXPECT_EQ(reg.m_Hot_num.GetLng(), 7);
    (void)b;
}

// The builder offers the criteria in the start dialog's words, so the one
// an operator picks is the one the start dialog then shows.
TEST_F(SpisOpovViewTest, TheBuilderOffersTheCriteriaInTheStartDialogsWords) {
    Add("Абрамов", "1");
    testutil::WriteFile(root / "opovwave/тревога.wav", "RIFF....");
    Open();
    QStringList offered;
    CDialogRunnerScope runner([&](QDialog& d) -> int {
        if (auto* files = dynamic_cast<CDlgOpovFileGet*>(&d)) {
            files->OnOK();
            return IDOK;
        }
        auto& dlg = dynamic_cast<CDlgFormirSpiska&>(d);
        QComboBox* krit = dlg.findChild<QComboBox*>();
        // A builder with no combo box is cancelled, so offered stays empty and the next check
        // fails.
        if (!krit) return IDCANCEL;
        for (int i = 0; i < krit->count(); ++i) offered << krit->itemText(i);
        krit->setCurrentIndex(krit->findText("Абонент дослушал сообщение"));
        dlg.NameEdit()->setText("Дежурные");
        dlg.OnChooseFile();
        dlg.All().OnLButtonDown(0);
        dlg.OnMoveRight();
        dlg.OnOK();
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    ASSERT_TRUE(view->Commands().Dispatch(CSpisOpovView::ID_LIST_ADD));
    EXPECT_EQ(offered, (QStringList{"Поднятие трубки абонентом", "Абонент дослушал сообщение", "Ввод кода абонентом"}));
    CFoxTblOpovesh reg;
    ASSERT_TRUE(reg.Rewind());
    // Picking the second text stores OPOV_CRIT_HEARD, and a start dialog built on that row shows
    // the same text.
    EXPECT_EQ(reg.m_Krit_opov.GetLng(), OPOV_CRIT_HEARD);
    CDlgStartOpov start(root.Root(), reg, reg.RecNo());
    EXPECT_EQ(start.findChild<QComboBox*>()->currentText().toStdString(), "Абонент дослушал сообщение");
}

TEST_F(SpisOpovViewTest, EditingAListWithoutItsFileIsRefused) {
    ASSERT_TRUE(AddList(root.Root(), 1, "Пропавший", "1.wav", 0, {}));
    // The register row stays but its list file is deleted.
    fsys::DeleteRegularFile(root / "spisopov/SP000001.dbf");
    Open();
    int dialogs = 0;
    CDialogRunnerScope runner([&](QDialog&) {
        ++dialogs;
        return IDCANCEL;
    });
    ASSERT_TRUE(view->Commands().Dispatch(CSpisOpovView::ID_LIST_EDIT));
    ASSERT_TRUE(view->Commands().Dispatch(CSpisOpovView::ID_LIST_CLONE));
    // Edit and clone each stop before any dialog and show one message each, and no change is
    // flagged.
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts().back(),
              "Список отсутствует ,поврежден или нет доступа!!!\r\nРабота со списком невозможна.");
    EXPECT_EQ(g_bListsChanged, 0);
}

TEST_F(SpisOpovViewTest, EditCloneAndDelete) {
    const long a = Add("Абрамов", "1"), b = Add("Борисов", "2");
    ASSERT_TRUE(AddList(root.Root(), 1, "Первый", "1.wav", 2, {b}));
    Open();
    std::string mode;
    CDialogRunnerScope runner([&](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgFormirSpiska&>(d);
        d.show();
        QCoreApplication::processEvents();
        // The members of the list are on the right in both modes.
        EXPECT_EQ(dlg.Selected().GetItemCount(), mode == "edit" ? 1 : 2);
        if (mode == "edit") {
            EXPECT_EQ(dlg.NameEdit()->text().toStdString(), "Первый");
            // A header click sorts the left list by its column's tag; "И" and "О" have none.
            CFoxLocate* byName = dlg.All().GetTable();
            // Column 2 leaves the left list's table as it was.
            dlg.OnColumnClick(2);
            EXPECT_EQ(dlg.All().GetTable(), byName);
            dlg.All().OnColumnClick(4);  // as the list's header posts it
            // The table switches only once the queued events are processed.
            QCoreApplication::processEvents();
            EXPECT_EQ(dlg.All().GetTable(), &dlg.Builder().A().m_tagNumber1);
            dlg.OnMoveAllRight();
        } else {
            EXPECT_EQ(dlg.NameEdit()->text().toStdString(), "");
            dlg.NameEdit()->setText("Второй");
            dlg.FileEdit()->setText("2.wav");
        }
        dlg.OnOK();
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    mode = "edit";
    // Double-clicking record 1 edits it; moving all members right adds a, so the file becomes a,
    // b.
    view->OnRecordDblClk(1);
    EXPECT_EQ(ListFile("SP000001"), (std::vector<long>{a, b}));
    mode = "clone";
    ASSERT_TRUE(view->Commands().Dispatch(CSpisOpovView::ID_LIST_CLONE));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Первый", "Второй"}));
    EXPECT_EQ(ListFile("SP000002"), (std::vector<long>{a, b}));
    // The queued answer confirms the delete question, and the page is left with one row.
    boxes.PushAnswer(IDOK);
    ASSERT_TRUE(view->Commands().Dispatch(CSpisOpovView::ID_LIST_DELETE));
    EXPECT_EQ(boxes.Texts().back(), "Удалить список?");
    EXPECT_EQ(view->GetPageRowCount(), 1);
}

}  // namespace
