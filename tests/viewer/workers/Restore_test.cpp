// The register restore: rows from recordings of both header layouts, what is
// passed over, protection and comments carried over from the old register, and
// an old register that stays intact when the rebuild fails, is stopped or is
// refused; the dialog.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <memory>

#include "WorkersFixture.h"
#include "platform/CodePage.h"
#include "platform/qt/DialogRunner.h"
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
        // Passed over: a read-only recording, a file directly in "zvuk", another extension.
        Row ro = R(1, "20260506\\ro.puk", 5, 5, "1");
        fsys::SetReadOnly(root.WritePuk(ro.file, ro, s), true);
        root.WritePuk("loose.puk", ro, s);
        root.WritePuk("20260506\\note.txt", ro, s);

        Row keptA = a;
        keptA.protect = true;  // protected in the viewer after it was recorded
        Row keptC = c;
        keptC.protect = false;
        const std::vector<long> recnos = root.Append({keptA, keptC});
        CFoxTblSpeak speak;
        ASSERT_TRUE(speak.Open(root.Dbfs() + "/speak.dbf"));
        ASSERT_TRUE(speak.Goto(recnos[0]) && speak.Edit());
        speak.m_Comment = "важный разговор";
        ASSERT_TRUE(speak.Write());
    }

    std::vector<Stored> Rows() const { return ReadRegister(root.Root()); }
};

}  // namespace

TEST_F(RestoreCase, RebuildsFromBothLayouts) {
    Build();
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    EXPECT_EQ(w.m_nCount.load(), 4);
    EXPECT_EQ(w.m_nCarried, 2);

    const std::vector<Stored> rows = Rows();
    // Folder by folder in name order, and by file name within.
    ASSERT_EQ(Files(rows), (std::vector<std::string>{"20260505\\c.puk", "20260505\\d.puk", "20260506\\a.puk",
                                                     "20260506\\b.puk"}));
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

// A register another program has open is not touched.
TEST_F(RestoreCase, RegisterInUseIsRefused) {
    Build();
    const std::string dbfBefore = testutil::ReadFile(root.Dbfs() + "/speak.dbf");
    CFoxTblSpeak other;
    ASSERT_TRUE(other.Open(root.Dbfs() + "/speak.dbf"));
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    EXPECT_FALSE(w.Run());
    EXPECT_EQ(w.m_strError, "Нет доступа DBF");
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
    EXPECT_EQ(Rows().size(), 4u);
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
    EXPECT_EQ(dlg.Status(), "Восстановлено 4 записей.");
    EXPECT_EQ(Rows().size(), 4u);

    viewer::CDlgRestory onRoot(root.Root());
    EXPECT_EQ(onRoot.findChild<QLineEdit*>()->text().toStdString(), root.Root() + "/zvuk/");
}

// A rebuild that fails leaves the dialog open with its reason, so the operator
// can try again (here once the register is no longer held).
TEST_F(RestoreCase, DialogStaysOpenAfterAFailure) {
    Build();
    auto other = std::make_unique<CFoxTblSpeak>();
    ASSERT_TRUE(other->Open(root.Dbfs() + "/speak.dbf"));
    viewer::CDlgRestory dlg(root.Root());
    bool openAfterFailure = false;
    std::string statusAfterFailure;
    boxes.SetResponder([&](const MessageBoxRequest& r) {
        if (r.text == "Нет доступа DBF" && other)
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
    EXPECT_EQ(statusAfterFailure, "Нет доступа DBF");
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Нет доступа DBF", "Восстановление успешно завершено..."}));
    EXPECT_EQ(Rows().size(), 4u);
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
    EXPECT_EQ(Rows().size(), 4u);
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
    const std::string log = cp::Cp1251ToUtf8(testutil::ReadFile(root.Dbfs() + "/restore.log"));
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
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Восстановление завершено с пропусками.\r\n"
                                                      "Восстановлено записей: 2\r\n"
                                                      "Пропущено файлов: 11\r\n"
                                                      "Их список - в журнале \"" +
                                                      root.Dbfs() + "/restore.log\""});
    // Each restore adds its part to the log.
    const std::string log2 = cp::Cp1251ToUtf8(testutil::ReadFile(root.Dbfs() + "/restore.log"));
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
    CThreadRestore w;
    w.m_strDataRoot = root.Root();
    ASSERT_TRUE(w.Run()) << w.m_strError;
    EXPECT_EQ(Files(Rows()), std::vector<std::string>{a.file});
    // Both are named as skipped.
    EXPECT_EQ(w.m_nSkipped.load(), 2);
    const std::string log = cp::Cp1251ToUtf8(testutil::ReadFile(root.Dbfs() + "/restore.log"));
    EXPECT_NE(log.find("пропущен файл 20260102: символьная ссылка на папку"), std::string::npos) << log;
    EXPECT_NE(log.find("пропущен файл 20260506/link.puk: символьная ссылка"), std::string::npos) << log;
}
