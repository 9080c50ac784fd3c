/*
 * These tests cover the Qt side of the platform layer. Settings stores are redirected to a
 * temporary folder. The message service shows boxes on the UI thread and answers a duplicate box
 * at once. Windows take posted messages and numbered timers, and commands are checked for being
 * enabled at dispatch. Wait cursors nest, and a scoped runner stands in for a dialog's modal loop.
 * Several tests drive modal loops from QTimer callbacks that click a button on the active modal
 * widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "TestUtil.h"
#include "platform/Settings.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/QtMessageService.h"
#include "platform/qt/QtSettingsStore.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/Wnd.h"

namespace {

TEST(QtSettings, RoundTripWithCyrillicKeysAndValues) {
    testutil::TempDir dir;
    // LR_SETTINGS_DIR points the settings files at the temporary folder. The end of the test
    // clears both global stores and the variable so that later tests do not pick them up.
    setenv("LR_SETTINGS_DIR", dir.Path().c_str(), 1);
    {
        InstallProgramSettings("Регистратор", "Dovrel");
        WriteProfileInt(kSettingsSection, "Первый_КПВ", 7);
        WriteProfileString(kSettingsSection, "Пароль_модема", "Значение с пробелом; и = знаками");
        SetSiteName("Диспетчерская №2");
    }
    // A fresh store over the same files reads what was written.
    CQtSettingsStore again(ProgramSettingsFile("Регистратор", "Dovrel"));
    EXPECT_EQ(again.Get(kSettingsSection, "Первый_КПВ").value_or(""), "7");
    EXPECT_EQ(again.Get(kSettingsSection, "Пароль_модема").value_or(""), "Значение с пробелом; и = знаками");
    EXPECT_FALSE(again.Get(kSettingsSection, "Нет такого").has_value());
    CQtSettingsStore site(WinIniFile());
    EXPECT_EQ(site.Get("Регистратор", "Размещение").value_or(""), "Диспетчерская №2");
    // The path is the settings folder, then the first key, then the second key with .ini added.
    EXPECT_EQ(ProgramSettingsFile("Регистратор", "Dovrel"), dir.Path() + "/Регистратор/Dovrel.ini");
    // Programs under other keys do not see each other's values.
    InstallProgramSettings("Регистратор", "Запуск оповещения");
    // Installing under another program replaces the profile store, so the key is missing there and
    // the default -1 comes back. The site name is in the WinIni store and is still found.
    EXPECT_EQ(GetProfileInt(kSettingsSection, "Первый_КПВ", -1), -1);
    EXPECT_EQ(GetSiteName(), "Диспетчерская №2");
    SetProfileStore(nullptr);
    SetWinIniStore(nullptr);
    unsetenv("LR_SETTINGS_DIR");
}

// Clicks `button` of the first message box that shows up (on the UI thread).
void ClickWhenShown(QMessageBox::StandardButton button, std::atomic<int>* shown) {
    // The timer belongs to qApp, so it runs on the UI thread and polls every 10 ms until a message
    // box is modal.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, button, shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++*shown;
            box->button(button)->click();
            // deleteLater is used instead of delete because the code is still running inside the
            // timer's own timeout handler.
            timer->deleteLater();
        }
    });
    timer->start(10);
}

TEST(QtMessageService, ABoxFromAWorkerIsShownOnTheUiThread) {
    CQtMessageService service;
    std::atomic<int> shown{0};
    std::atomic<int> answer{0};
    std::atomic<bool> finished{false};
    ClickWhenShown(QMessageBox::No, &shown);
    std::thread worker([&] {
        MessageBoxRequest r{"Продолжить?", "Dovrel", MB_YESNO | MB_ICONQUESTION};
        answer = service.Show(r);
        finished = true;
    });
    // Show blocks the worker until the UI thread has shown the box, so the main thread must keep
    // processing events.
    for (int i = 0; i < 500 && !finished; ++i) QTest::qWait(10);
    worker.join();
    EXPECT_EQ(shown.load(), 1);
    EXPECT_EQ(answer.load(), IDNO);
}

TEST(QtMessageService, ASecondIdenticalBoxIsNotStacked) {
    CQtMessageService service;
    int inner = 0;
    // While the first box is open, the same box again answers at once with its default.
    QTimer::singleShot(20, [&] {
        inner = service.Show({"Нет связи", "", MB_OKCANCEL | MB_DEFBUTTON2});
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    int outer = service.Show({"Нет связи", "", MB_OKCANCEL | MB_DEFBUTTON2});
    EXPECT_EQ(inner, IDCANCEL);
    EXPECT_EQ(outer, IDOK);
}

struct TestWindow : QWidget, CWndBase {
    std::vector<UINT> timers;
    std::vector<WindowMsg> messages;
    void OnTimer(UINT id) override {
        timers.push_back(id);
        // Killing the timer on the third tick keeps the count at exactly three.
        if (timers.size() >= 3) KillTimer(id);
    }
    LRESULT OnWindowMessage(UINT m, WPARAM w, LPARAM l) override {
        messages.push_back({m, w, l});
        return 0;
    }
};

TEST(QtWindow, PostedMessagesArriveOnTheUiThreadAndTimersAreNumbered) {
    auto* w = new TestWindow;
    HWND h = w->GetSafeHwnd();
    std::thread worker([h] {
        for (int i = 0; i < 5; ++i) PostMessage(h, WM_DEVICE_FAILED, static_cast<WPARAM>(i), 0);
    });
    worker.join();
    w->SetTimer(7, 5);
    // The loop processes events for up to about 500 ms, until all five posts and three ticks have
    // arrived.
    for (int i = 0; i < 100 && (w->messages.size() < 5 || w->timers.size() < 3); ++i) QTest::qWait(5);
    ASSERT_EQ(w->messages.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w->messages[i].wParam, static_cast<WPARAM>(i));
    EXPECT_EQ(w->timers, (std::vector<UINT>{7, 7, 7}));
    EXPECT_FALSE(w->HasTimer(7));
    // A message posted to a window that is gone is dropped.
    PostMessage(h, WM_DEVICE_FAILED, 9, 0);
    delete w;
    EXPECT_FALSE(PostMessage(h, WM_DEVICE_FAILED, 9, 0));
    QTest::qWait(10);
}

TEST(QtCommands, EnableStateIsCheckedAtDispatch) {
    CCommandRouter router;
    bool enabled = true;
    int runs = 0;
    router.Add(ID_VIEW_ABONENTS, [&] { ++runs; }, [&] { return enabled; });
    EXPECT_TRUE(router.Dispatch(ID_VIEW_ABONENTS));
    router.Post(ID_VIEW_ABONENTS);
    // Post only queues the command, and the enabled check runs at dispatch, so this command is
    // dropped and runs stays 1.
    enabled = false;  // disabled before the posted command is dispatched
    QTest::qWait(10);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(router.Dispatch(ID_VIEW_ABONENTS));
    // Dispatch returns false both for a disabled command and for an id that has no handler.
    EXPECT_FALSE(router.Dispatch(12345));
    QAction* a = router.MakeAction(ID_VIEW_ABONENTS, "Абоненты", &router);
    // UpdateActions copies each enable check into its action's enabled state.
    router.UpdateActions();
    EXPECT_FALSE(a->isEnabled());
    enabled = true;
    router.UpdateActions();
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    EXPECT_EQ(runs, 2);
}

// Nested waits show one hourglass, and a window that goes while busy takes its
// hourglass with it (a stuck one would stay over every window of the program).
TEST(QtWaitCursor, NestedWaitsEndOnceAndAGoneOwnerEndsItsOwn) {
    // The test needs no override cursor in place when it starts.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        wait.Begin();
        wait.Begin();
        // Begin calls are counted, and the cursor is removed only when the count gets back to
        // zero.
        wait.End();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        wait.End();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        wait.End();  // one End too many changes nothing
        wait.Begin();
        wait.Begin();
    }
    // Destroying the object ends the Begins still open.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtDialogs, TheRunnerReplacesExec) {
    QDialog dlg;
    {
        // While the scope is alive, RunModal calls this function instead of running the dialog's
        // modal loop. After the scope ends, the real loop runs, and the timer's reject ends it
        // with IDCANCEL.
        CDialogRunnerScope scope([](QDialog& d) {
            d.setWindowTitle("driven");
            return IDOK;
        });
        EXPECT_EQ(RunModal(dlg), IDOK);
    }
    EXPECT_EQ(dlg.windowTitle(), "driven");
    QTimer::singleShot(10, &dlg, [&] { dlg.reject(); });
    EXPECT_EQ(RunModal(dlg), IDCANCEL);
}

}  // namespace
