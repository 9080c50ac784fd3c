// What every program gets at start-up from the Qt side: Qt's own texts in
// Russian, and SIGTERM, SIGINT and SIGHUP turned into a call on the
// user-interface thread instead of the end of the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPushButton>
#include <QWidget>

#include "TestUtil.h"
#include "platform/qt/QtApp.h"
#include "platform/qt/QuitSignals.h"

namespace {

// Each program's windows show its own icon, never the desktop's generic one.
TEST(ProgramIcon, EachProgramsWindowsShowItsOwnPicture) {
    std::vector<QImage> seen;
    for (const char* name : {"dovrel", "palomir", "brenvik"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SetProgramIcon(name));
        QWidget window;
        const QImage picture = window.windowIcon().pixmap(32, 32).toImage();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(32, 32));
        for (const QImage& other : seen) EXPECT_NE(picture, other);
        seen.push_back(picture);
    }
    EXPECT_FALSE(SetProgramIcon("none"));
    QApplication::setWindowIcon(QIcon());
}

TEST(QtTranslations, StandardButtonsAreRussianWhenTheTranslationIsInstalled) {
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm";
    if (!QFileInfo::exists(file)) GTEST_SKIP() << "no " << file.toStdString() << " (qt6-translations-l10n)";
    ASSERT_TRUE(LoadQtTranslations());
    ASSERT_TRUE(LoadQtTranslations());  // once is enough; a second call changes nothing
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().toStdString(), "Отмена");
}

TEST(QuitSignals, EachSignalReachesTheUserInterfaceThreadOnce) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(CQuitSignals::SignalName(signo));
        std::vector<int> seen;
        {
            CQuitSignals handler([&seen](int s) { seen.push_back(s); });
            EXPECT_FALSE(handler.Requested());
            ASSERT_EQ(raise(signo), 0);  // the process goes on
            ASSERT_EQ(raise(signo), 0);
            ASSERT_TRUE(testutil::WaitUntil([&] { return !seen.empty(); }, 5000,
                                            [] { QCoreApplication::processEvents(); }));
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            EXPECT_TRUE(handler.Requested());
            EXPECT_EQ(handler.Signal(), signo);
        }
        EXPECT_EQ(seen, std::vector<int>{signo});
    }
    // Once the object is gone the default handling is back.
    struct sigaction sa {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &sa), 0);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

}  // namespace
