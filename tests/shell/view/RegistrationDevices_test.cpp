// The registration window's devices: discovery with new and known recorders,
// the dialog "Работа с устройствами", line statuses in `lines`, a failed device
// and its restore every 11 ticks, channel edits and view-only mode.
#include <set>

#include "shell/ViewFixture.h"
#include "engine/lines/LineTones.h"
#include "engine/lines/PukHeader.h"

namespace {

using viewtest::ViewFixture;
using viewtest::WaitUntil;

// ---------------------------------------------------------------- the dialog's logic

TEST(AppendDevs, SerialFromTheDevicePath) {
    // Each case pairs a device path with the serial SerialOf is expected to take from it.
    struct Case {
        const char* path;
        const char* serial;
    } cases[] = {
        {"usbrec#SIM00001#{dda31245-1bfc-4225-b2b8-eaaab2e390b6}", "SIM00001"},
        {"\\\\?\\usb#vid_1234&pid_0001#A1B2C3D4E5F6#{dda31245}", "A1B2C3D4"},  // at most 8 characters
        {"usb#vid_1234&pid_0001#5&2a3b&0&1#{dda31245}", ""},                   // "&": no serial
        {"usb#AB12#{x}", "AB12"},
    };
    // In every case the serial is the field just before the trailing "{...}" part, cut to eight
    // characters, and it is empty when that field contains "&".
    for (const Case& c : cases) EXPECT_EQ(CAppendDevs::SerialOf(c.path), c.serial) << c.path;
}

class AppendDevsTest : public ViewFixture {
protected:
    // Walks the lines table from its first record until Rewind or Next fails or Eof is reached,
    // and collects each name in record order.
    std::vector<std::string> Names(CFoxTblLines& lines) {
        std::vector<std::string> out;
        for (bool on = lines.Rewind(); on && !lines.Eof(); on = lines.Next()) out.push_back(lines.m_Name.GetString());
        return out;
    }
};

// The path's serial field contains "&", so SerialOf gives an empty serial and the new-device box
// shows the fixed text followed by nothing.
TEST_F(AppendDevsTest, AddRegistersTheDeviceAndItsFourChannels) {
    ASSERT_EQ(Register(1), 1);
    CFoxTblDevs devs;
    CAppendDevs dlg(devs, "usb#vid_1234&pid_0001#5&2a3b&0&1#{dda31245}");
    dlg.OnOpen();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Найдено новое устройство регистрации   "});
    EXPECT_EQ(boxes.Requests()[0].flags & MB_ICONMASK, MB_ICONINFORMATION);
    // The list shows the device that is already registered, not the new path.
    EXPECT_EQ(dlg.List(), std::vector<std::string>{"SIM00001"});
    EXPECT_TRUE(dlg.AddEnabled());
    EXPECT_FALSE(dlg.ReplaceEnabled());
    ASSERT_TRUE(dlg.OnAdd());
    // The added device takes devid 2, one past the only existing record.
    EXPECT_EQ(dlg.AddedDevid(), 2);

    ASSERT_TRUE(devs.Goto(2));
    EXPECT_EQ(devs.m_Devid.GetLng(), 2);
    // The dialog names an added device "Рег" followed by its devid.
    EXPECT_EQ(devs.m_Devname.GetString(), "Рег 2");
    EXPECT_EQ(devs.m_Devsystem.GetString(), "usb#vid_1234&pid_0001#5&2a3b&0&1#{dda31245}");
    CFoxTblLines lines;
    auto names = Names(lines);
    // Each device has four channel records, so the table now holds eight, and records 5 to 8
    // belong to the new device.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[4], "Рег 2 канал 1");
    EXPECT_EQ(names[7], "Рег 2 канал 4");
    // Record 8 is the new device's fourth channel: devid 2, with m_Lins holding the position 4.
    ASSERT_TRUE(lines.Goto(8));
    EXPECT_EQ(lines.m_Devid.GetLng(), 2);
    EXPECT_EQ(lines.m_Lins.GetLng(), 4);
    EXPECT_EQ(lines.m_Type.GetLng(), 3);
    EXPECT_EQ(lines.m_Actenable.GetLng(), 0);  // the fourth line has no level detector
}

// Replace rewrites the chosen devs record with the new path and name and keeps its devid; no devs
// or lines record is added.
TEST_F(AppendDevsTest, ReplaceMovesAKnownRecordToTheNewPath) {
    ASSERT_EQ(Register(1), 1);
    ASSERT_EQ(Register(2), 2);
    CFoxTblDevs devs;
    CAppendDevs dlg(devs, CRecorderSim::DeviceNameFor(7));
    dlg.OnOpen();
    dlg.OnListFocus();
    EXPECT_TRUE(dlg.ReplaceEnabled());
    // Index -1 means that no row is selected.
    EXPECT_FALSE(dlg.OnReplace(-1));  // nothing selected: nothing happens
    // List index 1 is the second known record, the one with devid 2.
    ASSERT_TRUE(dlg.OnReplace(1));
    EXPECT_FALSE(dlg.AddEnabled());
    // After a replace, Add is disabled and its caption becomes "Редакт.".
    EXPECT_EQ(dlg.AddText(), "Редакт.");
    ASSERT_TRUE(devs.Goto(2));
    EXPECT_EQ(devs.m_Devsystem.GetString(), CRecorderSim::DeviceNameFor(7));
    EXPECT_EQ(devs.m_Devname.GetString(), "SIM00007");
    EXPECT_EQ(devs.m_Devid.GetLng(), 2);
    EXPECT_EQ(devs.RecCount(), 2);
    CFoxTblLines lines;
    EXPECT_EQ(Names(lines).size(), 8u);  // the channels stay as they were
}

TEST_F(AppendDevsTest, ListFocusWithoutKnownDevicesLeavesReplaceDisabled) {
    CFoxTblDevs devs;
    CAppendDevs dlg(devs, CRecorderSim::DeviceNameFor(1));
    dlg.OnOpen();
    dlg.OnListFocus();
    EXPECT_FALSE(dlg.ReplaceEnabled());
}

// ---------------------------------------------------------------- discovery

class DiscoveryTest : public ViewFixture {};

TEST_F(DiscoveryTest, NewAndKnownDevicesAreStartedAndTheAbsentOneMarked) {
    // devs: an absent recorder, then the first simulated one; the second is new.
    ASSERT_EQ(Register(9), 1);
    ASSERT_EQ(Register(1), 2);
    StartSim(2);
    StartView();
    // Only the device that is new raises the box, and the box text carries its serial.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Найдено новое устройство регистрации   SIM00002"});

    CFoxTblDevs devs;
    // Discovery added a record for SIM00002, giving three in all.
    ASSERT_EQ(devs.RecCount(), 3);
    const struct {
        const char* name;
        long devid;
        bool notFound;
    } expected[] = {{"SIM00009", 1, true}, {"SIM00001", 2, false}, {"SIM00002", 3, false}};
    for (int r = 1; r <= 3; ++r) {
        ASSERT_TRUE(devs.Goto(r));
        EXPECT_EQ(devs.m_Devname.GetString(), expected[r - 1].name);
        EXPECT_EQ(devs.m_Devid.GetLng(), expected[r - 1].devid);
        EXPECT_EQ(devs.m_Notfound.GetLng() != 0, expected[r - 1].notFound) << r;
    }
    // The slot is the place in the enumeration; the lines follow the devid.
    ASSERT_NE(g_Registrators[0], nullptr);
    ASSERT_NE(g_Registrators[1], nullptr);
    // Slot 0 is SIM00001, the first device enumerated, and its first line is 5; slot 1's fourth
    // line is 12.
    EXPECT_EQ(g_Registrators[0]->Line(1)->LineNumber(), 5);
    EXPECT_EQ(g_Registrators[1]->Line(4)->LineNumber(), 12);
    EXPECT_EQ(g_Registrators[2], nullptr);
    {
        // The line's configuration is read under the line's own mutex.
        std::lock_guard<std::mutex> lock(g_Registrators[1]->Line(1)->Mutex());
        // A device found at startup names its channels after its serial, not "Рег N" as the dialog
        // does.
        EXPECT_EQ(g_Registrators[1]->Line(1)->Config().name, "SIM00002 канал 1");
    }

    CFoxTblLines lines;
    const int statuses[] = {-1, -1, -1, -1, 1, 2, 3, 4, 1, 2, 3, 4};
    for (int r = 1; r <= 12; ++r) {
        ASSERT_TRUE(lines.Goto(r));
        EXPECT_EQ(lines.m_Status.GetLng(), statuses[r - 1]) << r;
    }
    EXPECT_EQ(g_LineNames[0], "SIM00009 канал 1");
    EXPECT_EQ(g_LineNames[11], "SIM00002 канал 4");
    EXPECT_EQ(g_LineNames[12], "");
    EXPECT_NE(Log().find("Устройство \"SIM00009\" не обнаружено."), std::string::npos);

    ASSERT_TRUE(WaitForStatus(5, 12, LINE_STATUS_IDLE));
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(view->ShownStatus(n), LINE_STATUS_NO_CONNECTION);
}

TEST_F(DiscoveryTest, ANewDeviceDismissedWithExitIsNotStarted) {
    StartSim(1);
    MakeView();
    // The runner answers every dialog with IDCANCEL, which is what Exit on the new-device dialog
    // returns.
    CDialogRunnerScope runner([](QDialog&) { return IDCANCEL; });
    view->OnInitialUpdate();
    // The timer is stopped so that no tick runs during the checks.
    view->KillTimer(CDovrelView::kTimerId);
    EXPECT_EQ(CFoxTblDevs().RecCount(), 0);
    EXPECT_EQ(g_Registrators[0], nullptr);
}

// Replacing the absent SIM00005 record with the simulated device's path lets that device start in
// the same run, in slot 0 with lines from 1 and with its not-found mark cleared.
TEST_F(DiscoveryTest, AReplacedRecordStartsInTheSameRun) {
    ASSERT_EQ(Register(5), 1);
    StartSim(1);
    MakeView();
    CDialogRunnerScope runner([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAppendDevs&>(d);
        // Row 0 is the only known record, the one with devid 1.
        dlg.List()->setCurrentRow(0);
        dlg.OnReplace();
        // The dialog's accepted state is mapped to IDOK, and anything else to IDCANCEL.
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    view->OnInitialUpdate();
    view->KillTimer(CDovrelView::kTimerId);
    ASSERT_NE(g_Registrators[0], nullptr);
    EXPECT_EQ(g_Registrators[0]->Line(1)->LineNumber(), 1);
    CFoxTblDevs devs;
    ASSERT_TRUE(devs.Goto(1));
    EXPECT_EQ(devs.m_Notfound.GetLng(), 0);
    EXPECT_EQ(devs.m_Devname.GetString(), "SIM00001");
}

// With no devices, ZAPUSK_VID 0 shows an exclamation box and 1 shows no box but sets
// g_StartViewPending; both runs write the message to the log, so it appears twice.
TEST_F(DiscoveryTest, NoRecordersFound) {
    for (int zapuskVid : {0, 1}) {
        SCOPED_TRACE(zapuskVid);
        settings.Set(kSettingsSection, "ZAPUSK_VID", std::to_string(zapuskVid));
        boxes.Clear();
        StartView();
        if (zapuskVid == 0) {
            ASSERT_EQ(boxes.Texts(), std::vector<std::string>{"Регистраторы не найдены."});
            EXPECT_EQ(boxes.Requests()[0].flags & MB_ICONMASK, MB_ICONEXCLAMATION);
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(g_StartViewPending, 1);  // the external-base view was asked for
        }
        // The view is destroyed so that the second pass starts from a fresh one.
        view.reset();
    }
    EXPECT_EQ(viewtest::CountOf(Log(), "Регистраторы не найдены."), 2);
}

// With g_ViewOnly set, a registered and present device is still not opened: the simulator sees no
// reader connect, both tables are byte-for-byte unchanged and no box appears.
TEST_F(DiscoveryTest, ViewOnlyOpensNoRecorderAndWritesNoTable) {
    ASSERT_EQ(Register(1), 1);
    StartSim(1);
    g_ViewOnly = 1;
    const std::string linesBefore = testutil::ReadFile(root / "dbfs/lines.dbf");
    const std::string devsBefore = testutil::ReadFile(root / "dbfs/devs.dbf");
    StartView();
    EXPECT_EQ(g_Registrators[0], nullptr);
    EXPECT_EQ(sim->Stats(0).readerConnects, 0);
    EXPECT_EQ(testutil::ReadFile(root / "dbfs/lines.dbf"), linesBefore);
    EXPECT_EQ(testutil::ReadFile(root / "dbfs/devs.dbf"), devsBefore);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DiscoveryTest, ALinesTableShorterThanTheDeviceLeavesLinesUnconfigured) {
    ASSERT_EQ(Register(1), 1);
    {
        CFoxTblLines lines;
        ASSERT_TRUE(lines.Goto(4));
        // Edit(-1), Delete(1) and Write mark record 4 as deleted, but it stays in the table until
        // the pack.
        ASSERT_TRUE(lines.Edit(-1));
        ASSERT_TRUE(lines.Delete(1));
        ASSERT_TRUE(lines.Write());
    }
    // Record 4 is deleted but still counted; a table of three records leaves line 4 without one.
    {
        // The table is opened with UM_EXCL | UM_RDWR for the pack.
        CFoxTblLines lines("lines", UM_EXCL | UM_RDWR);
        ASSERT_TRUE(lines.Open());
        ASSERT_TRUE(lines.Pack());
    }
    StartSim(1);
    StartView();
    ASSERT_NE(g_Registrators[0], nullptr);
    CPhoneLine* line4 = g_Registrators[0]->Line(4);
    {
        std::lock_guard<std::mutex> lock(line4->Mutex());
        EXPECT_EQ(line4->m_nType, LINE_TYPE_OFF);
    }
    ASSERT_TRUE(WaitForStatus(1, 3, LINE_STATUS_IDLE));
    EXPECT_EQ(view->ShownStatus(4), LINE_STATUS_NO_CONNECTION);
}

// ---------------------------------------------------------------- failure and restore

class RestoreTest : public ViewFixture {};

TEST_F(RestoreTest, AFailedDeviceShowsItsFailureAndIsRestoredWhenItComesBack) {
    // NOT_RESTORE is set to 0, so the failed device is queued in m_arrErrorDevs and tried again.
    settings.Set(kSettingsSection, "NOT_RESTORE", "0");
    ASSERT_EQ(Register(1), 1);
    // By the comment on the sleep below, 10.0 makes line time run ten times faster than wall time,
    // so 300 ms is 3 s.
    StartSim(1, 10.0);
    StartView();
    ASSERT_TRUE(WaitForStatus(1, 4, LINE_STATUS_IDLE));
    // The old registrator is kept to show that a restore builds new line objects.
    CRegistrator* before = g_Registrators[0];

    // An operator recording is in progress on line 2 when the device goes.
    view->m_nCurRecNo = 2;
    view->OnStartRecording();
    ASSERT_TRUE(WaitForStatus(2, 2, LINE_STATUS_OPERATOR_RECORD));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // 3 s of line time

    // Removing the device puts all four lines in device error, and each line shows one part of the
    // four-part text, with recording cleared.
    sim->RemoveDevice(0);
    ASSERT_TRUE(WaitUntil([&] { return view->ShownStatus(1) == LINE_STATUS_DEVICE_ERROR; }));
    const char* texts[] = {"Проверьте подключение", "регистратора к USB2.0", "и наличие заземления",
                           "   компьютера !!!"};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(view->ShownStatus(n), LINE_STATUS_DEVICE_ERROR);
        EXPECT_EQ(view->LineText(n), texts[n - 1]);
        EXPECT_EQ(view->RecordingFlag(n), 0);
    }
    EXPECT_EQ(CDovrelView::StatusText(view->ShownStatus(1), 3), "Ошибка УСТРОЙСТВА!");
    // The recording was finished and is written at the next tick, once the
    // recording writer has closed its file (the row waits for the file).
    app.RecordWriter().Flush();
    // This tick writes the finished operator recording, so the register holds one row for channel
    // 2.
    view->Tick();
    EXPECT_EQ(view->ShownStatus(2), LINE_STATUS_DEVICE_ERROR);  // ticks leave a failed device's lines alone
    CFoxTblSpeak speak;
    ASSERT_EQ(speak.RecCount(), 1);
    ASSERT_TRUE(speak.Goto(1));
    EXPECT_EQ(speak.m_Channel.GetLng(), 2);
    EXPECT_EQ(speak.m_Speektype.GetLng(), CALL_TYPE_OPERATOR);
    ASSERT_EQ(app.m_arrErrorDevs.Size(), 1u);

    // Tried on the 11th tick while still absent: fails; tried again 11 ticks later.
    for (int t = 2; t <= 10; ++t) view->Tick();
    EXPECT_EQ(viewtest::CountOf(Log(), "Попытка восстановления"), 0);
    view->Tick();
    // "1 - 4" is the range of lines that belong to slot 0.
    EXPECT_NE(Log().find("Попытка восстановления 1 - 4 !!!"), std::string::npos);
    EXPECT_NE(Log().find("Ошибка восстановления на линии 1 - 4 "), std::string::npos);
    // The device is back only after the failed attempt, so the next attempt comes 11 ticks later
    // and succeeds.
    sim->BringBack(0);
    for (int t = 1; t <= 10; ++t) view->Tick();
    EXPECT_EQ(viewtest::CountOf(Log(), "Попытка восстановления"), 1);
    view->Tick();
    EXPECT_EQ(viewtest::CountOf(Log(), "Попытка восстановления"), 2);
    EXPECT_NE(Log().find("Регистратор на линии 1 - 4 подключен"), std::string::npos);
    EXPECT_EQ(app.m_arrErrorDevs.Size(), 0u);
    ASSERT_NE(g_Registrators[0], nullptr);
    // The restored slot holds a new registrator, not the one from before the failure.
    EXPECT_NE(g_Registrators[0], before);  // fresh line objects
    ASSERT_TRUE(WaitForStatus(1, 4, LINE_STATUS_IDLE));
    EXPECT_EQ(view->LineText(1), "");
}

TEST_F(RestoreTest, AFailureMessageAboutARunningDeviceChangesNothing) {
    ASSERT_EQ(Register(1), 1);
    StartSim(1, 10.0);
    StartView();
    ASSERT_TRUE(WaitForStatus(1, 4, LINE_STATUS_IDLE));
    // A failure message for a device that is running is posted and then delivered by
    // processEvents, and a tick follows.
    PostMessage(view->GetSafeHwnd(), WM_DEVICE_FAILED, 0, 0);
    QCoreApplication::processEvents();
    view->Tick();
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(view->ShownStatus(n), LINE_STATUS_IDLE);
    EXPECT_FALSE(g_Registrators[0]->HasFailed());
}

// ReopenDevice is overridden to record each slot tried and to succeed only for the slots in
// succeed, so no hardware is touched.
class CountingView : public CDovrelView {
public:
    bool ReopenDevice(const ErrorDevs& device) override {
        tried.push_back(device.slot);
        return succeed.count(device.slot) != 0;
    }
    std::vector<int> tried;
    std::set<int> succeed;
};

// The 11th tick tries slot 3, which succeeds and ends the step; slot 5 is tried on the very next
// tick and fails, and after that failure it waits 11 more ticks before the next try.
TEST_F(RestoreTest, EveryQueuedDeviceIsTriedEvery11TicksAndTheFirstSuccessEndsTheStep) {
    CountingView counting;
    counting.succeed = {3};
    // The first field is the slot that ReopenDevice receives.
    app.m_arrErrorDevs.Push(ErrorDevs{3, 2, 0});
    app.m_arrErrorDevs.Push(ErrorDevs{5, 4, 0});
    for (int t = 1; t <= 10; ++t) counting.Tick();
    EXPECT_TRUE(counting.tried.empty());
    counting.Tick();  // the first succeeds; the second waits for the next tick
    EXPECT_EQ(counting.tried, std::vector<int>{3});
    EXPECT_EQ(app.m_arrErrorDevs.Size(), 1u);
    EXPECT_NE(Log().find("Регистратор на линии 9 - 12 подключен"), std::string::npos);
    counting.Tick();
    EXPECT_EQ(counting.tried, (std::vector<int>{3, 5}));
    EXPECT_NE(Log().find("Ошибка восстановления на линии 17 - 20 "), std::string::npos);
    for (int t = 1; t <= 10; ++t) counting.Tick();
    EXPECT_EQ(counting.tried.size(), 2u);
    counting.Tick();
    EXPECT_EQ(counting.tried, (std::vector<int>{3, 5, 5}));
    EXPECT_EQ(app.m_arrErrorDevs.Size(), 1u);
}

// ---------------------------------------------------------------- channel edits

class EditTest : public ViewFixture {
protected:
    // Each test starts with one registered simulated device and the view running, and the line
    // editor is replaced by a stub.
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_EQ(Register(1), 1);
        StartSim(1);
        StartView();
        // The stub records every request, and unless it is read-only it renames that line's record
        // to "Новое имя" as an OK would.
        view->m_runLineEditor = [this](const CDovrelView::LineEditRequest& r) {
            requests.push_back(r);
            // What the channel editor does on OK: it writes the record (never when read-only).
            if (!r.readOnly) {
                CFoxTblLines lines;
                // If the record cannot be reached or edited, the stub answers IDCANCEL and writes
                // nothing.
                if (!lines.Goto(r.line) || !lines.Edit(-1)) return IDCANCEL;
                lines.m_Name = "Новое имя";
                lines.Write();
            }
            return IDOK;
        };
    }
    // Returns the running line's configured name, read under the line's mutex.
    std::string RunningName(int position) {
        CPhoneLine* line = g_Registrators[0]->Line(position);
        std::lock_guard<std::mutex> lock(line->Mutex());
        return line->Config().name;
    }
    std::vector<CDovrelView::LineEditRequest> requests;
};

TEST_F(EditTest, AnEditedChannelIsConfiguredAgain) {
    view->OnRecordDblClk(3);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line, 3);
    EXPECT_FALSE(requests[0].readOnly);
    EXPECT_EQ(RunningName(3), "Новое имя");
    EXPECT_EQ(RunningName(2), "SIM00001 канал 2");
    EXPECT_EQ(boxes.Count(), 0u);
}

// At ACCESS_USER, OnEditSettings refuses with a box and never calls the editor.
TEST_F(EditTest, APlainUserMayNotEdit) {
    g_AccessLevel = ACCESS_USER;
    view->m_nCurRecNo = 3;
    view->OnEditSettings();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Доступно только для администратора !!!!"});
}

// In view-only mode the editor still opens but read-only; a box tells the user so, the table file
// is byte-for-byte unchanged and the running name stays.
TEST_F(EditTest, ViewOnlyModeOpensTheEditorReadOnlyAndWritesNothing) {
    g_ViewOnly = 1;
    const std::string before = testutil::ReadFile(root / "dbfs/lines.dbf");
    view->OnRecordDblClk(3);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].readOnly);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Доступно только для просмотра!"});
    EXPECT_EQ(testutil::ReadFile(root / "dbfs/lines.dbf"), before);
    EXPECT_EQ(RunningName(3), "SIM00001 канал 3");
}

}  // namespace

namespace {

// ---------------------------------------------------------------- line configuration

class ConfigureTest : public ViewFixture {
protected:
    // Samples of the greeting a line plays into an outgoing conversation.
    static long GreetingSamples(CPhoneLine& line) {
        // The lock is held for the whole playback.
        std::lock_guard<std::mutex> lock(line.Mutex());
        line.StartWarning(false);
        long played = 0;
        // The loop runs at most 203000 times and ends earlier once m_nWarnCountdown goes negative.
        for (long t = 0; t < 3000 + 200000 && line.m_nWarnCountdown >= 0; ++t) {
            uint8_t s;
            // Only the calls that give out a sample are counted.
            if (line.NextWarningSample(3, s)) ++played;
        }
        return played;
    }
    // Sets a line's record to play a greeting file, with m_Timotboj "1000" and m_Mintime 4, which
    // the configuration checks below depend on.
    void SetGreeting(int n, const std::string& file) {
        CFoxTblLines lines;
        ASSERT_TRUE(lines.Goto(n));
        ASSERT_TRUE(lines.Edit(-1));
        lines.m_Antictc = 2;
        lines.m_En_privet = true;
        lines.m_F_privet = file;
        lines.m_Timotboj = "1000";
        lines.m_Mintime = 4;
        ASSERT_TRUE(lines.Write());
    }
};

TEST_F(ConfigureTest, TheLineTakesItsRecordAndItsGreetingFileOnlyFromItsFolder) {
    ASSERT_EQ(Register(1), 1);
    // Recording files: 1250 packed bytes are 1000 samples.
    const PukHeader header = PukHeader::MakeNew();
    const std::string head(reinterpret_cast<const char*>(&header), sizeof header);
    // privet.puk lies in the opovwave folder, while secret.puk lies outside it, in the root.
    testutil::WriteFile(root / "opovwave/privet.puk", head + std::string(1250, '\x41'));
    testutil::WriteFile(root / "secret.puk", head + std::string(5000, '\x42'));
    SetGreeting(1, "privet.puk");
    SetGreeting(2, "../secret.puk");
    MakeView();
    CPhoneLine line1(1), line2(2), line9(9);
    view->ConfigureLine(&line1);
    view->ConfigureLine(&line2);
    view->ConfigureLine(&line9);  // no record: stays unconfigured
    {
        std::lock_guard<std::mutex> lock(line1.Mutex());
        EXPECT_EQ(line1.m_nType, LINE_TYPE_ALL);
        EXPECT_EQ(line1.Config().name, "SIM00001 канал 1");
        // m_Timotboj "1000" gives 240 release frames.
        EXPECT_EQ(line1.Config().releaseFrames, 240);           // 1000 ms
        // m_Mintime 4 gives 4 × 12000 = 48000, plus one more 12000, so 60000.
        EXPECT_EQ(line1.Config().minBytes, 4 * 12000 + 12000);  // 4 s
        // 20 × 1.241 = 24.82, which the cast cuts to 24.
        EXPECT_EQ(line1.Config().urab, static_cast<int>(20 * 1.241));
    }
    // The 1250 bytes of privet.puk give 1000 samples, which are played together with the built-in
    // warning sound.
    EXPECT_EQ(GreetingSamples(line1), 1000 + linetone::kWarningSoundSamples);
    // A name that leads out of the folder is refused and logged; the built-in sound stays.
    EXPECT_EQ(GreetingSamples(line2), linetone::kWarningSoundSamples);
    EXPECT_NE(Log().find("Линия 2: недопустимое имя файла \"../secret.puk\""), std::string::npos);
    std::lock_guard<std::mutex> lock(line9.Mutex());
    EXPECT_EQ(line9.m_nType, LINE_TYPE_OFF);
}

}  // namespace

namespace {

TEST_F(ConfigureTest, LineFourOfTheContactUnitTypeStartsTheContactUnitWithAutomaticStartByIt) {
    ASSERT_EQ(Register(1), 1);
    for (int n : {3, 4}) {
        CFoxTblLines lines;
        ASSERT_TRUE(lines.Goto(n));
        ASSERT_TRUE(lines.Edit(-1));
        lines.m_Type = LINE_TYPE_DEVICE;
        ASSERT_TRUE(lines.Write());
    }
    settings.Set(kSettingsSection, "НомерПортаАвто", "250");  // a port that does not open: the thread still starts
    MakeView();
    CPhoneLine line3(3), line4(4);
    app.m_nAutoStart = 0;
    view->ConfigureLine(&line4);
    EXPECT_EQ(app.ContactUnit().Thread(), nullptr);
    app.m_nAutoStart = 1;
    view->ConfigureLine(&line3);
    EXPECT_EQ(app.ContactUnit().Thread(), nullptr);
    view->ConfigureLine(&line4);
    EXPECT_NE(app.ContactUnit().Thread(), nullptr);
    // The thread is stopped so that it does not outlive the test.
    app.ContactUnit().StopBskThread();
}

}  // namespace
