// Palomir's workers: the export to archive volumes against a plain copy of the
// same recordings in the same run, and the register restore from recording files.
//
//   bench_viewer_workers [RECORDINGS_TO_EXPORT [KB_EACH [RECORDINGS_TO_RESTORE]]]
//                        (default: 200 900 10000)
//
// Export: a data root with RECORDINGS_TO_EXPORT recordings of KB_EACH kilobytes
// (900 KB: one minute of a line, 12000 samples a second packed into 1.25 bytes)
// and their rows; the plain copy copies the same files one by one into a fresh
// folder (the system's file copy), the export copies them with their rows into
// one volume. Each is run five times, alternating, into fresh folders; the
// figures are the fastest runs. Ratio = plain copy time / export time (goal at
// least 0.5).
// Restore: RECORDINGS_TO_RESTORE recordings (340-byte header and 2 KB of
// samples) in 20 day folders, and the time to rebuild the register from them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "fox/Fox.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "viewer/ThreadMakeExport.h"
#include "viewer/ThreadRestore.h"

namespace {

constexpr std::time_t kT0 = 1735707600;  // 01.01.2025 05:00 UTC

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

std::string Rel(int i) { return txt::Format("2025010%d\\r%05d.puk", 1 + i % 5, i); }
std::string Unix(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

void MakeExportRoot(const std::string& root, int n, size_t bytes) {
    CreateSpeakTable(root + "/dbfs", SpeakLayout::Dovrel);
    CreateFingerTable(root + "/dbfs");
    CFoxTblSpeak speak("speak", UM_RDWR, kSpeakStru);
    speak.Open(root + "/dbfs/speak.dbf", UM_RDWR);
    std::string data(bytes, '\x55');
    for (int i = 0; i < n; ++i) {
        const std::string rel = Rel(i);
        std::filesystem::create_directories(std::filesystem::path(root + "/zvuk/" + Unix(rel)).parent_path());
        data[0] = static_cast<char>(i);
        testutil::WriteFile(root + "/zvuk/" + Unix(rel), data);
        speak.Blank();
        speak.m_Timestart = static_cast<long>(kT0 + i * 60);
        speak.m_Filename = rel;
        speak.m_Channel = 1 + i % 32;
        speak.m_Number = txt::Format("89%09d", i);
        speak.m_Dlit = 20;
        speak.Append();
    }
}

double PlainCopy(const std::string& root, int n, const std::string& to) {
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        const std::string rel = Unix(Rel(i));
        fsys::CreateDirectories(std::filesystem::path(to + "/" + rel).parent_path().string());
        fsys::CopyFile(root + "/zvuk/" + rel, to + "/" + rel, true);
    }
    return Seconds(t);
}

double Export(const std::string& root, const std::string& to, long& exported) {
    viewer::CThreadMakeExport w;
    w.m_strDataRoot = root;
    w.m_strTarget = to;
    w.m_tFirstDay = kT0 - 86400;
    w.m_tLastDay = kT0 + 86400 * 30;
    w.m_nMaxSize = 9999;
    const auto t = std::chrono::steady_clock::now();
    w.Run();
    const double s = Seconds(t);
    exported = w.m_nExported;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int nExport = argc > 1 ? std::atoi(argv[1]) : 200;
    const size_t kb = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 900;
    const int nRestore = argc > 3 ? std::atoi(argv[3]) : 10000;
    CScriptedMessageService boxes;  // the summary box of the export
    CMessageServiceScope scope(&boxes);

    testutil::TempDir dir;
    const std::string root = dir / "root";
    MakeExportRoot(root, nExport, kb * 1024);
    double copyBest = 1e9, exportBest = 1e9;
    long exported = 0;
    for (int run = 0; run < 5; ++run) {
        copyBest = std::min(copyBest, PlainCopy(root, nExport, dir / ("copy" + std::to_string(run))));
        exportBest = std::min(exportBest, Export(root, dir / ("arch" + std::to_string(run)), exported));
        std::filesystem::remove_all(dir / ("copy" + std::to_string(run)));
        std::filesystem::remove_all(dir / ("arch" + std::to_string(run)));
    }
    const double mb = static_cast<double>(nExport) * static_cast<double>(kb) / 1024.0;
    std::printf("export of %d recordings of %zu KB (%.0f MB), %ld exported\n", nExport, kb, mb, exported);
    std::printf("  plain copy      %8.3f s  %8.1f MB/s\n", copyBest, mb / copyBest);
    std::printf("  export          %8.3f s  %8.1f MB/s\n", exportBest, mb / exportBest);
    std::printf("  ratio (copy time / export time) %.2f   (goal: at least 0.5)\n", copyBest / exportBest);

    // Restore.
    const std::string rroot = dir / "restore";
    CreateSpeakTable(rroot + "/dbfs", SpeakLayout::Dovrel);
    std::string body(2048, '\x80');
    for (int i = 0; i < nRestore; ++i) {
        PukHeader h = PukHeader::MakeNew();
        h.startTime = static_cast<int32_t>(kT0 + i * 30);
        h.duration = 2;
        h.line = static_cast<uint8_t>(1 + i % 32);
        h.callType = 1;
        h.SetSiteName("Пост");
        h.SetChannelName(txt::Format("Канал %d", 1 + i % 32));
        h.SetNumber(txt::Format("89%09d", i));
        const std::string folder = rroot + txt::Format("/zvuk/202501%02d", 1 + i % 20);
        std::filesystem::create_directories(folder);
        testutil::WriteFile(folder + txt::Format("/r%05d.puk", i),
                            std::string(reinterpret_cast<const char*>(&h), sizeof h) + body);
    }
    viewer::CThreadRestore r;
    r.m_strDataRoot = rroot;
    const auto t = std::chrono::steady_clock::now();
    const bool ok = r.Run();
    const double s = Seconds(t);
    std::printf("restore of %d recordings: %s, %d rows, %.3f s, %.0f recordings a second\n", nRestore,
                ok ? "done" : r.m_strError.c_str(), r.m_nCount.load(), s, r.m_nCount.load() / s);
    return ok ? 0 : 1;
}
