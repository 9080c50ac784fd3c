// Shared set-up of the serial-unit tests: a data root with a LOG folder, settings
// in memory with a small serial time scale, a scripted message service, and
// readers of the three day logs.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "engine/serial/SerialPorts.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace serialtest {

// The texts of a day log's lines, without their time stamps.
inline std::vector<std::string> LogTexts(const CDayLog& log) {
    std::string path = g_strRootDir + "LOG/" + log.FileNameFor(Clock::Now());
    std::string bytes = testutil::ReadFile(path);
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 2;
        // "HH:MM:SS  text"
        out.push_back(cp::Cp1251ToUtf8(line.size() >= 10 ? line.substr(10) : line));
    }
    return out;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l == text) return true;
    return false;
}

// Polls a condition until it holds; false on time-out.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
    return testutil::WaitUntil(cond, timeoutMs, 1);
}

class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "LOG");
        SetDataRoot(root.Path());
        m_prevStore = SetProfileStore(&store);
        // The units' time-outs of seconds pass in a quarter of the time: short
        // enough for quick tests, long enough for an answer from the simulated
        // unit to come in time on a loaded machine.
        SetTimeScale("0.25");
    }
    void TearDown() override {
        SetProfileStore(m_prevStore);
        SetDataRoot("");
        Clock::UseReal();
    }
    void SetTimeScale(const std::string& scale) { store.Set(kSettingsSection, serial::kTimeScaleKey, scale); }
    void SetSetting(const std::string& key, const std::string& value) { store.Set(kSettingsSection, key, value); }

    std::vector<std::string> AppLog() const { return LogTexts(g_AppLog); }
    std::vector<std::string> OpvLog() const { return LogTexts(g_OpvLog); }
    std::vector<std::string> SmsLog() const { return LogTexts(g_SmsLog); }

    testutil::TempDir root;
    CMemorySettingsStore store;
    CScriptedMessageService boxes;
    CMessageServiceScope boxScope{&boxes};

private:
    ISettingsStore* m_prevStore = nullptr;
};

}  // namespace serialtest
