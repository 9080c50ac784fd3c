// Palomir on registers of 1,000 and 1,000,000 rows: start-up to the first page
// shown, a search by a caller-number pattern, a search by a date range, and
// scrolling to the end (Ctrl+End) of the whole register and of a search; with
// the records the table engine read for each. A search by a number inside the
// numbers ("495" anywhere) can use no index and is shown beside them.
//
//   bench_viewer [ROWS...]      (default: 1000 1000000)
//
// The register is written as Dovrel writes it (its table class, eight tags),
// one row every 20 s, channels 1-32, numbers "89" and nine digits that do not
// follow the record numbers. Each figure is the median of 7 runs on the
// offscreen platform, with a grid of 40 rows a page.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "viewer/Palomir.h"
#include "viewer/SearchForm.h"
#include "viewer/ViewerGlobals.h"

using namespace viewer;

namespace {

constexpr int kRuns = 7;
constexpr std::time_t kT0 = 1735707600;  // 01.01.2025 05:00 UTC
constexpr int kStep = 20;                // seconds between two rows

std::string NumberOf(long i) { return txt::Format("89%09ld", (i * 7919L + 12345L) % 1000000000L); }

double Ms(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Figure {
    double medianMs = 0;
    uint64_t reads = 0;
    int rows = 0;
};

Figure Measure(int runs, const std::function<void()>& prepare, const std::function<void()>& run,
               const std::function<int()>& rowsShown) {
    std::vector<double> times;
    Figure f;
    for (int i = 0; i < runs; ++i) {
        prepare();
        FoxResetRecordsRead();
        times.push_back(Ms(run));
        f.reads = FoxRecordsRead();
    }
    std::sort(times.begin(), times.end());
    f.medianMs = times[times.size() / 2];
    f.rows = rowsShown();
    return f;
}

void Print(const char* what, const Figure& f) {
    std::printf("  %-44s %9.3f ms  %8llu records read  %3d rows shown\n", what, f.medianMs,
                static_cast<unsigned long long>(f.reads), f.rows);
}

bool BuildRegister(const std::string& dbfs, long rows) {
    if (!CreateSpeakTable(dbfs, SpeakLayout::Dovrel) || !CreateFingerTable(dbfs)) return false;
    CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR, kSpeakStru);
    for (long i = 1; i <= rows; ++i) {
        speak.Blank();
        speak.m_Timestart = static_cast<long>(kT0 + i * kStep);
        speak.m_Channame = txt::Format("Канал %ld", 1 + i % 32);
        speak.m_Filename = txt::Format("20250101\\%08ld.puk", i);
        speak.m_Place = "Центральный пост";
        speak.m_Channel = static_cast<int>(1 + i % 32);
        speak.m_Speektype = static_cast<int>(1 + i % 9);
        speak.m_Noautodel = i % 50 == 0;
        speak.m_Timeend = static_cast<long>(kT0 + i * kStep + i % 600);
        speak.m_Number = NumberOf(i);
        speak.m_Dlit = i % 600;
        if (!speak.Append()) return false;
    }
    return true;
}

std::tm DayOf(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

void Bench(long rows) {
    testutil::TempDir dir;
    const std::string dbfs = dir / "dbfs";
    std::filesystem::create_directories(dbfs);
    std::filesystem::create_directories(dir / "zvuk");
    FoxSetDefault(dbfs);
    std::printf("Register of %ld rows\n", rows);
    const double build = Ms([&] {
        if (!BuildRegister(dbfs, rows)) std::exit(1);
    });
    std::printf("  written as Dovrel writes it in %.1f s\n", build / 1000);

    ResetViewerGlobals();
    g_strDataRoot = dir.Path();
    g_strDbfsPath = dir.Path() + "\\DBFS\\";
    CUsbDoc doc;
    std::unique_ptr<CPalomir> grid;
    auto rowsShown = [&grid] { return grid ? grid->GetPageRowCount() : 0; };
    auto makeGrid = [&] {
        grid = std::make_unique<CPalomir>(&doc);
        grid->setFrameShape(QFrame::NoFrame);
        grid->resize(1400, 300);
        grid->show();
        QApplication::processEvents();
        const int extra = grid->height() - grid->viewport()->height();
        grid->resize(1400, 18 + 39 * 16 + 8 + extra);  // 40 rows a page
        QApplication::processEvents();
    };
    Print("start-up to the first page", Measure(
                                            kRuns, [&] { grid.reset(); },
                                            [&] {
                                                makeGrid();
                                                grid->OnInitialUpdate();
                                                QApplication::processEvents();
                                            },
                                            rowsShown));

    CSearchForm search(&doc);
    auto searchFor = [&](const SearchCriteria& c) {
        search.SetCriteria(c);
        search.OnSearch();
        QApplication::processEvents();
    };
    auto ctrlEnd = [&] {
        grid->OnKeyDown(VK_CONTROL);
        grid->OnKeyDown(VK_END);
        grid->OnKeyUp(VK_CONTROL);
    };
    auto ctrlHome = [&] {
        grid->OnKeyDown(VK_CONTROL);
        grid->OnKeyDown(VK_HOME);
        grid->OnKeyUp(VK_CONTROL);
    };
    Print("scrolling to the end (Ctrl+End)", Measure(kRuns, ctrlHome, ctrlEnd, rowsShown));

    const long middle = rows / 2;
    SearchCriteria byNumber;
    byNumber.byNumber = true;
    byNumber.number = NumberOf(middle).substr(0, 9) + "*";
    Print(("search by caller number " + byNumber.number).c_str(),
          Measure(kRuns, [] {}, [&] { searchFor(byNumber); }, rowsShown));

    SearchCriteria byDate;
    byDate.byDate = true;
    byDate.firstDay = byDate.lastDay = DayOf(kT0 + middle * kStep);
    Print("search by date range (one day)", Measure(kRuns, [] {}, [&] { searchFor(byDate); }, rowsShown));
    Print("  and scrolling to its end (Ctrl+End)", Measure(kRuns, ctrlHome, ctrlEnd, rowsShown));

    SearchCriteria inside;
    inside.byNumber = true;
    inside.number = NumberOf(middle).substr(2);
    Print(("search by number inside '" + inside.number + "' (no index)").c_str(),
          Measure(1, [] {}, [&] { searchFor(inside); }, rowsShown));
    grid.reset();
    FoxSetDefault("");
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
    if (sizes.empty()) sizes = {1000, 1000000};
    for (long n : sizes) Bench(n);
    return 0;
}
