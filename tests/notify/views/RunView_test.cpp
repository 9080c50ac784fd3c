// The start form, the start dialog and the run view over the test's own lines:
// a list started from its hot button runs to its end in the run view, with the
// status texts and colours of its rows, the run flags the frame greys its view
// commands by, stop and continue, sorting and the exported report.
#include <QComboBox>
#include <QMenu>
#include <filesystem>

#include "ViewRig.h"
#include <QLabel>

#include "notify/directory/AbonView.h"
#include "notify/views/DlgEndOpovSpis.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"

namespace {
using namespace viewtest;

// Three subscribers listed in alphabetical order of surname, with the numbers 2000001 to 2000003.
// The tests below refer to them as records 1, 2 and 3 and check job rows by these numbers.
std::vector<Sub> ThreeSubscribers() {
    return {Sub{"Абрамов", "2000001"}, Sub{"Борисов", "2000002"}, Sub{"Волков", "2000003"}};
}

// The report is written in CP1251 under the name plus ".txt". Converting it to UTF-8 lets the
// tests search it with this file's UTF-8 literals.
std::string ExportedText(const std::string& name) { return cp::Cp1251ToUtf8(testutil::ReadFile(name + ".txt")); }

// Only the first list is bound to a hot button (3). The second passes 0, so every other button
// stays disabled with empty text, while the lists combo still holds both lists.
TEST_F(ViewTest, HotButtonsShowTheBoundListsOnly) {
    MakeList(ThreeSubscribers(), 3, "Первый");
    MakeList({Sub{"Громов", "2000004"}}, 0, "Без кнопки");
    MakeViews();
    // Buttons are numbered 1..kHotButtons inclusive, and the streamed n names the button that
    // fails.
    for (int n = 1; n <= COpovStartCore::kHotButtons; ++n) {
        EXPECT_EQ(start->HotButton(n)->isEnabled(), n == 3) << n;
        EXPECT_EQ(start->HotButton(n)->text().toStdString(), n == 3 ? "Первый" : "") << n;
    }
    // Index 1 holds the second list made, so the combo keeps the order in which the lists were
    // created.
    ASSERT_EQ(start->Lists()->count(), 2);
    EXPECT_EQ(start->Lists()->itemText(1).toStdString(), "Без кнопки");
}

TEST_F(ViewTest, AJobStartedFromItsHotButtonRunsToItsEndInTheRunView) {
    MakeList(ThreeSubscribers());
    MakeViews();
    // Button 3 is MakeList's default hot button. StartHot accepts the start dialog through the
    // dialog runner.
    StartHot(3);
    // A non-empty job folder shows that the start created a job for this run.
    ASSERT_FALSE(g_strJobFolder.empty());
    EXPECT_EQ(g_bOpovRunning, 1);
    // The run view is shown: the frame's view commands are greyed from here on.
    EXPECT_EQ(g_NotifyIdle, 0);
    // The title carries the start date and time taken from the test clock, with the doubled spaces
    // kept exactly.
    EXPECT_EQ(view->ViewTitle(), "Отчёт по оповещению от  05.03.2027  14:07  ");
    // Thirteen columns for a job table that has the line and code columns. The console-table test
    // below drops those two and gets 11.
    EXPECT_EQ(view->GetColumnCount(), 13);
    EXPECT_EQ(view->GetColumn(3)->m_strTitle, "Статус");

    Tick();  // the first tick begins the run and shows the table
    EXPECT_TRUE(view->Engine().Running());
    // Before any call, the status text is a single space, not an empty string.
    EXPECT_EQ(StatusText(1), " ");
    Tick();  // two lines: rows 1 and 2 are called
    // The fixture's CFakeLines has two lines, so only rows 1 and 2 of the three are dialled on
    // this tick.
    ASSERT_EQ(lines.open.size(), 2u);
    EXPECT_EQ(StatusText(1), "попытка");
    EXPECT_EQ(StatusColour(1), COpoveshView::kCalling);
    // Nobody is notified yet, so all 3 rows count as not notified.
    EXPECT_EQ(view->DocumentTitle(), "Всего 3.   Оповещено 0.   Не оповещено 3.");
    // While the run is going, stop is enabled and continue is greyed. The stop test checks the
    // reverse.
    EXPECT_TRUE(view->Commands().IsEnabled(COpoveshView::ID_OPOV_STOP));
    EXPECT_FALSE(view->Commands().IsEnabled(COpoveshView::ID_OPOV_CONTINUE));

    // Finish takes a call's cookie. The first two calls hold cookies 1 and 2, which belong to rows
    // 1 and 2, as the status checks after the next tick show.
    ASSERT_TRUE(lines.Finish(1, CALL_RESULT_NOTIFIED));
    ASSERT_TRUE(lines.Finish(2, CALL_RESULT_BUSY));
    Tick();  // the outcomes are shown; row 3 is called
    EXPECT_EQ(StatusText(1), "оповещен");
    EXPECT_EQ(StatusColour(1), COpoveshView::kNotified);
    // The busy row waits and, a line being free, is called again at once with row 3.
    EXPECT_EQ(view->Engine().Table().m_Cnt_zan.GetLng(), 0);
    ASSERT_TRUE(view->Engine().Table().Goto(2));
    EXPECT_EQ(view->Engine().Table().m_Cnt_zan.GetLng(), 1);
    EXPECT_EQ(StatusText(3), "попытка");
    EXPECT_EQ(g_NotifyIdle, 0);

    // Every call of the rest ends with a busy line until its limit removes it.
    int ticks = 0;
    // The cap of 100 ticks keeps a run that never ends from hanging the test; the assertion after
    // the loop then fails. The loop walks a copy of lines.open, so a change Finish makes to it
    // does not disturb the iteration.
    while (view->Engine().Running() && ticks++ < 100) {
        for (const auto& c : std::vector<CFakeLines::Call>(lines.open)) lines.Finish(c.cookie, CALL_RESULT_BUSY);
        Tick();
    }
    ASSERT_FALSE(view->Engine().Running());
    EXPECT_EQ(g_bOpovRunning, 0);
    EXPECT_EQ(g_NotifyIdle, 1);  // the frame's view commands are enabled again
    // Row 2 ends as removed once its busy tries reach the limit.
    EXPECT_EQ(StatusText(2), "удалён");
    EXPECT_EQ(StatusColour(2), COpoveshView::kRemoved);
    bool endShown = false;
    // rfind at position 0 tests for a prefix. The end message may sit in any recorded box, and the
    // part in parentheses is not checked.
    for (const std::string& t : boxes.Texts()) endShown = endShown || t.rfind("Оповещение окончено (", 0) == 0;
    EXPECT_TRUE(endShown);
    // The end exported the report with the final outcomes and offered it.
    ASSERT_EQ(opened.size(), 1u);
    const std::string text = cp::Cp1251ToUtf8(testutil::ReadFile(opened[0]));
    // The report's counters are fixed-width fields on CRLF-ended lines: 1 notified and 2 not
    // notified after this run.
    EXPECT_NE(text.find("Оповещено :          1\r\nНе оповещено:          2"), std::string::npos) << text;
    EXPECT_NE(text.find("|оповещен|"), std::string::npos);
    EXPECT_NE(text.find("|занято  |"), std::string::npos);
}

TEST_F(ViewTest, StopMarksTheCallsInProgressAndContinueDialsThemAgain) {
    MakeList(ThreeSubscribers());
    MakeViews();
    StartHot(3);
    Tick();
    Tick();
    ASSERT_EQ(lines.open.size(), 2u);
    // Dispatch returns true when the view handled the command.
    ASSERT_TRUE(view->Commands().Dispatch(COpoveshView::ID_OPOV_STOP));
    EXPECT_FALSE(view->Engine().Running());
    EXPECT_EQ(g_NotifyIdle, 1);
    // Both calls in progress become "остановлено". Row 3 was never dialled, so it keeps its single
    // space.
    EXPECT_EQ(StatusText(1), "остановлено");
    EXPECT_EQ(StatusText(2), "остановлено");
    EXPECT_EQ(StatusText(3), " ");
    EXPECT_FALSE(view->Commands().IsEnabled(COpoveshView::ID_OPOV_STOP));
    EXPECT_TRUE(view->Commands().IsEnabled(COpoveshView::ID_OPOV_CONTINUE));
    // lines.calls records every dial made, so comparing its size across a tick shows whether that
    // tick dialled.
    const size_t before = lines.calls.size();
    Tick();  // a stopped view does not dial
    EXPECT_EQ(lines.calls.size(), before);

    ASSERT_TRUE(view->Commands().Dispatch(COpoveshView::ID_OPOV_CONTINUE));
    EXPECT_TRUE(view->Engine().Running());
    EXPECT_EQ(g_NotifyIdle, 0);
    Tick();
    // After continue, the next tick dials the two stopped rows again on the two free lines.
    EXPECT_EQ(lines.calls.size(), before + 2);
    EXPECT_EQ(StatusText(1), "попытка");
}

TEST_F(ViewTest, SortsShowTheirTitleAndOrder) {
    // The two subscribers are given in reverse alphabetical order, so the name sort has to reorder
    // them.
    MakeList({Sub{"Волков", "1"}, Sub{"Абрамов", "2"}});
    MakeViews();
    StartHot(3);
    Tick();
    struct Case {
        UINT command;
        const char* title;
        // The table index tag that the view's m_pLocate must point to after the command.
        CFoxLocate* order;
    } cases[] = {
        {COpoveshView::ID_SORT_NAME, "Cортировка по фамилии", &view->Engine().Table().m_tagFam},
        {COpoveshView::ID_SORT_DEPT, "Cортировка по отделу", &view->Engine().Table().m_tagOtdel},
        {COpoveshView::ID_SORT_TIME, "Cортировка по времени", &view->Engine().Table().m_tagOpov_time},
        {COpoveshView::ID_SORT_STATUS, "Cортировка по статусу", &view->Engine().Table().m_tagStatus},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(view->Commands().Dispatch(c.command));
        EXPECT_EQ(view->DocumentTitle(), c.title);
        EXPECT_EQ(view->m_pLocate, c.order);
    }
    // Back to the name sort, so the first row of the page is record 2, whose surname comes first.
    view->Commands().Dispatch(COpoveshView::ID_SORT_NAME);
    ASSERT_GE(view->GetPageRowCount(), 1);
    EXPECT_EQ(view->GetPage()[0].nRecNo, 2);  // Абрамов first
    // Statistics stays greyed while the run is going.
    EXPECT_FALSE(view->Commands().IsEnabled(COpoveshView::ID_OPOV_STATS));
}

// The menu's items, a sub-menu's as "menu > item", each with its enabled state.
std::vector<std::string> MenuItems(QMenu* menu, const std::string& prefix = std::string()) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
        const std::string text = prefix + a->text().toStdString();
        // A sub-menu's own item is not listed. Its items are listed recursively under the prefix,
        // so the result keeps the menu's depth-first order.
        if (a->menu()) {
            for (const std::string& sub : MenuItems(a->menu(), text + " > ")) out.push_back(sub);
            continue;
        }
        // Disabled items are marked " (greyed)" so that one vector comparison checks both the
        // order and the enabled state.
        out.push_back(text + (a->isEnabled() ? "" : " (greyed)"));
    }
    return out;
}

TEST_F(ViewTest, TheContextMenuHasTheRunViewsItemsInTheirOrder) {
    MakeList(ThreeSubscribers());
    MakeViews();
    StartHot(3);
    Tick();
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    // While running, continue and statistics are greyed, and the rest of the items are enabled.
    EXPECT_EQ(MenuItems(menu.get()),
              (std::vector<std::string>{"остановить", "дооповестить (greyed)", "упорядочить по > Ф.И.О",
                                        "упорядочить по > отделу", "упорядочить по > времени",
                                        "упорядочить по > статусу", "статистика (greyed)", "Создать файл отчета",
                                        "Прослушать звуковой  файл"}));
}

TEST_F(ViewTest, StatusColoursFollowStatusAndQueue) {
    // An arbitrary colour passed as the default. The cases that expect it back show that
    // StatusColor returns the caller's colour when no rule applies.
    const COLORREF plain = RGB(1, 2, 3);
    struct Case {
        long status, queue;
        COLORREF colour;
    } cases[] = {
        {7, 1, COpoveshView::kCalling}, {8, 9, COpoveshView::kNotified}, {2, 8, COpoveshView::kRemoved},
        {7, 8, COpoveshView::kRemoved}, {2, 2, plain},                   {0, 0, plain},
    };
    // From the cases: queue 8 gives removed for status 2 and for status 7; status 8 gives notified
    // even with queue 9; status 7 with queue 1 gives calling; status 2 with queue 2, and 0 with 0,
    // give the default.
    for (const Case& c : cases) EXPECT_EQ(COpoveshView::StatusColor(c.status, c.queue, plain), c.colour) << c.status;
}

TEST_F(ViewTest, AnExportOfTheSameSecondReplacesTheFormerOnlyWhenTheOperatorSaysSo) {
    MakeList(ThreeSubscribers());
    MakeViews();
    StartHot(3);
    Tick();
    // OnMakeReportFile returns the report's base name without ".txt", or an empty string when
    // nothing was exported.
    const std::string first = view->OnMakeReportFile();
    ASSERT_FALSE(first.empty());
    // Overwrites the export with known text, so the test can tell whether a later export replaced
    // it.
    testutil::WriteFile(first + ".txt", "operator's copy");
    boxes.Clear();
    // The clock has not moved, so the next export has the same name and asks first. PushAnswer
    // queues the reply to that box.
    boxes.PushAnswer(IDCANCEL);  // "replace?" — no
    EXPECT_EQ(view->OnMakeReportFile(), "");
    EXPECT_EQ(testutil::ReadFile(first + ".txt"), "operator's copy");
    ASSERT_FALSE(boxes.Texts().empty());
    EXPECT_NE(boxes.Texts()[0].find("Переписать уже существующий файл"), std::string::npos);
    boxes.PushAnswer(IDOK);
    // On IDOK the same name is written again and returned.
    EXPECT_EQ(view->OnMakeReportFile(), first);
    EXPECT_NE(ExportedText(first).find("Абрамов"), std::string::npos);
}

// An export reads the job table to its end and goes back where the table
// stood: on a row, or past its last row (where the run's steps may leave it),
// which is no record to go to and no error of the table engine to show.
TEST_F(ViewTest, AnExportGoesBackWhereTheJobTableStoodWithoutAnError) {
    MakeList(ThreeSubscribers());
    MakeViews();
    StartHot(3);
    Tick();
    CFoxTblReport& r = view->Engine().Table();
    const long count = r.RecCount();
    ASSERT_EQ(count, 3);
    // Two positions are tried: row 2, and count + 1, the position past the last row.
    for (const long where : {2L, count + 1}) {
        SCOPED_TRACE(where);
        if (where <= count) {
            ASSERT_TRUE(r.Goto(where));
        } else {
            // The position past the end is reached by Next from the last row, and RecNo then
            // reports count + 1.
            ASSERT_TRUE(r.Goto(count));
            r.Next();
        }
        ASSERT_EQ(r.RecNo(), where);
        boxes.Clear();
        // Each export gets its own second, so no replace question is asked and the only box
        // expected is the offer.
        Clock::Advance(1000);  // an export of its own second
        ASSERT_TRUE(view->Commands().Dispatch(COpoveshView::ID_MAKE_REPORT));
        // The one box is the offer to open the report.
        std::string shown;
        // Every box's caption and text are collected so that a failing assertion shows them all.
        for (const MessageBoxRequest& b : boxes.Requests()) shown += "[" + b.caption + "] " + b.text + "\n";
        ASSERT_EQ(boxes.Count(), 1u) << shown;
        // A box captioned "LIBFOX" would be an error box raised by the table engine.
        EXPECT_NE(boxes.Requests()[0].caption, "LIBFOX") << shown;
        EXPECT_NE(boxes.Texts()[0].find("Отчёт успешно сформирован"), std::string::npos) << boxes.Texts()[0];
    }
}

TEST_F(ViewTest, AnOldJobOpensWithoutDiallingAndCanBeContinued) {
    MakeList(ThreeSubscribers());
    MakeViews();
    StartHot(3);
    Tick();
    Tick();
    view->Commands().Dispatch(COpoveshView::ID_OPOV_STOP);
    // The folder is kept so the test can check that reopening the job finds the same one.
    const std::string folder = g_strJobFolder;
    // A new program: the start form lists the job and "Открыть" shows it.
    view.reset();
    start.reset();
    lines.ResetLines();
    g_strJobFolder.clear();
    MakeViews();
    ASSERT_GE(start->Jobs()->count(), 1);
    // The start form lists the job as its time with a leading space. The title set on opening,
    // checked below, has no leading space.
    EXPECT_EQ(start->Jobs()->itemText(0).toStdString(), " 05.03.2027  14:07");
    start->OnOpenReport();
    EXPECT_EQ(g_strJobFolder, folder);
    EXPECT_EQ(g_strJobTitle, "05.03.2027  14:07");
    // An opened old job is not running, so the frame's view commands stay enabled.
    EXPECT_EQ(g_NotifyIdle, 1);
    Tick();
    EXPECT_FALSE(view->Engine().Running());
    EXPECT_TRUE(lines.open.empty());
    // Continue restarts the stopped job, and the next tick fills both lines again.
    ASSERT_TRUE(view->Commands().Dispatch(COpoveshView::ID_OPOV_CONTINUE));
    EXPECT_TRUE(view->Engine().Running()) << testing::PrintToString(boxes.Texts());
    Tick();
    EXPECT_EQ(lines.open.size(), 2u);
}

TEST_F(ViewTest, JobFoldersAreListedNewestFirst) {
    // Three folders are named by digits and one, "abc", is not. The core lists the digit names as
    // date and time with a leading space, newest first, and puts the other name last as the name
    // itself.
    for (const char* d : {"2612311159", "abc", "2703051407", "2701010000"})
        std::filesystem::create_directories(data.Dir(std::string("report/") + d));
    COpovStartCore core(g_strRootDir);
    const std::vector<std::string> expected = {" 05.03.2027  14:07", " 01.01.2027  00:00", " 31.12.2026  11:59",
                                               " abc"};
    EXPECT_EQ(core.JobEntries(), expected);
    // FolderOfEntry turns a listed entry back into its folder name; an empty entry gives an empty
    // name.
    EXPECT_EQ(COpovStartCore::FolderOfEntry(" 05.03.2027  14:07"), "2703051407");
    EXPECT_EQ(COpovStartCore::FolderOfEntry(""), "");
    // An entry of blanks names no job, so OpenOldJob returns false.
    EXPECT_FALSE(core.OpenOldJob("   "));
}

TEST_F(ViewTest, NoCallsKeepsTheOperatorsSmsChoice) {
    CStartOpovCore core(g_strRootDir);
    core.m_strFirstMessage = "msg.wav";
    // Both prior choices are tried. OnNoCalls(true) forces SMS on and disables the choice;
    // OnNoCalls(false) restores whatever the operator had and enables it again.
    for (bool chosen : {false, true}) {
        core.m_bSendSms = chosen;
        core.OnNoCalls(true);
        EXPECT_TRUE(core.m_bSendSms);
        EXPECT_FALSE(core.m_bSendSmsEnabled);
        core.OnNoCalls(false);
        EXPECT_EQ(core.m_bSendSms, chosen);
        EXPECT_TRUE(core.m_bSendSmsEnabled);
    }
}

TEST_F(ViewTest, TheStartChecksTheMessageUnlessItSendsSmsOnly) {
    struct Case {
        const char* message;
        bool smsOnly;
        bool ok;
    } cases[] = {{"missing.wav", false, false}, {"missing.wav", true, true}, {"../dbfs/abonent.dbf", false, false},
                 {"msg.wav", false, true}};
    // Only msg.wav exists in opovwave, so only the last case finds its message.
    testutil::WriteFile(data.Dir("opovwave/msg.wav"), "x");
    for (const Case& c : cases) {
        boxes.Clear();
        // A fresh core for each case, and boxes cleared before it, so the box count belongs to
        // that case alone.
        CStartOpovCore core(g_strRootDir);
        core.m_strFirstMessage = c.message;
        core.m_bSmsOnly = c.smsOnly;
        EXPECT_EQ(core.OnOK(), c.ok) << c.message;
        if (!c.ok) {
            ASSERT_EQ(boxes.Count(), 1u);
            // The box text begins with this prefix and quotes the message name before " не
            // найден".
            EXPECT_EQ(boxes.Texts()[0].rfind("Файл оповещения \"", 0), 0u);
            EXPECT_NE(boxes.Texts()[0].find("\" не найден"), std::string::npos);
        }
    }
}

TEST_F(ViewTest, AListThinnedToNobodyDoesNotStart) {
    MakeList(ThreeSubscribers());
    MakeViews();
    // The runner answers each dialog in turn. The thinning dialog double-clicks all three rows
    // away and presses OK; the start dialog first opens the list (OnShowList), then presses OK.
    CDialogRunnerScope runner([](QDialog& d) {
        if (auto* thin = dynamic_cast<CDlgEndOpovSpis*>(&d)) {
            EXPECT_EQ(thin->Core().Subscribers().RecCount(), 3);
            for (long r = 1; r <= 3; ++r) thin->OnDblClkList(r);
            thin->OnBnClickedOk();
            return IDOK;
        }
        auto* s = dynamic_cast<CDlgStartOpov*>(&d);
        // Any other dialog is cancelled.
        if (!s) return IDCANCEL;
        s->OnShowList();
        s->OnOK();
        return s->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    start->HotButton(3)->click();
    // The empty-list message uses CRLF between its two lines.
    EXPECT_TRUE(boxes.Contains("Список оповещения пуст...\r\nОповещение невозможно..."));
    EXPECT_EQ(g_bOpovRunning, 0);
    EXPECT_EQ(view->ViewTitle(), "");  // the run view was not shown
}

TEST_F(ViewTest, AThinnedListStartsWithTheRemainingMembers) {
    MakeList(ThreeSubscribers());
    MakeViews();
    CDialogRunnerScope runner([](QDialog& d) {
        if (auto* thin = dynamic_cast<CDlgEndOpovSpis*>(&d)) {
            // Double-clicking row 2 takes the middle subscriber out. The job then keeps the other
            // two in their order.
            thin->OnDblClkList(2);
            thin->OnBnClickedOk();
            return IDOK;
        }
        auto* s = dynamic_cast<CDlgStartOpov*>(&d);
        s->OnShowList();
        s->OnOK();
        return s->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    start->HotButton(3)->click();
    const std::vector<jobtest::Row> rows = Rows(g_strJobFolder);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number1, "2000001");
    EXPECT_EQ(rows[1].number1, "2000003");
}

}  // namespace

namespace {
using namespace viewtest;

TEST_F(ViewTest, TheDirectorysOneOffStartNotifiesTheMarkedSubscribersInMarkingOrder) {
    const std::vector<Sub> subs = ThreeSubscribers();
    // Add puts the subscribers in the directory without making a list.
    for (const Sub& s : subs) Add(s);
    // vrem_opov.wav is the message that the one-off start's dialog shows, as checked below.
    testutil::WriteFile(data.Dir("opovwave/vrem_opov.wav"), jobtest::MessageFile(std::vector<uint8_t>(4000, 127)));
    MakeViews();
    CAbonView abon;
    abon.resize(900, 300);
    // The initial update and a first timer tick fill the directory view before subscribers are
    // marked.
    abon.OnInitialUpdate();
    abon.OnTimer(1);
    abon.m_showRunView = [this] { ShowRunView(); };
    // Records 3 and then 1 are marked. The job rows follow that marking order, not record order.
    abon.m_arrMarked = {3, 1};
    CDialogRunnerScope runner([](QDialog& d) {
        auto* s = dynamic_cast<CDlgStartOpov*>(&d);
        if (!s) return IDCANCEL;
        EXPECT_EQ(s->MessageLabel()->text().toStdString(), "vrem_opov.wav");
        s->OnOK();
        return s->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    ASSERT_TRUE(abon.Commands().Dispatch(CAbonView::ID_NOTIFY_SELECTED));
    ASSERT_EQ(g_bOpovRunning, 1) << testing::PrintToString(boxes.Texts());
    // A start that succeeds clears the marks.
    EXPECT_TRUE(abon.m_arrMarked.empty());
    EXPECT_EQ(g_NotifyIdle, 0);  // the run view is shown
    const std::vector<jobtest::Row> rows = Rows(g_strJobFolder);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number1, "2000003");
    EXPECT_EQ(rows[1].number1, "2000001");
    const std::string head = ReportText(g_strJobFolder);
    // The report head starts with the list name, the sound file and the start time, each line
    // ending in CRLF.
    EXPECT_EQ(head.rfind("Список оповещения: Одноразовое оповещение выбраных\r\nЗвуковой файл: vrem_opov.wav\r\n"
                         "Время запуска оповещения  : 05.03.2027  14:07 \r\n",
                         0),
              0u)
        << head;
    // The first tick begins the run, and the second dials both lines.
    Tick();
    Tick();
    EXPECT_EQ(lines.open.size(), 2u);
}

}  // namespace

namespace {
using namespace viewtest;

TEST_F(ViewTest, AConsoleJobTableWithoutLineAndCodeColumnsKeepsTheStatusThird) {
    std::string stru = kReportStru;
    // The two fields are cut out of the structure text, which takes two columns from the view: 13
    // becomes 11.
    for (const char* field : {",cnd_erkod:N:2:0", ",num_line:N:3:0"}) stru.erase(stru.find(field), std::string(field).size());
    const std::string folder = data.Dir("report/2701010000");
    std::filesystem::create_directories(folder);
    {
        // The table object goes out of scope at the end of this block, before the view opens the
        // job.
        CFoxTblReport t("report", UM_DELE | UM_RDWR, stru.c_str());
        const std::string table = NotificationJob::ReportTablePath(folder);
        ASSERT_TRUE(t.Create(table, UM_EXCL | UM_RDWR | UM_CP866));
        ASSERT_TRUE(t.Open(table, UM_EXCL | UM_RDWR | UM_CP866));
        ASSERT_TRUE(t.CreateTags());
        ASSERT_TRUE(t.Blank());
        t.m_Fam = "Волков";
        // Status 2 with queue 8 is one of StatusColor's removed cases.
        t.m_Status = 2;
        t.m_Ochered = 8;
        ASSERT_TRUE(t.Append());
    }
    MakeViews();
    // Sets the globals the start form would set, then shows the view as the frame does.
    g_strJobFolder = folder;
    g_strJobTitle = "01.01.2027  00:00";
    ShowRunView();
    ASSERT_EQ(view->GetColumnCount(), 11);
    EXPECT_EQ(view->GetColumn(3)->m_strTitle, "Статус");
    EXPECT_EQ(view->GetColumn(5)->m_strTitle, "Занято");
    EXPECT_EQ(view->GetColumn(8)->m_strTitle, "Время оповещения");
    EXPECT_EQ(StatusText(1), "удалён");
    EXPECT_EQ(StatusColour(1), COpoveshView::kRemoved);
    // Only the status column is coloured.
    COLORREF text = 1, back = 2;
    // Colours 1 and 2 go in as markers. A column other than status gets them back unchanged.
    view->GetCellColors(view->GetColumn(1), &text, &back);
    EXPECT_EQ(text, 1u);
    EXPECT_EQ(view->ViewTitle(), "Отчёт по оповещению от  01.01.2027  00:00  ");
}

}  // namespace
