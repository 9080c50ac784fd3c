// Notification run figures on a job of 100,000 rows with all its tags:
//   - creating the job table from a list of 100,000 subscribers;
//   - one run tick that applies 128 outcomes and starts 128 calls (goal under
//     20 ms, so a one-second tick never falls behind), median and worst of a
//     series of ticks, the caption's counts included.
// The lines are the benchmark's own: each call ends when the benchmark says so.
//
// Usage: bench_notify_run [rows]   (default 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchLines.h"
#include "TestUtil.h"
#include "engine/calls/CallResult.h"
#include "fox/Fox.h"
#include "notify/job/NotificationJob.h"
#include "notify/run/NotifyRunEngine.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace {

using Ms = std::chrono::duration<double, std::milli>;

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
    testutil::TempDir root;
    // The job code writes into these folders, so they exist before the data root points at this
    // temporary tree.
    for (const char* d : {"dbfs", "spisopov", "opovwave", "report", "LOG"}) std::filesystem::create_directories(root / d);
    SetDataRoot(root.Root());
    CMemorySettingsStore settings;
    SetProfileStore(&settings);
    settings.Set(kSettingsSection, "Занято", "0");  // no row leaves the run: every tick has work
    settings.Set(kSettingsSection, "Неотвечает", "0");
    settings.Set(kSettingsSection, "Недослушал", "0");
    settings.Set(kSettingsSection, "ОшибкаДТМФ", "0");
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    // The subscriber table is created here so that the block below only appends to it.
    CreateAbonentTable(root / "dbfs");
    FoxSetDefault(root / "dbfs");
    {
        // The block ends the exclusive table object's life before the list file and the job are
        // made from it.
        CFoxTblAbonent a("abonent", UM_EXCL | UM_RDWR);
        for (long i = 1; i <= rows; ++i) {
            a.Blank();
            // Surnames do not follow record order. With 100,000 rows, i = 1 gives 7919 and i = 2
            // gives 15838. The values are all distinct only when 7919 shares no factor with rows.
            a.m_Fam = txt::Format("Фамилия%06ld", (i * 7919) % rows);
            a.m_Name = "Имя";
            // A "2" and six digits of i, so i = 5 gives "2000005". Numbers stay distinct up to
            // 999,999 rows.
            a.m_Number1 = txt::Format("2%06ld", i);
            a.m_Otdel = txt::Format("Отдел %ld", i % 50);
            a.m_Uniccod = i;
            // Every hundredth subscriber is flagged, 1,000 of 100,000.
            a.m_Vip = i % 100 == 0;
            a.Append();
        }
    }
    // The list holds every record number from 1 to rows, so the job covers every subscriber.
    std::vector<long> ids;
    for (long i = 1; i <= rows; ++i) ids.push_back(i);
    CreateListFile(root / "spisopov/SP000001", ids);
    testutil::WriteFile(root / "opovwave/msg.wav", std::string(340 + 8000, '\x7f'));

    // A fixed local clock makes every run see the same time. Clock::Advance below moves it forward
    // 1000 per tick.
    LocalTime t;
    t.year = 2027;
    t.month = 3;
    t.day = 5;
    t.hour = 14;
    Clock::SetFakeLocal(t);
    // The benchmark stops with exit code 1 if the job folder cannot be made.
    if (!NotificationJob::CreateOpovJob(false, {})) return 1;
    JobSettings js;
    js.kritOpov = 1;
    auto t0 = std::chrono::steady_clock::now();
    const int made = NotificationJob::CreateReportTable(g_strJobFolder, "SP000001", true, js);
    const double createMs = Ms(std::chrono::steady_clock::now() - t0).count();
    NotificationJob::CopyMessage(g_strJobFolder, "msg.wav");
    // Rows a second come from the measured milliseconds. For example, 100,000 rows in 500 ms
    // prints 200000 rows/s.
    std::printf("job table of %d rows with 7 tags from a list: %.0f ms (%.0f rows/s)\n", made, createMs,
                made / (createMs / 1000));

    // Each of the 128 lines ends its calls with one of these six outcomes.
    CBenchLines lines(128, {CALL_RESULT_NOTIFIED, CALL_RESULT_BUSY, CALL_RESULT_NO_ANSWER, CALL_RESULT_HUNG_UP,
                            CALL_RESULT_WRONG_CODE, CALL_RESULT_NO_DIAL_TONE});
    CNotifyRunEngine engine(RunPolicy::RunView(), &lines);
    std::string title;
    // Only the second hook is set. It keeps the latest caption, which is printed at the end.
    engine.SetHooks({nullptr, [&](const std::string& s) { title = s; }, nullptr, nullptr});
    t0 = std::chrono::steady_clock::now();
    engine.OpenJob(g_strJobFolder);
    engine.Begin(false);
    std::printf("opening the job (counts included): %.1f ms\n", Ms(std::chrono::steady_clock::now() - t0).count());
    t0 = std::chrono::steady_clock::now();
    // No call has run yet, so this tick only starts calls.
    engine.DispatchCalls();
    std::printf("first tick, 128 calls started: %.2f ms\n", Ms(std::chrono::steady_clock::now() - t0).count());

    std::vector<double> ticks;
    // Each of the 60 rounds ends every open call, moves the clock one step and times one dispatch.
    // A round that leaves fewer or more than 128 calls open stops the benchmark, so each timed
    // tick had a full load.
    for (int round = 0; round < 60; ++round) {
        lines.FinishAll(round);
        Clock::Advance(1000);
        t0 = std::chrono::steady_clock::now();
        engine.DispatchCalls();
        ticks.push_back(Ms(std::chrono::steady_clock::now() - t0).count());
        if (lines.Open() != 128) {
            std::printf("tick %d started %zu calls\n", round, lines.Open());
            return 1;
        }
    }
    // With 60 sorted ticks, index 30 is the upper of the two middle values.
    std::sort(ticks.begin(), ticks.end());
    std::printf("run tick (apply 128 outcomes, start 128 calls) on %d rows: median %.2f ms, worst %.2f ms of %zu "
                "(goal under 20 ms)\n",
                made, ticks[ticks.size() / 2], ticks.back(), ticks.size());
    std::printf("caption: %s\n", title.c_str());
    // The default folder and the settings store are cleared before the temporary folder and
    // settings object are destroyed.
    FoxSetDefault("");
    SetProfileStore(nullptr);
    return 0;
}
