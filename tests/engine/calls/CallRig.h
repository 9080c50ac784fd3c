// Notification and siren calls from start to end through the real device
// threads and simulated recorders whose lines lead to a simulated exchange,
// faster than real time: a data root with the prompt files, settings in memory,
// the engine's application object, the devices' lines configured for
// notification, and a window that collects WM_CALL_RESULT.
//
// The clock is fake and moves with the input frames of the first line (1/240 s
// each), so times the lines keep (siren retries) follow the line time.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClockedLine.h"
#include "TestUtil.h"
#include "engine/EngineApp.h"
#include "engine/calls/CallResult.h"
#include "engine/devices/Registrator.h"
#include "engine/devices/UsbIF.h"
#include "engine/lines/LineConfig.h"
#include "engine/lines/PhoneLine.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/Settings.h"
#include "platform/WindowMsg.h"
#include "sim/ExchangeLineModel.h"
#include "sim/LineSignals.h"
#include "sim/RecorderSim.h"

namespace calltest {

constexpr double kSpeed = 20.0;
constexpr int kWaitMs = 60000;  // real time; a call takes well under a second of it

// Waits for a condition that depends on other threads; false on time-out.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = kWaitMs) {
    return testutil::WaitUntil(pred, timeoutMs);
}

using testutil::CClockedLine;

// A notification line dialling by tones through a city exchange.
inline LinesRecord NotifyRecord() {
    LinesRecord r;
    r.name = "Оповещение";
    r.type = LINE_TYPE_NOTIFY;
    r.urab = 20;
    r.umin = 3;
    r.uring = 70;
    r.timotboj = "400";
    r.antictc = 0;
    r.opovesh = true;
    r.nabtone = true;
    // 10 s for the dial tone (the dialler's frames): time enough for a busy
    // machine whose input side lags behind its output side.
    r.gudoktime = 100;
    r.tonats = 425;
    r.tonmini = 345;
    return r;
}

// Speech-like message samples as the line plays them (8 bits, 127 silence).
inline std::vector<uint8_t> Message(int ms, uint32_t seed = 3) {
    const simsig::Audio speech = simsig::Speech(ms, seed);
    std::vector<uint8_t> out(speech.size());
    for (size_t i = 0; i < speech.size(); ++i) out[i] = static_cast<uint8_t>(std::clamp(127 + speech[i] / 256, 1, 254));
    return out;
}

// The closing prompts: 2400 samples alternating 12 at `high` and 12 at 254 - `high`.
constexpr uint8_t kThanksHigh = 140;
constexpr uint8_t kErrorHigh = 150;
inline std::string Prompt(uint8_t high) {
    std::string bytes(2400, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 24 < 12 ? high : 254 - high);
    return bytes;
}
// Whether `received` holds a whole period of the prompt of `high`.
inline bool HeardPrompt(const std::vector<uint8_t>& received, uint8_t high) {
    std::vector<uint8_t> period(24, static_cast<uint8_t>(254 - high));
    std::fill(period.begin(), period.begin() + 12, high);
    return std::search(received.begin(), received.end(), period.begin(), period.end()) != received.end();
}

class CallTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "opovwave", "EXT_DBF/wave"}) std::filesystem::create_directories(root / d);
        // The closing prompts: short square waves, each of its own level.
        testutil::WriteFile(root / "opovwave/spasibo.wav", Prompt(kThanksHigh));
        testutil::WriteFile(root / "opovwave/error.wav", Prompt(kErrorHigh));
        SetDataRoot(root.Root());
        m_prevProfile = SetProfileStore(&settings);
        m_prevWinIni = SetWinIniStore(&winIni);
        SetSiteName("Пункт связи");
        LocalTime start;
        start.year = 2024;
        start.month = 3;
        start.day = 15;
        start.hour = 10;
        start.minute = 20;
        start.second = 30;
        Clock::SetFakeLocal(start);
        DeviceTiming timing;
        timing.idleWaitMs = 20;
        timing.startDelayMs = 0;
        app.SetDeviceTiming(timing);
        usb.SetFolder(root / "usbrec");
        app.SetDialling(DiallingSettings{});
    }
    void TearDown() override {
        app.StopAllDevices();
        if (sim) sim->Stop();
        Clock::UseReal();
        SetProfileStore(m_prevProfile);
        SetWinIniStore(m_prevWinIni);
        SetDataRoot("");
    }

    // Starts `devices` simulated recorders with an exchange behind every line,
    // set up by `exchange` (line number, model), and the devices with their
    // lines configured by `record` (line number).
    void Start(int devices, const std::function<LinesRecord(int)>& record,
               const std::function<void(int, CExchangeLineModel&)>& exchange, double speed = kSpeed) {
        CRecorderSim::Options options;
        options.folder = root / "usbrec";
        options.speed = speed;
        options.devices = devices;
        sim = std::make_unique<CRecorderSim>(options);
        for (int number = 1; number <= devices * 4; ++number) {
            auto model = std::make_shared<CExchangeLineModel>(static_cast<uint32_t>(number));
            exchange(number, *model);
            models.push_back(model);
            sim->SetLineModel((number - 1) / 4, (number - 1) % 4 + 1, model);
        }
        // Each device runs no further ahead of its first line than the engine's buffers hold.
        taken.clear();
        for (int dev = 0; dev < devices; ++dev) {
            taken.push_back(std::make_unique<std::atomic<uint64_t>>(0));
            testutil::PaceByLine(*sim, dev, *taken.back());
        }
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        app.SetLineFactory([this](int number) -> std::unique_ptr<CPhoneLine> {
            // The first line of every device drives the clock (see ClockedLine.h) and paces its device.
            const bool first = (number - 1) % 4 == 0;
            return std::make_unique<CClockedLine>(number, first, first ? taken[(number - 1) / 4].get() : nullptr);
        });
        ASSERT_NE(usb.FindDevices(), 0);
        ASSERT_EQ(usb.DeviceCount(), devices);
        for (int slot = 0; slot < devices; ++slot) {
            PipeHandle in = usb.OpenPipe(kReadPipeName, slot);
            PipeHandle out = usb.OpenPipe(kWritePipeName, slot);
            ASSERT_NE(in, kInvalidPipe);
            ASSERT_NE(out, kInvalidPipe);
            ASSERT_NE(app.StartDevice(slot, slot, in, out,
                                      [&](CPhoneLine& line) { line.Configure(MakeLineConfig(record(line.LineNumber()))); }),
                      nullptr);
        }
    }
    // One device; its first line configured by `record`, the others off.
    void StartOne(const LinesRecord& record, const std::function<void(CExchangeLineModel&)>& exchange,
                  double speed = kSpeed) {
        Start(
            1, [&](int number) { return number == 1 ? record : LinesRecord{}; },
            [&](int number, CExchangeLineModel& m) {
                if (number == 1) exchange(m);
            },
            speed);
    }

    CExchangeLineModel& Model(int lineNumber) { return *models[lineNumber - 1]; }
    CPhoneLine* Line(int lineNumber) { return app.FindLine(lineNumber); }

    void SetDialling(const std::function<void(DiallingSettings&)>& change) {
        DiallingSettings d = app.Dialling();
        change(d);
        app.SetDialling(d);
    }

    // Starts a call on line 1 and waits for its result; the code posted, or 0 on time-out.
    int Call(const std::string& number, int cookie, const std::vector<uint8_t>& message, const std::string& code = "") {
        CPhoneLine* line = app.FindFreeOpovLine();
        EXPECT_NE(line, nullptr);
        if (!line) return 0;
        const size_t before = window.Count(WM_CALL_RESULT);
        EXPECT_TRUE(app.StartOpovCall(line, number, window.Handle(), cookie, message.data(),
                                      static_cast<int>(message.size()), false, code));
        if (!window.WaitFor(WM_CALL_RESULT, before + 1, kWaitMs)) return 0;
        return static_cast<int>(static_cast<LPARAM>(window.Messages(WM_CALL_RESULT)[before].wParam));
    }
    // Waits until the line is idle again (its hold-off over).
    bool WaitIdle(int lineNumber = 1) {
        CPhoneLine* line = Line(lineNumber);
        return WaitUntil([&] {
            std::lock_guard<std::mutex> lock(line->Mutex());
            return line->m_nStatus == LINE_STATUS_IDLE;
        });
    }
    std::string Text(int lineNumber = 1) {
        CPhoneLine* line = Line(lineNumber);
        std::lock_guard<std::mutex> lock(line->Mutex());
        return line->m_strText;
    }
    int Status(int lineNumber = 1) {
        CPhoneLine* line = Line(lineNumber);
        std::lock_guard<std::mutex> lock(line->Mutex());
        return line->m_nStatus;
    }
    // The results posted: (code, cookie).
    std::vector<std::pair<int, int>> Results() {
        std::vector<std::pair<int, int>> out;
        for (const WindowMsg& m : window.Messages(WM_CALL_RESULT))
            out.emplace_back(static_cast<int>(static_cast<LPARAM>(m.wParam)), static_cast<int>(m.lParam));
        return out;
    }
    // Today's notification log, as UTF-8.
    std::string OpvLog() {
        return cp::Cp1251ToUtf8(testutil::ReadFile(root / ("LOG/" + g_OpvLog.FileNameFor(Clock::Now()))));
    }

    testutil::TempDir root;
    CMemorySettingsStore settings;
    CMemorySettingsStore winIni;
    CEngineApp app;
    CEngineAppScope scope{app};
    CUsbIF usb;
    std::vector<std::unique_ptr<std::atomic<uint64_t>>> taken;  // frames each device's first line took
    std::unique_ptr<CRecorderSim> sim;
    std::vector<std::shared_ptr<CExchangeLineModel>> models;
    CMsgCollector window;

private:
    ISettingsStore* m_prevProfile = nullptr;
    ISettingsStore* m_prevWinIni = nullptr;
};

}  // namespace calltest
