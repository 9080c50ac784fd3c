// A line and a writer that builds its output frames for the test, one at a
// time, without a device or a thread: the dialler and the call script frame by
// frame.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/EngineApp.h"
#include "engine/calls/CallResult.h"
#include "engine/devices/WriteThread.h"
#include "engine/lines/LineConfig.h"
#include "engine/lines/PhoneLine.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/Settings.h"
#include "platform/WindowMsg.h"

namespace calltest {

class CFrameWriter : public CWriteThread {
public:
    explicit CFrameWriter(CEngineApp& app) : CWriteThread(nullptr, app, 0, 0, DeviceTiming{}) {}
    using CWriteThread::BuildFrame;
};

// What line 1 sent in one output frame.
struct Sent {
    uint8_t control;
    bool sound;  // a sample other than silence
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "opovwave", "EXT_DBF/wave"}) std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        m_prev = SetProfileStore(&settings);
        m_prevWinIni = SetWinIniStore(&winIni);
        line.SetApp(&app);
        writer.SetLines({&line, nullptr, nullptr, nullptr});
    }
    void TearDown() override {
        SetProfileStore(m_prev);
        SetWinIniStore(m_prevWinIni);
        SetDataRoot("");
    }

    // Builds frames until `done` holds for the line after one (the lock held), at most `max`.
    std::vector<Sent> Build(int max, const std::function<bool(const CPhoneLine&)>& done = {}) {
        std::vector<Sent> sent;
        for (int i = 0; i < max; ++i) {
            writer.BuildFrame();
            Sent s{writer.Frame().Control(1), false};
            for (int t = 0; t < kOutSampleTimes; ++t) s.sound = s.sound || writer.Frame().Sample(t, 1) != 127;
            sent.push_back(s);
            std::lock_guard<std::mutex> lock(line.Mutex());
            if (done && done(line)) break;
        }
        return sent;
    }

    testutil::TempDir root;
    CMemorySettingsStore settings;
    CMemorySettingsStore winIni;
    CEngineApp app;
    CPhoneLine line{1};
    CFrameWriter writer{app};

private:
    ISettingsStore* m_prev = nullptr;
    ISettingsStore* m_prevWinIni = nullptr;
};

}  // namespace calltest
