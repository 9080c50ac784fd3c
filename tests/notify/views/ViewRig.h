// The start form and the run view on a job data root, over lines of the
// test's own (runtest::CFakeLines): a list bound to a hot button, the start
// dialog accepted through the dialog runner, the run view shown as the frame
// shows it, and ticks driven by hand with the fake clock.
#pragma once
#include <QApplication>
#include <QPushButton>
#include <memory>

#include "notify/run/RunRig.h"
#include "notify/views/DlgStartOpov.h"
#include "notify/views/OpovStartView.h"
#include "notify/views/OpoveshView.h"
#include "platform/PathResolver.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

namespace viewtest {
using namespace runtest;

class ViewTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        FoxSetDefault(g_strDbfsDir);
        g_ActiveView = 5;
        g_AccessLevel = ACCESS_FULL;
        settings.Set(kSettingsSection, "TextViewer", "true");
    }
    void TearDown() override {
        start.reset();
        view.reset();
        g_strJobTitle.clear();
        JobTest::TearDown();
    }
    // A list of `subs` bound to hot button `hot`, with the message "msg.wav".
    void MakeList(const std::vector<Sub>& subs, int hot = 3, const std::string& name = "Список 1") {
        std::vector<long> ids;
        for (const Sub& s : subs) ids.push_back(Add(s));
        testutil::WriteFile(data.Dir("opovwave/msg.wav"), jobtest::MessageFile(std::vector<uint8_t>(4000, 127)));
        ASSERT_TRUE(AddList(root.Root(), ++m_lists, name, "msg.wav", hot, ids));
    }
    // The views as the frame makes them; showing the run view runs its initial update.
    void MakeViews(INotifyLines* runLines = nullptr) {
        view = std::make_unique<COpoveshView>(nullptr, runLines ? runLines : &lines,
                                              [this](const std::string& c) {
                                                  switchCommands.push_back(c);
                                                  return switchAnswer;
                                              });
        view->m_openText = [this](const std::string& f) { opened.push_back(f); };
        view->resize(1100, 400);
        start = std::make_unique<COpovStartView>();
        start->m_switchCommand = [this](const std::string& c) {
            switchCommands.push_back(c);
            return switchAnswer;
        };
        start->m_showRunView = [this] { ShowRunView(); };
        g_bListsChanged = 1;
        start->OnInitialUpdate();
    }
    void ShowRunView() {
        g_ActiveView = 2;
        view->OnInitialUpdate();
    }
    // Presses hot button n with the start dialog accepted (after `adjust`).
    void StartHot(int n, std::function<void(CDlgStartOpov&)> adjust = {}) {
        CDialogRunnerScope runner([adjust](QDialog& d) {
            auto* s = dynamic_cast<CDlgStartOpov*>(&d);
            if (!s) return IDCANCEL;
            if (adjust) adjust(*s);
            s->OnOK();
            return s->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        start->HotButton(n)->click();
    }
    // One tick of the run view's timer, a second later.
    void Tick() {
        Clock::Advance(1000);
        view->OnTimer(COpoveshView::kTimer);
    }
    // The status column's text and colour of the row at `record`.
    std::string StatusText(long record) {
        EXPECT_TRUE(view->Engine().Table().Goto(record));
        return view->GetCalcText(2);
    }
    COLORREF StatusColour(long record) {
        EXPECT_TRUE(view->Engine().Table().Goto(record));
        COLORREF text = 1, back = 2;
        view->GetCellColors(view->GetColumn(3), &text, &back);
        return text;
    }

    CFakeLines lines{2};
    std::unique_ptr<COpoveshView> view;
    std::unique_ptr<COpovStartView> start;
    std::vector<std::string> opened;
    int m_lists = 0;
};

}  // namespace viewtest
