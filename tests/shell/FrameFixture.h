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
#include "shell/ShellTest.h"
#include "shell/app/DovrelApp.h"
#include "shell/tables/RecorderTables.h"

namespace frametest {

// Forwards to testutil::WaitUntil with a 20-second default, twice the registration window
// fixture's, and passes QCoreApplication::processEvents as the step between checks, so queued Qt
// events keep being handled while the condition is polled; the result is false when the time runs
// out.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 20000) {
    return testutil::WaitUntil(pred, timeoutMs, [] { QCoreApplication::processEvents(); });
}

class FrameFixture : public shelltest::ShellTest {
protected:
    // The four folders are made under the temporary root before the data root is set, and "dbfs"
    // must exist before CreateRecorderTables fills it; the ASSERT returns from SetUp early on
    // failure, leaving the globals below unset.
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "dbfs", "usbrec"}) std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        FoxSetDefault(g_strDbfsDir);
        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        UseMemorySettings();
        WriteProfileString(kSettingsSection, "USBREC_DIR", root / "usbrec");
        g_AccessLevel = ACCESS_FULL;
        g_NotifyIdle = 1;
        g_CleaningActive = 0;
        g_ViewOnly = 0;
        g_ActiveView = 1;
        SetApp(&app);
    }
    // Devices are stopped and the three tables closed while the application object is still
    // installed; SetApp(nullptr) then drops it, and settings, defaults and globals go back to the
    // values SetUp starts from.
    void TearDown() override {
        app.StopAllDevices();
        app.m_tblFinger.Close();
        app.m_tblLines.Close();
        app.m_tblSpeak.Close();
        SetApp(nullptr);
        RestoreSettings();
        FoxSetDefault("");
        SetDataRoot("");
        g_AccessLevel = ACCESS_FULL;
        g_NotifyIdle = 1;
        g_CleaningActive = 0;
        g_ActiveView = 1;
    }

    CDovrelApp app;
};

}  // namespace frametest
