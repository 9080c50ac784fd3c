// Hot-line callers key requests on the simulated recorder, through the real
// device threads; the stand-in program answers; each caller hears the answer's
// fragments in order. Every fragment file sounds one DTMF key, so the
// simulated line's output decoder reads the message back as a string of keys.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <signal.h>

#include "ClockedLine.h"
#include "RequestRig.h"
#include "StandInCalls.h"
#include "engine/EngineApp.h"
#include "engine/devices/UsbIF.h"
#include "engine/lines/LineRig.h"
#include "notify/KeySamples.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/Settings.h"
#include "sim/RecorderSim.h"
#include "sim/TelephoneLineModel.h"

namespace {

using namespace requesttest;
using testutil::CClockedLine;

constexpr double kSpeed = 4.0;

using keytest::KeySamples;

class HotLineRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "opovwave", "EXT_DBF/WAVE", "EXT_DBF/DIGITS"})
            std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        m_prevProfile = SetProfileStore(&settings);
        m_prevWinIni = SetWinIniStore(&winIni);
        SetSiteName("Пункт связи");
        Clock::SetFakeLocal(linetest::TestStart());
        DeviceTiming timing;
        timing.idleWaitMs = 20;
        timing.startDelayMs = 0;
        app.SetDeviceTiming(timing);
        usb.SetFolder(root / "usbrec");

        // The greeting: half a second of silence (and the hot line's 2 s after it).
        testutil::WriteFile(root / "opovwave/hot.raw", std::string(6000, static_cast<char>(127)));
        // The prompt of a caller who waited in vain sounds "D".
        testutil::WriteFile(root / "EXT_DBF/WAVE/spr_2.wav", KeySamples('D'));
        testutil::WriteFile(root / "EXT_DBF/WAVE/privet.wav", Wave(KeySamples('1')));
        for (auto [code, key] : std::vector<std::pair<const char*, char>>{
                 {"24", '2'}, {"53", '5'}, {"0B", 'B'}, {"0F", '0'}, {"70", '7'}})
            testutil::WriteFile(root / ("EXT_DBF/DIGITS/" + std::string(code) + ".wav"), Wave(KeySamples(key)));
        InstallStandIn(root.Root());
        testutil::WriteFile(root / "Vessa_Express/answer.txt",
                            "\"FIL:privet\",\"NUM:{n}\",\"DAT:05.11\",\"NUM:{p}\",\"SMS:Ваш долг\"\r\n");
        testutil::WriteFile(root / "Vessa_Express/delay_ms.txt", "300");
    }
    void TearDown() override {
        StopHangingStandIn(root / "Vessa_Express");
        m_serving = false;
        if (m_server.joinable()) m_server.join();
        app.StopAllDevices();
        if (sim) sim->Stop();
        Clock::UseReal();
        SetProfileStore(m_prevProfile);
        SetWinIniStore(m_prevWinIni);
        SetDataRoot("");
    }

    // Lines 1 and 2: hot lines whose callers key a request of two groups with any first key.
    void Start() {
        LinesRecord r = linetest::TestRecord(LINE_TYPE_ALL);
        r.mintime = 0;
        r.hot_enable = true;
        r.hot_path = "hot.raw";
        r.hot_num[0] = "##";
        r.hot_sym[0] = "I";
        r.nabtone = true;
        const LineConfig config = MakeLineConfig(r);
        CRecorderSim::Options options;
        options.folder = root / "usbrec";
        options.speed = kSpeed;
        sim = std::make_unique<CRecorderSim>(options);
        model1 = std::make_shared<CTelephoneLineModel>(7);
        model2 = std::make_shared<CTelephoneLineModel>(8);
        sim->SetLineModel(0, 1, model1);
        sim->SetLineModel(0, 2, model2);
        // The device runs no further ahead of line 1 than the engine's buffers hold.
        testutil::PaceByLine(*sim, 0, taken);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        app.SetLineFactory([this](int number) -> std::unique_ptr<CPhoneLine> {
            auto line = std::make_unique<CClockedLine>(number, number == 1, number == 1 ? &taken : nullptr);
            if (number == 1) line1 = line.get();
            if (number == 2) line2 = line.get();
            return line;
        });
        ASSERT_NE(usb.FindDevices(), 0);
        PipeHandle in = usb.OpenPipe(kReadPipeName, 0);
        PipeHandle out = usb.OpenPipe(kWritePipeName, 0);
        ASSERT_NE(in, kInvalidPipe);
        ASSERT_NE(out, kInvalidPipe);
        ASSERT_NE(app.StartDevice(0, 0, in, out,
                                  [&](CPhoneLine& line) {
                                      if (line.LineNumber() <= 2) line.Configure(config);
                                  }),
                  nullptr);
        // The registration window's tick, faster, as the simulator runs faster than real time.
        m_server = std::thread([this] {
            while (m_serving) {
                handler.RunExternalSender(*line1);
                handler.RunExternalSender(*line2);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    // The caller rings until the line answers, keys the request while the greeting plays and listens.
    static CLineScript Caller(const std::string& keys) {
        return CLineScript().Wait(500).Ring(3).Wait(2200).Dtmf(keys, 100, 100).Wait(15000);
    }

    testutil::TempDir root;
    CMemorySettingsStore settings;
    CMemorySettingsStore winIni;
    CEngineApp app;
    CUsbIF usb;
    std::atomic<uint64_t> taken{0};  // frames line 1 took, which pace the device
    std::unique_ptr<CRecorderSim> sim;
    std::shared_ptr<CTelephoneLineModel> model1, model2;
    CClockedLine* line1 = nullptr;
    CClockedLine* line2 = nullptr;
    CExternalRequestHandler handler;
    std::atomic<bool> m_serving{true};
    std::thread m_server;
    ISettingsStore* m_prevProfile = nullptr;
    ISettingsStore* m_prevWinIni = nullptr;
};

TEST_F(HotLineRequestTest, TwoCallersAtOnceAreAnsweredOneAfterTheOtherAndHearTheirAnswersInOrder) {
    Start();
    // Both key at the same moment: 12 and 0, and 7 and 12 (the first key also chooses the request).
    model1->Run(Caller("12#0#"));
    model2->Run(Caller("7#12#"));
    ASSERT_TRUE(testutil::WaitUntil([&] { return model1->Done() && model2->Done(); }, 120000));
    // The phrase, the first group, the date, the second group; the SMS item is not spoken.
    EXPECT_EQ(model1->Dialled(), "125B0");
    EXPECT_EQ(model2->Dialled(), "175B2");
    // Each caller's request reached the program as its own two arguments, and the
    // second program began only after the first had ended.
    const StandInCalls calls = ReadStandInCalls(root / "Vessa_Express");
    EXPECT_NE(calls.text.find("arg=/p:n=12\narg=/p:p=0\n"), std::string::npos) << calls.text;
    EXPECT_NE(calls.text.find("arg=/p:n=7\narg=/p:p=12\n"), std::string::npos) << calls.text;
    ASSERT_EQ(calls.began.size(), 2u);
    EXPECT_GE(calls.began[1], calls.ended[0]);
    // Both calls are over: the lines have let go.
    EXPECT_FALSE(model1->EngineSeized());
    EXPECT_FALSE(model2->EngineSeized());
}

}  // namespace

namespace {

TEST_F(HotLineRequestTest, ACallerWhoseAnswerNeverComesIsLetGoAndTheProgramIsStopped) {
    testutil::WriteFile(root / "Vessa_Express/hang.txt", "1");
    Start();
    model1->Run(Caller("12#0#").Wait(15000));
    ASSERT_TRUE(testutil::WaitUntil([&] { return model1->Done(); }, 120000));
    // The line lets go about 15 s after the request, long before the caller
    // would; no answer was spoken. (The prompt itself ends with the call at
    // once on a hot line that records: the call script's limit step ends it.)
    const int64_t released = model1->FindEvent("release");
    ASSERT_GE(released, 0);
    EXPECT_LT(released, static_cast<int64_t>(model1->Samples()) - 12000 * 10);
    EXPECT_EQ(model1->Dialled().find_first_of("1257B0"), std::string::npos) << model1->Dialled();
    EXPECT_FALSE(model1->EngineSeized());
    // The program that never answered has been stopped; the log tells why the request ended.
    ASSERT_TRUE(testutil::WaitUntil([&] { return std::filesystem::exists(root / "Vessa_Express/pid.txt"); }, 10000));
    const pid_t pid = std::stoi(testutil::ReadFile(root / "Vessa_Express/pid.txt"));
    EXPECT_TRUE(testutil::WaitUntil([&] { return ::kill(pid, 0) != 0; }, 10000));
    EXPECT_NE(Logs(root.Root()).find("не ответил вовремя (линия 1)"), std::string::npos);
    EXPECT_EQ(handler.ActiveLine(), 0);
}

}  // namespace
