// The register restore: rows from recordings of both header layouts, what is
// passed over, protection and comments carried over from the old register, and
// an old register that stays intact when the rebuild fails, is stopped or is
// refused; the dialog, with the password of the register it rebuilds.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

#include "SmallDisk.h"
#include "WorkersFixture.h"
#include "fox/FoxTestUtil.h"
#include "platform/CodePage.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/PasswordHash.h"
#include "shell/admin/AdminAccess.h"
#include "shell/tables/FoxTblFinger.h"
#include "shell/tables/RecorderTables.h"
#include "viewer/DlgRestory.h"
#include "viewer/ThreadRestore.h"

using namespace workerstest;
using viewer::CThreadRestore;

namespace {

struct RestoreCase : ::testing::Test {
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
    ViewerRoot root;

    Row R(int channel, const std::string& file, int minute, int dlit, const std::string& number, int type = 1) {
        Row r;
        r.channel = channel;
        r.channame = "Канал " + std::to_string(channel);
        r.start = At(2026, 5, 6, 10, minute, 0);
        r.dlit = dlit;
        r.number = number;
        r.type = type;
        r.file = file;
        r.place = "Пост";
        return r;
    }

    // Two day folders: current and older layouts; the register keeps rows for
    // two of the files (one protected and commented), lost the others.
    void Build() {
        const auto s = viewertest::Samples(400);
        Row a = R(3, "20260506\\a.puk", 1, 61, "84951234567");
        Row b = R(4, "20260506\\b.puk", 2, 0, "89001112233", 2);  // interrupted: length 0
        Row c = R(7, "20260505\\c.puk", 3, 15, "301");
        c.protect = true;
        Row d = R(2, "20260505\\d.puk", 4, 100000, "302");  // a length the field cannot hold
        root.WritePuk(a.file, a, s);
        root.WritePuk(b.file, b, s, 0);
        root.WriteOldPuk(c.file, c, s);
        root.WriteOldPuk(d.file, d, s);
        // A read-only recording is taken; passed over: a file directly in "zvuk", another extension.
        Row ro = R(1, "20260506\\ro.puk", 5, 5, "1");
        fsys::SetReadOnly(root.WritePuk(ro.file, ro, s), true);
        root.WritePuk("loose.puk", ro, s);
        root.WritePuk("20260506\\note.txt", ro, s);

        Row keptA = a;
        keptA.protect = true;  // protected in the viewer after it was recorded
        Row keptC = c;
        keptC.protect = false;
        const std::vector<long> recnos = root.Append({keptA, keptC});
        root.Comment(recnos[0], "важный разговор");
    }

    std::vector<Stored> Rows() const { return ReadRegister(root.Root()); }
    std::string Log() const { return cp::Cp1251ToUtf8(testutil::ReadFile(root.Dbfs() + "/restore.log")); }
    // A rebuild of the fixture's root by the worker on this thread.
    std::unique_ptr<CThreadRestore> Restore() {
        auto w = std::make_unique<CThreadRestore>();
        w->m_strDataRoot = root.Root();
        EXPECT_TRUE(w->Run()) << w->m_strError;
        return w;
    }
};

// The dialog's box after a rebuild with skips: rows taken, files and (when any)
// folders skipped, and where the log lists them.
std::string SkipsBox(const std::string& dbfs, int rows, int files, int folders = 0) {
    std::string box = "Восстановление завершено с пропусками.\r\nВосстановлено записей: " + std::to_string(rows) +
                      "\r\nПропущено файлов: " + std::to_string(files) + "\r\n";
    if (folders) box += "Пропущено папок: " + std::to_string(folders) + "\r\n";
    return box + "Их список - в журнале \"" + dbfs + "/restore.log\"";
}

// The dialog's one message of a rebuild on `r`: "Восстановить" at once, then
// "Отмена" once a failure has been shown. The texts of its boxes go to `boxes`.
viewer::RestoreResult RestoreThroughTheDialog(const ViewerRoot& r, CScriptedMessageService& boxes,
                                              const std::function<void(viewer::CDlgRestory&)>& whenShown = {}) {
    viewer::CDlgRestory dlg(r.Root());
    boxes.SetResponder([&](const MessageBoxRequest&) {
        QTimer::singleShot(0, &dlg, [&] {
            if (!dlg.isVisible()) return;
            if (whenShown) whenShown(dlg);
            for (QPushButton* b : dlg.findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8("Отмена")) b->click();
        });
        return IDOK;
    });
    QTimer::singleShot(0, &dlg, [&] { dlg.OnRestore(); });
    dlg.exec();
    boxes.SetResponder({});
    return dlg.Result();
}

}  // namespace

TEST_F(RestoreCase, RebuildsFromBothLayouts) {
    Build();
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    EXPECT_EQ(w.m_nCount.load(), 5);
    EXPECT_EQ(w.m_nSkipped.load(), 0);
    EXPECT_EQ(w.m_nCarried, 2);

    const std::vector<Stored> rows = Rows();
    // Folder by folder in name order, and by file name within.
    ASSERT_EQ(Files(rows), (std::vector<std::string>{"20260505\\c.puk", "20260505\\d.puk", "20260506\\a.puk",
                                                     "20260506\\b.puk", "20260506\\ro.puk"}));
    const Stored& c = rows[0];
    EXPECT_EQ(c.channel, 7);
    EXPECT_EQ(c.start, At(2026, 5, 6, 10, 3, 0));
    EXPECT_EQ(c.dlit, 15);
    EXPECT_EQ(c.number, "301");
    EXPECT_EQ(c.place, "Пост");
    EXPECT_EQ(c.channame, "Канал 7");
    EXPECT_FALSE(c.protect);  // the old register had it unprotected
    EXPECT_EQ(rows[1].dlit, 0);  // above 99999
    EXPECT_FALSE(rows[1].protect);
    const Stored& a = rows[2];
    EXPECT_EQ(a.channel, 3);
    EXPECT_EQ(a.number, "84951234567");
    EXPECT_EQ(a.dlit, 61);
    EXPECT_TRUE(a.protect);
    EXPECT_EQ(a.comment, "важный разговор");
    EXPECT_EQ(rows[3].dlit, 0);
    EXPECT_TRUE(rows[3].comment.empty());

    // The new register has its tags; the old one is kept aside.
    CFoxTblSpeak reg;
    ASSERT_TRUE(reg.Open(root.Dbfs() + "/speak.dbf"));
    EXPECT_TRUE(reg.m_tagTimestart.Rewind());
    EXPECT_EQ(reg.m_Filename.GetString(), "20260506\\a.puk");
    EXPECT_TRUE(fsys::Exists(root.Dbfs() + "/speak_old.dbf"));
    EXPECT_FALSE(fsys::Exists(root.Dbfs() + "/speak_rst.dbf"));
}

// An older recording keeps its protection flag from its own header when the
// register does not know it.
TEST_F(RestoreCase, OlderProtectionFromTheHeader) {
    Row c = R(7, "20260505\\c.puk", 3, 15, "301");
    c.protect = true;
    const auto s = viewertest::Samples(100);
    root.WriteOldPuk(c.file, c, s);
    // WriteOldPuk leaves the flag clear: set byte 164 by hand.
    {
        std::string bytes = testutil::ReadFile(root.ZvukPath(c.file));
        bytes[164] = 1;
        testutil::WriteFile(root.ZvukPath(c.file), bytes);
    }
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    const std::vector<Stored> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].protect);
}

// A rebuild that fails midway, or is stopped, leaves the old register as it was.
TEST_F(RestoreCase, FailureLeavesTheOldRegister) {
    Build();
    const std::vector<Stored> before = Rows();
    const std::string dbfBefore = testutil::ReadFile(root.Dbfs() + "/speak.dbf");
    for (int mode = 0; mode < 2; ++mode) {
        CThreadRestore w;
        w.m_strDataRoot = root.Root();
        w.m_onRecord = [&](int count) {
            if (mode == 1) w.m_bStop = true;
            return mode == 1 || count < 2;  // mode 0: the second row fails
        };
        EXPECT_FALSE(w.Run()) << mode;
        EXPECT_FALSE(w.m_strError.empty());
        EXPECT_EQ(w.m_bStopped, mode == 1);
        EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/speak.dbf"), dbfBefore) << mode;
        EXPECT_EQ(Files(Rows()), Files(before));
        EXPECT_FALSE(fsys::Exists(root.Dbfs() + "/speak_rst.dbf"));
        EXPECT_FALSE(fsys::Exists(root.Dbfs() + "/speak_old.dbf"));
    }
}

// A register another program has open is not touched, and the refusal names it.
TEST_F(RestoreCase, RegisterInUseIsRefused) {
    Build();
    const std::string dbfBefore = testutil::ReadFile(root.Dbfs() + "/speak.dbf");
    CFoxTblSpeak other;
    ASSERT_TRUE(other.Open(root.Dbfs() + "/speak.dbf"));
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    EXPECT_FALSE(w.Run());
    EXPECT_EQ(w.m_strError, "Файл базы \"" + root.Dbfs() + "/speak.dbf\" занят другой программой");
    EXPECT_EQ(w.m_nCount.load(), 0);
    other.Close();
    EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/speak.dbf"), dbfBefore);
}

// A lost register (no file at all) is made anew.
TEST_F(RestoreCase, LostRegisterIsMade) {
    Build();
    for (const char* f : {"/speak.dbf", "/speak.cdx"}) std::filesystem::remove(root.Dbfs() + f);
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    EXPECT_EQ(Rows().size(), 5u);
}

// The dialog: "Восстановить" runs the rebuild and the dialog closes with the
// success message; "..." takes the chosen folder's parent as the data root.
// Folders show with "/" only.
TEST_F(RestoreCase, Dialog) {
    Build();
    viewer::CDlgRestory dlg("/nowhere");
    dlg.OnBrowse(root.Zvuk());
    EXPECT_EQ(dlg.DataRoot(), root.Root());
    EXPECT_EQ(dlg.findChild<QLineEdit*>()->text().toStdString(), root.Zvuk() + "/");
    QTimer::singleShot(0, &dlg, [&] { dlg.OnRestore(); });
    EXPECT_EQ(dlg.exec(), IDOK);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Восстановление успешно завершено..."});
    EXPECT_EQ(dlg.Status(), "Восстановлено 5 записей.");
    EXPECT_EQ(Rows().size(), 5u);

    viewer::CDlgRestory onRoot(root.Root());
    EXPECT_EQ(onRoot.findChild<QLineEdit*>()->text().toStdString(), root.Root() + "/zvuk/");
}

// A rebuild that fails leaves the dialog open with its reason, so the operator
// can try again (here once the register is no longer held).
TEST_F(RestoreCase, DialogStaysOpenAfterAFailure) {
    Build();
    const std::string kRefused = "Файл базы \"" + root.Dbfs() + "/speak.dbf\" занят другой программой";
    const std::string kRefusedBox = kRefused + ".\r\nПрежняя база осталась без изменений.";
    auto other = std::make_unique<CFoxTblSpeak>();
    ASSERT_TRUE(other->Open(root.Dbfs() + "/speak.dbf"));
    viewer::CDlgRestory dlg(root.Root());
    bool openAfterFailure = false;
    std::string statusAfterFailure;
    boxes.SetResponder([&](const MessageBoxRequest& r) {
        if (r.text == kRefusedBox && other)
            QTimer::singleShot(0, &dlg, [&] {
                openAfterFailure = dlg.isVisible() && dlg.RestoreButton()->isEnabled() && !dlg.Running();
                statusAfterFailure = dlg.Status();
                other.reset();
                dlg.OnRestore();
            });
        else if (r.text != "Восстановление успешно завершено...")
            QTimer::singleShot(0, &dlg, [&] { dlg.done(IDCANCEL); });  // no second try: the test ends
        return IDOK;
    });
    QTimer::singleShot(0, &dlg, [&] { dlg.OnRestore(); });
    EXPECT_EQ(dlg.exec(), IDOK);
    EXPECT_EQ(dlg.Result(), viewer::RestoreResult::Done);
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(statusAfterFailure, kRefused);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{kRefusedBox, "Восстановление успешно завершено..."}));
    EXPECT_EQ(Rows().size(), 5u);
}

// Every restore keeps the register it replaces: the first as "speak_old", the
// later ones as "speak_old1", "speak_old2", ...; no earlier one is removed.
TEST_F(RestoreCase, EveryEarlierRegisterIsKept) {
    Build();
    std::vector<std::string> replaced;
    for (int run = 0; run < 3; ++run) {
        {
            // Something the operator did in between, so that each register differs.
            CFoxTblSpeak speak;
            ASSERT_TRUE(speak.Open(root.Dbfs() + "/speak.dbf"));
            ASSERT_TRUE(speak.Rewind() && speak.Edit());
            speak.m_Comment = "правка " + std::to_string(run);
            ASSERT_TRUE(speak.Write());
        }
        replaced.push_back(testutil::ReadFile(root.Dbfs() + "/speak.dbf"));
        CThreadRestore w;
        w.m_strDataRoot = root.Root();
        ASSERT_TRUE(w.Run()) << w.m_strError;
    }
    const char* const names[] = {"speak_old", "speak_old1", "speak_old2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/" + names[i] + ".dbf"), replaced[static_cast<size_t>(i)])
            << names[i];
        EXPECT_TRUE(fsys::Exists(root.Dbfs() + "/" + names[i] + ".cdx")) << names[i];
    }
    EXPECT_FALSE(fsys::Exists(root.Dbfs() + "/speak_old3.dbf"));
    EXPECT_EQ(Rows().size(), 5u);
}

// Files whose header cannot be a recording's (shorter than a header, a line
// out of 1..128, an impossible start time) give no row: they are skipped,
// counted and named in the restore log beside the register, with no box for
// any of them.
TEST_F(RestoreCase, DamagedFilesAreSkippedAndNamed) {
    const auto s = viewertest::Samples(40);
    const Row good = R(3, "20260506\\good.puk", 1, 10, "1");
    const Row older = R(99, "20260506\\older.puk", 2, 10, "2");
    root.WritePuk(good.file, good, s);
    root.WriteOldPuk(older.file, older, s);
    const std::string cur = testutil::ReadFile(root.ZvukPath(good.file));
    const std::string old = testutil::ReadFile(root.ZvukPath(older.file));
    auto with = [](std::string bytes, size_t at, int32_t value, size_t size) {
        std::memcpy(&bytes[at], &value, size);
        return bytes;
    };
    const std::pair<const char*, std::string> bad[] = {
        {"20260505\\all-e7.puk", std::string(400, static_cast<char>(0xE7))},
        {"20260506\\empty.puk", ""},
        {"20260506\\five.puk", "12345"},
        {"20260506\\future.puk", with(cur, 8, static_cast<int32_t>(std::time(nullptr) + 40 * 86400), 4)},
        {"20260506\\line0.puk", with(cur, 216, 0, 1)},
        {"20260506\\line129.puk", with(cur, 216, 129, 1)},
        {"20260506\\line255-older.puk", with(old, 56, 255, 1)},
        {"20260506\\negative.puk", with(cur, 8, -5, 4)},
        {"20260506\\short.puk", cur.substr(0, kPukHeaderSize - 1)},
        {"20260506\\short-older.puk", old.substr(0, kOldPukHeaderSize - 1)},
        {"20260506\\y1971.puk", with(cur, 8, static_cast<int32_t>(At(1971, 6, 1, 12, 0, 0)), 4)},
    };
    for (const auto& [rel, bytes] : bad) testutil::WriteFile(root.ZvukPath(rel), bytes);

    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    EXPECT_EQ(Files(Rows()), (std::vector<std::string>{good.file, older.file}));
    EXPECT_EQ(Rows()[1].channel, 99);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts().front();
    EXPECT_EQ(w.m_nCount.load(), 2);
    EXPECT_EQ(w.m_nSkipped.load(), static_cast<int>(std::size(bad)));
    EXPECT_EQ(w.m_strLogPath, root.Dbfs() + "/restore.log");
    const std::string log = Log();
    for (const auto& [rel, bytes] : bad) EXPECT_NE(log.find(Unix(rel) + ": "), std::string::npos) << rel << "\n" << log;
    EXPECT_EQ(log.find(Unix(good.file)), std::string::npos) << log;
    EXPECT_NE(log.find("20260506/line129.puk: номер линии 129 вне 1..128"), std::string::npos) << log;
    EXPECT_NE(log.find("Восстановлено записей: 2, пропущено файлов: 11. Прежняя база сохранена как speak_old."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\n'), log.find("\r\n") + 1) << "CR LF line ends";

    // The dialog's one message at the end says both counts and where the names are.
    boxes.Clear();
    viewer::CDlgRestory dlg(root.Root());
    QTimer::singleShot(0, &dlg, [&] { dlg.OnRestore(); });
    EXPECT_EQ(dlg.exec(), IDOK);
    EXPECT_EQ(dlg.Result(), viewer::RestoreResult::DoneWithSkips);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{SkipsBox(root.Dbfs(), 2, 11)});
    // Each restore adds its part to the log.
    const std::string log2 = Log();
    EXPECT_EQ(log2.substr(0, log.size()), log);
    EXPECT_NE(log2.find("Прежняя база сохранена как speak_old1."), std::string::npos) << log2;
}

// Only regular files inside "zvuk" are taken: a link to a recording or to a
// day folder elsewhere gives no row.
TEST_F(RestoreCase, LinksAreNotFollowed) {
    const auto s = viewertest::Samples(40);
    const Row a = R(3, "20260506\\a.puk", 1, 10, "1");
    root.WritePuk(a.file, a, s);
    ViewerRoot elsewhere;
    const Row b = R(4, "20260101\\b.puk", 2, 10, "2");
    elsewhere.WritePuk(b.file, b, s);
    std::filesystem::create_symlink(elsewhere.ZvukPath(b.file), root.ZvukPath("20260506\\link.puk"));
    std::filesystem::create_directory_symlink(elsewhere.Zvuk() + "/20260101", root.Zvuk() + "/20260102");
    const auto w = Restore();
    // Both are named as skipped, the link in place of a day folder with the folders.
    EXPECT_EQ(w->m_nSkipped.load(), 1);
    EXPECT_EQ(w->m_nSkippedFolders.load(), 1);
    EXPECT_EQ(Files(Rows()), std::vector<std::string>{a.file});
    const std::string log = Log();
    EXPECT_NE(log.find("пропущена папка 20260102: символьная ссылка на папку\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("пропущен файл 20260506/link.puk: символьная ссылка на файл\r\n"), std::string::npos) << log;
}

// A recording whose mode forbids writing is still a recording: the restore only
// reads it. A root whose only odd file is such a one is restored as a whole,
// with the plain success message. A file that cannot be read at all is counted
// and named.
TEST_F(RestoreCase, ARecordingThatCannotBeWrittenIsTaken) {
    const auto s = viewertest::Samples(40);
    const Row a = R(3, "20261201\\a.puk", 1, 10, "1");
    const Row ro = R(4, "20261201\\ro.puk", 2, 10, "2");
    root.WritePuk(a.file, a, s);
    ASSERT_EQ(::chmod(root.WritePuk(ro.file, ro, s).c_str(), 0444), 0);
    viewer::CDlgRestory dlg(root.Root());
    QTimer::singleShot(0, &dlg, [&] { dlg.OnRestore(); });
    EXPECT_EQ(dlg.exec(), IDOK);
    EXPECT_EQ(dlg.Result(), viewer::RestoreResult::Done);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Восстановление успешно завершено..."});
    EXPECT_EQ(Files(Rows()), (std::vector<std::string>{a.file, ro.file}));
    EXPECT_EQ(Rows()[1].channel, 4);

    ModesBind bind(root.Root());
    if (!bind.Why().empty()) GTEST_SKIP() << bind.Why();
    ASSERT_EQ(::chmod(root.ZvukPath(ro.file).c_str(), 0), 0);
    EXPECT_EQ(Restore()->m_nSkipped.load(), 1);
    EXPECT_EQ(Files(Rows()), std::vector<std::string>{a.file});
    // The system's reason, in Russian.
    EXPECT_NE(Log().find("пропущен файл 20261201/ro.puk: файл не открывается: нет доступа\r\n"), std::string::npos)
        << Log();
}

// The old register is only read, and held all the same: while the rebuild runs
// no other program opens it, shared or exclusively.
TEST_F(RestoreCase, TheOldRegisterIsHeldWhileTheRebuildRuns) {
    Build();
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    int tries = 0;
    w.m_onRecord = [&](int) {
        for (const unsigned mode : {UM_RDWR, UM_EXCL | UM_RDWR, UM_RDONLY}) {
            CFoxTblSpeak other("speak", mode, kSpeakStruViewer);
            EXPECT_FALSE(other.Open(root.Dbfs() + "/speak.dbf", mode)) << "mode " << mode;
            ++tries;
        }
        return true;
    };
    ASSERT_TRUE(w.Run()) << w.m_strError;
    EXPECT_EQ(tries, 3 * 5);
}

// Entries named like a recording that are no regular files: a pipe, a link
// leading nowhere, a link to a folder. None is opened (a pipe would hold the
// restore at its opening for ever) and each is named in the log. The pipe's
// writing end is opened by a helper thread, which waits for a reader: should
// the restore open the pipe, the helper is let go while the restore runs and
// says so, in place of a test that hangs.
TEST_F(RestoreCase, EntriesThatAreNoRegularFilesAreNamedAndNeverOpened) {
    const auto s = viewertest::Samples(40);
    const Row a = R(3, "20261201\\a.puk", 1, 10, "1");
    root.WritePuk(a.file, a, s);
    const std::string pipe = root.ZvukPath("20261201\\x.puk");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::filesystem::create_symlink(root.Root() + "/nowhere.puk", root.ZvukPath("20261201\\dangling.puk"));
    std::filesystem::create_directory(root.Root() + "/folder");
    std::filesystem::create_directory_symlink(root.Root() + "/folder", root.ZvukPath("20261201\\folder.puk"));

    std::atomic<bool> released{false}, openedByRestore{false};
    std::thread writer([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);  // returns once a reader has it open
        if (!released.load()) openedByRestore = true;
        if (fd >= 0) ::close(fd);
    });
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    const bool ok = w.Run();
    released = true;
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) ::close(reader);

    EXPECT_FALSE(openedByRestore.load()) << "the restore opened the pipe";
    ASSERT_TRUE(ok) << w.m_strError;
    EXPECT_EQ(Files(Rows()), std::vector<std::string>{a.file});
    EXPECT_EQ(w.m_nSkipped.load(), 3);
    const std::string log = Log();
    for (const char* line : {"пропущен файл 20261201/dangling.puk: символьная ссылка, которая никуда не ведёт\r\n",
                             "пропущен файл 20261201/folder.puk: символьная ссылка на папку\r\n",
                             "пропущен файл 20261201/x.puk: не обычный файл (канал, сокет или устройство)\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// "Отмена" is looked at before every day folder too: a rebuild asked to stop
// ends there even where no file is left to read, and the old register stays.
TEST_F(RestoreCase, AStopEndsTheRebuildBetweenFolders) {
    Build();
    for (const char* day : {"20261201", "20261202"}) std::filesystem::create_directories(root.Zvuk() + "/" + day);
    for (const char* rel : {"20260505\\c.puk", "20260505\\d.puk", "20260506\\a.puk", "20260506\\b.puk",
                            "20260506\\ro.puk"})
        std::filesystem::remove(root.ZvukPath(rel));
    const std::string dbfBefore = testutil::ReadFile(root.Dbfs() + "/speak.dbf");
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    w.m_bStop = true;
    EXPECT_FALSE(w.Run());
    EXPECT_TRUE(w.m_bStopped);
    EXPECT_EQ(testutil::ReadFile(root.Dbfs() + "/speak.dbf"), dbfBefore);
    EXPECT_FALSE(fsys::Exists(root.Dbfs() + "/speak_old.dbf"));
}

// "..." takes only a folder named "zvuk": the rebuild reads "zvuk" of the chosen
// folder's parent, so another folder would show one set of files and rebuild
// from another. It is refused with a message and the choice stays.
TEST_F(RestoreCase, BrowseTakesOnlyASoundFolderNamedZvuk) {
    ViewerRoot other;
    std::filesystem::create_directories(other.Root() + "/sounds");
    std::filesystem::create_directories(other.Zvuk());
    viewer::CDlgRestory dlg(root.Root());
    const std::string shown = dlg.FolderText();
    dlg.OnBrowse(other.Root() + "/sounds");
    EXPECT_EQ(dlg.DataRoot(), root.Root());
    EXPECT_EQ(dlg.FolderText(), shown);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("\"sounds\""), std::string::npos) << boxes.Texts()[0];
    EXPECT_NE(boxes.Texts()[0].find("zvuk"), std::string::npos) << boxes.Texts()[0];

    boxes.Clear();
    dlg.OnBrowse(other.Zvuk() + "/");
    EXPECT_EQ(dlg.DataRoot(), other.Root());
    EXPECT_EQ(dlg.FolderText(), other.Zvuk() + "/");
    EXPECT_EQ(boxes.Count(), 0u);
}

// Right before the rebuild the dialog asks for the password stored in `finger`
// of the root it is about to rebuild, here one chosen with "..." (the root the
// dialog started on has a password of its own, never asked for). Not given,
// nothing is rebuilt and the dialog stays open; a `finger` that is missing or
// damaged is said once, as such, and the rebuild goes on; one this user may
// not read (modes bind him) refuses, naming it and why, as a password not
// given; a record marked deleted holds no password.
TEST_F(RestoreCase, TheDialogAsksForThePasswordOfTheRootItRebuilds) {
    using Entries = std::vector<std::optional<std::string>>;  // nullopt: Cancel
    const std::string kSuccess = "Восстановление успешно завершено...";
    // What the box says of the `finger` of `dbfs`.
    auto fingerBox = [](const std::string& dbfs, const std::string& what) {
        return "Файл таблицы пароля администратора finger \"" + dbfs + "/finger.dbf\" " + what;
    };
    const std::string kGoesOn = ".\r\nВосстановление продолжается: прежняя база будет сохранена.";
    const std::string kOnlyAdministrator = "Восстановление базы доступно только администратору.";
    auto setPassword = [](const std::string& dbfs) { ASSERT_TRUE(CreateFingerTable(dbfs, password::Hash("Б-пароль"))); };
    struct Case {
        const char* name;
        std::function<void(const std::string& dbfs)> finger;
        Entries entries;
        viewer::RestoreResult result;
        std::vector<std::string> boxes;  // "<finger>" for the start of a box about `finger`
        bool modes = false;              // as a user file modes bind
    };
    const Case cases[] = {
        {"given", setPassword, {"Б-пароль"}, viewer::RestoreResult::Done, {kSuccess}},
        {"given with blanks after a wrong one", setPassword, {"б-пароль", " Б-пароль "},
         viewer::RestoreResult::Done, {"Неверный пароль !", kSuccess}},
        {"not given", setPassword, {"А-пароль", std::nullopt}, viewer::RestoreResult::NotAdministrator,
         {"Неверный пароль !"}},
        {"none stored", [](const std::string&) {}, {}, viewer::RestoreResult::Done, {kSuccess}},
        {"finger missing", [](const std::string& dbfs) { std::filesystem::remove(dbfs + "/finger.dbf"); }, {},
         viewer::RestoreResult::Done, {"<finger>отсутствует" + kGoesOn, kSuccess}},
        {"finger not a table", [](const std::string& dbfs) { testutil::WriteFile(dbfs + "/finger.dbf", "text"); },
         {}, viewer::RestoreResult::Done, {"<finger>повреждён" + kGoesOn, kSuccess}},
        {"finger this user may not read",
         [&](const std::string& dbfs) {
             setPassword(dbfs);
             ::chmod((dbfs + "/finger.dbf").c_str(), 0);
         },
         {}, viewer::RestoreResult::NotAdministrator, {"<finger>недоступен: нет доступа.\r\n" + kOnlyAdministrator},
         true},
        {"its only record deleted",
         [&](const std::string& dbfs) {
             setPassword(dbfs);
             CFoxTblFinger finger;
             ASSERT_TRUE(finger.Open(dbfs + "/finger.dbf"));
             ASSERT_TRUE(finger.Rewind() && finger.Edit(-1));
             finger.Delete(1);
             ASSERT_TRUE(finger.Write());
         },
         {}, viewer::RestoreResult::Done, {kSuccess}},
    };
    ASSERT_TRUE(CreateFingerTable(root.Dbfs(), password::Hash("А-пароль")));
    const auto s = viewertest::Samples(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        ViewerRoot other;
        const Row a = R(3, "20261201\\a.puk", 1, 10, "1");
        other.WritePuk(a.file, a, s);
        c.finger(other.Dbfs());
        const std::string dbfBefore = testutil::ReadFile(other.Dbfs() + "/speak.dbf");
        std::vector<std::string> expected = c.boxes;
        for (std::string& box : expected) txt::Replace(box, "<finger>", fingerBox(other.Dbfs(), ""));
        std::optional<ModesBind> bind;
        if (c.modes) {
            bind.emplace(other.Root());
            if (!bind->Why().empty()) {
                std::printf("skipped \"%s\": %s\n", c.name, bind->Why().c_str());
                continue;
            }
        }

        viewer::CDlgRestory dlg(root.Root());
        size_t asked = 0;
        dlg.m_askPassword = [&](std::string& entered) {
            const std::optional<std::string> e = asked < c.entries.size() ? c.entries[asked] : std::nullopt;
            ++asked;
            if (!e) return false;
            entered = *e;
            return true;
        };
        dlg.OnBrowse(other.Zvuk());
        bool openAfterRefusal = false;
        std::string statusAfterRefusal;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.OnRestore();
            if (dlg.Running()) return;
            openAfterRefusal = dlg.isVisible() && dlg.RestoreButton()->isEnabled();
            statusAfterRefusal = dlg.Status();
            dlg.done(IDCANCEL);  // "Отмена" once nothing runs
        });
        dlg.exec();
        EXPECT_EQ(dlg.Result(), c.result);
        EXPECT_EQ(asked, c.entries.size());
        EXPECT_EQ(boxes.Texts(), expected);
        bind.reset();
        if (c.result == viewer::RestoreResult::Done) {
            EXPECT_EQ(Files(ReadRegister(other.Root())), std::vector<std::string>{a.file});
        } else {
            EXPECT_TRUE(openAfterRefusal);
            EXPECT_EQ(statusAfterRefusal, c.modes ? expected.front() : kOnlyAdministrator);
            EXPECT_EQ(testutil::ReadFile(other.Dbfs() + "/speak.dbf"), dbfBefore);
            EXPECT_FALSE(fsys::Exists(other.Dbfs() + "/speak_old.dbf"));
        }
        // The root the dialog started on is never touched.
        EXPECT_FALSE(fsys::Exists(root.Dbfs() + "/speak_old.dbf"));
    }
}

namespace {

// 12 recordings, 4 in each of 3 day folders; their names.
std::vector<std::string> ThreeDays(const ViewerRoot& r) {
    std::vector<std::string> files;
    const auto s = viewertest::Samples(40);
    int minute = 0;
    for (const char* day : {"20260505", "20260506", "20260507"})
        for (const char* name : {"a.puk", "b.puk", "c.puk", "d.puk"}) {
            Row row;
            row.channel = 1 + minute % 4;
            row.start = At(2026, 5, 6, 10, ++minute, 0);
            row.dlit = 10;
            row.file = std::string(day) + "\\" + name;
            r.WritePuk(row.file, row, s);
            files.push_back(row.file);
        }
    return files;
}

std::string LogOf(const ViewerRoot& r) { return cp::Cp1251ToUtf8(testutil::ReadFile(r.Dbfs() + "/restore.log")); }

// Every file of "dbfs" but the restore log, with its bytes.
std::map<std::string, std::string> DbfsFiles(const ViewerRoot& r) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(r.Dbfs()))
        if (e.path().filename() != "restore.log") out[e.path().filename().string()] = testutil::ReadFile(e.path());
    return out;
}

}  // namespace

// A day folder that cannot be read (it does not open, cannot be listed, or may
// be listed but not entered) is not passed over in silence: it is named in the
// restore log with its reason and counted, the other folders are taken, and
// the rebuild ends as one with skips, in the worker and in the dialog.
TEST_F(RestoreCase, ADayFolderThatCannotBeReadIsNamedAndCounted) {
    for (const mode_t mode : {0000, 0300, 0600}) {
        SCOPED_TRACE(txt::Format("mode %04o", static_cast<unsigned>(mode)));
        boxes.Clear();
        ViewerRoot r;
        std::vector<std::string> files = ThreeDays(r);
        files.erase(files.begin() + 4, files.begin() + 8);  // 20260506 is not read
        const std::string day = r.Zvuk() + "/20260506";
        {
            ModesBind bind(r.Root());
            if (!bind.Why().empty()) GTEST_SKIP() << bind.Why();
            ASSERT_EQ(::chmod(day.c_str(), mode), 0);

            CThreadRestore w;
            w.m_strDataRoot = r.Root();
            ASSERT_TRUE(w.Run()) << w.m_strError;
            EXPECT_EQ(w.m_nCount.load(), 8);
            EXPECT_EQ(w.m_nSkipped.load(), 0);
            EXPECT_EQ(w.m_nSkippedFolders.load(), 1);
            EXPECT_EQ(Files(ReadRegister(r.Root())), files);
            const std::string log = LogOf(r);
            EXPECT_NE(log.find("\r\n    пропущена папка 20260506: папка не читается: нет доступа\r\n"), std::string::npos)
                << log;
            EXPECT_NE(log.find("Восстановлено записей: 8, пропущено файлов: 0, пропущено папок: 1. Прежняя база "
                               "сохранена как speak_old."),
                      std::string::npos)
                << log;

            viewer::CDlgRestory dlg(r.Root());
            QTimer::singleShot(0, &dlg, [&] { dlg.OnRestore(); });
            EXPECT_EQ(dlg.exec(), IDOK);
            EXPECT_EQ(dlg.Result(), viewer::RestoreResult::DoneWithSkips);
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{SkipsBox(r.Dbfs(), 8, 0, 1)});
            EXPECT_EQ(Files(ReadRegister(r.Root())), files);
            ::chmod(day.c_str(), 0755);
        }
    }
}

// With nothing to rebuild from ("zvuk" missing, unreadable, or giving no row:
// empty, only empty day folders or other files, only files or folders that
// are skipped) the rebuild replaces nothing: the register stays byte for byte,
// no "speak_old" is made, and the worker, the log and the dialog say why. The
// dialog stays open for another try.
TEST_F(RestoreCase, NothingToRebuildFromLeavesTheRegister) {
    const auto s = viewertest::Samples(40);
    struct Case {
        const char* name;
        std::function<void(const ViewerRoot&)> make;
        std::function<std::string(const std::string& zvuk)> reason;
        bool modes = false;  // the case needs file modes to bind
    };
    auto none = [](const std::string& zvuk) { return "В папке \"" + zvuk + "\" нет ни одного файла записи"; };
    auto unreadable = [](const std::string& zvuk) {
        return "Папка с файлами записей \"" + zvuk + "\" не читается: нет доступа";
    };
    const Case cases[] = {
        {"no zvuk", [](const ViewerRoot& r) { std::filesystem::remove_all(r.Zvuk()); },
         [](const std::string& zvuk) { return "Нет папки с файлами записей \"" + zvuk + "\""; }},
        {"empty zvuk", [](const ViewerRoot&) {}, none},
        {"only empty day folders and other files",
         [&](const ViewerRoot& r) {
             std::filesystem::create_directories(r.Zvuk() + "/20260505");
             const Row a = R(3, "20260506\\a.txt", 1, 10, "1");
             r.WritePuk(a.file, a, s);
             r.WritePuk("loose.puk", a, s);
         },
         none},
        {"only files that give no row",
         [](const ViewerRoot& r) { testutil::WriteFile(r.ZvukPath("20260506\\short.puk"), "12345"); },
         [](const std::string& zvuk) {
             return "В папке \"" + zvuk + "\" не прочитано ни одного файла записи (пропущено файлов: 1, папок: 0)";
         }},
        {"the only day folder cannot be read",
         [&](const ViewerRoot& r) {
             const Row a = R(3, "20260506\\a.puk", 1, 10, "1");
             r.WritePuk(a.file, a, s);
             ::chmod((r.Zvuk() + "/20260506").c_str(), 0);
         },
         [](const std::string& zvuk) {
             return "В папке \"" + zvuk + "\" не прочитано ни одного файла записи (пропущено файлов: 0, папок: 1)";
         },
         true},
        {"zvuk cannot be opened",
         [&](const ViewerRoot& r) {
             ThreeDays(r);
             ::chmod(r.Zvuk().c_str(), 0);
         },
         unreadable, true},
        {"zvuk a link that loops",
         [](const ViewerRoot& r) {
             std::filesystem::remove_all(r.Zvuk());
             std::filesystem::create_symlink(r.Zvuk(), r.Zvuk());
         },
         [](const std::string& zvuk) {
             return "Папка с файлами записей \"" + zvuk + "\" не читается: символьная ссылка зациклена";
         }},
        {"zvuk can be listed but not entered",
         [&](const ViewerRoot& r) {
             ThreeDays(r);
             ::chmod(r.Zvuk().c_str(), 0600);
         },
         unreadable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        ViewerRoot r;
        Row kept = R(2, "20260101\\kept.puk", 1, 20, "555");
        kept.protect = true;
        r.Append({kept, R(4, "20260101\\other.puk", 2, 30, "556")});
        const std::map<std::string, std::string> before = DbfsFiles(r);
        std::optional<ModesBind> bind;
        if (c.modes) {
            bind.emplace(r.Root());
            if (!bind->Why().empty()) GTEST_SKIP() << bind->Why();
        }
        c.make(r);
        const std::string reason = c.reason(CThreadRestore::SoundFolder(r.Root()));

        CThreadRestore w;
        w.m_strDataRoot = r.Root();
        EXPECT_FALSE(w.Run());
        EXPECT_TRUE(w.m_bNothingToRestore);
        EXPECT_EQ(w.m_strError, reason);
        EXPECT_EQ(DbfsFiles(r), before);

        bool openAfter = false;
        std::string statusAfter;
        EXPECT_EQ(RestoreThroughTheDialog(r, boxes,
                                          [&](viewer::CDlgRestory& dlg) {
                                              openAfter = dlg.RestoreButton()->isEnabled() && !dlg.Running();
                                              statusAfter = dlg.Status();
                                          }),
                  viewer::RestoreResult::NothingToRestore);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{reason + ".\r\nПрежняя база осталась без изменений."});
        EXPECT_TRUE(openAfter);
        EXPECT_EQ(statusAfter, reason);
        EXPECT_EQ(DbfsFiles(r), before);
        const std::string log = LogOf(r);
        const std::string said = "База не восстановлена (" + reason + "), прежняя база осталась без изменений.\r\n";
        const size_t first = log.find(said);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_NE(log.find(said, first + 1), std::string::npos) << "each try adds its part\n" << log;

        // Back to modes every owner can remove.
        for (const char* f : {"", "/20260506"}) ::chmod((r.Zvuk() + f).c_str(), 0755);
    }
}


// Every entry of "zvuk" that stands where a day folder may be and is not read
// is named in the restore log with its own reason and counted with the day
// folders: above all a link to a day folder on a disk that is not mounted (it
// leads nowhere) or one that loops, whose rows would otherwise leave the
// register without a word. Inside a day folder every entry named like a
// recording that gives no row is named and counted with the files. A plain
// file beside the day folders is passed over, as always. The rebuild ends as
// one with skips, in the worker and in the dialog.
TEST_F(RestoreCase, EveryEntryThatGivesNoRowIsNamedWithItsReason) {
    ViewerRoot r;
    std::vector<std::string> files = ThreeDays(r);
    ViewerRoot elsewhere;  // another disk, the links lead there
    const Row b = R(4, "20260101\\b.puk", 2, 10, "2");
    const std::string bPath = elsewhere.WritePuk(b.file, b, viewertest::Samples(40));
    const std::string unmounted = elsewhere.Root() + "/unmounted/20260508";
    using Make = std::function<void(const std::string& at)>;
    auto link = [](const std::string& target) -> Make {
        return [target](const std::string& at) { std::filesystem::create_symlink(target, at); };
    };
    const Make loop = [](const std::string& at) { std::filesystem::create_symlink(at, at); };
    const Make fifo = [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); };
    const Make folder = [](const std::string& at) { std::filesystem::create_directories(at); };
    const Make recording = [&](const std::string& at) { testutil::WriteFile(at, testutil::ReadFile(bPath)); };
    struct Entry {
        const char* name;  // under "zvuk"
        Make make;
        const char* reason;
        bool folder;  // in place of a day folder
    };
    const Entry entries[] = {
        {"20260508", link(unmounted), "символьная ссылка, которая никуда не ведёт", true},
        {"20260509", loop, "символьная ссылка зациклена", true},
        {"20260510", link(elsewhere.Zvuk() + "/20260101"), "символьная ссылка на папку", true},
        {"20260511", link(bPath), "символьная ссылка на файл", true},
        {"20260512", fifo, "не папка (канал, сокет или устройство)", true},
        {"2026\\0513", folder, "такое имя не может войти в базу", true},
        {"20260505/nowhere.puk", link(unmounted + "/n.puk"), "символьная ссылка, которая никуда не ведёт", false},
        {"20260505/loop.puk", loop, "символьная ссылка зациклена", false},
        {"20260505/tofile.puk", link(bPath), "символьная ссылка на файл", false},
        {"20260505/tofolder.puk", link(elsewhere.Zvuk() + "/20260101"), "символьная ссылка на папку", false},
        {"20260505/sub.puk", folder, "папка, а не файл записи", false},
        {"20260505/a\\b.puk", recording, "такое имя не может войти в базу", false},
    };
    for (const Entry& e : entries) e.make(r.Zvuk() + "/" + e.name);
    recording(r.Zvuk() + "/loose.puk");

    CThreadRestore w;
    w.m_strDataRoot = r.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    EXPECT_EQ(Files(ReadRegister(r.Root())), files);
    EXPECT_EQ(w.m_nSkippedFolders.load(), 6);
    EXPECT_EQ(w.m_nSkipped.load(), 6);
    const std::string log = LogOf(r);
    for (const Entry& e : entries) {
        // Day and file apart by "/"; a "\" in a name is written as it is.
        const std::string line =
            std::string(e.folder ? "    пропущена папка " : "    пропущен файл ") + e.name + ": " + e.reason + "\r\n";
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("loose"), std::string::npos) << log;
    EXPECT_NE(log.find("Восстановлено записей: 12, пропущено файлов: 6, пропущено папок: 6."), std::string::npos)
        << log;

    boxes.Clear();
    EXPECT_EQ(RestoreThroughTheDialog(r, boxes), viewer::RestoreResult::DoneWithSkips);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{SkipsBox(r.Dbfs(), 12, 6, 6)});
    EXPECT_EQ(Files(ReadRegister(r.Root())), files);
}

namespace {

// The names of the files that are not in both sets with the same bytes; empty when none.
std::string Differing(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [name, bytes] : a) {
        const auto it = b.find(name);
        if (it == b.end() || it->second != bytes) out += name + " ";
    }
    for (const auto& [name, bytes] : b)
        if (a.find(name) == a.end()) out += name + " ";
    return out;
}

// The old register's rows `a`, protected and with a comment, then `b`.
void AppendProtectedAndCommented(const ViewerRoot& r, const Row& a, const Row& b) {
    Row kept = a;
    kept.protect = true;
    r.Comment(r.Append({kept, b})[0], "важный разговор");
}

// A register as a writer cut off leaves it: the mark of a write that did not
// end on its index, and either the record of an append beyond the count or a
// tag header naming a root the index file does not have (a root split cut off).
enum class CutOff { RecordBeyondTheCount, RootOutsideTheIndex };

void CutOffWriter(const ViewerRoot& r, CutOff how) {
    const std::string dbf = r.Dbfs() + "/speak.dbf", cdx = r.Dbfs() + "/speak.cdx";
    if (how == CutOff::RecordBeyondTheCount) {
        const std::string d = testutil::ReadFile(dbf);
        const auto u = [&](size_t i) { return static_cast<size_t>(static_cast<uint8_t>(d[i])); };
        const size_t header = u(8) | u(9) << 8, recLen = u(10) | u(11) << 8;
        const size_t count = u(4) | u(5) << 8 | u(6) << 16 | u(7) << 24;
        const size_t end = header + count * recLen;
        ASSERT_GE(d.size(), end);
        testutil::WriteFile(dbf, d.substr(0, end) + d.substr(end - recLen, recLen) + "\x1A");
    } else {
        fox::CCdxFile f;
        int code = 0;
        std::string why;
        ASSERT_TRUE(f.Open(cdx, false, false, code, why)) << why;
        std::vector<fox::CdxTagHeader> tags;
        ASSERT_TRUE(f.ReadTags(tags, code, why)) << why;
        ASSERT_FALSE(tags.empty());
        f.Close();
        const uint32_t beyond = static_cast<uint32_t>(std::filesystem::file_size(cdx)) + 8 * 512;
        foxtest::Patch(cdx, tags.front().header, foxtest::Le32(beyond));
    }
    foxtest::Patch(cdx, 0x20, "WRIT");
}

}  // namespace

// The restore only reads the register it may replace: a register left by a
// writer that was cut off is not mended by the restore's own open. When
// nothing is rebuilt it stays byte for byte, as the box says; when the rebuild
// succeeds "speak_old" is that register byte for byte, and the protection and
// comment of its rows still carry over (read from its table file alone where
// its index cannot be read as it is).
TEST_F(RestoreCase, ARegisterLeftByACutOffWriterIsKeptAsItWas) {
    const auto s = viewertest::Samples(40);
    for (const CutOff how : {CutOff::RecordBeyondTheCount, CutOff::RootOutsideTheIndex})
        for (const bool rebuilt : {false, true}) {
            SCOPED_TRACE(std::string(how == CutOff::RecordBeyondTheCount ? "a record beyond the count"
                                                                         : "a root outside the index") +
                         (rebuilt ? ", rebuilt" : ", nothing to rebuild from"));
            boxes.Clear();
            ViewerRoot r;
            Row a = R(3, "20260506\\a.puk", 1, 61, "84951234567");
            Row b = R(4, "20260506\\b.puk", 2, 30, "89001112233");
            ASSERT_NO_FATAL_FAILURE(AppendProtectedAndCommented(r, a, b));
            if (rebuilt) {
                r.WritePuk(a.file, a, s);
                r.WritePuk(b.file, b, s);
            }
            CutOffWriter(r, how);
            const std::map<std::string, std::string> before = DbfsFiles(r);

            const viewer::RestoreResult result = RestoreThroughTheDialog(r, boxes);
            ASSERT_EQ(boxes.Count(), 1u);
            if (!rebuilt) {
                EXPECT_EQ(result, viewer::RestoreResult::NothingToRestore);
                EXPECT_NE(boxes.Texts()[0].find("Прежняя база осталась без изменений."), std::string::npos)
                    << boxes.Texts()[0];
                EXPECT_EQ(Differing(DbfsFiles(r), before), "");
                continue;
            }
            EXPECT_EQ(result, viewer::RestoreResult::Done) << boxes.Texts()[0];
            std::map<std::string, std::string> after = DbfsFiles(r);
            for (const auto& [name, bytes] : before) {
                const std::string keptAs = txt::StartsWith(name, "speak.") ? "speak_old" + name.substr(5) : name;
                EXPECT_TRUE(after[keptAs] == bytes) << keptAs << " is not the file " << name << " was";
            }
            // Nothing else is left beside the new register and the kept one.
            std::set<std::string> names;
            for (const auto& [name, bytes] : before) {
                names.insert(name);
                if (txt::StartsWith(name, "speak.")) names.insert("speak_old" + name.substr(5));
            }
            for (const auto& [name, bytes] : after) EXPECT_EQ(names.count(name), 1u) << name;
            const std::vector<Stored> rows = ReadRegister(r.Root());
            ASSERT_EQ(Files(rows), (std::vector<std::string>{a.file, b.file}));
            EXPECT_TRUE(rows[0].protect);
            EXPECT_EQ(rows[0].comment, "важный разговор");
            EXPECT_FALSE(rows[1].protect);
        }
}

// Whenever the restore log could not be written, the dialog's message says so,
// also after a rebuild that took every file, and after one that replaced
// nothing. Here the log's name is taken by a folder.
TEST_F(RestoreCase, TheMessageSaysWhenTheLogWasNotWritten) {
    const auto s = viewertest::Samples(40);
    struct Case {
        const char* name;
        bool recording;
        viewer::RestoreResult result;
        std::function<std::string(const ViewerRoot&)> box;
    };
    const Case cases[] = {
        {"every file taken", true, viewer::RestoreResult::Done,
         [](const ViewerRoot&) { return std::string("Восстановление успешно завершено...\r\n"
                                                    "Журнал восстановления не записан."); }},
        {"nothing to rebuild from", false, viewer::RestoreResult::NothingToRestore,
         [](const ViewerRoot& r) {
             return "В папке \"" + CThreadRestore::SoundFolder(r.Root()) +
                    "\" нет ни одного файла записи.\r\nПрежняя база осталась без изменений.\r\n"
                    "Журнал восстановления не записан.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        ViewerRoot r;
        const Row a = R(3, "20260506\\a.puk", 1, 10, "1");
        if (c.recording) r.WritePuk(a.file, a, s);
        std::filesystem::create_directories(r.Dbfs() + "/restore.log");
        EXPECT_EQ(RestoreThroughTheDialog(r, boxes), c.result);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box(r)});
    }
}

namespace {

// The bytes the register of a data root takes on its disk.
uint64_t RegisterBlocks(const std::string& dbfs) {
    uint64_t n = 0;
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
        struct stat st;
        if (::stat((dbfs + "/speak" + ext).c_str(), &st) == 0) n += static_cast<uint64_t>(st.st_blocks) * 512;
    }
    return n;
}

}  // namespace

// The disk of "dbfs" filled by the new register: the rebuild that fits to the
// last block says that its log could not be written (and leaves no part of
// it); one that does not fit fails with the reason in Russian, keeps the
// register byte for byte and writes its log once its own files are gone.
TEST_F(RestoreCase, ADiskTheNewRegisterFillsIsSaidInTheMessage) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the super-user mounts the small disk this needs";
    ViewerRoot r;
    const std::vector<std::string> files = ThreeDays(r);
    r.Append({R(2, "20260101\\old.puk", 1, 20, "555")});
    testutil::SmallDisk disk(r.Dbfs(), 2 << 20);
    if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
    // What the new register takes: built once, then put back as it was.
    const std::map<std::string, std::string> before = DbfsFiles(r);
    {
        CThreadRestore w;
        w.m_strDataRoot = r.Root();
        ASSERT_TRUE(w.Run()) << w.m_strError;
    }
    const uint64_t needed = RegisterBlocks(r.Dbfs());
    for (const auto& e : std::filesystem::directory_iterator(r.Dbfs())) std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : before) testutil::WriteFile(r.Dbfs() + "/" + name, bytes);
    ASSERT_EQ(DbfsFiles(r), before);

    // It does not fit: the old register stays, and the log says why.
    ASSERT_TRUE(disk.Fill(needed - 4096));
    const std::string full = "Ошибка записи в файл восстанавливаемой базы: нет места на диске";
    EXPECT_EQ(RestoreThroughTheDialog(r, boxes), viewer::RestoreResult::Failed);
    // Its box says, as the log does, that the old register was kept.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{full + ".\r\nПрежняя база осталась без изменений."});
    std::map<std::string, std::string> left = DbfsFiles(r);
    left.erase("filler");
    EXPECT_EQ(Differing(left, before), "");
    EXPECT_NE(LogOf(r).find("База не восстановлена (" + full + "), прежняя база осталась без изменений.\r\n"),
              std::string::npos)
        << LogOf(r);

    // It fits to the last block: the register is rebuilt, the log cannot be.
    boxes.Clear();
    std::filesystem::remove(r.Dbfs() + "/filler");
    std::filesystem::remove(r.Dbfs() + "/restore.log");
    ASSERT_TRUE(disk.Fill(needed));
    EXPECT_EQ(RestoreThroughTheDialog(r, boxes), viewer::RestoreResult::Done);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Восстановление успешно завершено...\r\n"
                                                      "Журнал восстановления не записан."});
    EXPECT_EQ(Files(ReadRegister(r.Root())), files);
    EXPECT_EQ(disk.Free(), 0u);
    EXPECT_EQ(testutil::ReadFile(r.Dbfs() + "/restore.log"), "") << "no part of an entry is left";
}

// The status line wraps: a long reason (here a sound folder whose path has
// blanks, longer than the screen is wide, and one folder of 170 characters
// without a blank, which wraps inside itself) is seen whole in the dialog.
TEST_F(RestoreCase, TheStatusLineShowsALongReasonWhole) {
    for (const bool oneName : {false, true}) {
        SCOPED_TRACE(oneName ? "a folder of 170 characters without a blank" : "folders of words");
        boxes.Clear();
        ViewerRoot r;
        std::string deep = r.Root();
        if (oneName)
            deep += "/" + std::string(170, 'Z');
        else
            for (int i = 0; i < 4; ++i) deep += "/папка с записями разговоров станции номер " + std::to_string(i);
        std::filesystem::create_directories(deep + "/zvuk");
        std::filesystem::create_directories(deep + "/dbfs");
        ASSERT_TRUE(CreateFingerTable(deep + "/dbfs"));
        viewer::CDlgRestory dlg(r.Root());
        dlg.OnBrowse(deep + "/zvuk");
        ASSERT_EQ(dlg.DataRoot(), deep);
        bool checked = false;
        boxes.SetResponder([&](const MessageBoxRequest&) {
            QTimer::singleShot(0, &dlg, [&] {
                QCoreApplication::sendPostedEvents();  // the dialog's layout follows its new status
                QLabel* status = nullptr;
                for (QLabel* l : dlg.findChildren<QLabel*>())
                    if (l->text().remove(QChar(0x200B)).toStdString() == dlg.Status()) status = l;
                const QRect screen = dlg.screen()->availableGeometry();
                if (status) {
                    checked = true;
                    const QString text = status->text();
                    const QFontMetrics fm(status->font());
                    EXPECT_GT(fm.horizontalAdvance(text), screen.width()) << "a reason longer than the screen is wide";
                    const QRect room = status->contentsRect();
                    const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000),
                                                         (status->wordWrap() ? Qt::TextWordWrap : 0) | Qt::AlignLeft, text);
                    EXPECT_LE(needed.width(), room.width());
                    EXPECT_LE(needed.height(), room.height());
                    EXPECT_TRUE(dlg.rect().contains(status->geometry())) << "the status line is inside the dialog";
                    EXPECT_LE(dlg.frameGeometry().width(), screen.width()) << "the dialog fits its screen";
                }
                dlg.done(IDCANCEL);
            });
            return IDOK;
        });
        QTimer::singleShot(0, &dlg, [&] { dlg.OnRestore(); });
        dlg.exec();
        boxes.SetResponder({});
        EXPECT_EQ(dlg.Result(), viewer::RestoreResult::NothingToRestore);
        EXPECT_TRUE(checked) << dlg.Status();
        EXPECT_NE(dlg.Status().find(deep), std::string::npos) << "the status names the folder as it is";
    }
}

// The old register's protection and comment are carried over whenever its
// table file can be read: an index with junk in it, cut short, emptied or
// gone (the usual reasons to run the restore) does not matter, the table is
// read without it, and the old files are kept byte for byte. Only a table file
// that cannot be read carries nothing; then neither the message nor the log
// is a plain success, and the dialog ends as one with skips.
TEST_F(RestoreCase, ProtectionAndCommentsAreCarriedWhateverTheOldIndex) {
    const auto s = viewertest::Samples(40);
    const Row a = R(3, "20260506\\a.puk", 1, 61, "84951234567");
    const Row b = R(4, "20260506\\b.puk", 2, 30, "89001112233");
    const std::string kOldUnread = "Прежняя база не читается: защита записей от удаления и комментарии не перенесены.";
    struct Case {
        const char* name;
        std::function<void(const std::string& dbfs)> damage;
        bool carried;
    };
    const Case cases[] = {
        {"2 KB of junk in the index",
         [](const std::string& dbfs) {
             std::string cdx = testutil::ReadFile(dbfs + "/speak.cdx");
             ASSERT_GT(cdx.size(), 3072u);
             cdx.replace(1024, 2048, std::string(2048, 'Z'));
             testutil::WriteFile(dbfs + "/speak.cdx", cdx);
         },
         true},
        {"the index cut short",
         [](const std::string& dbfs) {
             const std::string cdx = testutil::ReadFile(dbfs + "/speak.cdx");
             testutil::WriteFile(dbfs + "/speak.cdx", cdx.substr(0, cdx.size() / 2));
         },
         true},
        {"the index emptied", [](const std::string& dbfs) { testutil::WriteFile(dbfs + "/speak.cdx", ""); }, true},
        {"the index gone", [](const std::string& dbfs) { std::filesystem::remove(dbfs + "/speak.cdx"); }, true},
        {"the table file no table",
         [](const std::string& dbfs) { testutil::WriteFile(dbfs + "/speak.dbf", std::string(700, 'x')); }, false},
    };
    for (const Case& c : cases)
        for (const bool dialog : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dialog ? ", through the dialog" : ", by the worker"));
            boxes.Clear();
            ViewerRoot r;
            ASSERT_NO_FATAL_FAILURE(AppendProtectedAndCommented(r, a, b));
            r.WritePuk(a.file, a, s);
            r.WritePuk(b.file, b, s);
            c.damage(r.Dbfs());
            const std::map<std::string, std::string> before = DbfsFiles(r);

            if (dialog) {
                const viewer::RestoreResult result = RestoreThroughTheDialog(r, boxes);
                EXPECT_EQ(result, c.carried ? viewer::RestoreResult::Done : viewer::RestoreResult::DoneWithSkips);
                EXPECT_EQ(boxes.Texts(),
                          std::vector<std::string>{c.carried ? std::string("Восстановление успешно завершено...")
                                                             : "Восстановление завершено.\r\nВосстановлено записей: 2\r\n" +
                                                                   kOldUnread + "\r\nЖурнал восстановления - \"" +
                                                                   r.Dbfs() + "/restore.log\""});
            } else {
                CThreadRestore w;
                w.m_strDataRoot = r.Root();
                ASSERT_TRUE(w.Run()) << w.m_strError;
                EXPECT_EQ(w.m_nCarried, c.carried ? 2 : 0);
            }
            const std::vector<Stored> rows = ReadRegister(r.Root());
            ASSERT_EQ(Files(rows), (std::vector<std::string>{a.file, b.file}));
            EXPECT_EQ(rows[0].protect, c.carried);
            EXPECT_EQ(rows[0].comment, c.carried ? "важный разговор" : "");
            EXPECT_FALSE(rows[1].protect);
            // The old register is kept as it was, its damage included.
            std::map<std::string, std::string> after = DbfsFiles(r);
            for (const auto& [name, bytes] : before) {
                const std::string keptAs = txt::StartsWith(name, "speak.") ? "speak_old" + name.substr(5) : name;
                EXPECT_TRUE(after[keptAs] == bytes) << keptAs << " is not the file " << name << " was";
            }
            const std::string log = LogOf(r);
            EXPECT_EQ(log.find(kOldUnread) != std::string::npos, !c.carried) << log;
            EXPECT_NE(log.find("Восстановлено записей: 2, пропущено файлов: 0. Прежняя база сохранена как speak_old."),
                      std::string::npos)
                << log;
        }
}

// A day folder or file whose name the register cannot hold is never taken
// into a row that names no file: characters CP1251 has not ("Müller", "録音",
// "ü.puk"), a day folder too long for the register's file name (50 characters)
// and a file name that makes "<day>\<file>" longer. Each is skipped, named
// and counted like the other names that cannot go into the register (the
// log, in CP1251, gives a character it lacks by its number); a name of
// Cyrillic letters that fits exactly is taken.
TEST_F(RestoreCase, NamesTheRegisterCannotHoldAreSkippedAndNamed) {
    ViewerRoot r;
    std::vector<std::string> files = ThreeDays(r);
    const auto s = viewertest::Samples(40);
    auto times = [](const std::string& letter, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += letter;
        return t;
    };
    const std::string day36 = "запись-" + times("д", 29);               // 36 characters, 65 bytes of UTF-8
    const std::string fits = day36 + "\\" + times("ф", 9) + ".puk";  // 50 characters: taken
    const std::string day40 = std::string(40, 'L');
    const std::string day46 = std::string(46, 'M');  // with "\" and ".puk" one more than the field holds
    struct Entry {
        std::string name;  // under "zvuk", as the CP1251 log writes it
        bool folder;
    };
    const Entry skipped[] = {
        {"M<U+00FC>ller", true},
        {"<U+9332><U+97F3>", true},
        {day46, true},
        {"20260505\\<U+00FC>.puk", false},
        {day40 + "\\rec-00001.puk", false},
        {day40 + "\\rec-00002.puk", false},
    };
    int minute = 30;
    auto record = [&](const std::string& rel) {
        Row row = R(2, rel, ++minute, 10, "7");
        r.WritePuk(rel, row, s);
    };
    for (const char* rel : {"Müller\\a.puk", "録音\\b.puk"}) record(rel);
    record(day46 + "\\a.puk");
    record("20260505\\ü.puk");
    record(day40 + "\\rec-00001.puk");
    record(day40 + "\\rec-00002.puk");
    record(day40 + "\\a.puk");  // 46 characters: fits
    record(fits);
    files.push_back(fits);
    files.push_back(day40 + "\\a.puk");
    std::sort(files.begin(), files.end(), [](const std::string& x, const std::string& y) {
        return txt::CompareNoCase(x, y) < 0;
    });

    CThreadRestore w;
    w.m_strDataRoot = r.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    std::vector<std::string> taken = Files(ReadRegister(r.Root()));
    std::sort(taken.begin(), taken.end(), [](const std::string& x, const std::string& y) {
        return txt::CompareNoCase(x, y) < 0;
    });
    EXPECT_EQ(taken, files);
    EXPECT_EQ(w.m_nSkippedFolders.load(), 3);
    EXPECT_EQ(w.m_nSkipped.load(), 3);
    const std::string log = LogOf(r);
    for (const Entry& e : skipped) {
        const std::string line = std::string(e.folder ? "    пропущена папка " : "    пропущен файл ") + Unix(e.name) +
                                 ": такое имя не может войти в базу\r\n";
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_NE(log.find("Восстановлено записей: 14, пропущено файлов: 3, пропущено папок: 3."), std::string::npos)
        << log;

    boxes.Clear();
    EXPECT_EQ(RestoreThroughTheDialog(r, boxes), viewer::RestoreResult::DoneWithSkips);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{SkipsBox(r.Dbfs(), 14, 3, 3)});
}

// A day folder that cannot be looked at (its lstat fails: a mount point whose
// disk went away, another user's private mount, a stale network handle, a
// failing disk) is that folder's failure alone: it is named with its reason in
// Russian and skipped, the other days are rebuilt, and the rebuild ends as one
// with skips. So is a recording inside a day folder. "zvuk" is blamed only
// when it cannot be read itself. The failures are made by the listing's seam.
TEST_F(RestoreCase, AnEntryThatCannotBeLookedAtIsNamedAndTheOtherDaysRebuilt) {
    struct Case {
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {ENOTCONN, "нет связи с диском (диск отключён)"},
        {EACCES, "нет доступа"},
        {ESTALE, "сетевой диск больше не узнаёт этот файл или папку"},
        {EIO, "ошибка ввода-вывода на диске"},
    };
    struct LookFailure {
        ~LookFailure() { fsys::SetLookFailure({}); }
    } endsWithTheTest;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        boxes.Clear();
        ViewerRoot r;
        std::vector<std::string> files = ThreeDays(r);
        files.erase(files.begin() + 4, files.begin() + 8);           // 20260506 cannot be looked at
        files.erase(std::find(files.begin(), files.end(), "20260507\\b.puk"));  // nor can this recording
        const std::string day = r.Zvuk() + "/20260506", file = r.ZvukPath("20260507\\b.puk");
        fsys::SetLookFailure([&](const std::string& path) { return path == day || path == file ? c.error : 0; });

        CThreadRestore w;
        w.m_strDataRoot = r.Root();
        ASSERT_TRUE(w.Run()) << w.m_strError;
        EXPECT_EQ(Files(ReadRegister(r.Root())), files);
        EXPECT_EQ(w.m_nSkippedFolders.load(), 1);
        EXPECT_EQ(w.m_nSkipped.load(), 1);
        const std::string log = LogOf(r);
        for (const std::string& line : {"    пропущена папка 20260506: папка не читается: " + std::string(c.reason),
                                       "    пропущен файл 20260507/b.puk: файл не открывается: " + std::string(c.reason)})
            EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;

        EXPECT_EQ(RestoreThroughTheDialog(r, boxes), viewer::RestoreResult::DoneWithSkips);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{SkipsBox(r.Dbfs(), 7, 1, 1)});
        fsys::SetLookFailure({});
    }
}

// "restore.log" that is no plain file: a pipe (nobody reading it, or a reader
// waiting), a link to a file elsewhere. The restore never waits at its open,
// writes nothing into it, rebuilds the register and says the log was not
// written. A helper thread waits at the pipe's reading end: should the restore
// open the pipe for writing, the helper gets what it wrote, in place of a test
// that hangs; then it is let go.
TEST_F(RestoreCase, ALogThatIsNoPlainFileIsNotWrittenAndNeverWaitedFor) {
    const auto s = viewertest::Samples(40);
    const std::string noLog = "Восстановление успешно завершено...\r\nЖурнал восстановления не записан.";
    for (const bool dialog : {false, true})
        for (const bool link : {false, true}) {
            SCOPED_TRACE(std::string(link ? "a link" : "a pipe") + (dialog ? ", through the dialog" : ", by the worker"));
            boxes.Clear();
            ViewerRoot r;
            const Row a = R(3, "20260506\\a.puk", 1, 10, "1");
            r.WritePuk(a.file, a, s);
            const std::string log = r.Dbfs() + "/restore.log", elsewhere = r.Root() + "/elsewhere.log";
            std::string got;
            std::thread reader;
            std::atomic<bool> readerDone{false};
            if (link) {
                testutil::WriteFile(elsewhere, "");
                std::filesystem::create_symlink(elsewhere, log);
            } else {
                ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
                reader = std::thread([&] {
                    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);  // returns once a writer has it open
                    char buf[4096];
                    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
                    if (fd >= 0) ::close(fd);
                    readerDone = true;
                });
            }
            std::string logPath = "unset";
            if (dialog) {
                EXPECT_EQ(RestoreThroughTheDialog(r, boxes), viewer::RestoreResult::Done);
                EXPECT_EQ(boxes.Texts(), std::vector<std::string>{noLog});
            } else {
                CThreadRestore w;
                w.m_strDataRoot = r.Root();
                EXPECT_TRUE(w.Run()) << w.m_strError;
                logPath = w.m_strLogPath;
            }
            if (reader.joinable()) {
                // Lets the reader read the end: a writer's open of the pipe
                // succeeds once the reader has it open, which it may not have
                // come to yet.
                while (!readerDone) {
                    const int release = ::open(log.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (release >= 0) {
                        ::close(release);
                        break;
                    }
                    std::this_thread::yield();
                }
                reader.join();
            }
            EXPECT_EQ(got, "") << "the restore wrote into the pipe";
            if (link) {
                EXPECT_EQ(testutil::ReadFile(elsewhere), "") << "the restore followed the link";
            }
            if (!dialog) {
                EXPECT_EQ(logPath, "");
            }
            EXPECT_EQ(Files(ReadRegister(r.Root())), std::vector<std::string>{a.file});
        }
}

// A "dbfs" full to the block: with nothing to rebuild from (an empty "zvuk",
// only an empty day folder) the reason is that, and with recordings it is the
// disk that has no space; never "Нет доступа DBF". Nothing is replaced.
TEST_F(RestoreCase, AFullDiskWithNothingToRebuildSaysTheRealCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the super-user mounts the small disk this needs";
    struct Case {
        const char* name;
        std::function<void(const ViewerRoot&)> make;
        viewer::RestoreResult result;
        std::function<std::string(const ViewerRoot&)> box;
    };
    const std::string kept = ".\r\nПрежняя база осталась без изменений.\r\nЖурнал восстановления не записан.";
    const Case cases[] = {
        {"an empty zvuk", [](const ViewerRoot&) {}, viewer::RestoreResult::NothingToRestore,
         [&](const ViewerRoot& r) {
             return "В папке \"" + CThreadRestore::SoundFolder(r.Root()) + "\" нет ни одного файла записи" + kept;
         }},
        {"only an empty day folder",
         [](const ViewerRoot& r) { std::filesystem::create_directories(r.Zvuk() + "/20260506"); },
         viewer::RestoreResult::Failed,
         [&](const ViewerRoot&) { return "Ошибка записи в файл восстанавливаемой базы: нет места на диске" + kept; }},
        {"recordings", [](const ViewerRoot& r) { ThreeDays(r); }, viewer::RestoreResult::Failed,
         [&](const ViewerRoot&) { return "Ошибка записи в файл восстанавливаемой базы: нет места на диске" + kept; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        ViewerRoot r;
        r.Append({R(2, "20260101\\old.puk", 1, 20, "555")});
        c.make(r);
        testutil::SmallDisk disk(r.Dbfs(), 1 << 20);
        if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
        const std::map<std::string, std::string> before = DbfsFiles(r);
        ASSERT_TRUE(disk.Fill(0));
        EXPECT_EQ(RestoreThroughTheDialog(r, boxes), c.result);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box(r)});
        std::map<std::string, std::string> left = DbfsFiles(r);
        left.erase("filler");
        EXPECT_EQ(Differing(left, before), "");
    }
}

namespace {

// A register of `rows` (each with its comment) kept aside in `r` under `name`
// ("speak_old1"), last written at `written`.
void KeepRegister(const ViewerRoot& r, const std::string& name, const std::vector<std::pair<Row, std::string>>& rows,
                  std::time_t written) {
    const std::string folder = r.Root() + "/" + name;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(CreateSpeakTable(folder, SpeakLayout::Dovrel));
    {
        CFoxTblSpeak speak;
        ASSERT_TRUE(speak.Open(folder + "/speak.dbf"));
        for (const auto& [row, comment] : rows) {
            ASSERT_TRUE(speak.Blank());
            speak.m_Filename = row.file;
            speak.m_Channel = row.channel;
            speak.m_Timestart = static_cast<long>(row.start);
            speak.m_Noautodel = row.protect;
            speak.m_Comment = comment;
            ASSERT_TRUE(speak.Append());
        }
    }
    for (const auto& e : std::filesystem::directory_iterator(folder))
        std::filesystem::rename(e.path(), r.Dbfs() + "/" + name + e.path().extension().string());
    const struct timespec times[2] = {{written, 0}, {written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (r.Dbfs() + "/" + name + ".dbf").c_str(), times, 0), 0);
}

}  // namespace

// A recording's protection and comment reach its new row from the register
// replaced first, then from the registers earlier restores kept aside, the
// newest first (by when each was last written, whatever its number): a
// recording left out by one restore (its day could not be read) gets them
// back when a later one takes it. What was not carried (a protected row whose
// recording is on disk but got no row, a kept register that is no table) is
// counted in the message, named in the log, and the restore ends as one with
// skips; a protected row whose recording was deleted since is not told.
TEST_F(RestoreCase, ProtectionIsCarriedFromTheRegistersKeptAside) {
    const auto s = viewertest::Samples(40);
    const Row a = R(3, "20260506\\a.puk", 1, 61, "1"), b = R(4, "20260506\\b.puk", 2, 30, "2"),
              c = R(5, "20260506\\c.puk", 3, 30, "3");
    for (const Row& row : {a, b, c}) root.WritePuk(row.file, row, s);
    Row protectedA = a, protectedB = b, skipped = R(6, "20260507\\d.puk", 4, 30, "4"),
        deleted = R(7, "20260507\\e.puk", 5, 30, "5");
    protectedA.protect = protectedB.protect = skipped.protect = deleted.protect = true;
    // Still on disk, but no recording the restore can take: a folder in its place.
    std::filesystem::create_directories(root.Zvuk() + "/20260507/d.puk");
    const std::time_t now = std::time(nullptr);
    // The oldest kept register has the higher number: the operator removed "speak_old" once.
    ASSERT_NO_FATAL_FAILURE(
        KeepRegister(root, "speak_old3", {{protectedA, "из самой старой"}, {c, "только в старой"}}, now - 300));
    ASSERT_NO_FATAL_FAILURE(KeepRegister(root, "speak_old", {{a, "из новой"}, {skipped, ""}, {deleted, "удалена"}}, now - 200));
    ASSERT_NO_FATAL_FAILURE(KeepRegister(root, "speak_old1", {}, now - 100));
    testutil::WriteFile(root.Dbfs() + "/speak_old1.dbf", std::string(700, 'x'));  // no table
    root.Comment(root.Append({protectedB})[0], "из заменяемой");
    const std::map<std::string, std::string> kept = DbfsFiles(root);

    EXPECT_EQ(RestoreThroughTheDialog(root, boxes), viewer::RestoreResult::DoneWithSkips);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Восстановление завершено с пропусками.\r\nВосстановлено записей: 3\r\n"
                                                      "Пропущено файлов: 1\r\n"
                                                      "Не перенесены защита и комментарии записей, не вошедших в базу: 1\r\n"
                                                      "Не прочитано сохранённых баз: 1 (их защита и комментарии не "
                                                      "перенесены)\r\nИх список - в журнале \"" +
                                                      root.Dbfs() + "/restore.log\""});
    const std::vector<Stored> rows = Rows();
    ASSERT_EQ(Files(rows), (std::vector<std::string>{a.file, b.file, c.file}));
    EXPECT_FALSE(rows[0].protect) << "the newest kept register knew it unprotected";
    EXPECT_EQ(rows[0].comment, "из новой");
    EXPECT_TRUE(rows[1].protect);
    EXPECT_EQ(rows[1].comment, "из заменяемой");
    EXPECT_FALSE(rows[2].protect);
    EXPECT_EQ(rows[2].comment, "только в старой");
    // Every kept register stays as it was.
    const std::map<std::string, std::string> after = DbfsFiles(root);
    for (const auto& [name, bytes] : kept)
        if (!txt::StartsWith(name, "speak.")) {
            EXPECT_TRUE(after.at(name) == bytes) << name;
        }
    const std::string log = LogOf(root);
    for (const char* line :
         {"    не перенесены защита и комментарий записи 20260507/d.puk из базы speak_old: файл записи не восстановлен\r\n",
          "    не читается сохранённая база speak_old1: файл повреждён\r\n",
          "Восстановлено записей: 3, пропущено файлов: 1. Прежняя база сохранена как speak_old2. Не перенесены защита и "
          "комментарии записей: 1. Не прочитано сохранённых баз: 1.\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("e.puk"), std::string::npos) << log;
}
