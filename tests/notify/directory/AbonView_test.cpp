// The subscriber directory view driven through its commands, with the card and
// the search dialog answered by the test.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "notify/NotifyFixture.h"
#include "notify/directory/AbonView.h"
#include "notify/directory/DlgAbonEdit.h"
#include "notify/directory/DlgSearchParam.h"
#include "platform/FileSys.h"
#include "platform/Process.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace {

class AbonViewTest : public notifytest::NotifyFixture {
protected:
    // Shows the view and lets pending events run before OnInitialUpdate, then delivers a single
    // timer tick with id 1. Every test reads the page only after this whole sequence.
    void Open() {
        view = std::make_unique<CAbonView>();
        view->resize(1200, 500);
        view->show();
        QCoreApplication::processEvents();
        view->OnInitialUpdate();
        view->OnTimer(1);
    }
    // Collects the text of one column for each row of the current page, top to bottom. Column
    // numbers start at 1, the same as in GetColumn.
    std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int row = 0; row < view->GetPageRowCount(); ++row) out.push_back(view->GetColumn(column)->Cell(row).strText);
        return out;
    }
    std::unique_ptr<CAbonView> view;
};

// The two subscribers are added out of surname order, so the page order can only come from the
// view's sorting.
TEST_F(AbonViewTest, ShowsEveryColumnInSurnameOrder) {
    Add("Сидоров", "300");
    Add("Абрамов", "100", "Анна", "ИТ", true);
    Open();
    EXPECT_EQ(view->DocumentTitle(), "Работа с абонентами (по фамилии)");
    ASSERT_EQ(view->GetColumnCount(), 11);
    const char* titles[] = {"V", "Фамилия ", "Имя ", "Номер основной", "Номер доп. ", "Отдел", "Должность",
                            "Номер SMS", "Код отв.", "Неоповещ.", "Последняя редакция"};
    const int widths[] = {30, 180, 110, 120, 120, 160, 160, 120, 60, 80, 190};
    // Columns are numbered 1 to 11, so column c is checked against titles[c - 1] and widths[c -
    // 1].
    for (int c = 1; c <= 11; ++c) {
        EXPECT_EQ(view->GetColumn(c)->m_strTitle, titles[c - 1]) << c;
        EXPECT_EQ(view->GetColumn(c)->m_nWidth, widths[c - 1]) << c;
    }
    // Sort tags on V, surname, main number, department and position only.
    for (int c : {1, 2, 4, 6, 7}) EXPECT_NE(view->GetColumn(c)->m_pTag, nullptr) << c;
    for (int c : {3, 5, 8, 9, 10, 11}) EXPECT_EQ(view->GetColumn(c)->m_pTag, nullptr) << c;
    // Абрамов was added second but is shown first.
    EXPECT_EQ(Column(2), (std::vector<std::string>{"Абрамов", "Сидоров"}));
    // Only Абрамов was added with the fifth argument true, and only his row shows "+" in column 1.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"+", ""}));
    EXPECT_EQ(view->GetCalcText(3), "---");
}

TEST_F(AbonViewTest, AddEditAndDeleteThroughTheMenu) {
    Add("Борисов", "200");
    Open();
    // Add: the new subscriber becomes the cursor.
    int cards = 0;
    // Answers every card the view opens. A new card gets the surname "Авдеев" and main number
    // "100", and an existing card gets main number "999". Field 1051 holds the surname and field
    // 1053 the main number, as the card test below shows.
    CDialogRunnerScope runner([&](QDialog& d) {
        auto& card = dynamic_cast<CDlgAbonEdit&>(d);
        ++cards;
        if (card.Card().IsNew()) {
            card.Field(1051)->setText("Авдеев");
            card.Field(1053)->setText("100");
        } else {
            card.Field(1053)->setText("999");
        }
        card.OnOK();
        // OnOK can refuse to accept, for example on an empty main number, so the runner passes
        // back the dialog's own outcome rather than always IDOK.
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    view->m_arrMarked = {1};  // marks go with an added subscriber
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_ABON_ADD));
    EXPECT_TRUE(view->m_arrMarked.empty());
    EXPECT_EQ(Column(2), (std::vector<std::string>{"Авдеев", "Борисов"}));
    // Record numbers follow insertion order. Борисов is record 1, so the added Авдеев is record 2
    // even though he is shown in the first row.
    EXPECT_EQ(view->m_nCurRecNo, 2);
    // Edit the cursor record.
    ASSERT_TRUE(view->Commands().IsEnabled(CAbonView::ID_ABON_EDIT));
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_ABON_EDIT));
    // The edit goes to the cursor record, Авдеев, so the first row's main number becomes "999".
    EXPECT_EQ(Column(4), (std::vector<std::string>{"999", "200"}));
    // A double click opens the card of that record, which then is the cursor.
    view->OnRecordDblClk(1);
    // Three cards have been opened: one by add, one by edit and one by the double click on
    // Борисов.
    EXPECT_EQ(cards, 3);
    EXPECT_EQ(view->m_nCurRecNo, 1);
    // Delete asks first; Cancel keeps it.
    boxes.PushAnswer(IDCANCEL);
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_ABON_DELETE));
    EXPECT_EQ(view->GetPageRowCount(), 2);
    boxes.PushAnswer(IDOK);
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_ABON_DELETE));
    EXPECT_EQ(boxes.Texts().back(), "Удалить абонента из списка?");
    EXPECT_EQ(Column(2), (std::vector<std::string>{"Авдеев"}));
}

TEST_F(AbonViewTest, SearchesRememberTheirTextAndSayWhenNothingIsFound) {
    // Only Петров gets number "7" and the other three get "1", so a number search for "7" has a
    // single match.
    for (const char* f : {"Абрамов", "Борисов", "О'Нил", "Петров"}) Add(f, f == std::string("Петров") ? "7" : "1");
    Open();
    std::string typed;
    std::string shown;
    // Records the text the dialog was opened with, then replaces it with whatever the test has
    // typed.
    CDialogRunnerScope runner([&](QDialog& d) {
        auto& s = dynamic_cast<CDlgSearchParam&>(d);
        shown = s.Text();
        s.SetText(typed);
        return IDOK;
    });
    // The lowercase text with an apostrophe finds О'Нил, record 3, and is remembered under
    // ПОИСК_FAM in upper case.
    typed = "о'н";
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_SEARCH_BY_NAME));
    EXPECT_EQ(view->m_nCurRecNo, 3);  // О'Нил
    EXPECT_EQ(GetProfileString(kSettingsSection, "ПОИСК_FAM"), "О'Н");
    // A text that matches nothing shows "НЕ НАЙДЕНО!". The dialog still opens with the text
    // remembered from the previous search.
    typed = "ЯЯ";
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_SEARCH_BY_NAME));
    EXPECT_EQ(shown, "О'Н");  // the last text comes back
    EXPECT_EQ(boxes.Texts().back(), "НЕ НАЙДЕНО!");
    // The number search keeps its own text under ПОИСК_NUM, separate from the surname search.
    typed = "7";
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_SEARCH_BY_NUMBER));
    EXPECT_EQ(view->m_nCurRecNo, 4);  // Петров
    EXPECT_EQ(GetProfileString(kSettingsSection, "ПОИСК_NUM"), "7");
}

TEST_F(AbonViewTest, APlainUserCanNeitherEditNorSeeTheCommands) {
    Add("Петров", "1");
    Open();
    // The access level is lowered only after Open, and only the commands are checked under it.
    g_AccessLevel = ACCESS_USER;
    int cards = 0;
    CDialogRunnerScope runner([&](QDialog&) {
        ++cards;
        return IDCANCEL;
    });
    for (UINT id : {CAbonView::ID_ABON_ADD, CAbonView::ID_ABON_EDIT, CAbonView::ID_ABON_DELETE,
                    CAbonView::ID_SEARCH_BY_NAME, CAbonView::ID_ABON_EXPORT})
        EXPECT_FALSE(view->Commands().IsEnabled(id)) << id;
    // These calls skip the command table, so the view's own access check decides. No card opens,
    // and two boxes appear, the last one with the admin-only text.
    view->OnRecordDblClk(1);  // the double click does not pass through the menu
    view->OnAdd();
    EXPECT_EQ(cards, 0);
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts().back(), "Доступно только для администратора !!!!");
    // Enabling is read at query time, so restoring the admin level turns the add command on again
    // at once.
    g_AccessLevel = ACCESS_ADMIN;
    EXPECT_TRUE(view->Commands().IsEnabled(CAbonView::ID_ABON_ADD));
}

TEST_F(AbonViewTest, TheMenuHasItsItemsAndTheOneOffNotificationIsGreyedDuringARun) {
    Add("Петров", "1");
    Open();
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    QStringList texts;
    // Separators are skipped. The expected texts keep their trailing spaces exactly.
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Поиск по", "Редактировать ", "Добавить", "Удалить", "Оповестить выбраных",
                                  "В текстовый файл"}));
    EXPECT_TRUE(view->Commands().IsEnabled(CAbonView::ID_NOTIFY_SELECTED));
    // With g_NotifyIdle at 0 the one-off notification is greyed. The value is set back to 1 before
    // the export steps.
    g_NotifyIdle = 0;
    EXPECT_FALSE(view->Commands().IsEnabled(CAbonView::ID_NOTIFY_SELECTED));
    g_NotifyIdle = 1;
    // Export: the question after the file is written; Cancel opens nothing.
    boxes.PushAnswer(IDCANCEL);
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_ABON_EXPORT));
    EXPECT_EQ(boxes.Texts().back().find("Отчёт успешно сформирован\r\n\r\n"), 0u);
    EXPECT_EQ(fsys::ListDir(root / "REPORT", "SPIS_*.txt").size(), 1u);
}

// "Открыть в текстовом редакторе" answered with OK where no text viewer can be
// started: the operator is told, with the file.
TEST_F(AbonViewTest, OpeningTheExportWithoutATextViewerSaysSo) {
    Add("Петров", "1");
    Open();
    // Points the viewer at a path that does not exist, so starting it must fail. The variable is
    // unset right after the dispatch so it does not reach other tests.
    setenv("LR_TEXT_VIEWER", (root / "no-such-viewer").c_str(), 1);
    boxes.PushAnswer(IDOK);
    ASSERT_TRUE(view->Commands().Dispatch(CAbonView::ID_ABON_EXPORT));
    unsetenv("LR_TEXT_VIEWER");
    // The first box is the question. The second must start with proc::kNoTextViewer and name the
    // exported file.
    ASSERT_EQ(boxes.Count(), 2u);
    const auto files = fsys::ListDir(root / "REPORT", "SPIS_*.txt");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(boxes.Texts()[1].rfind(proc::kNoTextViewer, 0), 0u) << boxes.Texts()[1];
    EXPECT_NE(boxes.Texts()[1].find(files[0].name), std::string::npos) << boxes.Texts()[1];
}

}  // namespace

namespace {

using AbonCardDialogTest = notifytest::NotifyFixture;

TEST_F(AbonCardDialogTest, TheCardStaysOpenWithoutAMainNumberAndSavesThePickedDate) {
    const long id = Add("Петров", "111");
    // The card is opened by record number, taken from the subscriber id through RecnoOf.
    CDlgAbonEdit dlg(RecnoOf(id));
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Редактирование абонента");
    EXPECT_EQ(dlg.Field(1051)->text().toStdString(), "Петров");
    // Field 1056 shows the subscriber id and cannot be edited.
    EXPECT_EQ(dlg.Field(1056)->text().toStdString(), std::to_string(id));
    EXPECT_TRUE(dlg.Field(1056)->isReadOnly());
    EXPECT_EQ(dlg.Field(1055)->maxLength(), 3);
    EXPECT_EQ(dlg.Field(1054)->maxLength(), 11);
    EXPECT_FALSE(dlg.Card().m_bDateChanged);  // loading is no change
    // A main number of spaces only counts as empty, so OnOK leaves the dialog unaccepted and shows
    // the warning.
    dlg.Field(1053)->setText("  ");
    dlg.OnOK();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts().back(), "Поле \"Номер основной\" неможет быть пустым !!!");
    dlg.Field(1053)->setText("222");
    // Ticking the date box and picking a date sets m_bDateChanged. The date is stored as
    // dd.mm.yyyy.
    dlg.DateCheck()->setChecked(true);
    dlg.DatePicker()->setDate(QDate(2031, 5, 17));
    EXPECT_TRUE(dlg.Card().m_bDateChanged);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // A fresh table object is positioned on the id through m_tagUniccod, so the checks read what
    // the card actually wrote.
    CFoxTblAbonent t;
    ASSERT_TRUE(t.m_tagUniccod.Seek("==", id));
    EXPECT_EQ(t.m_Number1.GetString(), "222");
    EXPECT_EQ(t.m_No_opvdat.GetString(), "17.05.2031");
}

// "Адрес" takes several lines (Enter starts a new one) while Tab goes on to the
// next control, so VIP and OK are reached by keyboard and no tab is stored.
TEST_F(AbonCardDialogTest, TabInTheAddressMovesOnAndEnterStartsANewLine) {
    const long id = Add("Петров", "111");
    CDlgAbonEdit dlg(RecnoOf(id));
    dlg.show();
    dlg.activateWindow();
    // The key clicks need an active window, so the test waits for activation before typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto* adres = dlg.findChild<QPlainTextEdit*>();  // "Адрес", the card's one edit of several lines
    ASSERT_NE(adres, nullptr);
    adres->setFocus();
    adres->insertPlainText(QString::fromUtf8("ул. Ленина"));
    // Return inserts a line break inside the address instead of accepting the dialog.
    QTest::keyClick(adres, Qt::Key_Return);
    adres->insertPlainText(QString::fromUtf8("д. 5"));
    EXPECT_TRUE(dlg.isVisible()) << "Enter stays in the address";

    QTest::keyClick(adres, Qt::Key_Tab);
    EXPECT_EQ(dlg.focusWidget(), dlg.VipCheck());
    // On from VIP by Tab alone: OK is reached.
    QPushButton* ok = nullptr;
    // Tabs on from VIP at most ten times, looking for a push button whose text contains "OK". The
    // bound stops the loop if the focus cycles without ever reaching it.
    for (int i = 0; i < 10 && !ok; ++i) {
        QTest::keyClick(dlg.focusWidget(), Qt::Key_Tab);
        auto* button = qobject_cast<QPushButton*>(dlg.focusWidget());
        if (button && button->text().contains("OK", Qt::CaseInsensitive)) ok = button;
    }
    ASSERT_NE(ok, nullptr) << "OK is reached by Tab";
    // The address holds its two lines and no tab.
    EXPECT_EQ(adres->toPlainText().toStdString(), "ул. Ленина\nд. 5");
    // Space presses the focused OK button, which accepts the card.
    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    CFoxTblAbonent t;
    ASSERT_TRUE(t.m_tagUniccod.Seek("==", id));
    const std::string stored = t.m_Adres.GetString();
    // Only the absence of a tab and the presence of both lines are checked, not the exact
    // separator between them.
    EXPECT_EQ(stored.find('\t'), std::string::npos) << stored;
    EXPECT_NE(stored.find("ул. Ленина"), std::string::npos) << stored;
    EXPECT_NE(stored.find("д. 5"), std::string::npos) << stored;
}

}  // namespace
