// The settings sheet and the channel sheets as windows: which pages store on
// OK, what Cancel leaves, refusals that keep a sheet open, view-only mode, the
// frame's commands, and screenshots of both sheets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "engine/sound/FakeSoundDevice.h"
#include "notify/tables/SubscriberTables.h"
#include "notify/voice/DlgOpovFileGet.h"
#include "platform/AccessCheck.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "shell/FrameFixture.h"
#include "Screenshot.h"
#include "shell/channels/DlgChannelPage.h"
#include "shell/channels/DlgLineEdit.h"
#include "shell/channels/DlgTlfSheet.h"
#include "shell/frame/MainFrame.h"
#include "shell/settings/DlgMainSetup.h"
#include "shell/settings/DlgPackSpeak.h"
#include "shell/settings/DlgSetup.h"
#include "shell/settings/DlgSetupAutoOpov.h"
#include "shell/settings/DlgSetupAutoOpov.h"
#include "shell/settings/DlgSetupOpovAll.h"
#include "shell/spy/DlgSpy.h"

namespace {

using frametest::FrameFixture;

// Exercises the settings sheet, the channel editor and the channel sheets as real Qt widgets,
// setting their controls directly and calling accept or reject as a user would. SetUp adds one
// recorder device, whose line records the tests read back by number, and captures hook messages.
// TearDown clears view-only mode before the fixture's own teardown. Stored reads the settings
// section, and Record reads a line through a new table, so tests check what reached storage rather
// than what a sheet's own table holds.
class SettingsDialogsTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // AddRecorderDevice returns 0 on failure, and then the test stops here.
        ASSERT_NE(AddRecorderDevice(root / "dbfs", "00000001", "PIPE"), 0);
        hooks.message = [this](const std::string& t) { messages.push_back(t); };
    }
    void TearDown() override {
        // g_ViewOnly is global, and it is reset here even when a test stopped at a failed
        // assertion.
        g_ViewOnly = 0;
        FrameFixture::TearDown();
    }
    std::optional<std::string> Stored(const std::string& key) { return settings.Get(kSettingsSection, key); }
    LinesRecord Record(int line) {
        CFoxTblLines fresh;
        // EXPECT_TRUE is used because ASSERT_TRUE cannot appear in a function that returns a
        // value.
        EXPECT_TRUE(fresh.Goto(line));
        return fresh.ReadLinesRecord();
    }

    MainSetupHooks hooks;
    std::vector<std::string> messages;
};

// ---------------------------------------------------------------- the settings sheet

TEST_F(SettingsDialogsTest, OnlyThePagesShownStoreOnOk) {
    CDlgMainSetup sheet(hooks);
    EXPECT_EQ(sheet.windowTitle(), "Настройки");
    ASSERT_EQ(sheet.Tabs()->count(), 4);
    EXPECT_EQ(sheet.Tabs()->tabText(3), "Автооповещение");
    // Only page 0 is shown when the sheet opens, and page 2 has not been shown.
    EXPECT_TRUE(sheet.PageShown(0));
    EXPECT_FALSE(sheet.PageShown(2));
    sheet.m_general->m_site->setText("Пост 2");
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(GetSiteName(), "Пост 2");
    // The general page, which was shown, stores all its fields, so ZAPUSK_VID becomes "0". Keys of
    // the pages never shown stay absent after OK.
    EXPECT_EQ(Stored("ZAPUSK_VID"), "0");
    for (const char* key : {"час", "Автоудаление", "Занято", "Первый_КПВ", "TCP_Port", "Автозапуск"})
        EXPECT_FALSE(Stored(key)) << key;
}

TEST_F(SettingsDialogsTest, CancelStoresNothingButTheImmediatePortChoice) {
    int closed = 0;
    hooks.closeSwitchPort = [&] { ++closed; };
    CDlgMainSetup sheet(hooks);
    sheet.m_general->m_site->setText("Другое");
    // Changing the switch combo stores the port and calls closeSwitchPort at once, so reject
    // cannot undo it.
    sheet.m_general->m_switch->setCurrentIndex(2);
    sheet.ShowPage(1);
    sheet.m_cleaning->m_hour->setText("5");
    sheet.ShowPage(2);
    sheet.m_notify->m_firstGap->setText("9");
    sheet.reject();
    EXPECT_EQ(GetSiteName(), "Не задано");
    EXPECT_EQ(Stored("Перехват_отбор"), "2");
    EXPECT_EQ(closed, 1);
    // The switch test stays enabled because a port is now chosen.
    EXPECT_TRUE(sheet.m_general->m_testSwitch->isEnabled());
    for (const char* key : {"час", "Первый_КПВ", "ZAPUSK_VID", "NOT_RESTORE"}) EXPECT_FALSE(Stored(key)) << key;
}

TEST_F(SettingsDialogsTest, ACleaningPageShownStoresItsHourAndDays) {
    CDlgMainSetup sheet(hooks);
    sheet.ShowPage(1);
    EXPECT_EQ(sheet.m_cleaning->m_hour->text(), "12");
    // The day checkboxes start disabled and follow the enable box.
    EXPECT_FALSE(sheet.m_cleaning->m_days[0]->isEnabled());
    sheet.m_cleaning->m_enable->click();
    EXPECT_TRUE(sheet.m_cleaning->m_days[0]->isEnabled());
    sheet.m_cleaning->m_days[3]->setChecked(true);
    sheet.m_cleaning->m_hour->setText("24");
    sheet.accept();
    EXPECT_EQ(Stored("Автоудаление"), "1");
    // Checkbox 3 is stored under key "4", unchecked days are stored as "0", and hour 24 stores
    // "0".
    EXPECT_EQ(Stored("4"), "1");
    EXPECT_EQ(Stored("1"), "0");
    EXPECT_EQ(Stored("час"), "0");
}

TEST_F(SettingsDialogsTest, TheNotificationPageIsTakenByTheRunningProgramAtOnce) {
    EXPECT_EQ(app.Dialling().zanyato, 3);  // the start-up default while the page is not stored
    // Default hooks are passed here, so the application's own apply runs when the page is stored.
    CDlgMainSetup sheet(CDlgMainSetup::Hooks());
    sheet.ShowPage(2);
    EXPECT_EQ(sheet.m_notify->m_busy->currentText(), "3");  // the page shows what the program uses
    EXPECT_EQ(sheet.m_notify->m_wrongCode->currentText(), "1");
    sheet.m_notify->m_busy->setCurrentIndex(7);
    sheet.m_notify->m_toneFill->setCurrentIndex(1);
    sheet.m_notify->m_firstGap->setText("25");
    sheet.m_notify->m_lineHangup->setText("5");
    sheet.accept();
    EXPECT_EQ(Stored("Занято"), "7");
    // The typed 25 is capped to 12 and the typed 5 is raised to 10. The running program then
    // carries these clamped values.
    EXPECT_EQ(Stored("Первый_КПВ"), "12");
    EXPECT_EQ(Stored("Время_отбоя_линии"), "10");
    const DiallingSettings d = app.Dialling();
    EXPECT_EQ(d.zanyato, 7);
    EXPECT_EQ(d.pervyiKpv, 12);
    EXPECT_EQ(d.vremyaOtboyaLinii, 10);
    // Tone index 1 becomes the attention tone in use.
    EXPECT_EQ(app.AttentionTone(), 1);
    EXPECT_EQ(app.LineHangupTime(), 10);
}

TEST_F(SettingsDialogsTest, ATcpPortAbove65535KeepsTheSheetOpenAndStoresNothing) {
    ASSERT_TRUE(CreateOpoveshTable(root / "dbfs"));
    ASSERT_TRUE(AddList(root.Root(), 7, "Пожар", "pozhar.wav", 0, {}));
    ASSERT_TRUE(AddList(root.Root(), 12, "Сбор", "sbor.wav", 0, {}));
    CDlgMainSetup sheet(hooks);
    sheet.m_general->m_site->setText("Не должно записаться");
    sheet.ShowPage(3);
    // The automatic page lists the two lists from the table in their order.
    ASSERT_EQ(sheet.m_auto->m_list->count(), 2);
    EXPECT_EQ(sheet.m_auto->m_list->itemText(1), "Сбор");
    EXPECT_TRUE(sheet.m_auto->m_listRow->isHidden());  // no source chosen
    // Source index 2 shows the TCP row and hides the port row.
    sheet.m_auto->m_source->setCurrentIndex(2);
    EXPECT_FALSE(sheet.m_auto->m_tcpRow->isHidden());
    EXPECT_TRUE(sheet.m_auto->m_portRow->isHidden());
    sheet.m_auto->m_tcpPort->setText("70000");
    sheet.m_auto->m_list->setCurrentIndex(1);
    // The refused Store keeps the sheet open, and no page writes anything, the general page's site
    // name included.
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(messages, std::vector<std::string>{CSetupAuto::kBadTcpPort});
    EXPECT_FALSE(Stored("TCP_Port"));
    EXPECT_FALSE(Stored("Автозапуск"));
    EXPECT_EQ(GetSiteName(), "Не задано");
    sheet.m_auto->m_tcpPort->setText("8080");
    // The same sheet, once given a valid port, stores every shown page, including list number 12
    // for index 1 and source 2.
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("TCP_Port"), "8080");
    EXPECT_EQ(Stored("НомерСписка"), "12");
    EXPECT_EQ(Stored("Автозапуск"), "2");
}

TEST_F(SettingsDialogsTest, TheFramesSettingsCommandIsForTheAdministratorAndGreyedDuringARun) {
    CMainFrame frame;
    int sheets = 0;
    CDialogRunnerScope runner([&](QDialog& d) {
        if (dynamic_cast<CDlgMainSetup*>(&d)) ++sheets;
        return IDCANCEL;
    });
    g_AccessLevel = ACCESS_USER;
    // Dispatch returns true for a plain user, but it shows the administrator-only box instead of
    // opening the sheet.
    EXPECT_TRUE(frame.Commands().Dispatch(ID_SETTINGS));
    EXPECT_EQ(sheets, 0);
    EXPECT_TRUE(boxes.Contains(rights::kAdminOnly));
    g_AccessLevel = ACCESS_ADMIN;
    EXPECT_TRUE(frame.Commands().Dispatch(ID_SETTINGS));
    EXPECT_EQ(sheets, 1);
    g_NotifyIdle = 0;
    // The settings command is greyed while g_NotifyIdle is 0.
    EXPECT_FALSE(frame.Commands().IsEnabled(ID_SETTINGS));
    g_NotifyIdle = 1;
    g_AccessLevel = ACCESS_USER;
    // The spy command is disabled for ACCESS_USER and enabled for ACCESS_FULL.
    EXPECT_FALSE(frame.Commands().IsEnabled(ID_SPY));
    g_AccessLevel = ACCESS_FULL;
    EXPECT_TRUE(frame.Commands().IsEnabled(ID_SPY));
}

// ---------------------------------------------------------------- the channel sheets

TEST_F(SettingsDialogsTest, TheEditorOpensTheSheetOfTheTypeChosenNow) {
    std::vector<std::string> opened;
    CDlgLineEdit editor(4, false);
    EXPECT_EQ(editor.m_type->count(), 9);
    // m_runMore receives each dialog that OnMoreSettings opens. Type index 6 opens the four-page
    // channel sheet, index 7 the one-page level sheet, and index 8 the BSK sheet, which is not a
    // CDlgTlfSheet, so only its title is recorded.
    editor.m_runMore = [&](QDialog& d) {
        opened.push_back(d.windowTitle().toStdString());
        if (auto* sheet = dynamic_cast<CDlgTlfSheet*>(&d)) {
            std::vector<std::string> pages;
            for (int i = 0; i < sheet->PageCount(); ++i) pages.push_back(sheet->Page(i)->objectName().toStdString());
            opened.push_back(txt::Format("%d pages, first %s", sheet->PageCount(), pages[0].c_str()));
        }
        return IDCANCEL;
    };
    editor.m_type->setCurrentIndex(6);
    editor.OnMoreSettings();
    editor.m_type->setCurrentIndex(7);
    editor.OnMoreSettings();
    editor.m_type->setCurrentIndex(8);
    editor.OnMoreSettings();
    editor.m_type->setCurrentIndex(0);
    // Type index 0 greys the more-settings button.
    EXPECT_FALSE(editor.m_more->isEnabled());
    EXPECT_EQ(opened, (std::vector<std::string>{"Настройки канала", "4 pages, first CDlgTlfAll",
                                                "Настройки микрофонного входа", "1 pages, first CDlgVoiceParam",
                                                "Настройки BSK"}));
}

TEST_F(SettingsDialogsTest, CancellingTheEditorAfterTheSheetsOkKeepsTheSheetsFieldsAndTheOldType) {
    // The sheet writes the record on its own OK, so cancelling the editor afterwards keeps the
    // sheet's fields. The type chosen in the editor is not stored, and the record keeps type 3.
    CDlgLineEdit editor(2, false);
    editor.m_runMore = [](QDialog& d) {
        auto* sheet = dynamic_cast<CDlgTlfSheet*>(&d);
        sheet->Page(0)->Type("urab", "33");
        sheet->Page(5)->Type("hot_num0", "8-800-2000");
        auto* edit = qobject_cast<QLineEdit*>(sheet->Page(5)->Control("hot_num0"));
        // Only digits are kept, so "8-800-2000" becomes "88002000".
        EXPECT_EQ(edit->text(), "88002000");  // filtered as typed
        sheet->accept();
        return sheet->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    editor.m_type->setCurrentIndex(1);
    EXPECT_EQ(editor.OnMoreSettings(), IDOK);
    editor.reject();
    const LinesRecord r = Record(2);
    EXPECT_EQ(r.urab, 33);
    EXPECT_EQ(txt::Trim(r.hot_num[0]), "88002000");
    EXPECT_EQ(r.type, 3);
}

TEST_F(SettingsDialogsTest, TheLevelDialogsEditsFollowItsCheck) {
    CFoxTblLines table;
    CDlgTlfSheet level(table, 4, 7, false);
    EXPECT_EQ(level.windowTitle(), "Настройки микрофонного входа");
    ASSERT_EQ(level.PageCount(), 1);
    CDlgChannelPage* page = level.Page(0);
    auto* check = qobject_cast<QCheckBox*>(page->Control("actenable"));
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isChecked());  // the fourth line records by the operator
    // The level edits stay disabled until the check is clicked.
    EXPECT_FALSE(page->Control("actvolum")->isEnabled());
    EXPECT_FALSE(page->Control("acttime")->isEnabled());
    check->click();
    EXPECT_TRUE(page->Control("actvolum")->isEnabled());
    page->Type("actvolum", "350");
    page->Type("acttime", "9");
    level.accept();
    EXPECT_EQ(level.result(), QDialog::Accepted);
    const LinesRecord r = Record(4);
    EXPECT_TRUE(r.actenable);
    EXPECT_EQ(r.actvolum, 350);
    EXPECT_EQ(r.acttime, 9);
    // The record is read through a new table, and only then is the sheet's own table closed.
    table.Close();
}

TEST_F(SettingsDialogsTest, CancellingAChannelSheetLeavesTheRecordAsItWas) {
    const LinesRecord before = Record(1);
    CFoxTblLines table;
    {
        // The sheet lives only inside this block, so it is destroyed before the record is read
        // again.
        CDlgTlfSheet sheet(table, 1, 3, false);
        ASSERT_EQ(sheet.PageCount(), 7);
        sheet.Page(0)->Type("urab", "55");
        sheet.Page(0)->Type("detpuls", "0");
        sheet.Page(3)->Type("aontype", "1");
        sheet.Page(4)->Type("answ_path", "other.wav");
        sheet.Page(5)->Type("hot_num1", "123");
        sheet.Page(6)->Type("antictc", "0");
        // reject drops the values typed on all seven pages, and each compared field must still
        // equal the record read before the sheet opened.
        sheet.reject();
    }
    const LinesRecord after = Record(1);
    EXPECT_EQ(after.urab, before.urab);
    EXPECT_EQ(after.detpuls, before.detpuls);
    EXPECT_EQ(after.aontype, before.aontype);
    EXPECT_EQ(after.answ_path, before.answ_path);
    EXPECT_EQ(after.hot_num[1], before.hot_num[1]);
    EXPECT_EQ(after.antictc, before.antictc);
    table.Close();
}

TEST_F(SettingsDialogsTest, AnUnsafeFileNameKeepsTheSheetOpen) {
    CFoxTblLines table;
    CDlgTlfSheet sheet(table, 1, 3, false);
    // A greeting name with parent-directory steps is refused. accept shows exactly one box
    // containing kBadFile, keeps the sheet open and leaves f_privet empty.
    sheet.Page(6)->Type("f_privet", "../../dbfs/lines.dbf");
    sheet.accept();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find(CChannelSettings::kBadFile), std::string::npos);
    EXPECT_EQ(txt::Trim(Record(1).f_privet), "");
    table.Close();
}

// "..." of the answering machine, the hot line and the greeting takes a voice
// message with the chooser; a cancelled chooser leaves the name. The answer
// and hot-line names are set by their buttons only.
TEST_F(SettingsDialogsTest, TheMessageFilesAreChosenWithTheirButtons) {
    // Each voice file is written under opovwave so the chooser has it to find by name.
    for (const char* name : {"alarm.wav", "otvet.wav", "privet.wav"})
        testutil::WriteFile(root / (std::string("opovwave/") + name), std::string(200, 'x'));
    struct Case {
        int page;
        int button;
        const char* field;
        bool typed;
        const char* chosen;
    } cases[] = {{4, 1108, "answ_path", false, "otvet.wav"},
                 {5, 1108, "hot_path", false, "alarm.wav"},
                 {6, 1068, "f_privet", true, "privet.wav"}};
    CFoxTblLines table;
    CDlgTlfSheet sheet(table, 1, 3, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        CDlgChannelPage* page = sheet.Page(c.page);
        auto* edit = qobject_cast<QLineEdit*>(page->Control(c.field));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->isReadOnly(), !c.typed);
        QPushButton* choose = page->Button(c.button);
        ASSERT_TRUE(choose);
        EXPECT_EQ(choose->text().toStdString(), "...");
        const QString before = edit->text();
        {
            // The first runner cancels the chooser, and the field must keep its earlier text.
            CDialogRunnerScope runner([](QDialog& d) {
                EXPECT_TRUE(dynamic_cast<CDlgOpovFileGet*>(&d));
                return IDCANCEL;
            });
            choose->click();
        }
        EXPECT_EQ(edit->text(), before);
        // The second runner selects the exact file and confirms with OnOK, and it cancels unless
        // there is exactly one match.
        CDialogRunnerScope runner([&](QDialog& d) {
            auto* chooser = dynamic_cast<CDlgOpovFileGet*>(&d);
            if (!chooser) return IDCANCEL;
            const auto items = chooser->List()->findItems(c.chosen, Qt::MatchExactly);
            if (items.size() != 1) return IDCANCEL;
            chooser->List()->setCurrentItem(items.front());
            chooser->OnOK();
            return chooser->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        choose->click();
        EXPECT_EQ(edit->text().toStdString(), c.chosen);
    }
    // One accept stores all three chosen names.
    sheet.accept();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    const LinesRecord r = Record(1);
    EXPECT_EQ(r.answ_path, "otvet.wav");
    EXPECT_EQ(r.hot_path, "alarm.wav");
    EXPECT_EQ(r.f_privet, "privet.wav");
    // Only the answering machine's page records a message.
    EXPECT_EQ(sheet.Page(4)->Button(1150)->text().toStdString(), "Запись сообщения");
    // Button returns nullptr when the page has no button with that id.
    EXPECT_EQ(sheet.Page(5)->Button(1150), nullptr);
    table.Close();
}

// "DTMF" stands beside the two stored standards, greyed: the line has no DTMF
// caller-number decoder and nothing stores it. The hot line's seven rows stand
// under their heading.
TEST_F(SettingsDialogsTest, TheCallerNumberStandardsAndTheScenarioGroup) {
    CFoxTblLines table;
    CDlgTlfSheet sheet(table, 1, 3, false);
    auto* standard = qobject_cast<QGroupBox*>(sheet.Page(3)->Control("aontype"));
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->title().toStdString(), "Стандарт");
    std::vector<std::string> texts;
    std::vector<bool> enabled;
    for (QRadioButton* r : standard->findChildren<QRadioButton*>()) {
        texts.push_back(r->text().toStdString());
        enabled.push_back(r->isEnabled());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Российский АОН", "Call ID", "DTMF"}));
    // Only the third radio button, "DTMF", is disabled.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false}));
    sheet.Page(3)->Type("aontype", "2");  // no such stored choice: nothing changes
    sheet.Page(3)->Type("aontype", "1");
    QGroupBox* scenario = nullptr;
    // The scenario group is found by its title among page 5's group boxes.
    for (QGroupBox* g : sheet.Page(5)->findChildren<QGroupBox*>())
        if (g->title() == "Сценарий разбора входящего набора") scenario = g;
    ASSERT_TRUE(scenario);
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        for (const char* field : {"hot_sym", "hot_num"})
            EXPECT_TRUE(scenario->isAncestorOf(sheet.Page(5)->Control(field + std::to_string(row))));
    }
    // hot_defa stands outside the scenario group.
    EXPECT_FALSE(scenario->isAncestorOf(sheet.Page(5)->Control("hot_defa")));
    sheet.accept();
    // The stored choice is 1, the last valid Type that was made.
    EXPECT_EQ(Record(1).aontype, 1);
    table.Close();
}

TEST_F(SettingsDialogsTest, ViewOnlyOpensEverythingReadOnly) {
    g_ViewOnly = 1;
    // An editor made view-only has its OK disabled, a read-only name and a disabled type combo.
    CDlgLineEdit editor(1, true);
    EXPECT_FALSE(editor.m_ok->isEnabled());
    EXPECT_TRUE(editor.m_name->isReadOnly());
    EXPECT_FALSE(editor.m_type->isEnabled());
    editor.m_runMore = [](QDialog& d) {
        auto* sheet = dynamic_cast<CDlgTlfSheet*>(&d);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(sheet->Page(0)->Control("urab"))->isReadOnly());
        EXPECT_FALSE(sheet->Page(0)->Control("detpuls")->isEnabled());
        // The choose buttons and the record button are all disabled in view-only mode.
        for (const auto& [page, button] : {std::pair{4, 1108}, {4, 1150}, {5, 1108}, {6, 1068}})
            EXPECT_FALSE(sheet->Page(page)->Button(button)->isEnabled()) << page << " " << button;
        sheet->accept();
        return sheet->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    // The sheet's accept is refused in view-only mode, so OnMoreSettings returns IDCANCEL.
    EXPECT_EQ(editor.OnMoreSettings(), IDCANCEL);
    editor.m_name->setText("x");
    editor.accept();
    // The editor's accept is refused too, so the typed name never reaches the record, as checked
    // at the end.
    EXPECT_NE(editor.result(), QDialog::Accepted);
    // The device channel's sheet "Настройки BSK" too.
    CDlgLineEdit device(4, true);
    int runs = 0;
    device.m_runMore = [&](QDialog& d) {
        auto* sheet = dynamic_cast<CDlgMainSetup*>(&d);
        EXPECT_TRUE(sheet);
        ++runs;
        EXPECT_FALSE(sheet->OkButton()->isEnabled());
        EXPECT_FALSE(sheet->m_auto->isEnabled());
        sheet->accept();
        return sheet->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    device.m_type->setCurrentIndex(8);
    // The combo and m_logic.m_nTypeIndex are both set to 8 so that OnMoreSettings opens the BSK
    // sheet, a CDlgMainSetup.
    device.m_logic.m_nTypeIndex = 8;
    EXPECT_EQ(device.OnMoreSettings(), IDCANCEL);
    EXPECT_EQ(runs, 1);
    // Nothing from the BSK sheet's automatic page is stored.
    EXPECT_FALSE(Stored("Автозапуск"));
    g_ViewOnly = 0;
    EXPECT_EQ(txt::Trim(Record(1).name), "00000001 канал 1");
}

TEST_F(SettingsDialogsTest, TheContextMenusSpyOpensTheLineTestOnce) {
    CFakeSoundDevice sound;
    CSoundDeviceScope soundScope(&sound);
    CMainFrame frame;
    // The spy takes its line from the context menu's g_MenuLine and records it in g_SpyLine.
    g_MenuLine = 2;
    ASSERT_TRUE(frame.Commands().Dispatch(ID_SPY));
    ASSERT_NE(frame.Spy(), nullptr);
    EXPECT_EQ(g_SpyLine.load(), 2);
    frame.Commands().UpdateActions();
    // While the spy dialog is open, the command shows as checked.
    EXPECT_TRUE(frame.Commands().IsChecked(ID_SPY));
    // No device runs this line: the dialog opens and its tests do nothing.
    EXPECT_EQ(frame.Spy()->Logic().PhoneLine(), nullptr);
    frame.Spy()->m_seize->click();
    // Even with no phone line behind it, the seize button opens the fake sound output.
    EXPECT_TRUE(sound.OutputOpen());
    // A plain user may still end the listening that is going on.
    g_AccessLevel = ACCESS_USER;
    EXPECT_TRUE(frame.Commands().IsEnabled(ID_SPY));
    frame.Spy()->reject();
    // Rejecting the dialog resets g_SpyLine to 0 and closes the output, and after that the command
    // is greyed for the plain user.
    EXPECT_EQ(g_SpyLine.load(), 0);
    EXPECT_FALSE(sound.OutputOpen());
    EXPECT_FALSE(frame.Commands().IsEnabled(ID_SPY));
    g_AccessLevel = ACCESS_FULL;
}

TEST_F(SettingsDialogsTest, AnEditorWithoutALineSaysSoAndCannotBeConfirmed) {
    CDlgLineEdit editor(0, false);
    EXPECT_FALSE(editor.m_ok->isEnabled());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{CChannelSettings::kNoRecord});
}

TEST_F(SettingsDialogsTest, ScreenshotsOfTheSheets) {
    CDlgMainSetup setup(hooks);
    setup.resize(620, 420);
    setup.show();
    // processEvents lets the layout finish before each grab. The pictures go to LR_SCREENSHOT_DIR.
    QCoreApplication::processEvents();
    const std::string dir = LR_SCREENSHOT_DIR;
    EXPECT_TRUE(testutil::SavePicture(setup.grab().toImage(), dir + "/settings-sheet.png"));
    setup.ShowPage(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testutil::SavePicture(setup.grab().toImage(), dir + "/settings-sheet-notification.png"));
    setup.hide();

    // The channel sheet at its default size: all seven tabs in sight, no scroll arrows.
    CFoxTblLines table;
    CDlgTlfSheet channel(table, 1, 3, false);
    channel.show();
    QCoreApplication::processEvents();
    const QTabBar* bar = channel.Tabs()->tabBar();
    ASSERT_EQ(bar->count(), 7);
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
    EXPECT_TRUE(testutil::SavePicture(channel.grab().toImage(), dir + "/channel-sheet.png"));
    const char* const pictures[] = {"general", "exchange", "mini-exchange", "caller-number",
                                    "answering", "hotline", "warning"};
    // Page 0 is already saved as channel-sheet.png, so the loop starts at 1 and names each picture
    // by pictures[page].
    for (int page = 1; page < 7; ++page) {
        channel.Tabs()->setCurrentIndex(page);
        QCoreApplication::processEvents();
        EXPECT_TRUE(testutil::SavePicture(channel.grab().toImage(), dir + "/channel-sheet-" + pictures[page] + ".png"));
    }
    channel.hide();
    // The table is closed only after the sheet has been hidden.
    table.Close();
}

}  // namespace
