// Dovrel as a program: started (offscreen, unattended) on a data root of its own
// with two simulated recorders driven from this test, watched through its
// control folder (the state of its lines) and its tables, and ended by its exit
// command. It runs in real time, so the test takes about a minute.
//
// The program is a copy of Dovrel under a name of this test's own, so that its
// one-instance test counts only the copies this test starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "SpawnedProgram.h"
#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "fox/Fox.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/tables/FoxTblDevs.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "shell/tables/SpeakBacklog.h"
#include "sim/RecorderSim.h"
#include "sim/TelephoneLineModel.h"

namespace {

using Steady = std::chrono::steady_clock;

double SecondsSince(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs) {
    return testutil::WaitUntil(pred, timeoutMs, 20);
}

struct ShownLine {
    int status = -100;
    int recording = 0;
    std::string text;
};

struct SpeakRow {
    int channel = 0;
    int type = 0;
    std::string file;
    std::string number;
    long start = 0;
    long end = 0;
    int dlit = 0;
};

class DovrelProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "dbfs", "opovwave", "control", "settings"})
            std::filesystem::create_directories(root / d);
        // This program's copy, under a name no other program has.
        exe = testutil::CopyProgram(DOVREL_EXE, root.Path(), "tlrec");

        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        // The first recorder is known: line 1 takes caller numbers by FSK, line 2
        // by MF, line 4 keeps calls of 3 s or more only; the second one is new.
        ASSERT_EQ(AddRecorderDevice(root / "dbfs", "SIM00001", CRecorderSim::DeviceNameFor(1)), 1);
        {
            CFoxTblLines lines;
            ASSERT_TRUE(lines.Open(root / "dbfs/lines.dbf"));
            for (int n = 1; n <= 4; ++n) {
                ASSERT_TRUE(lines.Goto(n));
                ASSERT_TRUE(lines.Edit(-1));
                lines.m_Aontype = n == 1 ? 1 : 0;
                lines.m_Antictc = 0;
                lines.m_Mintime = n == 4 ? 3 : 0;
                ASSERT_TRUE(lines.Write());
            }
        }
        // Settings of the program: failed recorders are restored; the site name.
        setenv("LR_SETTINGS_DIR", (root / "settings").c_str(), 1);
        {
            CQtSettingsStore program(ProgramSettingsFile("Регистратор", "Dovrel"));
            program.Set(kSettingsSection, "NOT_RESTORE", "0");
            program.Sync();
            CQtSettingsStore winIni(WinIniFile());
            winIni.Set(kSettingsSection, "Размещение", "Пункт Е2Е");
            winIni.Sync();
        }

        CRecorderSim::Options options;
        options.folder = root / "usbrec";
        options.devices = 2;
        sim = std::make_unique<CRecorderSim>(options);
        for (int dev = 0; dev < 2; ++dev)
            for (int line = 1; line <= 4; ++line) {
                auto model = std::make_shared<CTelephoneLineModel>(static_cast<uint32_t>(dev * 4 + line));
                models[dev * 4 + line] = model;
                sim->SetLineModel(dev, line, model);
            }
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        env = {{"QT_QPA_PLATFORM", "offscreen"},          {"LR_AUTO_ANSWER", "1"},
               {"LR_SETTINGS_DIR", root / "settings"},    {"LR_USBREC_DIR", root / "usbrec"},
               {"LR_CONTROL_DIR", root / "control"}};
        dovrel = testutil::SpawnedProgram(exe, env);
    }
    void TearDown() override {
        dovrel.Kill();
        if (sim) sim->Stop();
        unsetenv("LR_SETTINGS_DIR");
    }

    std::map<int, ShownLine> Shown() const {
        std::map<int, ShownLine> out;
        std::istringstream in(testutil::ReadFile(root / "control/lines.txt"));
        std::string row;
        while (std::getline(in, row)) {
            std::vector<std::string> parts;
            size_t start = 0;
            for (int i = 0; i < 3; ++i) {
                const size_t tab = row.find('\t', start);
                if (tab == std::string::npos) break;
                parts.push_back(row.substr(start, tab - start));
                start = tab + 1;
            }
            if (parts.size() != 3) continue;
            ShownLine s;
            s.status = std::atoi(parts[1].c_str());
            s.recording = std::atoi(parts[2].c_str());
            s.text = row.substr(start);
            out[std::atoi(parts[0].c_str())] = s;
        }
        return out;
    }
    bool LinesShow(int first, int last, int status, int timeoutMs) {
        return WaitUntil(
            [&] {
                auto shown = Shown();
                for (int n = first; n <= last; ++n)
                    if (!shown.count(n) || shown[n].status != status) return false;
                return true;
            },
            timeoutMs);
    }
    std::vector<SpeakRow> Rows() const {
        std::vector<SpeakRow> rows;
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDONLY);
        if (!speak.Open(root / "dbfs/speak.dbf", UM_DELE | UM_RDONLY)) return rows;
        for (bool on = speak.Rewind(); on && !speak.Eof(); on = speak.Next()) {
            SpeakRow r;
            r.channel = static_cast<int>(speak.m_Channel.GetLng());
            r.type = static_cast<int>(speak.m_Speektype.GetLng());
            r.file = speak.m_Filename.GetString();
            r.number = speak.m_Number.GetString();
            r.start = speak.m_Timestart.GetLng();
            r.end = speak.m_Timeend.GetLng();
            r.dlit = static_cast<int>(speak.m_Dlit.GetLng());
            rows.push_back(r);
        }
        return rows;
    }
    const SpeakRow* RowOf(const std::vector<SpeakRow>& rows, int channel) const {
        for (const auto& r : rows)
            if (r.channel == channel) return &r;
        return nullptr;
    }
    std::string Log() const {
        std::string all;
        for (auto& e : std::filesystem::directory_iterator(root / "LOG"))
            all += cp::Cp1251ToUtf8(testutil::ReadFile(e.path().string()));
        return all;
    }
    // The recording of a row: its header, after checking that it lies in "zvuk".
    bool ReadHeader(const std::string& file, PukHeader& header, size_t* size = nullptr) const {
        std::string full;
        if (!path::ResolveInside(root / "zvuk", file, full)) return false;
        const std::string bytes = testutil::ReadFile(full);
        if (bytes.size() < sizeof header) return false;
        std::memcpy(&header, bytes.data(), sizeof header);
        if (size) *size = bytes.size();
        return true;
    }
    // Runs the program to its end; its exit status (-1: it did not end in time).
    int RunToEnd(const std::vector<std::string>& args, const std::string& output) {
        return testutil::SpawnedProgram(exe, env).Run(args, root / output, 60000);
    }
    // Runs the program with `folder` mounted read-only for it alone (a private
    // mount namespace), which stops root's writes as well. kNoMount when the
    // machine allows no such mount.
    static constexpr int kNoMount = 97;
    int RunWithReadOnly(const std::string& folder, const std::string& output) {
        namespace fs = std::filesystem;
        if (geteuid() != 0) {
            // Permission bits stop everybody but root.
            std::vector<std::pair<fs::path, fs::perms>> kept;
            for (auto& e : fs::directory_iterator(folder)) kept.push_back({e.path(), fs::status(e.path()).permissions()});
            kept.push_back({folder, fs::status(folder).permissions()});
            for (auto& [p, perms] : kept)
                fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
            const int status = RunToEnd({root.Path()}, output);
            for (auto& [p, perms] : kept) fs::permissions(p, perms);
            return status;
        }
        const char* unshare = "/usr/bin/unshare";
        if (access(unshare, X_OK) != 0) return kNoMount;
        testutil::SpawnedProgram mounter(unshare, env);
        if (mounter.Run({"-m", "--propagation", "private", "true"}, root / output, 30000) != 0) return kNoMount;
        const std::string script = "mount --bind -o ro \"$1\" \"$1\" 2>/dev/null || exit 97; exec \"$2\" \"$3\"";
        return mounter.Run({"-m", "--propagation", "private", "sh", "-c", script, "sh", folder, exe, root.Path()},
                           root / output, 60000);
    }
    // The message boxes the program printed with its own caption, and the engine's.
    static int Boxes(const std::string& output, const std::string& caption) {
        int n = 0;
        const std::string mark = "[" + caption + "] ";
        for (size_t pos = output.find(mark); pos != std::string::npos; pos = output.find(mark, pos + 1)) ++n;
        return n;
    }
    void Exit() {
        testutil::ControlCommand(root / "control", "exit");
    }

    testutil::TempDir root;
    std::string exe;
    std::map<std::string, std::string> env;
    std::unique_ptr<CRecorderSim> sim;
    std::map<int, std::shared_ptr<CTelephoneLineModel>> models;
    testutil::SpawnedProgram dovrel;
};

TEST_F(DovrelProgram, RecordsCallsRestoresARecorderRefusesASecondStartAndFinishesAtExit) {
    ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));

    // ---- Start: both recorders found, the new one registered, all lines waiting.
    ASSERT_TRUE(LinesShow(1, 8, 0, 30000)) << testutil::ReadFile(root / "dovrel.out");
    {
        CFoxTblDevs devs("devs", UM_DELE | UM_RDONLY);
        ASSERT_TRUE(devs.Open(root / "dbfs/devs.dbf", UM_DELE | UM_RDONLY));
        ASSERT_EQ(devs.RecCount(), 2);
        ASSERT_TRUE(devs.Goto(2));
        EXPECT_EQ(devs.m_Devname.GetString(), "SIM00002");
        EXPECT_EQ(devs.m_Devid.GetLng(), 2);
        EXPECT_EQ(devs.m_Devsystem.GetString(), CRecorderSim::DeviceNameFor(2));
        EXPECT_EQ(devs.m_Notfound.GetLng(), 0);
        CFoxTblLines lines("lines", UM_DELE | UM_RDONLY);
        ASSERT_TRUE(lines.Open(root / "dbfs/lines.dbf", UM_DELE | UM_RDONLY));
        ASSERT_EQ(lines.RecCount(), 8);
        for (int n = 1; n <= 8; ++n) {
            ASSERT_TRUE(lines.Goto(n));
            EXPECT_EQ(lines.m_Status.GetLng(), (n - 1) % 4 + 1) << n;
        }
        ASSERT_TRUE(lines.Goto(6));
        EXPECT_EQ(lines.m_Name.GetString(), "SIM00002 канал 2");
    }

    // ---- Calls on the four lines of the first recorder at once.
    models[1]->Run(CLineScript().Wait(500).RingWithFsk(2, "4957001").Wait(1200).Lift().Speak(4000).HangUp());
    models[2]->Run(CLineScript().Wait(500).MfAnswer("3051986").Ring(1).Wait(1000).Lift().Speak(4000).HangUp());
    models[3]->Run(CLineScript().Wait(500).Ring(2));
    models[4]->Run(CLineScript().Wait(500).Ring(1).Wait(500).Lift().Speak(1000).HangUp());
    std::map<int, Steady::time_point> hungUp;
    std::map<int, std::time_t> hungUpWall;
    std::map<int, double> latency;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int n : {1, 2, 4})
                if (!hungUp.count(n) && models[n]->Done()) {
                    hungUp[n] = Steady::now();
                    hungUpWall[n] = std::time(nullptr);
                }
            const auto rows = Rows();
            for (int n : {1, 2})
                if (hungUp.count(n) && !latency.count(n) && RowOf(rows, n)) latency[n] = SecondsSince(hungUp[n]);
            return latency.size() == 2 && RowOf(rows, 3) != nullptr;
        },
        40000));
    // The hang-up is taken after 0.4 s of on-hook; the next tick writes the row
    // (a figure, not a test: a busy machine makes it longer).
    for (const auto& [n, s] : latency) std::printf("line %d: its row %.2f s after the hang-up\n", n, s);

    auto rows = Rows();
    struct Expected {
        int line;
        const char* number;
    } answered[] = {{1, "4957001"}, {2, "3051986"}};
    for (const Expected& e : answered) {
        SCOPED_TRACE(e.line);
        const SpeakRow* r = RowOf(rows, e.line);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type, CALL_TYPE_INCOMING);
        EXPECT_EQ(r->number, e.number);
        EXPECT_GE(r->dlit, 4);  // 4 s of conversation and the release time
        EXPECT_LE(r->dlit, 5);
        EXPECT_NEAR(static_cast<double>(r->end - r->start), r->dlit, 1.0);
        EXPECT_NEAR(static_cast<double>(r->end), static_cast<double>(hungUpWall[e.line]), 2.0);
        PukHeader h{};
        size_t size = 0;
        ASSERT_TRUE(ReadHeader(r->file, h, &size)) << r->file;
        EXPECT_TRUE(h.IsClosed());
        EXPECT_EQ(h.line, e.line);
        EXPECT_EQ(h.Number(), e.number);
        EXPECT_EQ(h.SiteName(), "Пункт Е2Е");
        EXPECT_EQ(h.duration, r->dlit);
        EXPECT_GT(size, static_cast<size_t>(kPukHeaderSize) + 4 * 12000 * 5 / 4);
    }
    const SpeakRow* missed = RowOf(rows, 3);
    ASSERT_NE(missed, nullptr);
    EXPECT_EQ(missed->type, CALL_TYPE_MISSED);
    EXPECT_EQ(missed->file, "");
    // The short call on line 4 is below its line's minimum: it has no row and no
    // file (looked at once the program has ended, when every row is written).
    ASSERT_TRUE(models[4]->Done());

    // ---- The second recorder goes and comes back.
    sim->RemoveDevice(1);
    ASSERT_TRUE(LinesShow(5, 8, 77, 10000));
    {
        auto shown = Shown();
        EXPECT_EQ(shown[5].text, "Проверьте подключение");
        EXPECT_EQ(shown[6].text, "регистратора к USB2.0");
        EXPECT_EQ(shown[7].text, "и наличие заземления");
        EXPECT_EQ(shown[8].text, "   компьютера !!!");
        EXPECT_EQ(shown[1].status, 0);
    }
    EXPECT_NE(Log().find("Сбой подключения регистратора (линии 5 - 8)"), std::string::npos);
    sim->BringBack(1);
    const auto back = Steady::now();
    ASSERT_TRUE(LinesShow(5, 8, 0, 40000));
    std::printf("recorder 2 restored %.1f s after it came back\n", SecondsSince(back));
    EXPECT_NE(Log().find("Регистратор на линии 5 - 8 подключен"), std::string::npos);

    // ---- A second start on the same machine is refused; the first goes on.
    testutil::SpawnedProgram second(exe, env);
    ASSERT_TRUE(second.Start({root.Path()}, root / "second.out"));
    EXPECT_EQ(second.WaitExit(30000), 6);
    EXPECT_NE(testutil::ReadFile(root / "second.out").find("Приложение уже запущено !!!"), std::string::npos)
        << testutil::ReadFile(root / "second.out");
    EXPECT_EQ(dovrel.Signal(0), 0);

    // ---- The exit command during a call: the recording is finished and registered first.
    models[5]->Run(CLineScript().Ring(1).Wait(1000).Lift().Speak(120000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            auto shown = Shown();
            return shown[5].status == 1 && shown[5].recording == 1;
        },
        20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a call that lasts a second and more
    testutil::ControlCommand(root / "control", "exit");
    EXPECT_EQ(dovrel.WaitExit(30000), 0) << testutil::ReadFile(root / "dovrel.out");
    rows = Rows();
    EXPECT_EQ(RowOf(rows, 4), nullptr);
    EXPECT_EQ(rows.size(), 4u);  // lines 1, 2, 3 and 5
    for (auto& day : std::filesystem::directory_iterator(root / "zvuk")) {
        if (!day.is_directory()) continue;
        for (auto& f : std::filesystem::directory_iterator(day.path())) {
            EXPECT_FALSE(txt::EndsWith(f.path().filename().string(), "04.puk")) << f.path();
        }
    }
    const SpeakRow* last = RowOf(rows, 5);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, CALL_TYPE_INCOMING);
    EXPECT_GE(last->dlit, 1);
    PukHeader h{};
    ASSERT_TRUE(ReadHeader(last->file, h));
    EXPECT_TRUE(h.IsClosed());
    EXPECT_EQ(h.line, 5);
    const std::string log = Log();
    EXPECT_NE(log.find("Приложение остановлено"), std::string::npos);
    std::printf("%s\n", testutil::ReadFile(root / "dovrel.out").c_str());
}

// Every refusal of the start ends the program with its own status and one
// message; a table that cannot be used is named in it.
TEST_F(DovrelProgram, EachRefusalOfTheStartHasItsOwnExitStatus) {
    const std::string dbfs = root / "dbfs";
    std::filesystem::copy(dbfs, root / "pristine");
    auto restore = [&] {
        std::filesystem::remove_all(root / "dbfs");
        std::filesystem::copy(root / "pristine", root / "dbfs");
        std::filesystem::create_directories(root / "zvuk");
    };
    auto cutToHalf = [](const std::string& file) {
        std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool readOnly;           // the folder below is mounted read-only for the program
        const char* roFolder;
        std::string dataRoot;    // the data root given
        int status;
        const char* message;     // part of its one message
    } cases[] = {
        {"no data root", [] {}, false, "", root / "nosuch", 2, "The root path is invalid"},
        {"no zvuk", [&] { std::filesystem::remove_all(root / "zvuk"); }, false, "", root.Path(), 3,
         "Отсутствует дирктория ZVUK."},
        {"zvuk read-only", [] {}, true, "zvuk", root.Path(), 4, "Отсутствует дирктория ZVUK."},
        {"register cut to half", [&] { cutToHalf(dbfs + "/speak.dbf"); }, false, "", root.Path(), 5,
         "Таблица {dbfs}/speak.dbf повреждена: "},
        {"register header scrambled",
         [&] {
             std::string bytes = testutil::ReadFile(dbfs + "/speak.dbf");
             for (size_t i = 4; i < 12; ++i) bytes[i] = static_cast<char>(0xEE);
             testutil::WriteFile(dbfs + "/speak.dbf", bytes);
         },
         false, "", root.Path(), 5, "Таблица {dbfs}/speak.dbf повреждена: "},
        {"dbfs read-only", [] {}, true, "dbfs", root.Path(), 4,
         "Нет доступа на запись к таблице {dbfs}/speak.dbf: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        c.prepare();
        int status;
        if (c.readOnly) {
            status = RunWithReadOnly(root / c.roFolder, "refused.out");
            if (status == kNoMount) {
                std::printf("%s: not tried, no read-only mount on this machine\n", c.what);
                continue;
            }
        } else {
            status = RunToEnd({c.dataRoot}, "refused.out");
        }
        const std::string out = testutil::ReadFile(root / "refused.out");
        EXPECT_EQ(status, c.status) << out;
        EXPECT_EQ(Boxes(out, "Dovrel"), 1) << out;
        EXPECT_EQ(Boxes(out, "LIBFOX"), 0) << out;
        std::string message = c.message;
        if (const size_t at = message.find("{dbfs}"); at != std::string::npos)
            message.replace(at, 6, path::Resolve(dbfs));
        EXPECT_NE(out.find(message), std::string::npos) << out;
    }
    restore();
    // A second instance: see the first test (status 6).
}

// The register damaged between two calls: the second call's row waits and is
// saved beside the register at the end; the display goes on meanwhile; the
// next start with the register mended writes it in. No row is lost.
TEST_F(DovrelProgram, ARegisterDamagedWhileRunningLosesNoRow) {
    ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
    ASSERT_TRUE(LinesShow(1, 8, 0, 30000)) << testutil::ReadFile(root / "dovrel.out");
    models[1]->Run(CLineScript().Wait(300).RingWithFsk(2, "4957001").Wait(1200).Lift().Speak(2000).HangUp());
    // A row is seen once its record, its keys and the count are written.
    ASSERT_TRUE(WaitUntil([&] { return RowOf(Rows(), 1) != nullptr; }, 30000));
    // The register as it is now is the mended one of later.
    for (const char* f : {"speak.dbf", "speak.cdx"})
        std::filesystem::copy_file(root / ("dbfs/" + std::string(f)), root / ("mended-" + std::string(f)));
    std::filesystem::resize_file(root / "dbfs/speak.dbf", std::filesystem::file_size(root / "dbfs/speak.dbf") / 2);

    models[2]->Run(CLineScript().Wait(300).MfAnswer("3051986").Ring(1).Wait(1000).Lift().Speak(2000).HangUp());
    // The display goes on: line 2 is seen in its call and back at rest.
    ASSERT_TRUE(WaitUntil([&] { return Shown()[2].status == 1; }, 20000));
    ASSERT_TRUE(WaitUntil([&] { return models[2]->Done() && Shown()[2].status == 0; }, 30000));
    // The tick that tries to write the row tells the damage.
    const std::string speakFile = path::Resolve(root / "dbfs/speak.dbf");
    std::string out;
    EXPECT_TRUE(WaitUntil(
        [&] {
            out = testutil::ReadFile(root / "dovrel.out");
            return CountOf(out, "[Dovrel] Ошибка таблицы " + speakFile) >= 1;
        },
        30000))
        << out;
    EXPECT_LE(CountOf(out, "[Dovrel] Ошибка таблицы " + speakFile), 2) << out;  // once per cause
    EXPECT_EQ(Boxes(out, "LIBFOX"), 0) << out;
    Exit();
    EXPECT_EQ(dovrel.WaitExit(30000), 0) << out;
    const auto saved = CSpeakBacklog::Load(root / "dbfs/speak.unsaved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].lineNumber, 2);
    EXPECT_EQ(saved[0].number, "3051986");

    // Mended, the next start writes the saved row into the register.
    for (const char* f : {"speak.dbf", "speak.cdx"})
        std::filesystem::copy_file(root / ("mended-" + std::string(f)), root / ("dbfs/" + std::string(f)),
                                   std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(dovrel.Start({root.Path()}, root / "again.out"));
    ASSERT_TRUE(LinesShow(1, 8, 0, 30000)) << testutil::ReadFile(root / "again.out");
    Exit();
    EXPECT_EQ(dovrel.WaitExit(30000), 0) << testutil::ReadFile(root / "again.out");
    EXPECT_FALSE(std::filesystem::exists(root / "dbfs/speak.unsaved"));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_NE(RowOf(rows, 1), nullptr);
    const SpeakRow* second = RowOf(rows, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->number, "3051986");
    PukHeader h{};
    ASSERT_TRUE(ReadHeader(second->file, h));
    EXPECT_TRUE(h.IsClosed());
    EXPECT_NE(Log().find("Записано в реестр 1 сохранённых записей"), std::string::npos);
}

// SIGTERM during a call ends the program as the exit command does: the
// recording is closed, its row written, and both stop lines logged.
TEST_F(DovrelProgram, SigtermDuringACallFinishesTheRecording) {
    ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
    ASSERT_TRUE(LinesShow(1, 8, 0, 30000)) << testutil::ReadFile(root / "dovrel.out");
    models[3]->Run(CLineScript().Ring(1).Wait(1000).Lift().Speak(120000));
    ASSERT_TRUE(WaitUntil(
        [&] {
            auto shown = Shown();
            return shown[3].status == 1 && shown[3].recording == 1;
        },
        20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a call that lasts a second and more
    ASSERT_EQ(dovrel.Signal(SIGTERM), 0);
    EXPECT_EQ(dovrel.WaitExit(30000), 0) << testutil::ReadFile(root / "dovrel.out");
    const auto rows = Rows();
    const SpeakRow* row = RowOf(rows, 3);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, CALL_TYPE_INCOMING);
    EXPECT_GE(row->dlit, 1);
    PukHeader h{};
    ASSERT_TRUE(ReadHeader(row->file, h));
    EXPECT_TRUE(h.IsClosed());
    EXPECT_EQ(h.line, 3);
    const std::string log = Log();
    EXPECT_NE(log.find("Получен сигнал SIGTERM"), std::string::npos) << log;
    EXPECT_NE(log.find("Приложение проработало: "), std::string::npos) << log;
    EXPECT_NE(log.find("Приложение остановлено"), std::string::npos) << log;
}

}  // namespace
