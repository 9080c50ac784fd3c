// View 7 as a widget: arming without a contact unit, the menu's stop of the
// automatic start, which hands the frame the registration window's command.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>

#include "TestUtil.h"
#include "notify/autostart/Opov739View.h"
#include "platform/DataRoot.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/Wnd.h"

namespace {

// Stands in for the main frame: it keeps the wParam of every WM_COMMAND it receives, so a test can
// check which commands the view sent it, and answers every message with 0.
class CFrame : public QMainWindow, public CWndBase {
public:
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam));
        return 0;
    }
    std::vector<UINT> commands;
};

class ViewTest : public ::testing::Test {
protected:
    // Each test gets its own data root with a LOG folder; TearDown clears the root and sets
    // g_NotifyIdle back to 1, so a test that leaves it at 0 does not affect the next one.
    void SetUp() override {
        std::filesystem::create_directories(dir / "LOG");
        SetDataRoot(dir.Root());
    }
    void TearDown() override {
        SetDataRoot("");
        g_NotifyIdle = 1;
    }
    testutil::TempDir dir;
};

// With autoStart 1 and no contact unit in the Program, the view reports that the thread was not
// created and shows the configuration error. Nothing is armed and g_NotifyIdle stays 1.
TEST_F(ViewTest, WithoutTheContactUnitThreadNothingIsArmed) {
    COpov739View::Program p;
    p.autoStart = 1;
    COpov739View view(nullptr, p);
    view.OnInitialUpdate();
    EXPECT_EQ(view.Core().StatusText(), "Поток автозапуска НЕ СОЗДАН");
    EXPECT_EQ(view.ShownText(), "Оповещение НЕВОЗМОЖНО. Ошибка конфигурации...");
    EXPECT_EQ(g_NotifyIdle, 1);
    EXPECT_FALSE(view.Core().Armed());
}

TEST_F(ViewTest, StoppingTheAutomaticStartClosesTheServerAndShowsTheRegistrationWindow) {
    CFrame frame;
    COpov739View::Program p;
    p.autoStart = 2;
    p.tcpPort = "0";  // not a port: reported, nothing listens
    auto* view = new COpov739View(&frame, p);
    frame.setCentralWidget(view);
    view->OnInitialUpdate();
    EXPECT_EQ(view->ShownText().rfind("Порт TCP 0 недоступен", 0), 0u) << view->ShownText();
    EXPECT_EQ(g_NotifyIdle, 0);
    EXPECT_FALSE(view->Core().CanStopCurrent());  // armed: no job to stop
    view->OnStopAutoStart();
    EXPECT_EQ(g_NotifyIdle, 1);
    // Pending events are processed before the frame's commands are checked, so a command sent
    // through the event loop is already counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.commands, std::vector<UINT>{ID_VIEW_REGISTRATOR});
}

}  // namespace
