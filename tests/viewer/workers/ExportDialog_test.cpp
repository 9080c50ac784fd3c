// The export's parameter dialog and the two export commands through it.
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

#include "WorkersFixture.h"
#include "platform/Settings.h"
#include "platform/qt/DialogRunner.h"
#include "viewer/DlgCleanDisk.h"
#include "viewer/DlgExpRange.h"
#include "viewer/ViewerGlobals.h"

using namespace workerstest;
using viewer::CDlgExpRange;

namespace {

struct ExportDialogCase : ::testing::Test {
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
    CMemorySettingsStore settings;
    ISettingsStore* prevStore = SetProfileStore(&settings);
    ExportRoot root;
    testutil::TempDir out;

    ~ExportDialogCase() override { SetProfileStore(prevStore); }

    void AddRows() {
        root.Add("20260320\\a.puk", At(2026, 3, 20, 10, 0, 0), 100);
        root.Add("20260301\\b.puk", At(2026, 3, 1, 10, 0, 0), 100);
        root.Add("20260325\\c.puk", At(2026, 3, 25, 10, 0, 0), 100);
    }

    // Runs an export command, filling the parameter dialog with `target`.
    void RunCommand(const std::function<void()>& command, const std::string& target, bool del) {
        CDialogRunnerScope runner([&](QDialog& d) {
            if (auto* p = dynamic_cast<CDlgExpRange*>(&d)) {
                p->TargetEdit()->setText(QString::fromStdString(target));
                p->SizeEdit()->setText("5");
                p->DeleteCheck()->setChecked(del);
                p->OnOK();
                return p->result() == QDialog::Accepted ? IDOK : IDCANCEL;
            }
            auto* progress = dynamic_cast<viewer::CDlgCleanDisk*>(&d);
            EXPECT_NE(progress, nullptr);
            progress->m_nCloseDelayMs = 1;
            return d.exec();
        });
        command();
    }
};

}  // namespace

// The dialog opens on the whole register's days and the stored settings; the
// restricted form leaves only the target and the size.
TEST_F(ExportDialogCase, InitialValues) {
    AddRows();
    WriteProfileString(viewer::kArchSection, "ARCH_PATH", "/tmp/x");
    CDlgExpRange dlg;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.FirstDay()->date(), QDate(2026, 3, 1));
    EXPECT_EQ(dlg.LastDay()->date(), QDate(2026, 3, 25));
    EXPECT_EQ(dlg.SizeEdit()->text().toStdString(), "100");
    EXPECT_EQ(dlg.TargetEdit()->text().toStdString(), "/tmp/x");
    EXPECT_TRUE(dlg.DeleteCheck()->isEnabled());

    CDlgExpRange restricted;
    restricted.m_bRestricted = true;
    restricted.OnInitDialog();
    EXPECT_FALSE(restricted.DeleteCheck()->isEnabled());
    EXPECT_FALSE(restricted.FirstDay()->isEnabled());
    EXPECT_FALSE(restricted.LastDay()->isEnabled());
}

// The days show in the Russian form, as the search pane shows them, whatever
// the system's locale.
TEST_F(ExportDialogCase, DatesInTheRussianForm) {
    AddRows();
    CDlgExpRange dlg;
    dlg.OnInitDialog();
    for (QDateEdit* day : {dlg.FirstDay(), dlg.LastDay()})
        EXPECT_EQ(day->displayFormat().toStdString(), "dd.MM.yyyy");
    EXPECT_EQ(dlg.FirstDay()->text().toStdString(), "01.03.2026");
    EXPECT_EQ(dlg.LastDay()->text().toStdString(), "25.03.2026");
}

// The range export from the menu: the settings are kept, the archive is made,
// and with delete the data root is left without the exported rows.
TEST_F(ExportDialogCase, RangeCommand) {
    AddRows();
    const std::string target = out / "arch";
    RunCommand([] { CDlgExpRange::RunRangeExport(nullptr); }, "  " + target + " ", true);
    EXPECT_EQ(GetProfileString(viewer::kArchSection, "ARCH_PATH", ""), target);
    EXPECT_EQ(GetProfileString(viewer::kArchSection, "MAX_ARCH_SIZE", ""), "5");
    EXPECT_EQ(ReadRegister(target).size(), 3u);
    EXPECT_TRUE(ReadRegister(root.Root()).empty());
    EXPECT_TRUE(boxes.Contains("Всего записей 3\r\nНе найдено файлов = 0\r\nРазмер 300\r\n"));
}

// The marked records: the dialog is restricted and nothing is deleted, even
// when the delete check was set; without marks nothing opens.
TEST_F(ExportDialogCase, MarkedCommand) {
    AddRows();
    CDlgExpRange::RunMarkedExport(nullptr, {});
    EXPECT_TRUE(boxes.Contains("Нет выбранных файлов "));
    const std::string target = out / "marked";
    RunCommand([] { CDlgExpRange::RunMarkedExport(nullptr, {3, 1}); }, target, true);
    EXPECT_EQ(Files(ReadRegister(target)), (std::vector<std::string>{"20260325\\c.puk", "20260320\\a.puk"}));
    EXPECT_EQ(ReadRegister(root.Root()).size(), 3u);
}

// The dialog's OK takes a target as the export does: one typed with a closing
// separator is the folder it names, made an archive and exported into; a name
// the export would refuse is refused with the same words and nothing is made.
TEST_F(ExportDialogCase, TargetTakenAsTheExportTakesIt) {
    AddRows();
    struct Case {
        const char* ending;
        bool taken;
    };
    for (const Case c : {Case{"/", true}, Case{"//", true}, Case{"\\", true}, Case{"/..", false}}) {
        SCOPED_TRACE(c.ending);
        testutil::TempDir o;
        boxes.Clear();
        const std::string typed = o / "arch" + c.ending;
        RunCommand([] { CDlgExpRange::RunRangeExport(nullptr); }, typed, false);
        if (c.taken) {
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Всего записей 3\r\nНе найдено файлов = 0\r\nРазмер 300\r\n"});
            EXPECT_EQ(ReadRegister(o / "arch").size(), 3u);
            EXPECT_FALSE(fsys::Exists(o / "arch001"));
        } else {
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Недопустимое имя директории архива: \"" + typed + "\""});
            EXPECT_FALSE(fsys::Exists(o / "arch"));
        }
    }
    EXPECT_EQ(ReadRegister(root.Root()).size(), 3u);
}
