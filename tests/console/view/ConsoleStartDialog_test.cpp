// Brenvik's start dialog: the shared start dialog in the console's form, with
// no "Не обзванивать", the list's name as a plain label and only the first two
// criteria; what the operator chooses there reaches every row of the job.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>

#include "RunRig.h"
#include "console/ConsoleApp.h"
#include "console/ConsoleFrame.h"
#include "console/ConsoleMonitor.h"
#include "notify/DlgStartOpov.h"
#include "notify/FoxTblExtstart.h"
#include "notify/FoxTblReport.h"
#include "notify/SubscriberTables.h"
#include "platform/qt/DialogRunner.h"

namespace {
using namespace runtest;

class ConsoleStartDialogTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_TRUE(CFoxTblExtstart::CreateMailbox(data.Dir("dbfs/extstart.dbf")));
        testutil::WriteFile(data.Dir("opovwave/msg.wav"), MessageFile(std::vector<uint8_t>(4000, 127)));
    }
    void TearDown() override {
        g_ConsoleIdle = 1;
        JobTest::TearDown();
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
    CConsoleApp app;
};

TEST_F(ConsoleStartDialogTest, TheConsolesFormOffersTwoCriteriaAndNoSmsOnlyStart) {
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
        s->show();  // a picture of the console's form, for looking at
        QCoreApplication::processEvents();
        EXPECT_TRUE(s->grab().toImage().save(QString::fromStdString(std::string(LR_SCREENSHOT_DIR) +
                                                                     "/console-start-dialog.png"), "PNG"));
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
TEST_F(ConsoleStartDialogTest, AListsCriterionIsMappedOntoTheFormsChoices) {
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
