// View 7 as a widget: its status is drawn in its grid and is its caption; after
// "Остановить автозапуск" it says so, and showing it again arms it again: its
// TCP server listens and serves once more.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>

#include "TestUtil.h"
#include "notify/TcpClient.h"
#include "notify/autostart/Opov739View.h"
#include "platform/DataRoot.h"
#include "platform/Messages.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/Wnd.h"

namespace {

class CFrame : public QMainWindow, public CWndBase {
public:
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

class Opov739ShownTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "LOG");
        std::filesystem::create_directories(dir / "dbfs");
        SetDataRoot(dir.Root());
    }
    void TearDown() override {
        SetDataRoot("");
        g_NotifyIdle = 1;
    }
    // How many pixels of the view differ from its top-left one.
    static int DrawnPixels(QWidget& w) {
        w.show();
        QCoreApplication::processEvents();
        const QImage image = w.grab().toImage();
        const QRgb back = image.pixel(1, 1);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != back;
        return n;
    }
    testutil::TempDir dir;
};

TEST_F(Opov739ShownTest, TheStatusIsDrawnInTheGridAndIsTheCaption) {
    COpov739View::Program p;
    p.autoStart = 1;  // no contact unit: the configuration error is shown
    COpov739View view(nullptr, p);
    view.resize(900, 300);
    const int blank = DrawnPixels(view);
    view.OnInitialUpdate();
    EXPECT_EQ(view.ViewCaption(), "Поток автозапуска НЕ СОЗДАН");
    EXPECT_EQ(view.ShownText(), "Оповещение НЕВОЗМОЖНО. Ошибка конфигурации...");
    EXPECT_GT(DrawnPixels(view), blank + 50) << "the text is drawn";
}

TEST_F(Opov739ShownTest, ShowingTheViewAgainAfterStoppingTheAutomaticStartArmsItAgain) {
    CFrame frame;
    COpov739View::Program p;
    p.autoStart = 2;
    const int port = tcptest::FreePort();
    ASSERT_GT(port, 0);
    p.tcpPort = std::to_string(port);
    auto* view = new COpov739View(&frame, p);
    frame.setCentralWidget(view);
    view->OnInitialUpdate();
    EXPECT_EQ(view->ViewCaption(), "Ожидание соединения (TCP)");
    EXPECT_EQ(g_NotifyIdle, 0);

    view->OnStopAutoStart();
    EXPECT_EQ(g_NotifyIdle, 1);
    EXPECT_FALSE(view->Core().Armed());
    EXPECT_EQ(view->ViewCaption(), "Автозапуск остановлен");
    tcptest::CTcpClient refused;
    EXPECT_FALSE(refused.Connect(port) && !refused.WaitClosed(2000)) << "nothing listens";

    // The frame shows the view again: it is armed and serves TCP clients once more.
    view->OnInitialUpdate();
    EXPECT_TRUE(view->Core().Armed());
    EXPECT_EQ(g_NotifyIdle, 0);
    EXPECT_EQ(view->ViewCaption(), "Ожидание соединения (TCP)");
    tcptest::CTcpClient client;
    ASSERT_TRUE(client.Connect(port));
    EXPECT_EQ(client.Ask("OPV739_STATE\r"), "OK OPV739_FREE\r");
    view->OnStopAutoStart();
}

}  // namespace
