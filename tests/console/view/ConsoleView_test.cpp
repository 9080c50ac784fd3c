// Brenvik's main window: the start form with its lists, a start that shows the
// monitor, the monitor's caption while Dovrel's executor (in this process,
// over lines of the test's own) runs the job, its end, and the menu's state.
// Also the start dialog in the console's form. The pictures of the start form,
// the start dialog and the monitor during a run are written beside the test
// program for looking at.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>

#include "Screenshot.h"
#include "console/ConsoleApp.h"
#include "console/ConsoleFrame.h"
#include "console/ConsoleMonitor.h"
#include "console/ConsoleMonitorView.h"
#include "notify/remote/RemoteStartExecutor.h"
#include "notify/run/RunRig.h"
#include "notify/tables/FoxTblExtstart.h"
#include "notify/tables/FoxTblReport.h"
#include "notify/tables/SubscriberTables.h"
#include "notify/views/DlgStartOpov.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace {
using namespace runtest;

class ConsoleViewTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_TRUE(CFoxTblExtstart::CreateMailbox(data.Dir("dbfs/extstart.dbf")));
        testutil::WriteFile(data.Dir("opovwave/msg.wav"), MessageFile(std::vector<uint8_t>(4000, 127)));
        exec = std::make_unique<CRemoteStartExecutor>(&lines);
        ASSERT_TRUE(exec->Open());
    }
    void TearDown() override {
        exec.reset();
        g_ConsoleIdle = 1;
        JobTest::TearDown();
    }
    void Save(QWidget& w, const std::string& name) {
        QCoreApplication::processEvents();
        const QImage image = w.grab().toImage();
        ASSERT_TRUE(testutil::SavePicture(image, std::string(LR_SCREENSHOT_DIR) + "/" + name));
    }
    // List 1 on hot button 1 with the criterion `krit` and an SMS text.
    void MakeList(int krit) {
        DemoSubscriber s;
        s.fam = "Абрамов";
        s.number1 = "2000001";
        s.smsNum = "79001234567";
        const long id = AddSubscriber(data.Dir("dbfs"), s);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(AddList(root.Root(), 1, "Пожарная тревога", "msg.wav", 1, {id}));
        CFoxTblOpovesh reg;
        ASSERT_TRUE(reg.Open(data.Dir("dbfs/opovesh.dbf")) && reg.Goto(1) && reg.Edit());
        reg.m_Krit_opov = krit;
        reg.m_Smstext = "Сбор в 9:00";
        ASSERT_TRUE(reg.Write());
    }
    CFakeLines lines{4};
    std::unique_ptr<CRemoteStartExecutor> exec;
    CConsoleApp app;
};

TEST_F(ConsoleViewTest, TheStartFormHandsAJobOverAndTheMonitorFollowsItToItsEnd) {
    std::vector<long> ids;
    for (const auto& [fam, number] : std::vector<std::pair<std::string, std::string>>{
             {"Абрамов", "2000001"}, {"Жуков", "2000002"}, {"Яковлева", "2000003"}, {"Ёлкина", "2000004"},
             {"Щербаков", "2000005"}})
        ids.push_back(Add(Sub(fam, number)));
    ASSERT_TRUE(AddList(root.Root(), 1, "Пожарная тревога", "msg.wav", 1, {ids[0], ids[1], ids[2]}));
    ASSERT_TRUE(AddList(root.Root(), 2, "Руководство предприятия", "msg.wav", 2, ids));
    ASSERT_TRUE(AddList(root.Root(), 3, "Без кнопки", "msg.wav", 17, {ids[4]}));

    CConsoleFrame frame(app);
    frame.resize(1100, 600);
    frame.show();
    EXPECT_EQ(frame.windowTitle().toStdString(), "Brenvik - KORTEN");
    EXPECT_FALSE(frame.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_EQ(frame.Lists()->count(), 3);
    EXPECT_EQ(frame.Lists()->itemText(1).toStdString(), "Руководство предприятия");
    Save(frame, "console-start-form.png");

    StartChoice choice;
    ASSERT_EQ(frame.StartList(frame.StartCore().ListRecords()[1], choice), CConsoleJob::Result::Prepared);
    ASSERT_TRUE(frame.MonitorShown());
    EXPECT_TRUE(frame.LastHandedOver());
    EXPECT_EQ(frame.DocTitle(), "ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ");
    EXPECT_EQ(frame.Jobs()->itemText(0).toStdString(), " 05.03.2027  14:07");
    // While the job runs the start form cannot be reached and no second job is started.
    CConsoleMonitorView& monitor = *frame.Monitor();
    std::vector<std::string> opened;
    monitor.m_openText = [&](const std::string& file) { opened.push_back(file); };
    monitor.OnTimer(CConsoleMonitorView::kTimer);  // the first tick: the start request
    EXPECT_EQ(g_ConsoleIdle, 0);
    EXPECT_FALSE(frame.StartAction()->isEnabled());
    EXPECT_EQ(frame.StartList(frame.StartCore().ListRecords()[0], choice), CConsoleJob::Result::Refused);
    frame.ShowStartForm();
    EXPECT_TRUE(frame.MonitorShown());

    // Dovrel's executor runs it; the monitor's ticks show the progress.
    Clock::Advance(1000);
    exec->Tick();
    lines.Finish(lines.open.front().cookie, CALL_RESULT_NOTIFIED);
    lines.Finish(lines.open.back().cookie, CALL_RESULT_BUSY);
    Clock::Advance(1000);
    exec->Tick();
    monitor.OnTimer(CConsoleMonitorView::kTimer);
    EXPECT_EQ(frame.DocTitle().rfind("Оповещено 1 из 5", 0), 0u) << frame.DocTitle();
    Save(frame, "console-monitor-running.png");
    for (int i = 0; i < 30 && g_ConsoleIdle == 0; ++i) {
        const auto open = lines.open;
        for (const auto& c : open) lines.Finish(c.cookie, CALL_RESULT_NOTIFIED);
        Clock::Advance(1000);
        exec->Tick();
        monitor.OnTimer(CConsoleMonitorView::kTimer);
    }
    EXPECT_EQ(frame.DocTitle(), " ОПОВЕЩЕНИЕ ЗАВЕРШЕНО ");
    EXPECT_TRUE(boxes.Contains(monitor.Monitor().Summary()));
    // "Окно запуска оповещения" is offered again at once, without the menu being touched.
    EXPECT_TRUE(frame.StartAction()->isEnabled());
    // The exported report is offered, and the operator's OK opens it.
    ASSERT_FALSE(monitor.Monitor().ExportName().empty());
    EXPECT_EQ(opened, std::vector<std::string>{monitor.Monitor().ExportName() + ".txt"});
    boxes.PushAnswer(IDCANCEL);  // "Создать файл отчета" again: Cancel leaves it unopened
    ASSERT_TRUE(monitor.Commands().Dispatch(CConsoleMonitorView::ID_MAKE_REPORT));
    EXPECT_EQ(opened.size(), 1u);
    Save(frame, "console-monitor-finished.png");
    // The start form is reachable again.
    frame.ShowStartForm();
    EXPECT_FALSE(frame.MonitorShown());

    // The context menu: "остановить" only while running; "дооповестить" never.
    QMenu* menu = monitor.BuildContextMenu();
    const auto actions = menu->actions();
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[2]->isEnabled());
    std::vector<std::string> items;
    for (QAction* a : actions) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"остановить", "запуск", "дооповестить", "упорядочить по", "статистика",
                                               "Создать файл отчета"}));
    std::vector<std::string> sorts;
    for (QAction* a : actions[3]->menu()->actions()) sorts.push_back(a->text().toStdString());
    EXPECT_EQ(sorts, (std::vector<std::string>{"Ф.И.О", "отделу", "времени", "статусу"}));
    delete menu;

    // The console's job table has no "Невер. код"; a sort names itself in the caption.
    std::vector<std::string> titles;
    for (int c = 1; c <= monitor.GetColumnCount(); ++c) titles.push_back(monitor.GetColumn(c)->m_strTitle);
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Невер. код"), titles.end());
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[2], "Статус");
    ASSERT_TRUE(monitor.Commands().Dispatch(CConsoleMonitorView::ID_SORT_NAME));
    EXPECT_EQ(frame.DocTitle(), "Cортировка по фамилии");
    EXPECT_EQ(monitor.m_pLocate, &monitor.Monitor().Table().m_tagFam);

    // A later job while another console's job keeps the executor busy: kept and shown.
    {
        CFoxTblExtstart t;
        ASSERT_TRUE(t.Open(data.Dir("dbfs/extstart.dbf"), UM_DELE | UM_RDWR) && t.Goto(1) && t.Edit());
        t.m_Name_opv = "2701011200";
        t.m_Start = true;
        ASSERT_TRUE(t.Write());
    }
    Clock::Advance(60000);
    ASSERT_EQ(frame.StartList(frame.StartCore().ListRecords()[0], choice), CConsoleJob::Result::Prepared);
    EXPECT_FALSE(frame.LastHandedOver());
    for (int i = 0; i < 3; ++i) {
        Clock::Advance(1000);
        exec->Tick();
        monitor.OnTimer(CConsoleMonitorView::kTimer);
        QCoreApplication::processEvents();
    }
    Save(frame, "console-monitor-kept.png");
}

// The executor busy with another console's job: the job is prepared, kept,
// shown for viewing, and the operator told.
TEST_F(ConsoleViewTest, AJobTheMailboxCannotTakeIsKeptAndShown) {
    ASSERT_TRUE(AddList(root.Root(), 1, "Пожарная тревога", "msg.wav", 1, {Add(Sub("Абрамов", "2000001"))}));
    {
        CFoxTblExtstart t;
        ASSERT_TRUE(t.Open(data.Dir("dbfs/extstart.dbf"), UM_DELE | UM_RDWR) && t.Goto(1) && t.Edit());
        t.m_Name_opv = "2701011200";
        t.m_Start = true;
        t.m_Start_ok = true;
        t.m_Status = 1;
        ASSERT_TRUE(t.Write());
    }
    CConsoleFrame frame(app);
    frame.show();
    ASSERT_EQ(frame.StartList(frame.StartCore().ListRecords()[0], StartChoice()), CConsoleJob::Result::Prepared);
    EXPECT_FALSE(frame.LastHandedOver());
    EXPECT_TRUE(boxes.Contains(CConsoleJob::kBusy));
    EXPECT_TRUE(frame.MonitorShown());
    EXPECT_EQ(g_ConsoleIdle, 1);
    EXPECT_TRUE(frame.StartAction()->isEnabled());
    for (int i = 0; i < 3; ++i) {
        Clock::Advance(1000);
        frame.Monitor()->OnTimer(CConsoleMonitorView::kTimer);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(frame.DocTitle(), "ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ");

    // Once the executor is free, "запуск" hands the kept job over.
    {
        CFoxTblExtstart t;
        ASSERT_TRUE(t.Open(data.Dir("dbfs/extstart.dbf"), UM_DELE | UM_RDWR) && t.Goto(1) && t.Edit());
        t.m_Start = false;
        t.m_Start_ok = false;
        t.m_Status = 0;
        ASSERT_TRUE(t.Write());
    }
    ASSERT_TRUE(frame.Monitor()->Monitor().CanHandOverAgain());
    frame.Monitor()->OnHandOverAgain();
    frame.Monitor()->OnTimer(CConsoleMonitorView::kTimer);
    CFoxTblExtstart t;
    ASSERT_TRUE(t.Open(data.Dir("dbfs/extstart.dbf"), UM_DELE | UM_RDONLY) && t.Goto(1));
    EXPECT_EQ(txt::Trim(t.m_Name_opv.GetString()), frame.LastJob());
    EXPECT_NE(t.m_Start.GetLng(), 0);
    EXPECT_EQ(g_ConsoleIdle, 0);
    EXPECT_FALSE(frame.StartAction()->isEnabled());
}

// Brenvik's start dialog: the shared start dialog in the console's form, with
// no "Не обзванивать", the list's name as a plain label and only the first two
// criteria; what the operator chooses there reaches every row of the job.
TEST_F(ConsoleViewTest, TheConsolesFormOffersTwoCriteriaAndNoSmsOnlyStart) {
    MakeList(1);
    CConsoleFrame frame(app);
    bool shown = false;
    CDialogRunnerScope runner([&](QDialog& d) {
        auto* s = dynamic_cast<CDlgStartOpov*>(&d);
        if (!s) return IDCANCEL;
        shown = true;
        EXPECT_EQ(s->SmsOnly(), nullptr);
        EXPECT_EQ(s->ListButton(), nullptr);
        EXPECT_EQ(s->Criterion()->count(), 2);
        EXPECT_EQ(s->Criterion()->itemText(1).toStdString(), "Абонент дослушал сообщение");
        EXPECT_EQ(s->Criterion()->currentIndex(), 1);
        EXPECT_EQ(s->SmsText()->text().toStdString(), "Сбор в 9:00");
        s->show();
        Save(*s, "console-start-dialog.png");
        s->OnNoCalls();  // nothing to set here: the job still calls
        EXPECT_FALSE(s->Core().m_bSmsOnly);
        s->Criterion()->setCurrentIndex(0);
        s->SmsText()->setText(QString::fromUtf8("Сбор в 10:00"));
        s->SendSms()->setChecked(true);
        s->OnOK();
        return s->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    frame.OnHotButton(1);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(frame.MonitorShown()) << testing::PrintToString(boxes.Texts());
    CFoxTblReport r;
    ASSERT_TRUE(r.Open(g_strJobFolder + "/report.dbf", UM_DELE | UM_RDONLY) && r.Goto(1));
    EXPECT_EQ(r.m_Krit_opov.GetLng(), 0);
    EXPECT_EQ(txt::TrimRight(r.m_Sms_text.GetString()), "Сбор в 10:00");
    EXPECT_EQ(txt::TrimRight(r.m_Sms_num.GetString()), "79001234567");
}

// A list's criterion the console does not offer ("Ввод кода абонентом") is
// shown as the strictest one it does, never as an empty choice; Dovrel's own
// form keeps it. A value that is no criterion at all shows the first.
TEST_F(ConsoleViewTest, AListsCriterionIsMappedOntoTheFormsChoices) {
    struct Case {
        int stored;
        bool console;
        int shown;
    } cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 1}, {7, true, 0},
                 {2, false, 2}, {7, false, 0}};
    MakeList(0);
    for (const Case& c : cases) {
        CFoxTblOpovesh reg;
        ASSERT_TRUE(reg.Open(data.Dir("dbfs/opovesh.dbf")) && reg.Goto(1) && reg.Edit());
        reg.m_Krit_opov = c.stored;
        ASSERT_TRUE(reg.Write());
        CStartOpovCore core(g_strRootDir, c.console ? StartOpovForm::Console() : StartOpovForm());
        core.Load(reg, 1);
        EXPECT_EQ(core.Choice().kritOpov, c.shown) << c.stored << (c.console ? " console" : " dovrel");
        CDlgStartOpov dlg(g_strRootDir, reg, 1, nullptr, c.console ? StartOpovForm::Console() : StartOpovForm());
        EXPECT_EQ(dlg.Criterion()->currentIndex(), c.shown) << c.stored;
    }
}

}  // namespace
