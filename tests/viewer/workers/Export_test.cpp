// The export to archive volumes: volumes and their sizes, the descriptions,
// deleting the sources, a stop, a target that fills up, the marked records,
// unsafe names, the target dialog's preparation and the progress dialog.
#include <QTimer>
#include <filesystem>

#include "WorkersFixture.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"
#include "viewer/DlgCleanDisk.h"
#include "viewer/DlgExpRange.h"
#include "viewer/ThreadMakeExport.h"
#include "engine/sound/FakeSoundDevice.h"
#include "viewer/MainFrame.h"
#include "viewer/Palomir.h"
#include "viewer/UsbApp.h"

using namespace workerstest;
using viewer::CThreadMakeExport;

namespace {

constexpr size_t k700K = 700 * 1024;

struct ExportCase : ::testing::Test {
    CScriptedMessageService boxes;
    CMessageServiceScope scope{&boxes};
    ExportRoot root;
    testutil::TempDir out;

    std::string Target() const { return out / "arch"; }

    // A worker over the whole of 2026-03-10 .. 2026-03-12.
    void Prepare(CThreadMakeExport& w, int64_t maxMb, bool multi, bool del) {
        w.m_strDataRoot = root.Root();
        w.m_strTarget = Target();
        w.m_tFirstDay = At(2026, 3, 10, 12, 0, 0);
        w.m_tLastDay = At(2026, 3, 12, 12, 0, 0);
        w.m_nMaxSize = maxMb;
        w.m_bMultiVolume = multi;
        w.m_bDelete = del;
        w.m_freeSpace = [](const std::string&) { return int64_t(1) << 40; };
    }

    // A worker over 2026-03-10 alone of the data root `r`, into `target`.
    static void PrepareDay(CThreadMakeExport& w, const ExportRoot& r, const std::string& target, int64_t maxMb,
                           bool multi, bool del) {
        w.m_strDataRoot = r.Root();
        w.m_strTarget = target;
        w.m_tFirstDay = w.m_tLastDay = At(2026, 3, 10, 0, 0, 0);
        w.m_nMaxSize = maxMb;
        w.m_bMultiVolume = multi;
        w.m_bDelete = del;
        w.m_freeSpace = [](const std::string&) { return int64_t(1) << 40; };
    }

    // Every volume's rows, with the check that each row's recording lies in the
    // same volume in full.
    std::map<std::string, std::string> ArchivedFiles(const CThreadMakeExport& w) {
        std::map<std::string, std::string> where;  // file -> volume
        for (const std::string& vol : w.m_volumes) {
            for (const Stored& s : ReadRegister(vol)) {
                EXPECT_EQ(where.count(s.file), 0u) << s.file << " twice";
                where[s.file] = vol;
                const auto it = root.Sizes().find(s.file);
                if (it == root.Sizes().end() || it->second == 0) continue;
                EXPECT_EQ(fsys::FileSize(vol + "/zvuk/" + Unix(s.file)), static_cast<int64_t>(it->second)) << s.file;
            }
        }
        return where;
    }

    static int64_t ZvukBytes(const std::string& vol) {
        int64_t n = 0;
        for (auto& e : std::filesystem::recursive_directory_iterator(vol + "/zvuk"))
            if (e.is_regular_file()) n += static_cast<int64_t>(e.file_size());
        return n;
    }

    static std::string Info(const std::string& vol) {
        return cp::Cp1251ToUtf8(testutil::ReadFile(vol + "/infoarch.txt"));
    }
};

}  // namespace

// Seven recordings of 700 KB in the range, one before and one after it; at most
// 1 MB a volume: two recordings a volume, every recording once with its row,
// each volume a data root of its own.
TEST_F(ExportCase, RangeOverSeveralVolumes) {
    root.Add("20260309\\before.puk", At(2026, 3, 9, 23, 59, 59), k700K);
    std::vector<std::string> inRange;
    for (int i = 0; i < 7; ++i) {
        const std::string rel = "2026031" + std::to_string(i % 3) + "\\r" + std::to_string(i) + ".puk";
        root.Add(rel, At(2026, 3, 10 + i % 3, 8 + i, 0, 0), k700K);
        inRange.push_back(rel);
    }
    root.Add("20260313\\after.puk", At(2026, 3, 13, 0, 0, 0), k700K);

    CThreadMakeExport w;
    Prepare(w, 1, true, false);
    w.Run();
    EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Done) << w.m_strError;
    EXPECT_EQ(w.m_nExported, 7);
    ASSERT_EQ(w.m_volumes, (std::vector<std::string>{Target(), Target() + "001", Target() + "002", Target() + "003"}));

    const auto where = ArchivedFiles(w);
    std::vector<std::string> archived;
    for (auto& [f, v] : where) archived.push_back(f);
    std::sort(inRange.begin(), inRange.end());
    EXPECT_EQ(archived, inRange);
    for (const std::string& vol : w.m_volumes) {
        EXPECT_LE(ZvukBytes(vol) / 1048576, 1) << vol;
        std::string speakPath;
        EXPECT_EQ(viewer::CheckRegisterAccess(vol, speakPath), viewer::RegisterAccess::Writable) << vol;
        EXPECT_TRUE(fsys::Exists(vol + "/dbfs/finger.dbf")) << vol;
        CFoxTblSpeak reg("speak", UM_RDONLY | UM_DELE, kSpeakStruViewer);
        ASSERT_TRUE(reg.Open(vol + "/dbfs/speak.dbf", UM_RDONLY | UM_DELE));
        EXPECT_TRUE(reg.m_tagTimestart.Rewind()) << vol;
    }
    // The first volume took two recordings and counted the one that ended it.
    const std::string info = Info(Target());
    EXPECT_NE(info.find("Всего записей  3"), std::string::npos) << info;
    EXPECT_NE(info.find("Дата начала    10.03.2026 08:00:00\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Длина архива   1 Mb\r\n"), std::string::npos) << info;
    EXPECT_TRUE(boxes.Contains("Всего записей 7\r\nНе найдено файлов = 0\r\nРазмер 716800\r\n"));
    // Nothing left the data root.
    EXPECT_EQ(ReadRegister(root.Root()).size(), 9u);
}

// With delete: the data root keeps exactly the rows and files outside the
// range, and a row another program adds in the range meanwhile stays.
TEST_F(ExportCase, DeleteKeepsWhatWasNotExported) {
    const long before = root.Add("20260309\\keep1.puk", At(2026, 3, 9, 10, 0, 0), 1000);
    for (int i = 0; i < 12; ++i)
        root.Add("20260311\\x" + std::to_string(i) + ".puk", At(2026, 3, 11, 10, i, 0), 2000 + i);
    root.Add("", At(2026, 3, 11, 11, 0, 0), 0);                            // a missed call: no file
    root.Add("20260311\\gone.puk", At(2026, 3, 11, 12, 0, 0), 0);          // its file is missing
    const long after = root.Add("20260314\\keep2.puk", At(2026, 3, 14, 10, 0, 0), 1000);

    CThreadMakeExport w;
    Prepare(w, 100, true, true);
    std::string lateFile = "20260311\\late.puk";
    w.m_onProgress = [&](long exported, int) {
        if (exported != 10) return;
        // Dovrel registers a recording within the range, before the export's position.
        root.Add(lateFile, At(2026, 3, 11, 10, 0, 30), 500);
    };
    w.Run();
    ASSERT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Done) << w.m_strError;
    EXPECT_EQ(w.m_nExported, 14);

    const std::vector<Stored> left = ReadRegister(root.Root());
    std::vector<std::string> files = Files(left);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"20260309\\keep1.puk", "20260311\\late.puk", "20260314\\keep2.puk"}));
    EXPECT_TRUE(fsys::Exists(root.ZvukPath("20260309\\keep1.puk")));
    EXPECT_TRUE(fsys::Exists(root.ZvukPath("20260314\\keep2.puk")));
    EXPECT_TRUE(fsys::Exists(root.ZvukPath(lateFile)));
    for (int i = 0; i < 12; ++i) {
        const std::string rel = "20260311\\x" + std::to_string(i) + ".puk";
        EXPECT_FALSE(fsys::Exists(root.ZvukPath(rel))) << rel;
        EXPECT_EQ(fsys::FileSize(Target() + "/zvuk/" + Unix(rel)), 2000 + i) << rel;
    }
    EXPECT_EQ(ReadRegister(Target()).size(), 14u);
    EXPECT_TRUE(boxes.Contains("Всего записей 14\r\nНе найдено файлов = 2\r\nРазмер 24066\r\n")) << boxes.Texts().back();
    (void)before;
    (void)after;
}

// A row appended to the register after the export began is never exported,
// nor deleted with the sources, wherever its time falls in the range.
TEST_F(ExportCase, RowsAppendedAfterTheStartStay) {
    for (int i = 0; i < 12; ++i)
        root.Add("20260311\\x" + std::to_string(i) + ".puk", At(2026, 3, 11, 10, i, 0), 1000 + i);
    CThreadMakeExport w;
    Prepare(w, 100, true, true);
    const std::vector<std::string> late = {"20260311\\late1.puk", "20260312\\late2.puk"};
    w.m_onProgress = [&](long exported, int) {
        if (exported != 10) return;
        // Dovrel registers two recordings ahead of the export's position.
        root.Add(late[0], At(2026, 3, 11, 10, 30, 0), 500);
        root.Add(late[1], At(2026, 3, 12, 9, 0, 0), 500);
    };
    w.Run();
    ASSERT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Done) << w.m_strError;
    EXPECT_EQ(w.m_nExported, 12);
    EXPECT_EQ(ReadRegister(Target()).size(), 12u);
    EXPECT_EQ(Files(ReadRegister(root.Root())), late);
    for (const std::string& f : late) {
        EXPECT_TRUE(fsys::Exists(root.ZvukPath(f))) << f;
        EXPECT_FALSE(fsys::Exists(Target() + "/zvuk/" + Unix(f))) << f;
    }
}

// The data root itself, or any folder inside it (also through a link), is no
// archive: the dialog refuses it with a message and stays open, and the worker
// refuses it too (it would take its own copies for further rows without end).
TEST_F(ExportCase, TargetInsideTheSourceIsRefused) {
    for (int i = 0; i < 20; ++i)
        root.Add("20260310\\s" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), 100);
    std::filesystem::create_directory_symlink(root.Root(), out / "link");
    const std::string targets[] = {root.Root(),          root.Root() + "/",         root.Root() + "/arch",
                                   root.Zvuk() + "/20260310", root.Dbfs(),          out / "link",
                                   out / "link/new/arch", root.Root() + "/new/../arch"};
    for (const std::string& t : targets) {
        SCOPED_TRACE(t);
        boxes.Clear();
        boxes.PushAnswer(IDOK);  // should the dialog ask to add to "an archive" there
        EXPECT_FALSE(viewer::CDlgExpRange::PrepareTarget(t));
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{"Архив нельзя создать в папке базы переговоров или внутри неё:\r\n" + t});

        CThreadMakeExport w;
        Prepare(w, 100, true, true);
        w.m_strTarget = t;
        w.m_onProgress = [&](long exported, int) {
            if (exported >= 100) w.m_bStop = true;  // the endless export, should it start
        };
        w.Run();
        EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Failed);
        EXPECT_EQ(w.m_nExported, 0);
        EXPECT_EQ(ReadRegister(root.Root(), true).size(), 20u);
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(fsys::Exists(root.ZvukPath("20260310\\s" + std::to_string(i) + ".puk")));
    }
    EXPECT_FALSE(fsys::Exists(root.Root() + "/arch"));
    EXPECT_FALSE(fsys::Exists(root.Root() + "/new"));
    // A folder beside the data root whose name begins like it is no part of it;
    // made outside the test's own folder, it goes at once.
    const std::string beside = root.Root() + "-arch";
    EXPECT_TRUE(viewer::CDlgExpRange::PrepareTarget(beside));
    std::error_code ec;
    std::filesystem::remove_all(beside, ec);
}

// A target that is a link inside the data root to a folder outside it: the
// first volume goes outside, but the next one's name lies inside the root and
// is refused before anything of it is made. The volume written stays complete
// (with its sources gone when asked), the rest stays in the data root.
TEST_F(ExportCase, NextVolumeInsideTheSourceIsRefused) {
    struct Case {
        bool multi;
        bool del;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.multi ? "multi-volume" : "single volume") + (c.del ? ", delete" : ""));
        ExportRoot r;
        testutil::TempDir o;
        for (int i = 0; i < 3; ++i)
            r.Add("20260310\\l" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), k700K);
        std::filesystem::create_directory(o / "elsewhere");
        std::filesystem::create_directory_symlink(o / "elsewhere", r.Root() + "/usb");
        const auto entries = [](const std::string& folder) {
            std::set<std::string> names;
            for (auto& e : std::filesystem::recursive_directory_iterator(folder)) names.insert(e.path().string());
            return names;
        };
        const std::set<std::string> before = entries(r.Root());

        CThreadMakeExport w;
        PrepareDay(w, r, r.Root() + "/usb", 1, c.multi, c.del);
        boxes.Clear();
        if (!c.multi) boxes.PushAnswer(IDOK);  // "Создать следующий архив?"
        w.Run();

        EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Failed);
        EXPECT_EQ(w.m_strError, "Архив нельзя создать в папке базы переговоров или внутри неё:\r\n" + r.Root() +
                                    "/usb001");
        EXPECT_EQ(w.m_volumes, std::vector<std::string>{r.Root() + "/usb"});
        EXPECT_EQ(w.m_nExported, 2);
        // Nothing new inside the data root: no "usb001", no part of it.
        std::set<std::string> after = entries(r.Root());
        if (c.del) {
            for (int i = 0; i < 2; ++i) after.insert(r.ZvukPath("20260310\\l" + std::to_string(i) + ".puk"));
        }
        EXPECT_EQ(after, before);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(r.Root() + "/usb001")));
        // The first volume, outside, is complete and kept.
        EXPECT_EQ(Files(ReadRegister(o / "elsewhere")),
                  (std::vector<std::string>{"20260310\\l0.puk", "20260310\\l1.puk"}));
        EXPECT_TRUE(fsys::Exists(o / "elsewhere/infoarch.txt"));
        for (int i = 0; i < 2; ++i) {
            const std::string rel = "20260310\\l" + std::to_string(i) + ".puk";
            EXPECT_EQ(fsys::FileSize(o / ("elsewhere/zvuk/" + Unix(rel))), static_cast<int64_t>(k700K)) << rel;
            EXPECT_EQ(fsys::Exists(r.ZvukPath(rel)), !c.del) << rel;
        }
        // What the volume did not take stays in the data root with its row.
        EXPECT_TRUE(fsys::Exists(r.ZvukPath("20260310\\l2.puk")));
        EXPECT_EQ(Files(ReadRegister(r.Root())).size(), c.del ? 1u : 3u);
    }
}

// A target typed with a closing separator names the same folder: the next
// volumes go beside it, never into it.
TEST_F(ExportCase, ATargetEndingInASeparatorHasItsNextVolumesBesideIt) {
    for (const char* ending : {"/", "//", "\\"}) {
        SCOPED_TRACE(ending);
        ExportRoot r;
        testutil::TempDir o;
        for (int i = 0; i < 3; ++i)
            r.Add("20260310\\t" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), k700K);
        CThreadMakeExport w;
        PrepareDay(w, r, o / "arch" + ending, 1, true, false);
        w.Run();
        EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Done) << w.m_strError;
        EXPECT_EQ(w.m_volumes, (std::vector<std::string>{o / "arch", o / "arch001"}));
        EXPECT_TRUE(fsys::Exists(o / "arch001/dbfs/speak.dbf"));
        EXPECT_FALSE(fsys::Exists(o / "arch/001"));
    }
}

// A stop after ten records: the volume keeps what was copied, but has no
// description and nothing leaves the data root.
TEST_F(ExportCase, StopMidwayLosesNothing) {
    for (int i = 0; i < 30; ++i)
        root.Add("20260310\\s" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), 3000);
    CThreadMakeExport w;
    Prepare(w, 100, true, true);
    w.m_onProgress = [&](long exported, int) {
        if (exported == 10) w.m_bStop = true;
    };
    w.Run();
    EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Stopped);
    EXPECT_EQ(w.m_nExported, 10);
    EXPECT_FALSE(fsys::Exists(Target() + "/infoarch.txt"));
    EXPECT_EQ(ReadRegister(root.Root()).size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(fsys::Exists(root.ZvukPath("20260310\\s" + std::to_string(i) + ".puk")));
    EXPECT_EQ(ArchivedFiles(w).size(), 10u);
}

// The target fills up: at the start of a volume, and in the middle of one.
// Completed volumes went with their sources; the rest stays in the data root.
TEST_F(ExportCase, TargetThatFillsUpLosesNothing) {
    struct Case {
        int64_t capacity;
        int64_t maxMb;
        size_t volumesDone;  // volumes whose sources were deleted
    };
    for (const Case c : {Case{3 * 1048576 + 512 * 1024, 1, 2}, Case{2 * 1048576, 2, 0}}) {
        ExportRoot r;
        testutil::TempDir o;
        for (int i = 0; i < 7; ++i)
            r.Add("20260310\\f" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), k700K);
        CThreadMakeExport w;
        PrepareDay(w, r, o / "arch", c.maxMb, true, true);
        // The free space: the capacity less what the volumes hold.
        w.m_freeSpace = [&](const std::string&) {
            int64_t used = 0;
            for (auto& e : std::filesystem::recursive_directory_iterator(o.Path()))
                if (e.is_regular_file() && e.path().string().find("/zvuk/") != std::string::npos)
                    used += static_cast<int64_t>(e.file_size());
            return c.capacity - used;
        };
        w.Run();
        EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::NoSpace) << c.capacity;

        // Every recording is in the data root or in a volume, in full, with its row.
        std::map<std::string, int> seen;
        for (const Stored& s : ReadRegister(r.Root())) {
            EXPECT_EQ(fsys::FileSize(r.ZvukPath(s.file)), static_cast<int64_t>(k700K)) << s.file;
            ++seen[s.file];
        }
        size_t deleted = 0;
        for (const std::string& vol : w.m_volumes)
            for (const Stored& s : ReadRegister(vol)) {
                EXPECT_EQ(fsys::FileSize(vol + "/zvuk/" + Unix(s.file)), static_cast<int64_t>(k700K)) << s.file;
                if (!fsys::Exists(r.ZvukPath(s.file))) ++seen[s.file], ++deleted;
            }
        EXPECT_EQ(seen.size(), 7u) << c.capacity;
        for (auto& [f, n] : seen) EXPECT_EQ(n, 1) << f;
        EXPECT_EQ(deleted, c.volumesDone * 2) << c.capacity;  // two recordings a complete volume
    }
}

// The marked records in the order of marking; the description counts the final pass.
TEST_F(ExportCase, MarkedRecordsInTheirOrder) {
    std::vector<long> recnos;
    for (int i = 0; i < 5; ++i)
        recnos.push_back(root.Add("20260301\\m" + std::to_string(i) + ".puk", At(2026, 3, 1, 9, i, 0), 100));
    CThreadMakeExport w;
    Prepare(w, 10, false, false);
    w.m_bMarked = true;
    w.m_arrMarked = {recnos[3], recnos[0], recnos[4]};
    w.Run();
    ASSERT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Done) << w.m_strError;
    EXPECT_EQ(Files(ReadRegister(Target())),
              (std::vector<std::string>{"20260301\\m3.puk", "20260301\\m0.puk", "20260301\\m4.puk"}));
    const std::string info = Info(Target());
    EXPECT_NE(info.find("Место записи   «избранные записи»\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Всего записей  4\r\n"), std::string::npos) << info;
}

// A row whose name leads outside "zvuk" is exported without a file, and the
// file it names is never copied or deleted.
TEST_F(ExportCase, UnsafeNamesTouchNoFile) {
    testutil::WriteFile(root.Root() + "/secret.puk", "keep me");
    root.Add("20260310\\ok.puk", At(2026, 3, 10, 9, 0, 0), 100);
    Row bad;
    bad.file = "20260310\\..\\..\\secret.puk";
    bad.start = At(2026, 3, 10, 9, 1, 0);
    root.Append({bad});
    CThreadMakeExport w;
    Prepare(w, 10, false, true);
    w.Run();
    ASSERT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Done) << w.m_strError;
    EXPECT_EQ(w.m_nMissing, 1);
    EXPECT_EQ(testutil::ReadFile(root.Root() + "/secret.puk"), "keep me");
    EXPECT_FALSE(fsys::Exists(out.Path() + "/secret.puk"));
    EXPECT_EQ(ReadRegister(Target()).size(), 2u);

    // An archive folder named ".." is refused.
    CThreadMakeExport w2;
    Prepare(w2, 10, false, false);
    w2.m_strTarget = out.Path() + "/..";
    w2.Run();
    EXPECT_EQ(w2.m_outcome, CThreadMakeExport::Outcome::Failed);
    const auto refusal = [&](const std::string& t) { return CThreadMakeExport::CheckTarget(root.Root(), t).refusal; };
    EXPECT_EQ(refusal(out.Path() + "/.."), "Недопустимое имя директории архива: \"" + out.Path() + "/..\"");
    EXPECT_EQ(refusal("  "), "Недопустимое имя директории архива: \"\"");
    EXPECT_EQ(refusal(Target()), "");
}

// One volume only: the question about the next archive; Cancel ends at once and
// leaves the first volume without a description, OK goes on in "001".
TEST_F(ExportCase, SingleVolumeAsksForTheNext) {
    for (int i = 0; i < 3; ++i)
        root.Add("20260310\\q" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), k700K);
    {
        CThreadMakeExport w;
        Prepare(w, 1, false, true);
        boxes.PushAnswer(IDCANCEL);
        w.Run();
        EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Cancelled);
        EXPECT_TRUE(boxes.Contains("Размер архива превышает максимальный!\r\nСоздать следующий архив?"));
        EXPECT_FALSE(fsys::Exists(Target() + "/infoarch.txt"));
        EXPECT_EQ(ReadRegister(root.Root()).size(), 3u);
    }
    std::filesystem::remove_all(Target());
    CThreadMakeExport w;
    Prepare(w, 1, false, false);
    boxes.PushAnswer(IDOK);
    w.Run();
    EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Done);
    EXPECT_EQ(Files(ReadRegister(Target() + "001")), std::vector<std::string>{"20260310\\q2.puk"});
}

// The dialog's first and last day come from the order by start time, not from
// the natural order.
TEST_F(ExportCase, WholeRegisterRangeByStartTime) {
    root.Add("20260320\\a.puk", At(2026, 3, 20, 10, 0, 0), 10);
    root.Add("20260301\\b.puk", At(2026, 3, 1, 10, 0, 0), 10);
    root.Add("20260325\\c.puk", At(2026, 3, 25, 10, 0, 0), 10);
    root.Add("20260310\\d.puk", At(2026, 3, 10, 10, 0, 0), 10);
    std::time_t first = 0, last = 0;
    ASSERT_TRUE(viewer::CDlgExpRange::RegisterRange(root.Root(), first, last));
    EXPECT_EQ(first, At(2026, 3, 1, 10, 0, 0));
    EXPECT_EQ(last, At(2026, 3, 25, 10, 0, 0));
}

// A new target becomes an archive; an existing one is added to only when the user agrees.
TEST_F(ExportCase, PrepareTarget) {
    ASSERT_TRUE(viewer::CDlgExpRange::PrepareTarget(Target()));
    EXPECT_TRUE(fsys::Exists(Target() + "/dbfs/speak.dbf"));
    EXPECT_TRUE(fsys::Exists(Target() + "/dbfs/finger.dbf"));
    EXPECT_TRUE(fsys::IsDirectory(Target() + "/zvuk"));
    EXPECT_FALSE(fsys::Exists(Target() + "/dbfs/size.txt"));

    boxes.PushAnswer(IDCANCEL);
    EXPECT_FALSE(viewer::CDlgExpRange::PrepareTarget(Target()));
    EXPECT_TRUE(boxes.Contains("Найден предыдущий архив. Добавить?"));
    EXPECT_EQ(testutil::ReadFile(Target() + "/dbfs/size.txt"), "1118208");
    boxes.PushAnswer(IDOK);
    EXPECT_TRUE(viewer::CDlgExpRange::PrepareTarget(Target()));

    // Appending keeps the archive's rows.
    root.Add("20260310\\p.puk", At(2026, 3, 10, 9, 0, 0), 10);
    for (int run = 0; run < 2; ++run) {
        CThreadMakeExport w;
        Prepare(w, 10, false, false);
        w.Run();
    }
    EXPECT_EQ(ReadRegister(Target()).size(), 2u);
    EXPECT_FALSE(viewer::CDlgExpRange::PrepareTarget(out.Path() + "/.."));
}

// The progress dialog runs the export on its thread and closes when it ends;
// an error of the worker closes it with the message.
TEST_F(ExportCase, ProgressDialog) {
    for (int i = 0; i < 12; ++i)
        root.Add("20260310\\d" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), 100);
    CThreadMakeExport w;
    Prepare(w, 10, false, false);
    viewer::CDlgCleanDisk dlg(&w);
    dlg.m_nCloseDelayMs = 10;
    EXPECT_EQ(dlg.Text(), "Дождитесь завершения экспорта!!!");
    EXPECT_EQ(dlg.exec(), IDOK);
    EXPECT_EQ(dlg.Text(), "Экспортирование  успешно завершено");
    EXPECT_EQ(ReadRegister(Target()).size(), 12u);
    EXPECT_EQ(viewer::CDlgCleanDisk::ProgressText(10, 1), "Экспортировано 10 записей.\r\nСоздано архивов 1");

    CThreadMakeExport broken;
    Prepare(broken, 10, false, false);
    broken.m_strDataRoot = out / "nothing-here";
    viewer::CDlgCleanDisk dlg2(&broken);
    dlg2.m_nCloseDelayMs = 10;
    EXPECT_EQ(dlg2.exec(), IDABORT);
    EXPECT_FALSE(dlg2.Error().empty());
    EXPECT_TRUE(boxes.Contains(dlg2.Error()));
}

// "Остановить" while the export runs: the export ends after its record, the
// dialog says so and closes only once the worker has ended.
TEST_F(ExportCase, ProgressDialogStop) {
    for (int i = 0; i < 40; ++i)
        root.Add("20260310\\t" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), 100);
    CThreadMakeExport w;
    Prepare(w, 10, false, true);
    viewer::CDlgCleanDisk dlg(&w);
    dlg.m_nCloseDelayMs = 10;
    // The stop is pressed from the worker's first progress notice.
    auto progress = w.m_onProgress;
    w.m_onProgress = [&](long e, int v) {
        progress(e, v);
        QMetaObject::invokeMethod(&dlg, [&] { dlg.OnStop(); }, Qt::BlockingQueuedConnection);
    };
    EXPECT_EQ(dlg.exec(), IDCANCEL);
    EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Stopped);
    EXPECT_EQ(dlg.Text(), "Процесс прерван пользователем!\r\nОстановка экспортирования.");
    EXPECT_EQ(ReadRegister(root.Root()).size(), 40u);
}

// A copy left short by an earlier run is made again; a copy that cannot be made
// ends the export with its reason and deletes no source.
TEST_F(ExportCase, SourcesGoOnlyWithCompleteCopies) {
    root.Add("20260310\\short.puk", At(2026, 3, 10, 9, 0, 0), 5000);
    root.Add("20260310\\blocked.puk", At(2026, 3, 10, 9, 1, 0), 5000);
    ASSERT_TRUE(viewer::CDlgExpRange::PrepareTarget(Target()));
    testutil::WriteFile(Target() + "/zvuk/20260310/short.puk", "short");
    // Something in the way of the second copy's temporary file.
    std::filesystem::create_directories(Target() + "/zvuk/20260310/blocked.puk.part/x");
    CThreadMakeExport w;
    Prepare(w, 10, false, true);
    w.Run();
    EXPECT_EQ(w.m_outcome, CThreadMakeExport::Outcome::Failed);
    EXPECT_NE(w.m_strError.find("blocked.puk"), std::string::npos) << w.m_strError;
    EXPECT_EQ(fsys::FileSize(Target() + "/zvuk/20260310/short.puk"), 5000);
    EXPECT_FALSE(fsys::Exists(Target() + "/zvuk/20260310/blocked.puk"));
    EXPECT_EQ(ReadRegister(root.Root()).size(), 2u);
    EXPECT_TRUE(fsys::Exists(root.ZvukPath("20260310\\short.puk")));
    EXPECT_TRUE(fsys::Exists(root.ZvukPath("20260310\\blocked.puk")));
    EXPECT_FALSE(fsys::Exists(Target() + "/infoarch.txt"));

    // Once the way is clear the export completes and the sources go.
    std::filesystem::remove_all(Target() + "/zvuk/20260310/blocked.puk.part");
    CThreadMakeExport again;
    Prepare(again, 10, false, true);
    again.Run();
    EXPECT_EQ(again.m_outcome, CThreadMakeExport::Outcome::Done) << again.m_strError;
    EXPECT_TRUE(ReadRegister(root.Root()).empty());
    EXPECT_FALSE(fsys::Exists(root.ZvukPath("20260310\\short.puk")));
    EXPECT_EQ(fsys::FileSize(Target() + "/zvuk/20260310/blocked.puk"), 5000);
}

// Palomir starts on each volume as on a data root and shows its rows.
TEST_F(ExportCase, PalomirOpensEachVolume) {
    for (int i = 0; i < 3; ++i)
        root.Add("20260310\\v" + std::to_string(i) + ".puk", At(2026, 3, 10, 9, i, 0), k700K);
    CThreadMakeExport w;
    Prepare(w, 1, true, false);
    w.Run();
    ASSERT_EQ(w.m_volumes.size(), 2u) << w.m_strError;
    for (const std::string& vol : w.m_volumes) {
        CFakeSoundDevice fake;
        viewer::CUsbApp app;
        app.m_pSoundDevice = &fake;
        app.m_bShowWindow = false;
        ASSERT_TRUE(app.InitInstance({vol})) << vol;
        EXPECT_FALSE(viewer::g_bReadOnly);
        EXPECT_EQ(viewer::g_nRights, viewer::RIGHTS_FULL);  // the volume's `finger` holds no password
        EXPECT_EQ(app.m_pMainWnd->Grid()->Speak().RecCount(), static_cast<long>(ReadRegister(vol).size()));
        app.ExitInstance();
    }
}
