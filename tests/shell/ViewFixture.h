// What the registration window's tests share: a data root with the recorder's
// tables, settings in memory, scripted message boxes and dialogs, Dovrel's
// application object, optionally simulated recorders, and the window itself.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DayLogText.h"
#include "TestUtil.h"
#include "engine/EngineApp.h"
#include "engine/devices/Registrator.h"
#include "engine/lines/PhoneLine.h"
#include "fox/Fox.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/DialogRunner.h"
#include "shell/ShellTest.h"
#include "shell/app/DovrelApp.h"
#include "shell/tables/FoxTblDevs.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "shell/view/DlgAppendDevs.h"
#include "shell/view/DovrelView.h"
#include "sim/RecorderSim.h"

namespace viewtest {

// Waits for a condition that depends on other threads, handling the window's
// posted messages meanwhile; false on time-out.
template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 10000) {
    return testutil::WaitUntil(pred, timeoutMs, [] { QCoreApplication::processEvents(); });
}

inline int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

class ViewFixture : public shelltest::ShellTest {
protected:
    void SetUp() override {
        for (const char* d : {"LOG", "zvuk", "dbfs", "opovwave"}) std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        FoxSetDefault(g_strDbfsDir);
        ASSERT_TRUE(CreateRecorderTables(root / "dbfs"));
        UseMemorySettings();
        SetSiteName("Пункт");
        g_ViewOnly = 0;
        g_AccessLevel = ACCESS_FULL;
        g_CleaningActive = 0;
        g_SpyLine = 0;
        g_tmStart = Clock::Now();
        SetApp(&app);
        DeviceTiming timing;
        timing.idleWaitMs = 20;
        timing.startDelayMs = 0;
        app.SetDeviceTiming(timing);
    }
    void TearDown() override {
        view.reset();
        app.StopAllDevices();
        if (sim) sim->Stop();
        SetApp(nullptr);
        RestoreSettings();
        FoxSetDefault("");
        SetDataRoot("");
        g_ViewOnly = 0;
        g_AccessLevel = ACCESS_FULL;
        g_SpyLine = 0;
    }

    // `setUp` gives the lines their models before the simulator starts: the
    // device makes frames from its start, and keeps them until they are read.
    void StartSim(int devices, double speed = 1.0, int firstSerial = 1, const std::function<void()>& setUp = {}) {
        CRecorderSim::Options options;
        options.folder = simFolder;
        options.devices = devices;
        options.speed = speed;
        options.firstSerial = firstSerial;
        sim = std::make_unique<CRecorderSim>(options);
        if (setUp) setUp();
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }
    // A device registered as the window registers one (devid = the next one).
    long Register(int serial) {
        return AddRecorderDevice(root / "dbfs", CRecorderSim::DeviceNameFor(serial).substr(7, 8),
                                 CRecorderSim::DeviceNameFor(serial));
    }
    CDovrelView& MakeView() {
        view = std::make_unique<CDovrelView>();
        view->Usb().SetFolder(simFolder);
        view->resize(1000, 400);
        view->OnSize(1000, 400);
        return *view;
    }
    // The window with its initial update done; new devices are added.
    CDovrelView& StartView() {
        MakeView();
        CDialogRunnerScope runner([](QDialog& d) {
            auto* dlg = dynamic_cast<CDlgAppendDevs*>(&d);
            if (dlg) dlg->OnAdd();
            return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        view->OnInitialUpdate();
        // The tests tick the window themselves.
        view->KillTimer(CDovrelView::kTimerId);
        return *view;
    }
    // Ticks until every line 1..n of the running devices shows `status`.
    bool WaitForStatus(int first, int last, int status, int timeoutMs = 10000) {
        return WaitUntil(
            [&] {
                view->Tick();
                for (int n = first; n <= last; ++n)
                    if (view->ShownStatus(n) != status) return false;
                return true;
            },
            timeoutMs);
    }
    std::string Log() const { return testutil::DayLogText(root / "LOG"); }

    std::string simFolder = root / "usbrec";
    CDovrelApp app;
    std::unique_ptr<CRecorderSim> sim;
    std::unique_ptr<CDovrelView> view;
};

// A line object that is not part of a device, in a given state.
inline std::unique_ptr<CPhoneLine> FakeLine(int number, int type, int status, const std::string& text = "") {
    auto line = std::make_unique<CPhoneLine>(number);
    line->m_nType = type;
    line->m_nStatus = status;
    line->m_strText = text;
    return line;
}

}  // namespace viewtest
