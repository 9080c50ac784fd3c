// Device failures against the simulated recorder, with shortened waits: a
// reader that gives up, a write the device does not take, pipes that close, a
// device that goes away, and the restore of a failed device.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "DeviceFixture.h"
#include "engine/calls/CallResult.h"
#include "platform/Text.h"

namespace {

using devtest::CCheckingLine;
using devtest::CountOf;
using devtest::WaitUntil;

constexpr int kReadTimeoutMs = 20;

class DeviceFailureTest : public devtest::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        DeviceTiming t = devtest::TestTiming();
        t.readTimeoutMs = kReadTimeoutMs;
        t.writeTimeoutMs = 100;
        t.idleWaitMs = 10;
        app.SetDeviceTiming(t);
    }

    // Puts the lines of a device into the states the failure must handle:
    // line 1 in a call with a window and cookie 77, line 2 in a call with no
    // cookie, line 3 answering a caller and recording, line 4 idle.
    void PrepareLines(int slot) {
        auto set = [&](int position, auto f) {
            CPhoneLine* line = Line(slot, position);
            std::lock_guard<std::mutex> lock(line->Mutex());
            line->m_strText = "text";
            f(*line);
        };
        set(1, [&](CPhoneLine& l) {
            l.m_nStatus = LINE_STATUS_NOTIFY;
            l.m_bOutputActive = true;
            l.m_hResultWnd = window.Handle();
            l.m_nCookie = 77;
        });
        set(2, [&](CPhoneLine& l) {
            l.m_nStatus = LINE_STATUS_NOTIFY;
            l.m_bOutputActive = true;
            l.m_hResultWnd = window.Handle();
        });
        set(3, [&](CPhoneLine& l) {
            l.m_nStatus = LINE_STATUS_ANSWER;
            l.m_bAnswering = true;
            l.StartCallRecord(CALL_TYPE_ANSWERER, g_strZvukDir);
        });
        set(4, [&](CPhoneLine& l) { l.m_nStatus = LINE_STATUS_IDLE; });
    }

    void ExpectLinesEnded(int slot) {
        CPhoneLine* l1 = Line(slot, 1);
        CPhoneLine* l2 = Line(slot, 2);
        CPhoneLine* l3 = Line(slot, 3);
        CPhoneLine* l4 = Line(slot, 4);
        EXPECT_EQ(l1->m_nStatus, LINE_STATUS_STOP);
        EXPECT_EQ(l1->m_strText, "text  Прервано");
        EXPECT_EQ(l1->m_hResultWnd, 0u);
        EXPECT_EQ(l1->m_nCookie, 0);
        EXPECT_EQ(l2->m_nStatus, LINE_STATUS_STOP);
        EXPECT_EQ(l2->m_strText, "text  Прервано");
        EXPECT_EQ(l3->m_nStatus, LINE_STATUS_STOP);
        EXPECT_EQ(l3->m_strText, "text");  // an answering call ends without a result text
        EXPECT_FALSE(l3->IsRecording());    // its recording is finished and handed on
        EXPECT_EQ(l4->m_nStatus, LINE_STATUS_IDLE);  // an idle line is left alone
        EXPECT_EQ(l4->m_strText, "text");
        // One result, for the one call that has a window and a cookie.
        auto results = window.Messages(WM_CALL_RESULT);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].wParam, static_cast<WPARAM>(CALL_RESULT_INTERRUPTED));
        EXPECT_EQ(results[0].lParam, 77);
    }

    // Lets the device threads run on a little, so that a second message would show.
    void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(10 * kReadTimeoutMs)); }
};

TEST_F(DeviceFailureTest, ElevenFailedReadsEndTheReaderAndFailTheDevice) {
    WriteProfileInt(kSettingsSection, "NOT_RESTORE", 0);
    StartSim(1, 10.0);
    StartAll();
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(0, 1)) >= 20; }));
    PrepareLines(0);
    CRegistrator* device = app.Registrator(0);
    sim->StopInput(0, true);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(window.WaitFor(WM_DEVICE_FAILED, 1, 10000));
    // Ten time-outs in a row are not enough (the device's buffered frames come first, so this is a lower bound).
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(10 * kReadTimeoutMs));
    Settle();

    EXPECT_TRUE(device->ReadThread()->HasGivenUp());
    EXPECT_TRUE(device->HasFailed());
    EXPECT_TRUE(device->ReadThread()->HasEnded());  // stopped with the device
    EXPECT_TRUE(device->HasEnded());                // the splitter too
    EXPECT_EQ(window.Count(WM_DEVICE_FAILED), 1u);
    EXPECT_EQ(window.Messages(WM_DEVICE_FAILED)[0].wParam, 0u);
    auto queued = app.m_arrErrorDevs.Snapshot();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].slot, 0);
    EXPECT_EQ(queued[0].deviceNumber, 0);
    EXPECT_EQ(queued[0].ticks, 0);
    ExpectLinesEnded(0);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "  CReadThread EXIT !!! \r\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "  Сбой подключения регистратора (линии 1 - 4) DEV_NUM = 0 \r\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "  ErrorDevsSpis -> GetSize()= 1 \r\n"), 1) << log;
    EXPECT_LT(log.find("CReadThread EXIT"), log.find("Сбой подключения"));
}

struct HeldWriteCase {
    const char* name;
    const char* notRestore;  // null: absent from the settings
    size_t queued;
};

class HeldWriteTest : public DeviceFailureTest, public ::testing::WithParamInterface<HeldWriteCase> {};

TEST_P(HeldWriteTest, AWriteNotTakenInTimeFailsTheDeviceOnce) {
    const HeldWriteCase& c = GetParam();
    if (c.notRestore) settings.Set(kSettingsSection, "NOT_RESTORE", c.notRestore);
    StartSim(2, 10.0);
    StartAll();
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(1, 1)) >= 20; }));
    PrepareLines(1);
    CRegistrator* device = app.Registrator(1);
    sim->HoldOutput(1, true);
    ASSERT_TRUE(window.WaitFor(WM_DEVICE_FAILED, 1, 10000));
    Settle();

    EXPECT_TRUE(device->WriteThread()->HasFailed());
    EXPECT_FALSE(device->ReadThread()->HasGivenUp());
    EXPECT_TRUE(device->ReadThread()->HasEnded());  // nothing reads the failed device any more
    EXPECT_TRUE(device->HasEnded());
    EXPECT_EQ(window.Count(WM_DEVICE_FAILED), 1u);
    EXPECT_EQ(window.Messages(WM_DEVICE_FAILED)[0].wParam, 1u);
    EXPECT_EQ(app.m_arrErrorDevs.Size(), c.queued);
    if (c.queued) {
        EXPECT_EQ(app.m_arrErrorDevs.Snapshot()[0].slot, 1);
        EXPECT_EQ(app.m_arrErrorDevs.Snapshot()[0].deviceNumber, 1);
    }
    ExpectLinesEnded(1);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "  Сбой подключения регистратора (линии 5 - 8) DEV_NUM = 1 \r\n"), 1) << log;
    EXPECT_EQ(CountOf(log, txt::Format("  ErrorDevsSpis -> GetSize()= %d \r\n", static_cast<int>(c.queued))), 1) << log;
    EXPECT_EQ(CountOf(log, "CReadThread EXIT"), 0);

    // The other device goes on.
    const uint64_t before = devtest::FramesOf(Line(0, 1));
    EXPECT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(0, 1)) > before + 20; }));
    EXPECT_FALSE(app.Registrator(0)->HasFailed());
}

INSTANTIATE_TEST_SUITE_P(NotRestore, HeldWriteTest,
                         ::testing::Values(HeldWriteCase{"absent", nullptr, 0}, HeldWriteCase{"one", "1", 0},
                                           HeldWriteCase{"zero", "0", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceFailureTest, AWriteFailsOnlyWhenTheDeviceHoldsItFor500Ms) {
    DeviceTiming t = app.GetDeviceTiming();
    t.writeTimeoutMs = DeviceTiming{}.writeTimeoutMs;  // the recorder's own 500 ms
    app.SetDeviceTiming(t);
    StartSim(1, 10.0);
    StartAll();
    CRegistrator* device = app.Registrator(0);
    ASSERT_TRUE(sim->WaitFor([&] { return sim->Stats(0).outputFrames >= 3; }, 10000));
    // Held for a moment: the writer waits and goes on.
    sim->HoldOutput(0, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    sim->HoldOutput(0, false);
    const uint64_t taken = sim->Stats(0).outputFrames;
    ASSERT_TRUE(sim->WaitFor([&] { return sim->Stats(0).outputFrames >= taken + 5; }, 10000));
    EXPECT_FALSE(device->HasFailed());
    // Held for good: the write that waits 500 ms fails.
    sim->HoldOutput(0, true);
    const auto held = std::chrono::steady_clock::now();
    ASSERT_TRUE(window.WaitFor(WM_DEVICE_FAILED, 1, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - held, std::chrono::milliseconds(500));
    EXPECT_TRUE(device->WriteThread()->HasFailed());
}

TEST_F(DeviceFailureTest, ClosedPipesFailReaderAndWriterButTheDeviceFailsOnce) {
    WriteProfileInt(kSettingsSection, "NOT_RESTORE", 0);
    StartSim(1, 10.0);
    StartAll();
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(0, 1)) >= 20; }));
    PrepareLines(0);
    sim->ClosePipes(0);
    ASSERT_TRUE(window.WaitFor(WM_DEVICE_FAILED, 1, 10000));
    Settle();
    EXPECT_EQ(window.Count(WM_DEVICE_FAILED), 1u);
    EXPECT_EQ(app.m_arrErrorDevs.Size(), 1u);
    ExpectLinesEnded(0);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "Сбой подключения регистратора"), 1) << log;
    EXPECT_LE(CountOf(log, "CReadThread EXIT"), 1);
}

TEST_F(DeviceFailureTest, ARestoredDeviceHasNewThreadsAndLinesAndOneReader) {
    WriteProfileInt(kSettingsSection, "NOT_RESTORE", 0);
    StartSim(1, 4.0);
    StartAll();
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(0, 1)) >= 20; }));
    CRegistrator* old = app.Registrator(0);
    CPhoneLine* oldLine = old->Line(1);
    sim->HoldOutput(0, true);  // the input side stays healthy
    ASSERT_TRUE(window.WaitFor(WM_DEVICE_FAILED, 1, 10000));
    sim->HoldOutput(0, false);
    ErrorDevs failed;
    ASSERT_TRUE(app.m_arrErrorDevs.Pop(failed));

    ASSERT_TRUE(app.ReopenDevice(usb, failed));
    CRegistrator* device = app.Registrator(0);
    ASSERT_NE(device, old);
    EXPECT_TRUE(old->ReadThread()->HasEnded());
    EXPECT_TRUE(old->HasEnded());
    EXPECT_TRUE(old->WriteThread()->HasEnded());
    EXPECT_NE(device->Line(1), oldLine);
    EXPECT_EQ(device->Line(1)->LineNumber(), 1);
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(device->Line(4)) >= 300; }));
    app.StopAllDevices();

    // Had the old reader still been reading, the device would have split its frames between the two.
    const auto stats = sim->Stats(0);
    EXPECT_EQ(stats.maxReaders, 1);
    EXPECT_EQ(stats.readerConnects, 2);
    for (int n = 1; n <= 4; ++n) {
        auto* line = static_cast<CCheckingLine*>(device->Line(n));
        EXPECT_EQ(line->rampBreaks, 0) << "line " << n;
    }
    EXPECT_EQ(window.Count(WM_DEVICE_FAILED), 1u);
}

TEST_F(DeviceFailureTest, ARemovedDeviceIsRestoredOnlyOnceItIsBack) {
    WriteProfileInt(kSettingsSection, "NOT_RESTORE", 0);
    StartSim(1, 10.0);
    StartAll();
    ASSERT_TRUE(WaitUntil([&] { return devtest::FramesOf(Line(0, 1)) >= 20; }));
    CRegistrator* old = app.Registrator(0);
    sim->RemoveDevice(0);
    ASSERT_TRUE(window.WaitFor(WM_DEVICE_FAILED, 1, 10000));
    ErrorDevs failed;
    ASSERT_TRUE(WaitUntil([&] { return app.m_arrErrorDevs.Pop(failed); }));
    EXPECT_FALSE(app.ReopenDevice(usb, failed));
    EXPECT_EQ(app.Registrator(0), old);  // the slot keeps the failed device

    sim->BringBack(0);
    ASSERT_TRUE(app.ReopenDevice(usb, failed));
    CRegistrator* device = app.Registrator(0);
    ASSERT_NE(device, old);
    EXPECT_TRUE(WaitUntil([&] { return devtest::FramesOf(device->Line(2)) >= 100; }));
    EXPECT_TRUE(sim->WaitFor([&] { return sim->Stats(0).outputFrames >= 2; }, 10000));
    EXPECT_FALSE(device->HasFailed());
}

}  // namespace
