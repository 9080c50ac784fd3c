// The external-base view over lines of the test's own: its columns (the
// organisation only for bases with `firma`), status texts and colours, the
// context menu with its enable states, the commands wired to the logic, the
// schedule dialog.
#include <QAction>
#include <QMenu>
#include <QTimeEdit>

#include "ExtRig.h"
#include "notify/extbase/DlgRaspExtOpv.h"
#include "notify/extbase/ExtOpovView.h"
#include "notify/run/RunRig.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace {
using namespace exttest;
using runtest::CFakeLines;

class ExtViewTest : public jobtest::JobTest {
protected:
    // PrepareExtFolder gives the view a control record open all week with nothing handed over,
    // plus the empty base. The view is built after it so that OnInitialUpdate finds them.
    void SetUp() override {
        JobTest::SetUp();
        PrepareExtFolder(root.Path());
        // g_ActiveView is a global, so its previous value is kept and put back in TearDown.
        m_prevView = g_ActiveView;
        g_ActiveView = 6;
        // The switch callback answers "OK" to every command.
        view = std::make_unique<CExtOpovView>(nullptr, &lines, [](const std::string&) { return std::string("OK"); });
        view->OnInitialUpdate();
    }
    void TearDown() override {
        // The view is destroyed first, while the dialog runner and the global it may use are still
        // in place.
        view.reset();
        SetDialogRunner({});
        g_ActiveView = m_prevView;
        JobTest::TearDown();
    }
    void Tick() {
        // One timer tick stands for one second: the clock moves on before the view polls.
        Clock::Advance(1000);
        view->OnTimer(CExtOpovView::kTimer);
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        // Columns are numbered from 1 to GetColumnCount().
        for (int c = 1; c <= view->GetColumnCount(); ++c) out.push_back(view->GetColumn(c)->m_strTitle);
        return out;
    }

    // Two fake lines, on which the view's calls open and are finished by the test.
    CFakeLines lines{2};
    std::unique_ptr<CExtOpovView> view;
    int m_prevView = 1;
};

TEST_F(ExtViewTest, StatusTextsAndColours) {
    const std::pair<int, const char*> cases[] = {{0, "--------"},      {2, "занято"},    {3, "нет ответа"},
                                                 {6, "оповещ недосл."}, {7, "попытка"},   {8, "оповещен"},
                                                 {9, "остановлено"},    {5, "sdbgfksdhgvksd"}};
    for (const auto& [status, text] : cases) EXPECT_EQ(CExtOpovView::StatusText(status), text) << status;

    MakeBase("b1", {{"2000001", "", "Завод"}});
    SetControl("b1", true, true);
    Tick();
    ASSERT_TRUE(view->Core().Running());
    // After the first tick the handed-over base is running and its single row is in a call, so the
    // current row's status reads "попытка".
    CFoxTblExtopv& t = view->Core().Rows().Table();
    ASSERT_TRUE(t.Goto(1));
    EXPECT_EQ(view->GetCalcText(1), "попытка");
    COLORREF text = RGB(1, 2, 3), back = RGB(4, 5, 6);
    // Column 2 is the status column: its text colour becomes kCalling while the row is being
    // called.
    view->GetCellColors(view->GetColumn(2), &text, &back);
    EXPECT_EQ(text, CExtOpovView::kCalling);
    text = RGB(1, 2, 3);
    view->GetCellColors(view->GetColumn(1), &text, &back);
    EXPECT_EQ(text, RGB(1, 2, 3)) << "only the status column is coloured";
}

TEST_F(ExtViewTest, TheOrganisationColumnOnlyForBasesWithFirma) {
    const std::vector<std::string> withFirma = {"Номер",  "Статус",  "Организация",      "Очер",
                                                "Занято", "Неотвеч", "Недосл",           "Время оповещения",
                                                "Последняя попытка", "Время смс"};
    // Before any hand-over the view shows the empty base, which has `firma`, so "Организация" is
    // the third column.
    EXPECT_EQ(Titles(), withFirma) << "the empty base has the field";
    MakeBase("plain", {{"2000001"}}, false);
    SetControl("plain", true, true);
    Tick();
    std::vector<std::string> without = withFirma;
    // Handing over a base without `firma` drops the third column and keeps the others in order.
    without.erase(without.begin() + 2);
    EXPECT_EQ(Titles(), without);
}

TEST_F(ExtViewTest, TheMenuAndItsCommands) {
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    std::vector<std::string> items;
    for (QAction* a : menu->actions()) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Текущее состояние", "Flag B_US", "START", "Остановить оповещение",
                                               "Импорт из текста", "Входной текст в  Dos коде", "Создать отчёт",
                                               "Дооповестить", "Редактирование расписания"}));
    CCommandRouter& c = view->Commands();
    // These commands write the control record directly, as the outside program would.
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_SET_BUS));
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_SET_START));
    EXPECT_TRUE(ReadControl().busy);
    EXPECT_TRUE(ReadControl().start);
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_RESET_START));
    EXPECT_FALSE(ReadControl().start);

    // "Входной текст в  Dos коде" flips the setting and shows its check mark.
    EXPECT_TRUE(c.IsChecked(CExtOpovView::ID_EXT_DOS_CODE));
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_DOS_CODE));
    EXPECT_FALSE(c.IsChecked(CExtOpovView::ID_EXT_DOS_CODE));

    // The import through the view: the file the operator chose, then the run.
    testutil::WriteFile(data.Dir("in.txt"), "\"2000011\",\"Завод\",\"FIL:hello\"\r\n");
    // m_chooseFile stands in for the file dialog, so the import reads the file the test wrote.
    view->m_chooseFile = [this] { return data.Dir("in.txt"); };
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_IMPORT));
    Tick();
    ASSERT_TRUE(view->Core().Running());
    // While a base runs, import, report and re-notify are disabled.
    for (UINT id : {CExtOpovView::ID_EXT_IMPORT, CExtOpovView::ID_EXT_REPORT, CExtOpovView::ID_EXT_RENOTIFY})
        EXPECT_FALSE(c.IsEnabled(id)) << id;
    ASSERT_EQ(lines.open.size(), 1u);
    // Ending the only call as notified finishes the single row. It takes two more ticks for the
    // state to reach finished.
    lines.Finish(lines.open[0].cookie, CALL_RESULT_NOTIFIED);
    Tick();
    Tick();
    EXPECT_EQ(view->Core().State(), extbase::EXT_VIEW_FINISHED);
    EXPECT_TRUE(c.IsEnabled(CExtOpovView::ID_EXT_REPORT));

    // The report, opened when the operator says so.
    std::string opened;
    view->m_openText = [&](const std::string& f) { opened = f; };
    // The IDOK answer to the report's message box is what makes the view pass the file to
    // m_openText.
    boxes.PushAnswer(IDOK);
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_REPORT));
    EXPECT_FALSE(opened.empty());
    EXPECT_NE(cp::Cp1251ToUtf8(testutil::ReadFile(opened)).find("оповещен"), std::string::npos);
    // Nothing left to notify.
    boxes.Clear();
    // Re-notify with every row done only shows the end message.
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_RENOTIFY));
    EXPECT_TRUE(boxes.Contains("Оповещение окончено!"));
    // A missing import file: the error, nothing else.
    boxes.Clear();
    view->m_chooseFile = [this] { return data.Dir("none.txt"); };
    ASSERT_TRUE(c.Dispatch(CExtOpovView::ID_EXT_IMPORT));
    // A missing file shows this error box and starts no run.
    EXPECT_TRUE(boxes.Contains("Файл отсутствует ,поврежден или нет доступа!!!\r\nРабота невозможна."));
}

TEST_F(ExtViewTest, TheScheduleDialogWritesEachDay) {
    // The runner replaces the dialog's exec. Dialog day 0 is written to Work(1), and days left
    // alone keep the "00:00-23:59" that PrepareExtFolder wrote.
    SetDialogRunner([](QDialog& d) {
        auto& dlg = static_cast<CDlgRaspExtOpv&>(d);
        EXPECT_EQ(dlg.From(0)->time(), QTime(0, 0));
        EXPECT_EQ(dlg.To(0)->time(), QTime(23, 59));
        dlg.From(0)->setTime(QTime(8, 0));
        dlg.To(0)->setTime(QTime(17, 30));
        return static_cast<int>(QDialog::Accepted);
    });
    ASSERT_TRUE(view->Commands().Dispatch(CExtOpovView::ID_EXT_SCHEDULE));
    CFoxTblStart c;
    ASSERT_TRUE(c.Open(extbase::ControlPath(), UM_DELE | UM_RDWR));
    ASSERT_TRUE(c.Goto(1));
    EXPECT_EQ(txt::Trim(c.Work(1).GetString()), "08:00-17:30");
    EXPECT_EQ(txt::Trim(c.Work(7).GetString()), "00:00-23:59");
}

}  // namespace
