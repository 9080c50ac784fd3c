// The pages of the settings sheet without windows: what each reads, what it
// stores on OK, and what the general and automatic pages change at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/calls/DiallingSettings.h"
#include "platform/Settings.h"
#include "shell/settings/SetupAuto.h"
#include "shell/settings/SetupCleaning.h"
#include "shell/settings/SetupGeneral.h"
#include "shell/settings/SetupNotify.h"

namespace {

// Tests each settings page class with no window at all. Load fills public fields from the profile
// store, a test sets those fields as a user would, and Store writes them back; some changes also
// act at once through hooks. SetUp swaps in in-memory profile and ini stores and TearDown puts the
// previous stores back, so each test starts from its own fresh stores. The message and writeOpvLog
// hooks append to messages and calls, so tests can compare, in order, what the pages showed and
// logged.
class MainSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetProfileStore returns the store it replaces, and that store is kept here so TearDown
        // can put it back.
        prevProfile = SetProfileStore(&settings);
        prevIni = SetWinIniStore(&ini);
        hooks.message = [this](const std::string& t) { messages.push_back(t); };
        // Log lines get a "log " prefix so they can sit in one ordered list with the other hook
        // calls.
        hooks.writeOpvLog = [this](const std::string& t) { calls.push_back("log " + t); };
    }
    void TearDown() override {
        SetProfileStore(prevProfile);
        SetWinIniStore(prevIni);
    }
    // All keys in these tests live in kSettingsSection, and a key that was never written reads as
    // nullopt.
    std::optional<std::string> Stored(const std::string& key) { return settings.Get(kSettingsSection, key); }
    void Put(const std::string& key, const std::string& value) { settings.Set(kSettingsSection, key, value); }

    CMemorySettingsStore settings, ini;
    ISettingsStore* prevProfile = nullptr;
    ISettingsStore* prevIni = nullptr;
    MainSetupHooks hooks;
    std::vector<std::string> messages;
    std::vector<std::string> calls;
};

// ---------------------------------------------------------------- general

TEST_F(MainSetupTest, GeneralPageDefaultsAndStoredForm) {
    // With empty stores Load gives the defaults. While the switch index is 0, the switch test is
    // disabled.
    CSetupGeneral page(hooks);
    page.Load();
    EXPECT_EQ(page.m_strSite, "Не задано");
    EXPECT_EQ(page.m_nSwitchIndex, 0);
    EXPECT_EQ(page.m_nGsm1Index, 0);
    EXPECT_EQ(page.m_nStartView, 0);
    EXPECT_EQ(page.m_nNotRestore, 0);
    EXPECT_FALSE(page.SwitchTestEnabled());

    // On Store the 120-character site name is cut to its first 100 characters.
    page.m_strSite = std::string(120, 'x');
    page.m_nSwitchIndex = 4;
    page.m_nGsm1Index = 2;
    page.m_nGsm2Index = 9;
    page.m_nStartView = 3;
    page.m_nNotRestore = 1;
    page.Store();
    EXPECT_EQ(GetSiteName(), std::string(100, 'x'));
    EXPECT_EQ(Stored("Перехват_отбор"), "4");
    EXPECT_EQ(Stored("GSM_SMS_1"), "2");
    EXPECT_EQ(Stored("GSM_SMS_2"), "9");
    EXPECT_EQ(Stored("ZAPUSK_VID"), "3");
    EXPECT_EQ(Stored("NOT_RESTORE"), "1");
}

// A stored value that the combo does not offer loads as index -1, meaning no selection. On Store,
// -1 leaves the stored key untouched, so "4" and "12" both survive.
TEST_F(MainSetupTest, AComboWithoutSelectionKeepsTheStoredValue) {
    Put("ZAPUSK_VID", "4");
    Put("Перехват_отбор", "12");  // not offered by the combo
    CSetupGeneral page(hooks);
    page.Load();
    EXPECT_EQ(page.m_nSwitchIndex, -1);
    page.m_nStartView = -1;
    page.Store();
    EXPECT_EQ(Stored("ZAPUSK_VID"), "4");
    EXPECT_EQ(Stored("Перехват_отбор"), "12");
    // A selection change to "none" writes nothing either.
    page.OnSwitchPortChanged(-1);
    EXPECT_EQ(Stored("Перехват_отбор"), "12");
}

// Port changes are stored at once and drive the hooks in this order: choosing switch port 3 closes
// the switch port; choosing modem port 5 closes modem 2 and then starts it; choosing 0 closes
// modem 2 and stops its thread.
TEST_F(MainSetupTest, PortChangesAreStoredAtOnceAndReachTheUnits) {
    hooks.closeSwitchPort = [this] { calls.push_back("close switch"); };
    hooks.closeModemPort = [this](int m) { calls.push_back("close modem " + std::to_string(m)); };
    hooks.initModem = [this](int m) {
        calls.push_back("init modem " + std::to_string(m));
        return true;
    };
    hooks.stopModemThread = [this](int m) { calls.push_back("stop modem " + std::to_string(m)); };
    CSetupGeneral page(hooks);
    page.Load();
    page.OnSwitchPortChanged(3);
    page.OnModemPortChanged(2, 5);
    page.OnModemPortChanged(2, 0);
    EXPECT_EQ(Stored("Перехват_отбор"), "3");
    EXPECT_EQ(Stored("GSM_SMS_2"), "0");
    EXPECT_EQ(calls, (std::vector<std::string>{"close switch", "close modem 2", "init modem 2", "close modem 2",
                                               "stop modem 2"}));
    // After port 3 is chosen, the switch test is enabled. Modem 2's test is disabled once its port
    // is 0.
    EXPECT_TRUE(page.SwitchTestEnabled());
    EXPECT_FALSE(page.ModemTestEnabled(2));
}

// OnTestSwitch always sends "lines?", and the answer decides the message. Both "on" and "OFF"
// report the unit as connected. "err" is shown in upper case after "Непонятный ответ". An empty
// answer adds nothing.
TEST_F(MainSetupTest, TheSwitchUnitTestTellsItsAnswer) {
    struct Case {
        const char* answer;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"on", {"Устройство отбора подключено"}},
        {"OFF", {"Устройство отбора подключено"}},
        {"err", {"Непонятный ответ ERR"}},
        {"", {}},  // the sending told its own failure
    };
    Put("Перехват_отбор", "2");
    for (const Case& c : cases) {
        messages.clear();
        std::string sent;
        // The hook is replaced for each case and records the command that was sent, while
        // returning that case's answer.
        hooks.sendSwitchCommand = [&](const std::string& cmd) {
            sent = cmd;
            return std::string(c.answer);
        };
        // Each case gets a new page so that it loads the stored port again.
        CSetupGeneral page(hooks);
        page.Load();
        page.OnTestSwitch();
        EXPECT_EQ(sent, "lines?");
        EXPECT_EQ(messages, c.shown) << c.answer;
    }
}

// ---------------------------------------------------------------- cleaning

TEST_F(MainSetupTest, CleaningPageHourIsKeptWithinTheDay) {
    // The default hour is 12, and the day checkboxes stay disabled until automatic deletion is
    // enabled.
    CSetupCleaning page;
    page.Load();
    EXPECT_EQ(page.m_strHour, "12");
    EXPECT_FALSE(page.DaysEnabled());
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Store keeps only the leading digits, and an hour with no digits or outside 0..23 stores 0.
    // So "24" and "99" store 0, while "5x" stores 5.
    const Case cases[] = {{"7", "7"}, {"23", "23"}, {"24", "0"}, {"99", "0"}, {"", "0"}, {"5x", "5"}, {"ab", "0"}};
    for (const Case& c : cases) {
        page.m_strHour = c.typed;
        page.Store();
        EXPECT_EQ(Stored("час"), c.stored) << c.typed;
    }
    Put("час", "7");
    page.Load();
    // Load shows a stored hour with two digits, so "7" becomes "07".
    EXPECT_EQ(page.m_strHour, "07");
}

TEST_F(MainSetupTest, CleaningPageStoresTheDaysUnderTheirNumbers) {
    // Day keys run from "1" to "7", with key d+1 holding m_bDays[d]. Storing "3" therefore sets
    // m_bDays[2].
    Put("3", "1");
    CSetupCleaning page;
    page.Load();
    EXPECT_TRUE(page.m_bDays[2]);
    page.m_bEnable = true;
    page.m_bDays[0] = true;  // Sunday
    page.m_bDays[2] = false;
    page.m_bDays[6] = true;  // Saturday
    page.Store();
    EXPECT_EQ(Stored("Автоудаление"), "1");
    const char* expected[7] = {"1", "0", "0", "0", "0", "0", "1"};
    // Each day is written as "1" or "0", including the days that were cleared.
    for (int d = 0; d < 7; ++d) EXPECT_EQ(Stored(std::to_string(d + 1)), expected[d]) << d + 1;
    // The days become enabled once m_bEnable is set.
    EXPECT_TRUE(page.DaysEnabled());
}

// ---------------------------------------------------------------- notification

// With nothing stored the page shows what the running program uses, and OK
// without a touch stores exactly that, so the program goes on as before.
TEST_F(MainSetupTest, NotificationPageOpensWithTheValuesInUse) {
    // The defaults come from DiallingSettings read before the page exists, and a second read after
    // Store must match it field by field.
    const DiallingSettings before = DiallingSettings::ReadFromProfile();
    int applied = 0;
    hooks.applyNotifySettings = [&] { ++applied; };
    CSetupNotify page(hooks);
    page.Load();
    EXPECT_EQ(page.m_nBusy, 3);
    EXPECT_EQ(page.m_nNoAnswer, 3);
    EXPECT_EQ(page.m_nHungUp, 3);
    EXPECT_EQ(page.m_nWrongCode, 1);
    EXPECT_EQ(page.m_nNaborMini, 3);
    EXPECT_EQ(page.m_nToneFill, 2);
    EXPECT_EQ(page.m_nRecordCalls, 0);
    EXPECT_EQ(page.m_strFirstGap, "5");
    EXPECT_EQ(page.m_strWait, "40");
    EXPECT_EQ(page.m_strLineHangup, "12");
    EXPECT_FALSE(page.m_bNoAttenuation);

    page.Store();
    // Store calls applyNotifySettings exactly once.
    EXPECT_EQ(applied, 1);
    const struct {
        const char* key;
        const char* value;
    } stored[] = {{"Занято", "3"},         {"Неотвечает", "3"},      {"Недослушал", "3"},
                  {"ОшибкаДТМФ", "1"},     {"NaborMini", "3"},       {"ТонМеждуКПВ", "2"},
                  {"Уровень_ответов", "0"}, {"Первый_КПВ", "5"},      {"Время_неответа", "40"},
                  {"Время_отбоя_линии", "12"}, {"ОТКЛ_ОСЛАБЛЕНИЕ", "0"}};
    for (const auto& s : stored) EXPECT_EQ(Stored(s.key), s.value) << s.key;

    const DiallingSettings after = DiallingSettings::ReadFromProfile();
    EXPECT_EQ(after.zanyato, before.zanyato);
    EXPECT_EQ(after.neotvechaet, before.neotvechaet);
    EXPECT_EQ(after.nedoslushal, before.nedoslushal);
    EXPECT_EQ(after.oshibkaDtmf, before.oshibkaDtmf);
    EXPECT_EQ(after.naborMini, before.naborMini);
    EXPECT_EQ(after.tonMezhduKpv, before.tonMezhduKpv);
    EXPECT_EQ(after.urovenOtvetov, before.urovenOtvetov);
    EXPECT_EQ(after.pervyiKpv, before.pervyiKpv);
    EXPECT_EQ(after.vremyaNeotveta, before.vremyaNeotveta);
    EXPECT_EQ(after.vremyaOtboyaLinii, before.vremyaOtboyaLinii);
    EXPECT_EQ(after.otklOslablenie, before.otklOslablenie);

    // A stored 0 stays "не ограничено": only a missing key takes the value in use.
    Put("Занято", "0");
    CSetupNotify again(hooks);
    again.Load();
    // The stored 0 for Занято loads as 0, while Неотвечает, with no stored key, still shows the
    // value in use, 3.
    EXPECT_EQ(again.m_nBusy, 0);
    EXPECT_EQ(again.m_nNoAnswer, 3);
}

// Store keeps each edit's leading digits, and text with no digits becomes 0. After that, the first
// gap is capped at 12 and the hang-up time is raised to at least 10, while the wait is not limited
// up to 99. So an empty hang-up becomes 0 and then 10, and "30" for the gap becomes 12.
TEST_F(MainSetupTest, NotificationPageKeepsTheEditsWithinTheirRanges) {
    struct Case {
        const char* firstGap;
        const char* wait;
        const char* hangup;
        const char* firstGapStored;
        const char* waitStored;
        const char* hangupStored;
    };
    const Case cases[] = {
        {"7", "20", "12", "7", "20", "12"},
        {"12", "99", "10", "12", "99", "10"},
        {"30", "5", "5", "12", "5", "10"},  // the gap is seen up to 12 s only; hang-up at least 10
        {"", "", "", "0", "0", "10"},       // empty is 0
        {"4x", "1a", "2b", "4", "1", "10"}, // leading digits
        {"abc", "x", "15", "0", "0", "15"},
    };
    int applied = 0;
    hooks.applyNotifySettings = [&] { ++applied; };
    for (const Case& c : cases) {
        CSetupNotify page(hooks);
        page.Load();
        page.m_strFirstGap = c.firstGap;
        page.m_strWait = c.wait;
        page.m_strLineHangup = c.hangup;
        page.Store();
        EXPECT_EQ(Stored("Первый_КПВ"), c.firstGapStored) << c.firstGap;
        EXPECT_EQ(Stored("Время_неответа"), c.waitStored) << c.wait;
        EXPECT_EQ(Stored("Время_отбоя_линии"), c.hangupStored) << c.hangup;
    }
    // applyNotifySettings runs on all six Stores, whether or not anything was clamped.
    EXPECT_EQ(applied, 6);
}

TEST_F(MainSetupTest, NotificationPageStoresTheCombosAndNeverMinusOne) {
    Put("Занято", "4");
    Put("Уровень_ответов", "7");  // not offered: no selection, kept
    CSetupNotify page(hooks);
    page.Load();
    EXPECT_EQ(page.m_nBusy, 4);
    // The unoffered 7 for Уровень_ответов loads as -1, so Store keeps the stored 7.
    EXPECT_EQ(page.m_nRecordCalls, -1);
    // -1 in the busy combo keeps the stored "4", while every other combo stores its own value as
    // written.
    page.m_nBusy = -1;
    page.m_nNoAnswer = 30;
    page.m_nHungUp = 1;
    page.m_nWrongCode = 2;
    page.m_nNaborMini = 7;
    page.m_nToneFill = 0;
    page.m_bNoAttenuation = true;
    page.Store();
    EXPECT_EQ(Stored("Занято"), "4");
    EXPECT_EQ(Stored("Неотвечает"), "30");
    EXPECT_EQ(Stored("Недослушал"), "1");
    EXPECT_EQ(Stored("ОшибкаДТМФ"), "2");
    EXPECT_EQ(Stored("NaborMini"), "7");
    EXPECT_EQ(Stored("ТонМеждуКПВ"), "0");
    EXPECT_EQ(Stored("Уровень_ответов"), "7");
    // The checked attenuation box stores "1".
    EXPECT_EQ(Stored("ОТКЛ_ОСЛАБЛЕНИЕ"), "1");
}

// ---------------------------------------------------------------- automatic notification

TEST_F(MainSetupTest, ListNumbersComeFromTheEndOfTheListFile) {
    // ListNumber takes the number from the digits at the end, with trailing spaces ignored, so
    // "SP000007  " gives 7. An empty name gives 0.
    EXPECT_EQ(CSetupAuto::ListNumber("SP000007  "), 7);
    EXPECT_EQ(CSetupAuto::ListNumber("SP000012"), 12);
    EXPECT_EQ(CSetupAuto::ListNumber("7"), 7);
    EXPECT_EQ(CSetupAuto::ListNumber(""), 0);
}

// Load selects the list whose number is stored. An unknown number, 9, falls back to the first
// list, and Store then writes that list's number, 3. With no lists the index is -1 and Store
// writes 0.
TEST_F(MainSetupTest, AutomaticPageChoosesTheStoredListOrTheFirst) {
    const std::vector<CSetupAuto::ListEntry> lists = {{"Первый", 3}, {"Второй", 5}};
    struct Case {
        const char* stored;
        std::vector<CSetupAuto::ListEntry> lists;
        int index;
        const char* storedAfter;
    };
    const Case cases[] = {{"5", lists, 1, "5"}, {"9", lists, 0, "3"}, {"5", {}, -1, "0"}};
    for (const Case& c : cases) {
        Put("НомерСписка", c.stored);
        CSetupAuto page(hooks);
        page.Load(c.lists, {});
        EXPECT_EQ(page.m_nListIndex, c.index) << c.stored;
        ASSERT_TRUE(page.Store());
        EXPECT_EQ(Stored("НомерСписка"), c.storedAfter) << c.stored;
    }
}

TEST_F(MainSetupTest, AutomaticPageDefaultsAndRanges) {
    CSetupAuto page(hooks);
    // The two numbers passed to Load become the COM entries, listed after "не используется".
    page.Load({}, {1, 4});
    EXPECT_EQ(page.m_nSource, 0);
    EXPECT_EQ(page.m_strMaxTime, "0");
    EXPECT_EQ(page.m_strTcpPort, "22335");
    EXPECT_EQ(page.m_strPortText, "не используется");
    EXPECT_EQ(page.PortItems(), (std::vector<std::string>{"не используется", "COM1", "COM4"}));
    struct Case {
        const char* maxTime;
        const char* tcp;
        bool ok;
        const char* maxStored;
        const char* tcpStored;
    };
    // The maximum time is capped at 300, and both fields keep only their leading digits. A TCP
    // port above 65535 makes Store return false, shows kBadTcpPort and writes neither key, so the
    // previous case's "12" and "0" remain.
    const Case cases[] = {
        {"120", "8080", true, "120", "8080"}, {"999", "65535", true, "300", "65535"},
        {"", "", true, "0", "0"},             {"12a", "0", true, "12", "0"},
        {"10", "65536", false, "12", "0"},    {"10", "99999", false, "12", "0"},
    };
    for (const Case& c : cases) {
        messages.clear();
        page.m_strMaxTime = c.maxTime;
        page.m_strTcpPort = c.tcp;
        EXPECT_EQ(page.Store(), c.ok) << c.tcp;
        EXPECT_EQ(Stored("МаксВремАвто"), c.maxStored) << c.maxTime;
        EXPECT_EQ(Stored("TCP_Port"), c.tcpStored) << c.tcp;
        EXPECT_EQ(messages.size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_EQ(messages[0], CSetupAuto::kBadTcpPort);
        }
    }
}

TEST_F(MainSetupTest, SourceControlsAndTheStoredSource) {
    // ControlsFor gives the rows each source shows: source 0 shows none, source 1 shows the list,
    // message and port rows, and source 2 shows the list and TCP rows.
    EXPECT_FALSE(CSetupAuto::ControlsFor(0).list);
    EXPECT_FALSE(CSetupAuto::ControlsFor(0).tcp);
    const auto bsk = CSetupAuto::ControlsFor(1);
    EXPECT_TRUE(bsk.list && bsk.message && bsk.port && !bsk.tcp);
    const auto tcp = CSetupAuto::ControlsFor(2);
    EXPECT_TRUE(tcp.list && tcp.tcp && !tcp.message && !tcp.port);

    int autoStart = -1;
    hooks.setAutoStart = [&](int s) { autoStart = s; };
    Put("Автозапуск", "2");
    CSetupAuto page(hooks);
    page.Load({}, {});
    // A source of -1 keeps the stored 2, and setAutoStart is still called with that value.
    page.m_nSource = -1;
    ASSERT_TRUE(page.Store());
    EXPECT_EQ(Stored("Автозапуск"), "2");
    EXPECT_EQ(autoStart, 2);
}

TEST_F(MainSetupTest, ChangingTheContactUnitPortRestartsItsThread) {
    struct Case {
        bool running;
        const char* portText;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
        const char* stored;
    };
    // Store compares the chosen port with the one Load read, 2. If the thread is running, a new
    // port stops it and restarts it, logging each step, while "не используется" only stops it. If
    // the thread is stopped, a new port shows kRestartNeeded and no port shows nothing. Choosing
    // the same port does nothing. In every case the port number is stored, with 0 meaning none.
    const Case cases[] = {
        {true, "COM5", {"stop", "log Закрываем поток со старым комом", "restart", "log Открываем новый поток"}, {}, "5"},
        {true, "не используется", {"stop", "log Закрываем поток со старым комом"}, {}, "0"},
        {false, "COM5", {}, {CSetupAuto::kRestartNeeded}, "5"},
        {false, "не используется", {}, {}, "0"},
        {true, "COM2", {}, {}, "2"},  // the port it opened with: nothing happens
    };
    for (const Case& c : cases) {
        calls.clear();
        messages.clear();
        Put("НомерПортаАвто", "2");
        hooks.bskThreadRunning = [&] { return c.running; };
        // The hooks are set again in each case so that they capture that case's running state.
        hooks.stopBskThread = [this] { calls.push_back("stop"); };
        hooks.restartBskThread = [this] { calls.push_back("restart"); };
        CSetupAuto page(hooks);
        page.Load({}, {2, 5});
        page.m_nSource = 1;
        page.m_strPortText = c.portText;
        ASSERT_TRUE(page.Store());
        EXPECT_EQ(calls, c.calls) << c.portText;
        EXPECT_EQ(messages, c.messages) << c.portText;
        EXPECT_EQ(Stored("НомерПортаАвто"), c.stored) << c.portText;
    }
}

}  // namespace
