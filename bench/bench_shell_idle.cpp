// Dovrel at rest and the time a finished call takes to reach the register.
//
// 1. Idle: Dovrel's start-up (application object, sound threads, main frame and
//    registration window on the offscreen platform) with 32 simulated recorders
//    (128 lines, all idle), run for 60 s (BENCH_IDLE_SECONDS): resident memory,
//    CPU time of this process as a percentage of one core, and the wake-ups of its
//    threads a second (BENCH_BATCH_MS sets the readers' batch time). The recorders are
//    simulated by usbrec-sim in a process of its own (found beside this program's
//    build folder, or given as the first argument), so its work is not counted.
// 2. Register: the register `speak` filled with 1,000,000 rows (eight tags);
//    then calls on a simulated line (in this process), each ended by a hang-up:
//    the time from the hang-up to its row in the register (the line takes 0.4 s
//    of on-hook to end a call, then the window's one-second timer writes the
//    row), and the time of writing one row into that register.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchShell.h"
#include "TestUtil.h"
#include "engine/devices/Registrator.h"
#include "engine/lines/BaseRec.h"
#include "engine/lines/PhoneLine.h"
#include "fox/Fox.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "shell/app/DovrelApp.h"
#include "shell/frame/MainFrame.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "shell/view/DovrelView.h"
#include "sim/RecorderSim.h"
#include "sim/TelephoneLineModel.h"

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

double Since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0) return std::atol(line.c_str() + k.size());
    return -1;
}

// CPU ticks of every thread of this process, by thread id, with the thread's name.
std::map<int, std::pair<std::string, long>> ThreadTicks() {
    std::map<int, std::pair<std::string, long>> out;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; rest >> field; ++i) {
            if (i == 14) utime = std::atol(field.c_str());
            if (i == 15) {
                stime = std::atol(field.c_str());
                break;
            }
        }
        out[std::atoi(e.path().filename().c_str())] = {stat.substr(open + 1, close - open - 1), utime + stime};
    }
    return out;
}

// Voluntary context switches of every thread of this process, by thread id, with
// the thread's name: each one is a wait of the thread, so each is followed by a wake-up.
std::map<int, std::pair<std::string, long>> ThreadWaits() {
    std::map<int, std::pair<std::string, long>> out;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(e.path() / "status");
        std::string line, name;
        long waits = 0;
        while (std::getline(in, line)) {
            if (line.rfind("Name:", 0) == 0) name = txt::Trim(line.substr(5));
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) waits = std::atol(line.c_str() + 24);
        }
        out[std::atoi(e.path().filename().c_str())] = {name, waits};
    }
    return out;
}

// The growth between two snapshots, by kind of thread (the name without its slot number), times `scale`.
std::map<std::string, double> DeltaByKind(const std::map<int, std::pair<std::string, long>>& a,
                                          const std::map<int, std::pair<std::string, long>>& b, double scale) {
    std::map<std::string, double> out;
    for (const auto& [tid, v] : b) {
        std::string kind = v.first;
        if (kind.rfind("lr-", 0) == 0 && kind.size() > 5) kind = kind.substr(0, 5);
        auto it = a.find(tid);
        out[kind] += (v.second - (it == a.end() ? 0 : it->second.second)) * scale;
    }
    return out;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Runs the event loop for `seconds` (or until `done` holds, checked every millisecond).
template <class Pred>
bool RunLoop(double seconds, Pred done) {
    const auto t0 = Steady::now();
    while (Since(t0) < seconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string SimProgram(int argc, char** argv) {
    if (argc > 1) return argv[1];
    return proc::SelfExeDir() + "../bin/usbrec-sim";
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The start-up of Dovrel on `root` with its frame; the frame is returned.
CMainFrame* StartDovrel(CDovrelApp& app, const std::string& root) {
    CMainFrame* frame = nullptr;
    app.m_strInstanceName = "bench-shell-idle-no-such-program";
    app.m_createMainWindow = [&frame] {
        frame = new CMainFrame;
        frame->CreateRegistrationView();
        frame->showMaximized();
        return true;
    };
    if (!app.InitInstance({root})) {
        delete frame;
        return nullptr;
    }
    return frame;
}

int IdleRun(int argc, char** argv) {
    const int seconds = std::getenv("BENCH_IDLE_SECONDS") ? std::atoi(std::getenv("BENCH_IDLE_SECONDS")) : 60;
    testutil::TempDir root;
    for (const char* d : {"LOG", "zvuk", "dbfs"}) std::filesystem::create_directories(root / d);
    const std::string devices = root / "usbrec";
    std::filesystem::create_directories(devices);
    if (!CreateRecorderTables(root / "dbfs")) return 1;
    for (int serial = 1; serial <= 32; ++serial)
        if (AddRecorderDevice(root / "dbfs", txt::Format("SIM%05d", serial), CRecorderSim::DeviceNameFor(serial)) !=
            serial)
            return 1;

    const std::string simExe = SimProgram(argc, argv);
    pid_t simPid = 0;
    {
        std::vector<std::string> args{simExe, "-n", "32", "-d", devices};
        std::vector<char*> argv2;
        for (auto& a : args) argv2.push_back(a.data());
        argv2.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&simPid, simExe.c_str(), &actions, nullptr, argv2.data(), environ) != 0) simPid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    if (simPid == 0) {
        std::fprintf(stderr, "bench_shell_idle: cannot start %s\n", simExe.c_str());
        return 1;
    }
    const bool present = [&] {
        for (int i = 0; i < 200; ++i) {
            int n = 0;
            for (auto& e : std::filesystem::directory_iterator(devices))
                if (std::filesystem::exists(e.path() / "PIPE01")) ++n;
            if (n == 32) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }();
    if (!present) {
        kill(simPid, SIGTERM);
        return 1;
    }
    setenv("LR_USBREC_DIR", devices.c_str(), 1);

    const long rssBefore = StatusKb("VmRSS");
    CDovrelApp app;
    SetApp(&app);
    app.m_nSoundSettleMs = 0;
    DeviceTiming timing = app.GetDeviceTiming();
    // BENCH_BATCH_MS=0 reads each frame as it comes, to compare with the batched reads.
    if (const char* batch = std::getenv("BENCH_BATCH_MS")) timing.batchMs = std::atoi(batch);
    app.SetDeviceTiming(timing);
    CMainFrame* frame = StartDovrel(app, root.Root());
    if (!frame) return 1;
    CDovrelView* view = frame->RegistrationView();
    std::printf("reader batch time %d ms\n", timing.batchMs);
    // Settle: every line seen idle.
    const bool idle = RunLoop(20, [&] {
        for (int n = 1; n <= 128; ++n)
            if (view->ShownStatus(n) != LINE_STATUS_IDLE) return false;
        return true;
    });
    RunLoop(3, [] { return false; });
    const double cpu0 = CpuSeconds();
    const auto threads0 = ThreadTicks();
    const auto waits0 = ThreadWaits();
    const auto t0 = Steady::now();
    {
        // The program's own event loop, as it runs in use.
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double wall = Since(t0);
    const double cpu = CpuSeconds() - cpu0;
    const auto byKind = DeltaByKind(threads0, ThreadTicks(), 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
    const auto wakesByKind = DeltaByKind(waits0, ThreadWaits(), 1.0);
    const long rss = StatusKb("VmRSS");
    const long peak = StatusKb("VmHWM");
    int idleLines = 0;
    for (int n = 1; n <= 128; ++n) idleLines += view->ShownStatus(n) == LINE_STATUS_IDLE;
    std::printf("idle, 32 recorders (128 lines, %d shown idle%s), %.0f s:\n", idleLines, idle ? "" : " - NOT ALL",
                wall);
    std::printf("  resident memory %.1f MB (peak %.1f MB; %.1f MB before start-up)\n", rss / 1024.0, peak / 1024.0,
                rssBefore / 1024.0);
    std::printf("  CPU %.1f %% of one core (%.2f s of CPU in %.0f s)\n", 100.0 * cpu / wall, cpu, wall);
    const std::map<std::string, const char*> names = {
        {"lr-rd", "32 readers"}, {"lr-sp", "32 splitters (the lines)"}, {"lr-wr", "32 writers"}};
    for (const auto& [kind, secs] : byKind) {
        if (secs < 0.005 * wall) continue;
        auto n = names.find(kind);
        std::printf("    %-28s %5.1f %%\n", n != names.end() ? n->second : kind.c_str(), 100.0 * secs / wall);
    }
    double wakes = 0;
    for (const auto& [kind, count] : wakesByKind) wakes += count;
    std::printf("  thread wake-ups %.0f a second\n", wakes / wall);
    for (const auto& [kind, count] : wakesByKind) {
        if (count < 10 * wall) continue;
        auto n = names.find(kind);
        std::printf("    %-28s %7.0f a second\n", n != names.end() ? n->second : kind.c_str(), count / wall);
    }

    view->FinishForExit();
    delete frame;
    app.ExitInstance();
    SetApp(nullptr);
    kill(simPid, SIGTERM);
    waitpid(simPid, nullptr, 0);
    unsetenv("LR_USBREC_DIR");
    return 0;
}

bool FillRegister(const std::string& dbfs, long rows) {
    CFoxTblSpeak t("speak", UM_EXCL | UM_RDWR, kSpeakStruViewer);
    const std::string path = dbfs + "/speak.dbf";
    if (!t.Create(path, UM_EXCL | UM_RDWR) || !t.Open(path, UM_EXCL | UM_RDWR)) return false;
    std::mt19937 rng(42);
    const std::time_t start = 1700000000;
    for (long i = 0; i < rows; ++i) {
        if (!t.Blank()) return false;
        const int ch = 1 + static_cast<int>(i % 32);
        t.m_Channel = ch;
        t.m_Timestart = static_cast<long>(start + i * 30);
        t.m_Timeend = static_cast<long>(start + i * 30 + 25);
        t.m_Dlit = 25;
        t.m_Number = txt::Format("89%09u", static_cast<unsigned>(rng() % 1000000000u));
        t.m_Place = "Центральный пост";
        t.m_Speektype = 1 + static_cast<int>(rng() % 9);
        t.m_Channame = txt::Format("Канал %d", ch);
        t.m_Filename = txt::Format("%08ld\\%06ld%02d.puk", 20240101 + i / 2880, i % 1000000, ch);
        if (!t.Append()) return false;
    }
    return t.CreateTags();
}

int RegisterRun() {
    const long rows = std::getenv("BENCH_REGISTER_ROWS") ? std::atol(std::getenv("BENCH_REGISTER_ROWS")) : 1000000;
    const int calls = 5;
    testutil::TempDir root;
    for (const char* d : {"LOG", "zvuk", "dbfs"}) std::filesystem::create_directories(root / d);
    if (!CreateRecorderTables(root / "dbfs")) return 1;
    const auto b0 = Steady::now();
    if (!FillRegister(root / "dbfs", rows)) return 1;
    std::printf("register of %ld rows built in %.1f s\n", rows, Since(b0));
    if (AddRecorderDevice(root / "dbfs", "SIM00001", CRecorderSim::DeviceNameFor(1)) != 1) return 1;
    {
        CFoxTblLines lines;
        if (!lines.Open(root / "dbfs/lines.dbf") || !lines.Goto(1) || !lines.Edit(-1)) return 1;
        lines.m_Aon = false;
        lines.m_Antictc = 0;
        if (!lines.Write()) return 1;
    }

    CRecorderSim::Options options;
    options.folder = root / "usbrec";
    CRecorderSim sim(options);
    auto model = std::make_shared<CTelephoneLineModel>(1);
    sim.SetLineModel(0, 1, model);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "bench_shell_idle: %s\n", error.c_str());
        return 1;
    }
    setenv("LR_USBREC_DIR", options.folder.c_str(), 1);
    CDovrelApp app;
    SetApp(&app);
    app.m_nSoundSettleMs = 0;
    CMainFrame* frame = StartDovrel(app, root.Root());
    if (!frame) return 1;
    CDovrelView* view = frame->RegistrationView();
    RunLoop(10, [&] { return view->ShownStatus(1) == LINE_STATUS_IDLE; });

    CFoxTblSpeak reader("speak", UM_DELE | UM_RDONLY, kSpeakStruViewer);
    if (!reader.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY)) return 1;
    std::vector<double> latencies;
    for (int c = 0; c < calls; ++c) {
        const long before = reader.RecCount();
        model->Run(CLineScript().Ring(1).Wait(500).Lift().Speak(2000).HangUp());
        if (!RunLoop(30, [&] { return model->Done(); })) break;
        const auto hungUp = Steady::now();
        if (!RunLoop(10, [&] { return reader.RecCount() > before; })) break;
        latencies.push_back(Since(hungUp));
        RunLoop(0.3 + 0.37 * c, [] { return false; });  // the next call at another phase of the timer
    }
    std::printf("hang-up to its row in a register of %ld rows (%zu calls): median %.2f s, min %.2f s, max %.2f s\n",
                rows, latencies.size(), Median(latencies),
                latencies.empty() ? 0 : *std::min_element(latencies.begin(), latencies.end()),
                latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end()));

    // Writing alone: rows queued by hand and written by the window's register step.
    std::vector<double> writes;
    const long rowsBefore = reader.RecCount();
    for (int i = 0; i < 50; ++i) {
        CBaseRec rec;
        rec.startTime = static_cast<int32_t>(Clock::Now());
        rec.endTime = rec.startTime + 10;
        rec.duration = 10;
        rec.lineNumber = 1;
        rec.callType = CALL_TYPE_INCOMING;
        rec.channelName = "Канал 1";
        rec.number = txt::Format("8495%07d", i);
        rec.fileName = txt::Format("20240101\\1000%02d01.puk", i);
        app.m_arrBaseRec.Push(rec);
        const auto t0 = Steady::now();
        view->WriteRegister();
        writes.push_back(Since(t0) * 1000);
    }
    std::printf("writing one row into that register: median %.2f ms, max %.2f ms (%ld rows written)\n",
                Median(writes), *std::max_element(writes.begin(), writes.end()), reader.RecCount() - rowsBefore);

    view->FinishForExit();
    delete frame;
    app.ExitInstance();
    SetApp(nullptr);
    sim.Stop();
    unsetenv("LR_USBREC_DIR");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CBenchShell shell(argc, argv);
    int rc = 0;
    if (!std::getenv("BENCH_SKIP_IDLE")) rc = IdleRun(argc, argv);
    if (rc == 0 && !std::getenv("BENCH_SKIP_REGISTER")) rc = RegisterRun();
    return shell.Finish(rc);
}
