// Notification runs end to end over real lines: simulated recorders whose lines
// lead to a simulated exchange with scripted subscribers behind it, the line
// engine's lines noting every number they dial, a simulated GSM modem for the
// SMS, and the view's timer driven faster than the program's. The run itself
// (a job's engine, the external base's core, a view) is the test's own; it ends before
// the lines and the modem do.
#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/calls/CallRig.h"
#include "engine/serial/GsmModem.h"
#include "engine/serial/SerialPorts.h"
#include "fox/FoxWorkplace.h"
#include "notify/NotingLines.h"
#include "notify/job/NotificationJob.h"
#include "notify/run/SmsFeed.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "sim/SimGsmModem.h"

namespace linetest {

// Scripted subscribers.
inline SimParty Answers(const std::string& keys = "") {
    SimParty p;
    p.keys = keys;
    p.keysAfterMessage = !keys.empty();
    return p;
}
inline SimParty Kind(SimParty::Kind kind) {
    SimParty p;
    p.kind = kind;
    return p;
}
inline SimParty HangsUp(int ms) {
    SimParty p;
    p.hangUpMs = ms;
    return p;
}

// Each number dialled, with the number of the line it went out on.
struct NumberAndLine {
    std::pair<std::string, int> operator()(const OpovLine& line, const std::string& number, const uint8_t*, int) const {
        return {number, line.number};
    }
};

// How long a whole run may take in real time on a loaded machine.
constexpr int kRunWaitMs = 240000;

// `Note` makes the lines' note of each call they start (a pair whose first is the number).
template <class Note>
class NotifyLineTestOf : public calltest::CallTest {
protected:
    // A call nobody answers is given up after `noAnswerSeconds`.
    explicit NotifyLineTestOf(int noAnswerSeconds = 10) : m_noAnswerSeconds(noAnswerSeconds) {}

    void SetUp() override {
        calltest::CallTest::SetUp();
        SetDialling([this](DiallingSettings& d) { d.vremyaNeotveta = m_noAnswerSeconds; });
    }
    // The test's run must be ended (reset) before this.
    void TearDown() override {
        SmsHandOff().SetModems({});
        modem.StopThread();
        if (gsmStarted) gsm.Stop();
        FoxSetDefault("");
        calltest::CallTest::TearDown();
        g_strJobFolder.clear();
        g_bOpovRunning = 0;
        g_NotifyIdle = 1;
        g_bSmsOnly = 0;
    }

    // Settings of the notification section (retry limits and the like).
    void SetAll(const std::map<std::string, std::string>& values) {
        for (const auto& [key, value] : values) settings.Set(kSettingsSection, key, value);
    }
    // `devices` recorders, every line a notification line with all of `parties` behind it.
    void StartLines(int devices, const std::map<std::string, SimParty>& parties) {
        Start(
            devices, [](int) { return calltest::NotifyRecord(); },
            [&](int, CExchangeLineModel& m) {
                for (const auto& [number, party] : parties) m.SetParty(number, party);
            });
    }
    // The simulated GSM modem on COM3 as SMS modem 1, idle, and the SMS feed handing to it.
    void StartModem() {
        // The modem's time-outs at half their length: the simulated modem answers
        // in time however busy the machine, and a job's few messages go quickly.
        settings.Set(kSettingsSection, serial::kTimeScaleKey, "0.5");
        ASSERT_TRUE(gsm.Start());
        gsmStarted = true;
        gsm.BindComPort(3);
        settings.Set(kSettingsSection, "GSM_SMS_1", "3");
        ASSERT_TRUE(modem.InitGsmModem());
        ASSERT_NE(modem.Thread(), nullptr);
        ASSERT_TRUE(modem.Thread()->WaitIdle(20000));
        SmsHandOff().SetModems([this](int m) { return m == 1 ? modem.Thread() : nullptr; });
    }
    // The view's timer, faster than the program's: `tick` every 30 ms until it
    // says the run is over (or the test has what it waits for); false on time-out.
    static bool TickUntil(const std::function<bool()>& tick, int timeoutMs = kRunWaitMs) {
        return calltest::WaitUntil(
            [&] {
                if (tick()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return false;
            },
            timeoutMs);
    }
    // The numbers dialled so far, in order.
    std::vector<std::string> DialledNumbers() {
        std::vector<std::string> out;
        for (const auto& d : lines.Dialled()) out.push_back(d.first);
        return out;
    }

    jobtest::CNotingLines<Note> lines;
    CSimGsmModem gsm;
    bool gsmStarted = false;
    CGsmModem modem{1};

private:
    int m_noAnswerSeconds;
};

// The lines note each number with its line.
using NotifyLineTest = NotifyLineTestOf<NumberAndLine>;

}  // namespace linetest
