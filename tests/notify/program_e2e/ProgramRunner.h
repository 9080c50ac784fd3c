// The real Dovrel for the notification tests: a temporary data root with one
// simulated recorder whose four lines reach a simulated exchange with scripted
// subscribers, the demo root's notification set-up, and the program started
// offscreen and unattended with a control folder. Commands go into the control
// folder; the program's state comes back from its "state.txt". The data root
// and the exchange recorder serve the other tests of the real programs too.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DovrelSimRig.h"
#include "SpawnedProgram.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "notify/tables/FoxTblExtstart.h"
#include "platform/Settings.h"
#include "platform/qt/QtSettingsStore.h"
#include "shell/tables/RecorderTables.h"
#include "sim/ExchangeLineModel.h"
#include "sim/RecorderSim.h"

namespace programtest {

// A subscriber behind the exchange; `keys` are keyed once the message is over.
inline SimParty Party(SimParty::Kind kind, int hangUpMs = -1, const std::string& keys = "") {
    SimParty p;
    p.kind = kind;
    p.hangUpMs = hangUpMs;
    p.keys = keys;
    p.keysAfterMessage = !keys.empty();
    return p;
}

// One simulated recorder in `folder` whose four lines reach a simulated
// exchange with these subscribers, not started yet; the lines' models are
// added to `models`.
inline std::unique_ptr<CRecorderSim> ExchangeRecorder(const std::string& folder,
                                                      const std::map<std::string, SimParty>& parties,
                                                      std::vector<std::shared_ptr<CExchangeLineModel>>& models) {
    CRecorderSim::Options options;
    options.folder = folder;
    options.devices = 1;
    auto sim = std::make_unique<CRecorderSim>(options);
    for (int line = 1; line <= 4; ++line) {
        auto model = std::make_shared<CExchangeLineModel>(static_cast<uint32_t>(line));
        for (const auto& [number, party] : parties) model->SetParty(number, party);
        models.push_back(model);
        sim->SetLineModel(0, line, model);
    }
    return sim;
}

// Dovrel's data root in `root` for the exchange recorder: its folders and
// `more`, the recorder tables with the recorder known, and the settings folder
// (this process's as well) with failed recorders restored. `env` is the
// environment Dovrel is started with.
inline void PrepareDovrelRoot(const testutil::TempDir& root, const std::vector<std::string>& more,
                              std::map<std::string, std::string>& env) {
    std::vector<std::string> folders{"LOG", "zvuk", "dbfs", "opovwave", "control", "settings", "report", "spisopov"};
    folders.insert(folders.end(), more.begin(), more.end());
    for (const std::string& d : folders) std::filesystem::create_directories(root / d);
    ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
    ASSERT_EQ(AddRecorderDevice(root / "dbfs", "SIM00001", CRecorderSim::DeviceNameFor(1)), 1);
    setenv("LR_SETTINGS_DIR", (root / "settings").c_str(), 1);
    {
        CQtSettingsStore program(ProgramSettingsFile("Регистратор", "Dovrel"));
        program.Set(kSettingsSection, "NOT_RESTORE", "0");
        program.Sync();
    }
    env = {{"QT_QPA_PLATFORM", "offscreen"}, {"LR_AUTO_ANSWER", "1"},   {"LR_SETTINGS_DIR", root / "settings"},
           {"LR_USBREC_DIR", root / "usbrec"}, {"LR_CONTROL_DIR", root / "control"}};
}

// What "state.txt" said at one reading.
struct ProgramState {
    std::map<std::string, std::string> values;
    // Per row: number and status text, in the grid's order.
    std::vector<std::pair<std::string, std::string>> rows;
    std::string Get(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
    std::string Status(const std::string& number) const {
        for (const auto& [n, s] : rows)
            if (n == number) return s;
        return std::string();
    }
};

// Dovrel for the notification tests: the data root for the exchange recorder
// with the demo root's notification set-up, the program copied under a name of
// the test's own, and the exchange recorder started.
class NotifyProgramRig : public testutil::DovrelSimRig {
protected:
    // The data root with the folders `more`, Dovrel copied as `name` and run with
    // `moreEnv` besides the root's environment, and the recorder with `parties`.
    void PrepareNotifyProgram(const std::vector<std::string>& more, const std::string& name,
                              const std::map<std::string, SimParty>& parties,
                              const std::map<std::string, std::string>& moreEnv = {}) {
        ASSERT_NO_FATAL_FAILURE(PrepareDovrelRoot(root, more, env));
        for (const auto& [key, value] : moreEnv) env[key] = value;
        dovrel = testutil::SpawnedProgram(testutil::CopyProgram(DOVREL_EXE, root.Path(), name), env,
                                          testutil::OutputMode::Truncate, 50);
        // The lines set for notification, the subscriber tables, the attempt limits.
        ASSERT_EQ(Tool(DEMO_ROOT_EXE, {"notify", root.Path(), "1"}, "notify-setup.out"), 0)
            << testutil::ReadFile(root / "notify-setup.out");

        sim = ExchangeRecorder(root / "usbrec", parties, models);
        StartRecorders();
    }
    int Tool(const std::string& program, const std::vector<std::string>& args, const std::string& output,
             int timeoutMs = 60000) {
        return testutil::SpawnedProgram(program, env, testutil::OutputMode::Truncate, 50)
            .Run(args, root / output, timeoutMs);
    }
    // The remote-start executor is open: it has set `ready` in its mailbox.
    bool MailboxReady() const {
        CFoxTblExtstart t;
        if (!t.Open(root / "dbfs/extstart.dbf", UM_DELE | UM_RDONLY) || !t.Goto(1)) return false;
        return t.m_Ready.GetLng() != 0;
    }

    std::vector<std::shared_ptr<CExchangeLineModel>> models;
};

class ProgramTest : public NotifyProgramRig {
protected:
    // The subscribers behind the exchange (before SetUp).
    std::map<std::string, SimParty> parties;

    void SetUp() override { PrepareNotifyProgram({"EXPOPOV"}, "tlprg", parties, {{"LR_TEXT_VIEWER", "true"}}); }

    // One setting of the program's settings file.
    void Set(const std::string& key, const std::string& value) {
        CQtSettingsStore program(ProgramSettingsFile("Регистратор", "Dovrel"));
        program.Set(kSettingsSection, key, value);
        program.Sync();
    }
    // Starts Dovrel and waits until it shows its lines.
    void StartProgram() {
        ASSERT_TRUE(dovrel.Start({root.Path()}, root / "dovrel.out"));
        ASSERT_TRUE(testutil::WaitUntil([&] { return std::filesystem::exists(root / "control/state.txt"); }, 60000, 50))
            << Output();
    }
    // Ends Dovrel through its exit command.
    void ExitProgram() {
        Command("exit");
        EXPECT_EQ(dovrel.WaitExit(60000), 0) << Output();
    }
    // Hands a command over and waits for the program's answer: what the command
    // brought about (its refusal in the output, the state) is written by then.
    void Command(const std::string& command) {
        EXPECT_FALSE(testutil::AnsweredCommand(root / "control", command, 60000).empty()) << command << Output();
    }
    ProgramState State() const {
        ProgramState s;
        for (const auto& [name, value] : testutil::ReadStateLines(root / "control/state.txt")) {
            if (name == "row") {
                const size_t a = value.find('\t');
                const size_t b = a == std::string::npos ? a : value.find('\t', a + 1);
                if (b != std::string::npos) s.rows.emplace_back(value.substr(a + 1, b - a - 1), value.substr(b + 1));
            } else {
                s.values[name] = value;
            }
        }
        return s;
    }
    // Waits (reading the state every 50 ms, each reading passed to `seen`) until `until` holds.
    bool WaitState(const std::function<bool(const ProgramState&)>& until, int timeoutMs = 300000,
                   const std::function<void(const ProgramState&)>& seen = {}) {
        return testutil::WaitUntil(
            [&] {
                const ProgramState s = State();
                if (seen) seen(s);
                return until(s);
            },
            timeoutMs, 50);
    }
    std::string Output() const { return dovrel.Output(); }
};

}  // namespace programtest
