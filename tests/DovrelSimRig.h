// The ground the tests of the real Dovrel on simulated recorders share: a data
// root of the test's own, the environment the program is started with, the
// simulated recorders and the program's run. What a test leaves running is
// ended when it is over, whatever its outcome, and the settings folder it set
// for this process is forgotten.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "SpawnedProgram.h"
#include "TestUtil.h"
#include "sim/RecorderSim.h"

namespace testutil {

class DovrelSimRig : public ::testing::Test {
protected:
    void TearDown() override {
        dovrel.Kill();
        if (sim) sim->Stop();
        unsetenv("LR_SETTINGS_DIR");
    }
    // Starts the simulated recorders of `sim`, their line models set.
    void StartRecorders() {
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }

    TempDir root;
    std::map<std::string, std::string> env;
    std::unique_ptr<CRecorderSim> sim;
    SpawnedProgram dovrel;
};

}  // namespace testutil
