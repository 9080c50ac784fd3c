// What the programs' start-up gives every window on a machine that is not set
// to Russian: date pickers, calendars and file dialogs in Russian, and dialogs
// and message boxes as wide as their captions. The picture of a date picker
// with its calendar, and of a file dialog, is written beside the test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <filesystem>

#include "TestUtil.h"
#include "Screenshot.h"

#include "platform/qt/CaptionFit.h"
#include "platform/qt/ScreenFit.h"
#include "platform/qt/QtApp.h"
#include "platform/qt/QtMessageService.h"

namespace {

bool TranslationInstalled() {
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm");
}

bool Save(QWidget& w, const char* name) {
    w.show();
    QCoreApplication::processEvents();
    return testutil::SavePicture(w.grab().toImage(), std::string(LR_SCREENSHOT_DIR) + "/" + name);
}

TEST(RussianScreens, DatePickersCalendarsAndFileDialogsAreRussianOnAnEnglishMachine) {
    // The machine's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        QDateEdit english(QDate(2026, 12, 14));
        ASSERT_EQ(english.text().toStdString(), "12/14/26");
    }
    UseRussianLocale();

    QWidget picker;
    picker.setWindowTitle("Дата");
    auto* layout = new QHBoxLayout(&picker);
    auto* edit = new QDateEdit(QDate(2026, 12, 14), &picker);
    edit->setCalendarPopup(true);
    auto* calendar = new QCalendarWidget(&picker);
    calendar->setSelectedDate(QDate(2026, 12, 14));
    layout->addWidget(edit, 0, Qt::AlignTop);
    layout->addWidget(calendar);
    EXPECT_EQ(edit->text().toStdString(), "14.12.2026");
    EXPECT_EQ(edit->calendarWidget()->locale().language(), QLocale::Russian);
    EXPECT_EQ(calendar->locale().standaloneMonthName(12).toLower().toStdString(), "декабрь");
    EXPECT_EQ(calendar->locale().firstDayOfWeek(), Qt::Monday);
    EXPECT_TRUE(Save(picker, "date-picker.png"));

    // File dialogs are Qt's own, so they follow the locale and Qt's texts.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
    testutil::TempDir folder;
    std::filesystem::create_directories(folder / "Записи");
    testutil::WriteFile(folder / "отчёт.txt", std::string(5190, 'x'));
    const QDateTime modified(QDate(2026, 12, 14), QTime(9, 5));
    {
        QFile f(QString::fromStdString(folder / "отчёт.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QFileDialog files(nullptr, "Выбор директории для экспорта файлов", QString::fromStdString(folder.Path()));
    files.resize(700, 300);
    files.show();
    auto* list = files.findChild<QTreeView*>("treeView");
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* model = list->model();
    // The folder's two entries are listed once the dialog has read it.
    auto row = [&](const QString& name) {
        for (int r = 0; r < model->rowCount(list->rootIndex()); ++r)
            if (model->index(r, 0, list->rootIndex()).data().toString() == name) return r;
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return row("Записи") >= 0 && row("отчёт.txt") >= 0; }, 30000));
    auto text = [&](const QString& name, int column) {
        return model->index(row(name), column, list->rootIndex()).data().toString().toStdString();
    };
    EXPECT_EQ(text("Записи", 2), "Папка");
    EXPECT_EQ(text("отчёт.txt", 1), "5,1 кБ");
    EXPECT_EQ(text("отчёт.txt", 3), "14.12.2026 09:05");
    if (TranslationInstalled()) {
        auto* lookIn = files.findChild<QLabel*>("lookInLabel");
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->text().toStdString(), "Перейти к:");
    }
    EXPECT_TRUE(Save(files, "file-dialog.png"));
    files.hide();
    QLocale::setDefault(QLocale::c());
}

TEST(RussianScreens, DialogsAndMessageBoxesAreAsWideAsTheirCaptions) {
    CScreenFit::Install();
    const QString caption = "Восстановление базы данных из звуковых  файлов";
    QDialog dialog;
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QPushButton("OK", &dialog));
    EXPECT_LT(dialog.sizeHint().width(), CCaptionFit::Width(caption));  // laid out for its button only
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_GE(dialog.width(), CCaptionFit::Width(caption));
    EXPECT_GE(dialog.minimumWidth(), CCaptionFit::Width(caption));
    dialog.hide();

    // A dialog of a fixed size keeps it.
    QDialog fixed;
    fixed.setWindowTitle(caption);
    fixed.setFixedSize(120, 60);
    fixed.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fixed.width(), 120);
    fixed.hide();

    // A message box with a short text: the statistics of a job.
    CQtMessageService service;
    int width = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        width = box->width();
        poll.stop();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    service.Show({"ВСЕГО    : 3\nОПОВЕЩЕНО: 2\nУДАЛЕНО  : 0\n", "Запуск оповещения", MB_OK});
    EXPECT_GE(width, CCaptionFit::Width("Запуск оповещения"));
}

}  // namespace
