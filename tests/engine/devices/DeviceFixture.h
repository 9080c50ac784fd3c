// What the device tests share: a data root with a LOG folder, settings in
// memory, an engine application object, simulated recorders in a temporary
// device folder, and lines that remember what the splitter handed them.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "engine/EngineApp.h"
#include "engine/devices/ReadThread.h"
#include "engine/devices/Registrator.h"
#include "engine/devices/UsbIF.h"
#include "engine/devices/WriteThread.h"
#include "engine/lines/PhoneLine.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/Settings.h"
#include "platform/WindowMsg.h"
#include "sim/RecorderSim.h"

namespace devtest {

// A line that checks and keeps what it is handed (under its own lock, which the splitter holds).
class CCheckingLine : public CPhoneLine {
public:
    static constexpr size_t kKeepSamples = 400000;

    using CPhoneLine::CPhoneLine;

    void OnSample(uint8_t high, uint8_t low) override {
        CPhoneLine::OnSample(high, low);
        const int value = (high << 2) | low;
        if (samples == 0)
            first = value;
        else if (value != ((last + 1) & 1023))
            ++rampBreaks;
        if (low > 3) ++badFrames;
        last = value;
        ++samples;
        ++samplesInFrame;
        if (kept.size() < kKeepSamples) kept.push_back(static_cast<uint16_t>(value));
    }
    void OnFrame(int voltage, uint8_t raw) override {
        CPhoneLine::OnFrame(voltage, raw);
        if (samplesInFrame != kInSampleGroups) ++badFrames;  // each frame's samples come before its voltage
        if (voltage != std::abs(raw - 127)) ++badFrames;
        samplesInFrame = 0;
        voltages.push_back(raw);
        ++frames;
    }

    // Read under the line's lock (Snapshot) or after the device stopped.
    uint64_t samples = 0;
    uint64_t frames = 0;
    int first = -1;
    int last = -1;
    int rampBreaks = 0;
    int badFrames = 0;
    int samplesInFrame = 0;
    std::vector<uint16_t> kept;
    std::vector<uint8_t> voltages;
};

inline uint64_t FramesOf(CPhoneLine* line) {
    std::lock_guard<std::mutex> lock(line->Mutex());
    return static_cast<CCheckingLine*>(line)->frames;
}

// Everything in the application log folder, as UTF-8.
inline std::string ReadAppLog(const std::string& root) {
    std::string all;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(root + "/LOG", ec))
        all += cp::Cp1251ToUtf8(testutil::ReadFile(e.path().string()));
    return all;
}

inline int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

// Waits for a condition that depends on other threads; false on time-out.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 10000) {
    return testutil::WaitUntil(pred, timeoutMs);
}

// The waits of a healthy device under test: only the idle frame comes faster.
inline DeviceTiming TestTiming() {
    DeviceTiming t;
    t.idleWaitMs = 20;
    t.startDelayMs = 0;
    return t;
}

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "LOG");
        SetDataRoot(root.Root());
        SetProfileStore(&settings);
        app.SetDeviceTiming(TestTiming());
        app.SetDeviceWindow(window.Handle());
        app.SetLineFactory([](int number) { return std::make_unique<CCheckingLine>(number); });
        usb.SetFolder(folder);
        g_SpyLine = 0;
    }
    void TearDown() override {
        app.StopAllDevices();
        if (sim) sim->Stop();
        g_SpyLine = 0;
        SetProfileStore(nullptr);
        SetDataRoot("");
    }

    // `setUp` gives the lines their models before the simulator starts: the
    // device makes frames from its start, and keeps them until they are read.
    void StartSim(int devices, double speed, const std::function<void()>& setUp = {}) {
        CRecorderSim::Options options;
        options.folder = folder;
        options.devices = devices;
        options.speed = speed;
        sim = std::make_unique<CRecorderSim>(options);
        if (setUp) setUp();
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }
    void SetVoltage(int dev, int line, uint8_t v) {
        auto model = std::dynamic_pointer_cast<CRampLineModel>(sim->LineModel(dev, line));
        ASSERT_TRUE(model);
        model->SetVoltage(v);
    }
    // Discovers the simulated devices and starts each in its slot (device number = slot).
    void StartAll(const CEngineApp::LineSetup& setup = {}) {
        ASSERT_NE(usb.FindDevices(), 0);
        for (int slot = 0; slot < usb.DeviceCount(); ++slot) {
            PipeHandle in = usb.OpenPipe(kReadPipeName, slot);
            PipeHandle out = usb.OpenPipe(kWritePipeName, slot);
            ASSERT_NE(in, kInvalidPipe);
            ASSERT_NE(out, kInvalidPipe);
            ASSERT_NE(app.StartDevice(slot, slot, in, out, setup), nullptr);
        }
    }
    CCheckingLine* Line(int slot, int position) {
        return static_cast<CCheckingLine*>(app.Registrator(slot)->Line(position));
    }
    std::string Log() const { return ReadAppLog(root.Path()); }

    testutil::TempDir root;
    std::string folder = root / "usbrec";
    CMemorySettingsStore settings;
    CMsgCollector window;
    CEngineApp app;
    CEngineAppScope scope{app};
    CUsbIF usb;
    std::unique_ptr<CRecorderSim> sim;
};

}  // namespace devtest
