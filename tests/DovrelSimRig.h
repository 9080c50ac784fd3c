// The ground the tests of the real Dovrel on simulated recorders share: a data
// root of the test's own, the environment the program is started with, the
// simulated recorders and the program's run. What a test leaves running is
// ended when it is over, whatever its outcome, and the settings folder it set
// for this process is forgotten.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "DayLogText.h"
#include "SpawnedProgram.h"
#include "TestUtil.h"
#include "engine/lines/PhoneLine.h"
#include "platform/Text.h"
#include "sim/RecorderSim.h"

namespace testutil {

class DovrelSimRig : public ::testing::Test {
protected:
    void TearDown() override {
        deviceWatch.reset();
        dovrel.Kill();
        if (sim) sim->Stop();
        unsetenv("LR_SETTINGS_DIR");
    }
    // Starts the simulated recorders of `sim`, their line models set.
    void StartRecorders() {
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }

    // From now on every wait of the test (WaitUntil) ends at once when Dovrel
    // gives up one of the simulated recorders, and the test fails saying which
    // and why; with `expected` it does not fail (it looks at the reason itself).
    // `controlDir` is Dovrel's control folder.
    void WatchDevices(const std::string& controlDir, bool expected = false) {
        deviceWatch.reset();
        deviceWatch.emplace([this, controlDir] { return FailedDevices(controlDir); },
                            [expected](const std::string& why) {
                                if (!expected) ADD_FAILURE() << why;
                            });
    }
    // Dovrel's application log (every day's file), as text.
    std::string ProgramLog() const { return DayLogText(root / "LOG"); }
    // The recorders Dovrel has given up, with why: "" while every one works.
    // Dovrel shows such a recorder's four lines as "Ошибка УСТРОЙСТВА!" (their
    // status in "lines.txt" of its control folder `controlDir`); why is told by
    // Dovrel's application log (its entries of the device) and by the simulator
    // (a fault the test set, what the device took, how late its clock ran).
    std::string FailedDevices(const std::string& controlDir) const {
        std::set<int> devices;  // numbered from 0, as the simulator and Dovrel's slots number them
        std::istringstream shown(ReadFile(controlDir + "/lines.txt"));
        for (std::string row; std::getline(shown, row);) {
            const size_t tab = row.find('\t');
            if (tab != std::string::npos && std::atoi(row.c_str() + tab + 1) == LINE_STATUS_DEVICE_ERROR)
                devices.insert((std::atoi(row.c_str()) - 1) / 4);
        }
        std::string out;
        for (int dev : devices) {
            out += txt::Format("Dovrel gave up recorder %d (lines %d - %d, DEV_NUM %d).", dev + 1, dev * 4 + 1,
                               dev * 4 + 4, dev);
            const std::string lines = txt::Format("(линии %d - %d)", dev * 4 + 1, dev * 4 + 4);
            const std::string slot = txt::Format("(DEV_NUM = %d)", dev);
            std::istringstream entries(ProgramLog());
            for (std::string entry; std::getline(entries, entry);) {
                if (entry.find(lines) == std::string::npos && entry.find(slot) == std::string::npos) continue;
                if (!entry.empty() && entry.back() == '\r') entry.pop_back();
                out += "\n  Dovrel's log: " + entry;
            }
            if (sim) out += "\n  " + sim->Describe(dev);
            out += "\n";
        }
        return out;
    }

    TempDir root;
    std::map<std::string, std::string> env;
    std::unique_ptr<CRecorderSim> sim;
    SpawnedProgram dovrel;
    std::optional<WaitStop> deviceWatch;  // see WatchDevices
};

}  // namespace testutil
