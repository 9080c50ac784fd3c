// The registration window serves hot-line callers' requests: the frame hands
// its tick's per-line step to the program's request handler.
#include <mutex>

#include "engine/lines/PhoneLine.h"
#include "notify/request/ExternalRequestHandler.h"
#include "shell/FrameFixture.h"
#include "shell/frame/MainFrame.h"
#include "shell/view/DovrelView.h"

namespace {

using frametest::FrameFixture;

class RequestServingTest : public FrameFixture {};

TEST_F(RequestServingTest, TheRegistrationWindowsTickServesRequestsWithTheProgramsHandler) {
    CMainFrame frame;
    CDovrelView* view = frame.CreateRegistrationView();
    ASSERT_TRUE(view->m_serveLine);
    // A complete request; there is no program in this data root, so the caller
    // is given the prompt at once, which shows the request reached the handler.
    CPhoneLine line(3);
    {
        std::lock_guard<std::mutex> lock(line.Mutex());
        line.m_strDigits = "12#34#";
        line.m_nStatus = LINE_STATUS_REQUEST_READY;
        line.m_nScriptCountdown = 1910;
    }
    view->m_serveLine(line);
    {
        std::lock_guard<std::mutex> lock(line.Mutex());
        EXPECT_EQ(line.m_nStatus, LINE_STATUS_WAIT_RESULT);
        EXPECT_EQ(line.m_nScriptCountdown, 1);
    }
    EXPECT_EQ(ExternalRequests().ActiveLine(), 0);
    view->FinishForExit();
    app.StopAllDevices();
}

}  // namespace
