// Table engine figures: appending `speak` rows with the register's eight tags
// in shared mode (and the index size against the same rows indexed at once);
// the index size at 1,000, 100,000 and 1,000,000 rows; seeks,
// percent seeks and relative positions in shared mode; the time of a 40-row
// page that reads no fields; and how many records filling one 40-row grid page
// reads (the same count at every size means positioning never counts records);
// and the time of the open after a write that did not end (a kill inside an
// append), which mends the tags against the records (and builds again a tag
// whose root a cut-off root split left outside the file).
//
// Usage: bench_fox [folder]   (default: a new folder under /tmp, removed at the end)
// APPEND_ONLY=1 stops after the appending figure; APPEND_N=n appends n rows instead of 100,000.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fox/CdxFile.h"
#include "fox/Fox.h"
#include "fox/FoxFile.h"
#include "fox/FoxWriteStop.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

// The register as the viewer creates it (place and channame 30 wide) with its eight tags.
const char* kSpeakStru =
    "noautodel:L:1:0,channel:N:2:0,filename:C:50:0,timestart:T:8:0,timeend:T:8:0,dlit:N:5:0,number:C:64:0,"
    "place:C:30:0,speektype:N:2:0,channame:C:30:0,prinudit:L:1:0,comment:C:200:0,tavel1:L:1:0,tavel2:L:1:0,"
    "mirelt:C:30:0,user:C:10:0,usernum:N:4:0,tavel3:N:6:0";

class CSpeak : public CFoxTable {
public:
    explicit CSpeak(unsigned mode) : CFoxTable("speak", mode, kSpeakStru) {}
    CFoxField m_noautodel{this, "Noautodel"}, m_channel{this, "Channel"}, m_filename{this, "Filename"},
        m_timestart{this, "Timestart"}, m_timeend{this, "Timeend"}, m_dlit{this, "Dlit"}, m_number{this, "Number"},
        m_place{this, "Place"}, m_speektype{this, "Speektype"}, m_channame{this, "Channame"};
    CFoxIndex m_index{this};
    CFoxTag m_autodel{&m_index, "Autodel"}, m_tagChanname{&m_index, "Channame"}, m_tagChannel{&m_index, "Channel"},
        m_tagNumber{&m_index, "Number"}, m_tagPlace{&m_index, "Place"}, m_tagProdolg{&m_index, "Prodolg"},
        m_tagSpektype{&m_index, "Spektype"}, m_tagTimestart{&m_index, "Timestart"};

    bool BuildTags() {
        return m_autodel.Index("channel", ".NOT. noautodel") && m_tagChanname.Index("channame") &&
               m_tagChannel.Index("channel") && m_tagNumber.Index("NUMBER", "", false, 30) &&
               m_tagPlace.Index("place") && m_tagProdolg.Index("dlit") && m_tagSpektype.Index("speektype") &&
               m_tagTimestart.Index("timestart");
    }
};

const std::time_t kStart = 1735689600;  // 2025-01-01

void FillRow(CSpeak& t, long i, std::mt19937& rng) {
    std::time_t ts = kStart + i * 30 + static_cast<long>(rng() % 20);
    long dlit = 5 + static_cast<long>(rng() % 600);
    int ch = 1 + static_cast<int>(rng() % 32);
    t.m_noautodel = rng() % 10 == 0;
    t.m_channel = ch;
    t.m_filename = txt::Format("%08ld\\%06ld_%02d.puk", 20250101 + i / 2880, i % 1000000, ch);
    t.m_timestart = static_cast<long>(ts);
    t.m_timeend = static_cast<long>(ts + dlit);
    t.m_dlit = dlit;
    t.m_number = txt::Format("89%09u", static_cast<unsigned>(rng() % 1000000000u));
    t.m_place = "Центральный пост";
    t.m_speektype = 1 + static_cast<int>(rng() % 9);
    t.m_channame = txt::Format("Канал %d", ch);
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Records read to fill a 40-row page of the Timestart order at `percent`, as the grid does it.
uint64_t PageFill(CSpeak& t, double percent) {
    FoxResetRecordsRead();
    CFoxLocate& order = t.m_tagTimestart;
    if (percent <= 0) {
        order.Rewind();
    } else if (percent >= 100) {
        order.Unwind();
        order.Skip(-39);
    } else {
        order.Seek("%", percent);
    }
    for (int rows = 0; !order.Eof();) {
        (void)t.m_number.GetString();
        if (++rows == 40 || !order.Next()) break;
    }
    return FoxRecordsRead();
}

// Microseconds to step through a 40-row page of the Timestart order at 50 %
// without reading a field (the grid's walk when the rows are cached).
double PageTime(CSpeak& t, int rounds) {
    CFoxLocate& order = t.m_tagTimestart;
    double s0 = Now();
    for (int i = 0; i < rounds; ++i) {
        order.Seek("%", 50.0);
        for (int rows = 1; rows < 40 && order.Next();) ++rows;
    }
    return (Now() - s0) / rounds * 1e6;
}

// The register as it grows: the tags first, then the rows appended one by one
// (exclusive use, for speed; the index gets the same inserts as in shared use).
bool MakeTable(const std::string& folder, long rows) {
    std::filesystem::create_directories(folder);
    CSpeak t(UM_EXCL | UM_RDWR);
    std::string path = folder + "/speak.dbf";
    if (!t.Create(path, UM_EXCL | UM_RDWR) || !t.Open(path, UM_EXCL | UM_RDWR) || !t.BuildTags()) return false;
    std::mt19937 rng(42);
    for (long i = 0; i < rows; ++i) {
        if (!t.Blank()) return false;
        FillRow(t, i, rng);
        if (!t.Append()) return false;
    }
    return true;
}

double IndexMb(const std::string& folder) {
    std::error_code ec;
    return static_cast<double>(std::filesystem::file_size(folder + "/speak.cdx", ec)) / 1e6;
}

// Seconds to open the table shared (the first positioning included).
double OpenTime(const std::string& folder) {
    double t0 = Now();
    CSpeak t(UM_DELE | UM_RDWR);
    if (!t.Open(folder + "/speak.dbf")) return -1;
    return Now() - t0;
}

// The open after a write that did not end: a child process appends one row and
// is killed after store `step` of it (its keys stored, the count not), then the
// open mends the tags; and once more with nothing left to mend.
bool CutOffOpens(const std::string& folder) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        CSpeak t(UM_DELE | UM_RDWR);
        if (!t.Open(folder + "/speak.dbf") || !t.Blank()) _exit(2);
        std::mt19937 rng(5);
        FillRow(t, 123456, rng);
        fox::ArmWriteStop("speak", 20);
        t.Append();
        _exit(3);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status)) return false;
    const double mending = OpenTime(folder);  // the first open after the kill mends
    // The mark alone, as a kill after the last store leaves it: every tag compared, none changed.
    {
        std::fstream f(folder + "/speak.cdx", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0x20);
        f.write("WRIT", 4);
    }
    const double checked = OpenTime(folder);
    // A root split cut off before its new root reached the file: tag NUMBER's
    // header names a page beyond the end, and the open builds that tag again.
    uint32_t header = 0, beyond = 0;
    {
        fox::CCdxFile f;
        int code = 0;
        std::string why;
        std::vector<fox::CdxTagHeader> tags;
        if (!f.Open(folder + "/speak.cdx", false, false, code, why) || !f.ReadTags(tags, code, why)) return false;
        for (const fox::CdxTagHeader& h : tags)
            if (h.name == "NUMBER") header = h.header;
        beyond = static_cast<uint32_t>(f.Size()) + 64 * 512;
    }
    {
        std::fstream f(folder + "/speak.cdx", std::ios::in | std::ios::out | std::ios::binary);
        const char root[4] = {static_cast<char>(beyond), static_cast<char>(beyond >> 8), static_cast<char>(beyond >> 16),
                              static_cast<char>(beyond >> 24)};
        f.seekp(header);
        f.write(root, 4);
        f.seekp(0x20);
        f.write("WRIT", 4);
    }
    const double lost = header ? OpenTime(folder) : -1;
    const double plain = OpenTime(folder);
    std::printf("  open after a write cut off: %.2f s mending the tags, %.2f s finding them exact, %.2f s building "
                "again a tag whose root was lost, %.3f s with no write cut off\n",
                mending, checked, lost, plain);
    return mending >= 0 && checked >= 0 && lost >= 0 && plain >= 0;
}

// Appends `n` rows to `t` (the same rows every run); the seconds it took, -1 on failure.
double AppendRows(CSpeak& t, long n) {
    std::mt19937 rng(7);
    const double t0 = Now();
    for (long i = 0; i < n; ++i) {
        if (!t.Blank()) return -1;
        FillRow(t, i, rng);
        if (!t.Append()) return -1;
    }
    return Now() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / ("bench_fox." + std::to_string(getpid()))).string();
    std::filesystem::create_directories(root);
    std::printf("folder: %s\n", root.c_str());

    // 1. Appending 100,000 rows with the eight tags, shared mode.
    {
        std::string folder = root + "/append";
        std::filesystem::create_directories(folder);
        {
            CSpeak t(UM_EXCL | UM_RDWR);
            std::string path = folder + "/speak.dbf";
            if (!t.Create(path, UM_EXCL | UM_RDWR) || !t.Open(path, UM_EXCL | UM_RDWR) || !t.BuildTags()) return 1;
        }
        CSpeak t(UM_DELE | UM_RDWR);
        if (!t.Open(folder + "/speak.dbf")) return 1;
        const long n = getenv("APPEND_N") ? atol(getenv("APPEND_N")) : 100000;
        const double dt = AppendRows(t, n);
        if (dt < 0) return 1;
        std::printf("append, shared, 8 tags: %ld rows in %.2f s = %.0f rows/s\n", n, dt, n / dt);
        // The same rows with their tags built at once, for the index size.
        std::string once = root + "/append-at-once";
        std::filesystem::create_directories(once);
        CSpeak built(UM_EXCL | UM_RDWR);
        if (!built.Create(once + "/speak.dbf", UM_EXCL | UM_RDWR) || !built.Open(once + "/speak.dbf", UM_EXCL | UM_RDWR) ||
            t.Copy(built) != n || !built.BuildTags())
            return 1;
        built.Close();
        double appended = IndexMb(folder), atOnce = IndexMb(once);
        std::printf("  index %.2f MB after the appends, %.2f MB built at once (%+.1f %%)\n", appended, atOnce,
                    (appended / atOnce - 1) * 100);
    }
    // The same appends in exclusive use (no locks; the table knows its file's
    // length from its own writes while nobody else opens the file, so an append
    // is one system call: its record's write).
    {
        std::string folder = root + "/append-exclusive";
        std::filesystem::create_directories(folder);
        CSpeak t(UM_EXCL | UM_RDWR);
        std::string path = folder + "/speak.dbf";
        if (!t.Create(path, UM_EXCL | UM_RDWR) || !t.Open(path, UM_EXCL | UM_RDWR) || !t.BuildTags()) return 1;
        const long n = getenv("APPEND_N") ? atol(getenv("APPEND_N")) : 100000;
        const uint64_t looks0 = fox::LengthLooksCounter();
        const double dt = AppendRows(t, n);
        if (dt < 0) return 1;
        std::printf("append, exclusive, 8 tags: %ld rows in %.2f s = %.0f rows/s (%llu looks at the file's length)\n",
                    n, dt, n / dt, static_cast<unsigned long long>(fox::LengthLooksCounter() - looks0));
    }

    if (getenv("APPEND_ONLY")) {
        if (argc <= 1) std::filesystem::remove_all(root);
        return 0;
    }
    // 2. and 3. Seeks and page fills.
    for (long rows : {1000L, 100000L, 1000000L}) {
        std::string folder = root + "/rows" + std::to_string(rows);
        double b0 = Now();
        if (!MakeTable(folder, rows)) return 1;
        std::error_code ec;
        std::printf("\n%ld rows (appended in %.1f s), index %.2f MB\n", rows, Now() - b0, IndexMb(folder));
        if (rows == 100000L) {
            std::filesystem::remove_all(folder, ec);
            continue;
        }
        CSpeak t(UM_DELE | UM_RDWR);
        if (!t.Open(folder + "/speak.dbf")) return 1;
        std::mt19937 rng(99);
        const int seeks = 20000;
        uint64_t reads0 = FoxRecordsRead();
        double s0 = Now();
        int found = 0;
        for (int i = 0; i < seeks; ++i) {
            std::time_t key = kStart + static_cast<long>(rng() % static_cast<unsigned long>(rows)) * 30;
            found += t.m_tagTimestart.Seek(">=", static_cast<long>(key));
        }
        double seekUs = (Now() - s0) / seeks * 1e6;
        double seekReads = static_cast<double>(FoxRecordsRead() - reads0) / seeks;
        reads0 = FoxRecordsRead();
        s0 = Now();
        for (int i = 0; i < seeks; ++i) t.m_tagTimestart.Seek("%", (rng() % 10001) / 100.0);
        double pctUs = (Now() - s0) / seeks * 1e6;
        double pctReads = static_cast<double>(FoxRecordsRead() - reads0) / seeks;
        reads0 = FoxRecordsRead();
        s0 = Now();
        double sum = 0;
        for (int i = 0; i < seeks; ++i) {
            t.m_tagTimestart.Skip(1);
            if (t.Eof()) t.m_tagTimestart.Rewind();
            sum += t.m_tagTimestart.Percent();
        }
        double posUs = (Now() - s0) / seeks * 1e6;
        std::printf("  shared, Seek(\">=\") on Timestart (full key): %.2f us (%.2f records read each, %d found)\n", seekUs, seekReads, found);
        std::printf("  shared, Seek(\"%%\") on Timestart (relative position): %.2f us (%.2f records read each)\n", pctUs, pctReads);
        std::printf("  shared, Skip(1) + Percent() on Timestart: %.2f us\n", posUs);
        std::printf("  records read to fill a 40-row page: at 0%% %llu, at 50%% %llu, at 100%% %llu\n",
                    static_cast<unsigned long long>(PageFill(t, 0)), static_cast<unsigned long long>(PageFill(t, 50)),
                    static_cast<unsigned long long>(PageFill(t, 100)));
        (void)sum;
        std::printf("  40-row page at 50%%, no field read, shared: %.1f us with deleted rows hidden", PageTime(t, 2000));
        {
            CSpeak all(UM_RDWR);
            if (!all.Open(folder + "/speak.dbf")) return 1;
            std::printf(", %.1f us showing all\n", PageTime(all, 2000));
        }
        {
            CSpeak excl(UM_EXCL | UM_RDWR);
            t.Close();
            if (!excl.Open(folder + "/speak.dbf", UM_EXCL | UM_RDWR)) return 1;
            std::printf("  40-row page at 50%%, no field read, exclusive: %.1f us showing all\n", PageTime(excl, 2000));
        }
        if (!CutOffOpens(folder)) return 1;
    }
    if (argc <= 1) std::filesystem::remove_all(root);
    return 0;
}
