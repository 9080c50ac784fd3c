// The disk cleaning on a large register.
//
// The register `speak` holds 1,000,000 rows (BENCH_CLEAN_ROWS) of 32 channels,
// one row every 30 s; the oldest 100,000 (BENCH_CLEAN_DUE) are older than the
// channels' storage time and have their recording files. The cleaning runs as
// the operator's command runs it (progress dialog, worker thread) on the
// offscreen platform and removes them: the time of the whole pass and the rate
// of rows and files removed a second.
//
// Meanwhile calls end on the lines: one finished recording is queued for every
// 1,000 rows removed, and the registration window's timer ticks every 100 ms.
// It writes nothing while the cleaning is shown; the first tick after it
// writes every one of them into the register.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BenchShell.h"
#include "TestUtil.h"
#include "engine/lines/BaseRec.h"
#include "engine/lines/PukHeader.h"
#include "fox/Fox.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "shell/app/DovrelApp.h"
#include "shell/cleaning/DiskCleaning.h"
#include "shell/cleaning/ThreadClean.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "shell/view/DovrelView.h"

namespace {

using Steady = std::chrono::steady_clock;
double Since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

constexpr std::time_t kStart = 1700000000;
constexpr int kChannels = 32;
constexpr int kDays = 30;

std::string FileName(long i) {
    return txt::Format("%08ld\\%06ld%02d.puk", 20240101 + i / 2880, i % 1000000, static_cast<int>(1 + i % kChannels));
}

bool FillRegister(const std::string& dbfs, long rows, long due) {
    CFoxTblSpeak t("speak", UM_EXCL | UM_RDWR, kSpeakStruViewer);
    const std::string path = dbfs + "/speak.dbf";
    if (!t.Create(path, UM_EXCL | UM_RDWR) || !t.Open(path, UM_EXCL | UM_RDWR)) return false;
    for (long i = 0; i < rows; ++i) {
        if (!t.Blank()) return false;
        const int ch = 1 + static_cast<int>(i % kChannels);
        t.m_Channel = ch;
        t.m_Timestart = static_cast<long>(kStart + i * 30);
        t.m_Timeend = static_cast<long>(kStart + i * 30 + 25);
        t.m_Dlit = 25;
        t.m_Number = txt::Format("89%09ld", i);
        t.m_Place = "Центральный пост";
        t.m_Speektype = 1;
        t.m_Channame = txt::Format("Канал %d", ch);
        // Every 50th recording is protected against automatic deletion (and stays).
        t.m_Noautodel = i < due && i % 50 == 49;
        t.m_Filename = FileName(i);
        if (!t.Append()) return false;
    }
    return t.CreateTags();
}

}  // namespace

int main(int argc, char** argv) {
    CBenchShell shell(argc, argv);

    const long rows = std::getenv("BENCH_CLEAN_ROWS") ? std::atol(std::getenv("BENCH_CLEAN_ROWS")) : 1000000;
    const long due = std::getenv("BENCH_CLEAN_DUE") ? std::atol(std::getenv("BENCH_CLEAN_DUE")) : 100000;
    testutil::TempDir root;
    for (const char* d : {"LOG", "zvuk", "dbfs"}) std::filesystem::create_directories(root / d);
    SetDataRoot(root.Root());
    FoxSetDefault(g_strDbfsDir);
    if (!CreateRecorderTables(root / "dbfs")) return 1;
    for (int d = 1; d <= kChannels / 4; ++d)
        if (AddRecorderDevice(root / "dbfs", txt::Format("SIM%05d", d), txt::Format("/dev/sim%d", d)) != d) return 1;
    {
        CFoxTblLines lines;
        for (bool on = lines.Rewind(); on && !lines.Eof(); on = lines.Next()) {
            if (!lines.Edit(-1)) return 1;
            lines.m_Hranday = kDays;
            if (!lines.Write()) return 1;
        }
    }
    auto t0 = Steady::now();
    if (!FillRegister(root / "dbfs", rows, due)) return 1;
    std::printf("register of %ld rows built in %.1f s\n", rows, Since(t0));
    t0 = Steady::now();
    long files = 0;
    for (long i = 0; i < due; ++i) {
        // Made by hand: resolving a name that does not exist yet reads its whole folder.
        std::string file = root / "zvuk/" + FileName(i);
        std::replace(file.begin(), file.end(), '\\', '/');
        if (i % 2880 == 0) std::filesystem::create_directories(path::DirName(file));
        std::ofstream(file) << "recording";
        ++files;
    }
    std::printf("%ld recording files made in %.1f s\n", files, Since(t0));

    // Now: the row `due` - 1 is exactly at the storage limit.
    Clock::SetFake(kStart + (due - 1) * 30 + static_cast<std::time_t>(kDays) * 86400);

    CDovrelApp app;
    SetApp(&app);
    auto view = std::make_unique<CDovrelView>();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&view] { view->Tick(); });
    tick.start(100);

    CDiskCleaning cleaning(app.m_tblLines, app.m_tblSpeak);
    cleaning.m_nCloseDelayMs = 0;
    long queued = 0;
    cleaning.m_prepare = [&app, &queued](CThreadClean& worker) {
        worker.m_onRowRemoved = [&app, &queued](long removed) {
            if (removed % 1000 != 0) return;
            CBaseRec rec;
            rec.startTime = static_cast<int32_t>(Clock::Now());
            rec.endTime = rec.startTime + 10;
            rec.duration = 10;
            rec.lineNumber = static_cast<uint8_t>(1 + removed / 1000 % kChannels);
            rec.callType = CALL_TYPE_INCOMING;
            rec.number = txt::Format("8495%07ld", removed);
            rec.fileName = txt::Format("20991231\\%08ld.puk", removed);
            app.m_arrBaseRec.Push(rec);
            ++queued;
        };
    };
    CFoxTblSpeak reader("speak", UM_DELE | UM_RDONLY, kSpeakStruViewer);
    if (!reader.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY)) return 1;
    const long countBefore = reader.RecCount();

    t0 = Steady::now();
    cleaning.RunDiskCleaning(nullptr);
    const double pass = Since(t0);
    const long writtenDuring = reader.RecCount() - countBefore;
    const long protectedRows = due / 50;
    std::printf("cleaning pass: %.1f s for %ld rows and %ld files removed (%ld due, %ld of them protected)\n", pass,
                cleaning.LastRowsRemoved(), cleaning.LastFilesRemoved(), due, protectedRows);
    std::printf("rate: %.0f rows/s, %.0f files/s (goal: the pass over 100,000 due rows under 30 s)\n",
                cleaning.LastRowsRemoved() / pass, cleaning.LastFilesRemoved() / pass);

    const size_t waiting = app.m_arrBaseRec.Size();
    t0 = Steady::now();
    view->Tick();
    const double write = Since(t0);
    std::printf("calls ended during the pass: %ld; rows written during it: %ld; written by the first tick after it: "
                "%ld of %zu in %.0f ms; still queued: %zu\n",
                queued, writtenDuring, reader.RecCount() - countBefore, waiting, write * 1000, app.m_arrBaseRec.Size());
    tick.stop();
    view.reset();
    SetApp(nullptr);
    Clock::UseReal();
    return shell.Finish(0);
}
