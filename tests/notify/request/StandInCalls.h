// What the stand-in program noted of its runs in "calls.txt" of its folder:
// the whole text, and when each run began and ended (its milliseconds), in
// the order of the runs.
#pragma once
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "platform/Text.h"

namespace requesttest {

struct StandInCalls {
    std::string text;
    std::vector<long long> began, ended;
};

// The calls noted in `folder`'s "calls.txt".
inline StandInCalls ReadStandInCalls(const std::string& folder) {
    StandInCalls calls;
    calls.text = testutil::ReadFile(folder + "/calls.txt");
    for (const std::string& l : txt::Split(calls.text, '\n')) {
        if (l.rfind("began=", 0) == 0) calls.began.push_back(std::stoll(l.substr(6)));
        if (l.rfind("ended=", 0) == 0) calls.ended.push_back(std::stoll(l.substr(6)));
    }
    return calls;
}

// Stops a stand-in that was told to hang and is still running in `folder`
// (a test that failed half way leaves it), so it never outlives the test.
inline void StopHangingStandIn(const std::string& folder) {
    const std::string pidFile = folder + "/pid.txt";
    if (!std::filesystem::exists(pidFile)) return;
    const std::string text = testutil::ReadFile(pidFile);
    if (!text.empty()) ::kill(static_cast<pid_t>(std::stol(text)), SIGKILL);
}

}  // namespace requesttest
