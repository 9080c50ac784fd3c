// The disk cleaning: the pass over a data root with recordings of several
// channels and ages, the stop, the progress dialog, and the schedule.
#include <sys/stat.h>

#include <QPushButton>
#include <atomic>
#include <set>
#include <thread>

#include "platform/AccessCheck.h"
#include "platform/PathResolver.h"
#include "shell/FrameFixture.h"
#include "shell/cleaning/CleanSchedule.h"
#include "shell/cleaning/DiskCleaning.h"
#include "shell/cleaning/ThreadClean.h"
#include "shell/frame/MainFrame.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"

namespace {

using frametest::FrameFixture;
using frametest::WaitUntil;

// One day in seconds, used for row ages and for schedule offsets.
constexpr std::time_t kDay = 86400;

// One row of the speak register to add. age is counted back from the fake clock, protect is stored
// as Noautodel, and makeFile false leaves the row naming a file that does not exist.
struct Row {
    int channel;
    std::time_t age;  // seconds before now
    std::string file;
    bool protect = false;
    bool makeFile = true;
};

class DiskCleaningTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // The fake clock makes every row age an exact offset. TearDown switches back to the real
        // clock.
        now = Clock::FromLocal(LocalTime{2026, 3, 10, 12, 0, 0});
        Clock::SetFake(now);
    }
    void TearDown() override {
        Clock::UseReal();
        FrameFixture::TearDown();
    }
    // Element n becomes device 1+n/4, channel 1+n%4, storing for that many days. So {1, 0, 5}
    // gives channels 1, 2 and 3 keeping 1 day, for ever and 5 days.
    void AddLines(std::initializer_list<int> hranday) {
        CFoxTblLines lines;
        int n = 0;
        for (int days : hranday) {
            ASSERT_TRUE(lines.Blank());
            lines.SetNewLineDefaults(1 + n / 4, 1 + n % 4, "канал");
            lines.m_Hranday = days;
            ASSERT_TRUE(lines.Append());
            ++n;
        }
    }
    // Each row lasts a minute. Its file is written only when the name is non-empty, makeFile is
    // set and the name has no "..", so nothing is ever written outside the sound folder; the
    // outside file is made separately.
    void AddRows(const std::vector<Row>& rows) {
        CFoxTblSpeak speak;
        for (const Row& r : rows) {
            ASSERT_TRUE(speak.Blank());
            speak.m_Channel = r.channel;
            speak.m_Timestart = static_cast<long>(now - r.age);
            speak.m_Timeend = static_cast<long>(now - r.age + 60);
            speak.m_Filename = r.file;
            speak.m_Noautodel = r.protect;
            ASSERT_TRUE(speak.Append());
            if (!r.file.empty() && r.makeFile && r.file.find("..") == std::string::npos)
                testutil::WriteFile(path::Resolve(g_strZvukDir + r.file), "recording");
        }
    }
    // Record numbers of the rows still in the register (deleted ones hidden).
    std::vector<long> Remaining() {
        CFoxTblSpeak speak;
        std::vector<long> out;
        // The loop ends as soon as Rewind or Next answers false or the end is reached.
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next()) out.push_back(speak.RecNo());
        return out;
    }
    bool FileExists(const std::string& relative) {
        struct stat st;
        return stat(path::Resolve(g_strZvukDir + relative).c_str(), &st) == 0;
    }
    CDiskCleaning MakeCleaning() {
        CDiskCleaning cleaning(app.m_tblLines, app.m_tblSpeak);
        // A zero close delay lets the progress dialog close as soon as the pass reports.
        cleaning.m_nCloseDelayMs = 0;
        return cleaning;
    }

    std::time_t now = 0;
};

TEST_F(DiskCleaningTest, RemovesExactlyTheOldUnprotectedRecordingsOfEachChannel) {
    AddLines({1, 0, 5});
    testutil::WriteFile(root / "outside.puk", "keep");
    std::filesystem::create_directories(path::Resolve(g_strZvukDir + "dir"));
    // Rows are appended as recordings end, so each channel's rows are in time order.
    const std::vector<Row> rows = {
        {1, 5 * kDay, "20260305\\d.puk", true},             // 1 kept: protected
        {1, 3 * kDay, "20260307\\a.puk"},                   // 2 deleted
        {1, 2 * kDay, ""},                                  // 3 deleted: a missed call, no file
        {1, 2 * kDay, "20260308\\gone.puk", false, false},  // 4 deleted: its file is already gone
        {1, kDay, "20260309\\b.puk"},                       // 5 deleted: exactly the storage time
        {1, kDay - 60, "20260309\\c.puk"},                  // 6 kept: a minute inside it
        {2, 100 * kDay, "20251130\\e.puk"},                 // 7 kept: channel keeps for ever
        {3, 9 * kDay, "..\\outside.puk"},                   // 8 deleted, the file outside stays
        {3, 9 * kDay, "dir"},                               // 9 deleted, the folder stays
        {3, 6 * kDay, "20260304\\f.puk"},                   // 10 deleted
        {3, 4 * kDay, "20260306\\g.puk"},                   // 11 kept
        {9, 50 * kDay, "20260119\\h.puk"},                  // 12 kept: no such channel
    };
    // Rows are appended into an empty register, so record numbers follow the list order from 1.
    AddRows(rows);
    CDiskCleaning cleaning = MakeCleaning();
    ASSERT_TRUE(cleaning.RunDiskCleaning(nullptr));
    EXPECT_EQ(g_CleaningActive, 0);
    // The rows kept are 1 (protected), 6 (inside the storage day), 7 (a channel that keeps for
    // ever), 11 (inside five days) and 12 (a channel with no line).
    EXPECT_EQ(Remaining(), (std::vector<long>{1, 6, 7, 11, 12}));
    EXPECT_EQ(cleaning.LastRowsRemoved(), 7);
    // Seven rows go (2, 3, 4, 5, 8, 9, 10) but only three files: row 3 has no file, row 4's file
    // is already gone, and the outside file and the folder stay.
    EXPECT_EQ(cleaning.LastFilesRemoved(), 3);
    for (const char* gone : {"20260307/a.puk", "20260309/b.puk", "20260304/f.puk"}) EXPECT_FALSE(FileExists(gone)) << gone;
    for (const char* kept : {"20260309/c.puk", "20260305/d.puk", "20251130/e.puk", "20260306/g.puk", "20260119/h.puk"})
        EXPECT_TRUE(FileExists(kept)) << kept;
    EXPECT_TRUE(std::filesystem::exists(root / "outside.puk"));
    EXPECT_TRUE(std::filesystem::is_directory(path::Resolve(g_strZvukDir + "dir")));
    EXPECT_NE(cleaning.LastOutcome().find("Очистка диска успешно завершена"), std::string::npos);
    // A clean pass shows no message boxes.
    EXPECT_EQ(boxes.Count(), 0u);

    // A second pass finds nothing more to do.
    ASSERT_TRUE(cleaning.RunDiskCleaning(nullptr));
    EXPECT_EQ(cleaning.LastRowsRemoved(), 0);
}

TEST_F(DiskCleaningTest, AnEmptyLinesTableReportsAtOnce) {
    // With no lines, no channel has a storage time, so the month-old row stays.
    AddRows({{1, 30 * kDay, "20260208\\a.puk"}});
    CDiskCleaning cleaning = MakeCleaning();
    ASSERT_TRUE(cleaning.RunDiskCleaning(nullptr));
    EXPECT_EQ(cleaning.LastRowsRemoved(), 0);
    EXPECT_NE(cleaning.LastOutcome().find("Очистка диска успешно завершена"), std::string::npos);
}

TEST_F(DiskCleaningTest, ARegisterThatCannotBeReadIsNotReportedAsCleaned) {
    AddLines({1});
    // Moving the register file away makes it impossible to open.
    std::filesystem::rename(root / "dbfs/speak.dbf", root / "dbfs/speak.away");
    CDiskCleaning cleaning = MakeCleaning();
    // RunDiskCleaning still answers true; only the outcome text tells that the pass failed.
    ASSERT_TRUE(cleaning.RunDiskCleaning(nullptr));
    EXPECT_EQ(cleaning.LastRowsRemoved(), 0);
    EXPECT_NE(cleaning.LastOutcome().find("Очистка диска не завершена"), std::string::npos);
    EXPECT_EQ(boxes.Count(), 1u);  // the table engine's error
    EXPECT_EQ(g_CleaningActive, 0);
}

TEST_F(DiskCleaningTest, AStopMidwayLeavesEveryRowWithItsFileOrWithout) {
    AddLines({1, 1});
    std::vector<Row> rows;
    // Two one-day channels get ten rows each, all at least 21 days old. Row i is i days newer than
    // row 0, so channel 1's rows come first, oldest first.
    for (int i = 0; i < 20; ++i)
        rows.push_back({1 + i / 10, (30 - i) * kDay, "old\\" + std::to_string(i) + ".puk"});
    AddRows(rows);
    CDiskCleaning cleaning = MakeCleaning();
    // m_prepare receives the worker before it runs. onRowRemoved gets the running count, and the
    // stop is set after the fourth removal.
    cleaning.m_prepare = [](CThreadClean& worker) {
        worker.m_onRowRemoved = [&worker](long removed) {
            if (removed == 4) worker.m_bStop = 1;
        };
    };
    ASSERT_TRUE(cleaning.RunDiskCleaning(nullptr));
    // Exactly four rows go, so the stop is seen before the next row; each row and its file go
    // together.
    EXPECT_EQ(cleaning.LastRowsRemoved(), 4);
    EXPECT_NE(cleaning.LastOutcome().find("Процесс прерван пользователем!"), std::string::npos);
    const std::vector<long> remaining = Remaining();
    ASSERT_EQ(remaining.size(), 16u);
    // The four oldest of channel 1 are gone with their files; every other row has its file.
    for (int i = 0; i < 20; ++i) {
        // Row i has record number i+1 because the register started empty.
        const bool rowKept = std::find(remaining.begin(), remaining.end(), i + 1) != remaining.end();
        EXPECT_EQ(rowKept, i >= 4) << i;
        EXPECT_EQ(FileExists("old/" + std::to_string(i) + ".puk"), rowKept) << i;
    }
}

TEST_F(DiskCleaningTest, TheDialogStopsTheWorkerAndClosesOnlyAfterItsReport) {
    AddLines({1});
    std::vector<Row> rows;
    for (int i = 0; i < 50; ++i) rows.push_back({1, (60 - i) * kDay, "old\\" + std::to_string(i) + ".puk"});
    AddRows(rows);
    CDiskCleaning cleaning = MakeCleaning();
    // Atomics, because the worker's callback and the dialog hook run on different threads.
    std::atomic<bool> firstRowDone{false}, stopPressed{false};
    bool reportedBeforeClose = false;
    cleaning.m_prepare = [&firstRowDone, &stopPressed](CThreadClean& worker) {
        // The worker waits after its first row until the operator has pressed "Остановить".
        worker.m_onRowRemoved = [&firstRowDone, &stopPressed](long) {
            firstRowDone = true;
            while (!stopPressed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    };
    // m_onShown runs once the dialog is shown and waits until the worker has removed its first
    // row.
    cleaning.m_onShown = [&firstRowDone, &stopPressed, &reportedBeforeClose](CDlgCleanDisk& dlg) {
        while (!firstRowDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(dlg.StopButton()->isEnabled());
        dlg.reject();  // Esc, the dialog's cancel
        // Cancelling disables the stop button but must not close the dialog before the worker has
        // reported.
        EXPECT_FALSE(dlg.StopButton()->isEnabled());
        EXPECT_FALSE(dlg.Reported());
        stopPressed = true;
        // The finished handler records whether the report came before the dialog closed.
        QObject::connect(&dlg, &QDialog::finished, [&dlg, &reportedBeforeClose] { reportedBeforeClose = dlg.Reported(); });
    };
    // A non-zero close delay means the dialog has to wait after the report before it closes.
    cleaning.m_nCloseDelayMs = 50;
    ASSERT_TRUE(cleaning.RunDiskCleaning(nullptr));
    EXPECT_TRUE(reportedBeforeClose);
    EXPECT_EQ(cleaning.LastRowsRemoved(), 1);
    EXPECT_EQ(Remaining().size(), 49u);
    EXPECT_NE(cleaning.LastOutcome().find("Процесс прерван пользователем!"), std::string::npos);
}

TEST_F(DiskCleaningTest, ARequestWhileACleaningIsShownIsDropped) {
    CDiskCleaning cleaning = MakeCleaning();
    int runs = 0;
    cleaning.m_prepare = [&runs](CThreadClean&) { ++runs; };
    // Set as if a cleaning were already shown: the request answers false, and m_prepare is never
    // called.
    g_CleaningActive = 1;
    EXPECT_FALSE(cleaning.RunDiskCleaning(nullptr));
    EXPECT_EQ(runs, 0);
    g_CleaningActive = 0;
    EXPECT_TRUE(cleaning.RunDiskCleaning(nullptr));
    EXPECT_EQ(runs, 1);
}

TEST_F(DiskCleaningTest, ScheduledCleaningNeedsNoRightsAndRunsFromTheFramesTimer) {
    // Hour 12 on all seven days; the fake clock stands at noon, so a cleaning is due.
    WriteProfileInt(kSettingsSection, "час", 12);
    for (int d = 1; d <= 7; ++d) WriteProfileInt(kSettingsSection, std::to_string(d), 1);
    // The lowest access level still gets the scheduled cleaning.
    g_AccessLevel = ACCESS_USER;
    CMainFrame frame;
    frame.Cleaning().m_nCloseDelayMs = 0;
    int runs = 0;
    frame.Cleaning().m_prepare = [&runs](CThreadClean&) { ++runs; };
    frame.CheckCleaningSchedule();
    // The check only posts the run, so nothing has happened yet when it returns.
    EXPECT_EQ(runs, 0);  // posted: runs after the timer handler has returned
    EXPECT_TRUE(WaitUntil([&] { return runs == 1 && g_CleaningActive == 0; }));
    // The run's time is stored as the last cleaning under "Авточистка".
    EXPECT_EQ(GetProfileInt(kSettingsSection, "Авточистка", 0), static_cast<int>(now));
    // A second check at the same time is not due. Pumping events shows that nothing was posted.
    frame.CheckCleaningSchedule();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.Count(), 0u);
}

class CleanScheduleTest : public FrameFixture {};

TEST_F(CleanScheduleTest, DueOnceADayAtTheHourOnTheDaysChosen) {
    const CCleanSchedule schedule(kSettingsSection);
    struct Case {
        const char* name;
        int hour;
        std::vector<int> days;  // 1 Sunday .. 7 Saturday
        int expectedCleanings;
    } cases[] = {
        // 1 January 2026 to 28 February 2026 (59 days; 8 Mondays).
        {"every day at 12", 12, {1, 2, 3, 4, 5, 6, 7}, 59},
        {"Mondays at 3", 3, {2}, 8},
        {"no day chosen", 12, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile persists between cases, so the last cleaning and every day are reset first.
        WriteProfileInt(kSettingsSection, "Авточистка", 0);
        for (int d = 1; d <= 7; ++d) WriteProfileInt(kSettingsSection, std::to_string(d), 0);
        WriteProfileInt(kSettingsSection, "час", c.hour);
        for (int d : c.days) WriteProfileInt(kSettingsSection, std::to_string(d), 1);
        const std::time_t start = Clock::FromLocal(LocalTime{2026, 1, 1, 0, 0, 0});
        const std::time_t end = Clock::FromLocal(LocalTime{2026, 3, 1, 0, 0, 0});
        int cleanings = 0;
        std::set<std::string> dates;
        // Stepping a minute at a time, each due check falls on minute 0 of the chosen hour. The
        // rest of that hour is not due, because Check stores the last cleaning in the profile.
        for (std::time_t t = start; t < end; t += 60)
            if (schedule.Check(t)) {
                ++cleanings;
                const LocalTime lt = Clock::ToLocal(t);
                EXPECT_EQ(lt.hour, c.hour);
                EXPECT_EQ(lt.minute, 0);
                dates.insert(Clock::Format("%Y%m%d", t));
            }
        EXPECT_EQ(cleanings, c.expectedCleanings);
        // As many distinct dates as cleanings means at most one cleaning a day.
        EXPECT_EQ(dates.size(), static_cast<size_t>(c.expectedCleanings));
    }
}

TEST_F(CleanScheduleTest, TheSameDayOfTheNextMonthIsNotSkipped) {
    const CCleanSchedule schedule(kSettingsSection);
    WriteProfileInt(kSettingsSection, "час", 12);
    for (int d = 1; d <= 7; ++d) WriteProfileInt(kSettingsSection, std::to_string(d), 1);
    // Ten minutes into the hour is still due. Ten minutes after that is not, and the same day of
    // the next month is due again.
    const std::time_t march5 = Clock::FromLocal(LocalTime{2026, 3, 5, 12, 10, 0});
    const std::time_t april5 = Clock::FromLocal(LocalTime{2026, 4, 5, 12, 10, 0});
    EXPECT_TRUE(schedule.Check(march5));
    EXPECT_FALSE(schedule.Check(march5 + 600));
    EXPECT_TRUE(schedule.Check(april5));
    // The hour alone is not enough: nothing before or after it.
    EXPECT_FALSE(schedule.Check(april5 + kDay - 3600));
    EXPECT_FALSE(schedule.Check(april5 + kDay + 3600));
}

}  // namespace
