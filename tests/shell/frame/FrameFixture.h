// What the frame's tests share: a data root with the recorder's tables,
// settings in memory, scripted message boxes, and Dovrel's application object.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "shell/DovrelApp.h"
#include "shell/RecorderTables.h"

namespace frametest {

// Waits as testutil::WaitUntil does, with a 20 s default, and hands it a step that processes Qt
// events, so posted commands and timers can run while the test waits.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 20000) {
    return testutil::WaitUntil(pred, timeoutMs, [] { QCoreApplication::processEvents(); });
}

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "dbfs", "usbrec"}) std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        FoxSetDefault(g_strDbfsDir);
        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        // The previous stores are kept so that TearDown can put them back after each test.
        prevProfile = SetProfileStore(&settings);
        prevIni = SetWinIniStore(&ini);
        WriteProfileString(kSettingsSection, "USBREC_DIR", root / "usbrec");
        // These globals start each test as full access, no run active, no cleaning and view 1;
        // TearDown resets most of them again.
        g_AccessLevel = ACCESS_FULL;
        g_NotifyIdle = 1;
        g_CleaningActive = 0;
        g_ViewOnly = 0;
        g_ActiveView = 1;
        SetApp(&app);
    }
    void TearDown() override {
        // Devices are stopped and the app's tables closed before the app is unset and the data
        // root cleared.
        app.StopAllDevices();
        app.m_tblFinger.Close();
        app.m_tblLines.Close();
        app.m_tblSpeak.Close();
        SetApp(nullptr);
        SetProfileStore(prevProfile);
        SetWinIniStore(prevIni);
        FoxSetDefault("");
        SetDataRoot("");
        g_AccessLevel = ACCESS_FULL;
        g_NotifyIdle = 1;
        g_CleaningActive = 0;
        g_ActiveView = 1;
    }

    testutil::TempDir root;
    CMemorySettingsStore settings, ini;
    ISettingsStore* prevProfile = nullptr;
    ISettingsStore* prevIni = nullptr;
    CScriptedMessageService boxes;
    // Declared after boxes, so it is built after the service and destroyed before it, and it
    // covers the whole life of app.
    CMessageServiceScope boxScope{&boxes};
    CDovrelApp app;
};

}  // namespace frametest
