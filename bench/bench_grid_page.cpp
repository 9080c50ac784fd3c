// Time and records read to fill one page of the grid view at 0 %, 50 % and
// 100 % of a 1,000,000-row table shown in a tag order, and the same for the
// grid list control at 50 %.
//
// The table (a number and a 20-character surname that does not follow the
// record numbers) is written to a temporary folder and its surname tag built;
// then a grid of 40 rows a page is shown on the offscreen platform and moved
// with Ctrl+Home (0 %), a thumb release in the middle of its bar (50 %) and
// Ctrl+End (100 %); a refill around the cursor (Ctrl+F5) and a re-read in place
// (F5) in the middle of the order are shown beside them. Each figure is the median of 21 runs; records
// read are the table engine's count for one run.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "fox/Fox.h"
#include "grid/Brows.h"
#include "grid/BrowsCtrl.h"
#include "platform/Text.h"

namespace {

constexpr long kRows = 1000000;
constexpr int kRuns = 21;

class CPeople : public CFoxTable {
public:
    explicit CPeople(unsigned mode = UM_DELE | UM_RDWR) : CFoxTable("people", mode, "id:N:8:0,fam:C:20:0") {}
    CFoxField m_id{this, "Id"};
    CFoxField m_fam{this, "Fam"};
    CFoxIndex m_index{this};
    CFoxTag m_tagFam{&m_index, "Fam"};
};

double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Figure {
    double medianMs = 0;
    uint64_t reads = 0;
};

Figure Measure(const std::function<void()>& prepare, const std::function<void()>& fill) {
    std::vector<double> times;
    Figure f;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        FoxResetRecordsRead();
        times.push_back(Seconds(fill) * 1000);
        f.reads = FoxRecordsRead();
    }
    std::sort(times.begin(), times.end());
    f.medianMs = times[times.size() / 2];
    return f;
}

void Print(const char* what, const Figure& f, int rows) {
    std::printf("  %-38s %9.3f ms  %5llu records read (page of %d rows)\n", what, f.medianMs,
                static_cast<unsigned long long>(f.reads), rows);
}

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(w, &release);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testutil::TempDir dir;
    FoxSetDefault(dir.Path());

    std::printf("Grid page fill over a %ld-row table in a tag order\n", kRows);
    const double build = Seconds([&] {
        CPeople t(UM_EXCL | UM_RDWR);
        if (!t.Create(dir / "people", UM_EXCL | UM_RDWR) || !t.Open()) std::exit(1);
        static const char* names[] = {"Сидоров", "Андреев", "Борисов", "Яковлев", "Петров", "Жуков", "Ершов"};
        for (long i = 1; i <= kRows; ++i) {
            t.Blank();
            t.m_id = i;
            t.m_fam = txt::Format("%s %07ld", names[i % 7], (i * 7919) % kRows);
            if (!t.Append()) std::exit(1);
        }
        if (!t.m_tagFam.Index("fam")) std::exit(1);
        t.Close();
    });
    std::printf("  table written and tag built in %.1f s\n", build);

    CPeople t;
    CBrows grid;
    grid.AddColumn(&t.m_id, "Номер", 70);
    grid.AddColumn(&t.m_fam, "Фамилия", 170);
    grid.setFrameShape(QFrame::NoFrame);
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();
    const int extra = grid.height() - grid.viewport()->height();
    grid.resize(400, 18 + 39 * 16 + 8 + extra);  // 40 rows a page
    QApplication::processEvents();
    t.m_tagFam.Rewind();
    grid.SetTable(&t.m_tagFam);
    const int rows = grid.GetRowsPerPage();
    const int limit = grid.GetVScrollLimit();

    auto ctrlKey = [&](Qt::Key key) {
        grid.OnKeyDown(VK_CONTROL);
        Key(&grid, key, Qt::ControlModifier);
        grid.OnKeyUp(VK_CONTROL);
    };
    auto toMiddle = [&] { grid.OnVScroll(SB_LINEDOWN, 0); };  // leaves the thumb where it was
    Print("0 %   (Ctrl+Home)", Measure([&] { ctrlKey(Qt::Key_End); }, [&] { ctrlKey(Qt::Key_Home); }), rows);
    Print("50 %  (thumb released at the middle)", Measure(toMiddle, [&] {
              grid.OnVScroll(SB_THUMBTRACK, limit / 2);
              grid.OnVScroll(SB_THUMBPOSITION, limit / 2);
          }), rows);
    Print("100 % (Ctrl+End)", Measure([&] { ctrlKey(Qt::Key_Home); }, [&] { ctrlKey(Qt::Key_End); }), rows);
    // In the middle of the order, the cursor in the middle of the page.
    grid.OnVScroll(SB_THUMBTRACK, limit / 2);
    grid.OnVScroll(SB_THUMBPOSITION, limit / 2);
    grid.OnLButtonDown(10, grid.RowTop(rows / 2) + 3);
    Print("refill around the cursor (Ctrl+F5)", Measure([] {}, [&] { ctrlKey(Qt::Key_F5); }), rows);
    Print("re-read in place (F5)", Measure([] {}, [&] { Key(&grid, Qt::Key_F5); }), rows);
    Print("one line down (bar arrow)", Measure([] {}, [&] { grid.OnVScroll(SB_LINEDOWN, 0); }), rows);

    CPeople t2;
    CBrowsCtrl list;
    list.AddColumn(HeadBase(2, "Фамилия", 170, 0));
    list.resize(300, 40 * list.RowHeight() + 40);
    list.show();
    QApplication::processEvents();
    t2.m_tagFam.Rewind();
    list.SetTable(&t2.m_tagFam);
    std::printf("Grid list control, %d items a page\n", list.GetItemsPerPage());
    Print("50 %  (thumb released at 50)", Measure([&] { list.OnScrollCode(SB_LINEDOWN, 0); }, [&] {
              list.OnScrollCode(SB_THUMBTRACK, 50);
              list.OnScrollCode(SB_THUMBPOSITION, 50);
          }), list.GetItemsPerPage());
    FoxSetDefault("");
    return 0;
}
