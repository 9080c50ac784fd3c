// A writer killed at every store of the appends and edits that change the
// shape of a tag's tree: a leaf that splits, an interior node that splits, a
// root that splits (the tag grows a level), a node taken from the free-node
// list, a leaf emptied by an edit. A table grows from empty through
// thousands of appends and then takes edits, in the same order every time; a
// first pass notes the shape of every tag after each of them and picks the
// ones that change it in a way not met before, a second makes a copy of the
// files before each picked one. The growth is made once per build of the
// test program, beside it, and read by each test. The picked writes are
// swept in groups by the kind of change, a test each, so that ctest runs
// them side by side: for each picked write and each n, a child process opens
// that copy, does the write and is killed (SIGKILL) right after its n-th
// store into the table's files. After each kill the table is opened again
// (through an object open since before the kill, shared, or exclusively, in
// turn) and:
// - the open and every later call succeed without a box;
// - every tag holds exactly the keys of the counted records;
// - each record is whole: the appended row all there or not counted, the
//   edited row all old or all new;
// - no record lies beyond the count: a reader that takes the number of rows
//   from the file's length, as other xBase programs do, finds the count;
// - the mark of the write is gone, and the table takes further appends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "FoxTestUtil.h"
#include "fox/Fox.h"
#include "fox/FoxWriteStop.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

class CGrow : public CFoxTable {
public:
    explicit CGrow(unsigned mode = UM_RDWR)
        : CFoxTable("grow", mode, "k:N:12:3,s:C:24:0,t:T:8:0,on:L:1:0,w:C:120:0,m:M:4:0") {}
    CFoxField m_k{this, "K"}, m_s{this, "S"}, m_t{this, "T"}, m_on{this, "ON"}, m_w{this, "W"}, m_m{this, "M"};
    CFoxIndex m_index{this};
    // X is built over every record and later narrowed to none: its nodes go to the free list.
    CFoxTag m_tagK{&m_index, "K"}, m_tagS{&m_index, "S"}, m_tagT{&m_index, "T"}, m_tagKon{&m_index, "KON"},
        m_tagW{&m_index, "W"}, m_tagX{&m_index, "X"};
    std::vector<CFoxTag*> Tags() { return {&m_tagK, &m_tagS, &m_tagT, &m_tagKon, &m_tagW, &m_tagX}; }
};

// The tags whose splits the sweep must meet (X only lends its nodes).
const std::vector<std::string> kSwept = {"K", "S", "T", "KON", "W"};

constexpr long kFirstAppends = 1000;   // appends before X is narrowed
constexpr long kSecondAppends = 3400;  // appends after, the first taking freed nodes
constexpr long kEdits = 300;
constexpr long kOps = kFirstAppends + kSecondAppends + kEdits;
constexpr long kBase = 1600000000;
// Under AddressSanitizer, where every kill and every repair after it costs
// several times as much, a write is killed after every fifth store and after
// the first store of each part of it (the record, the count, the index
// file's header, its free list, the tag headers, the index pages); the
// other builds kill after every store.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kStride = 5;
#else
constexpr long kStride = 1;
#endif

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Row {
    std::string k;  // as stored, "%12.3f"
    std::string s;
    long t = 0;
    bool on = false;
    std::string w;
    std::string m;
};

std::string Letters(uint64_t seed, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>('a' + Mix(seed * 131 + i) % 26);
    return out;
}

// Row `i` as appended: numbers and texts in no order (they go into the middle
// of the trees), times rising (they go to the end), a long text that fills a
// leaf with three or four keys (so its tree grows a level every few dozen rows).
Row Appended(long i) {
    const uint64_t h = Mix(static_cast<uint64_t>(i));
    Row r;
    r.k = txt::Format("%12.3f", static_cast<double>(h % 100000000) / 1000.0);
    r.s = txt::Format("abonent %08llu", static_cast<unsigned long long>((h >> 20) % 100000000));
    r.t = kBase + i * 5000 + static_cast<long>(h % 4000);
    r.on = i % 7 != 0;
    r.w = Letters(h, 120);
    if (i % 4 == 0) r.m = txt::Format("memo of row %ld", i);
    return r;
}

// Edit `j`: which record, and its new keys (time and memo kept).
long EditedRecord(long j) { return 1 + static_cast<long>(Mix(0xED17ull + static_cast<uint64_t>(j)) % (kFirstAppends + kSecondAppends)); }
Row Edited(const Row& old, long j) {
    const uint64_t h = Mix(0x5EEDull + static_cast<uint64_t>(j));
    Row r = old;
    r.k = txt::Format("%12.3f", static_cast<double>(h % 100000000) / 1000.0);
    r.s = txt::Format("edited  %08llu", static_cast<unsigned long long>((h >> 20) % 100000000));
    r.on = !old.on;
    r.w = j % 3 == 0 ? std::string() : Letters(h, 60 + j % 60);
    return r;
}

// An edit keeps the time (`withTime` false): the record's own stays.
void Put(CGrow& t, const Row& r, bool withTime = true) {
    t.m_k = r.k;
    t.m_s = r.s;
    if (withTime) t.m_t = foxtest::DateTimeText(r.t);
    t.m_on = r.on;
    t.m_w = r.w;
    t.m_m = r.m;
}

bool Is(CGrow& t, const Row& r) {
    return txt::Trim(t.m_k.GetString()) == txt::Trim(r.k) && t.m_s.GetString() == r.s && t.m_t.GetString() == foxtest::DateTimeText(r.t) &&
           (t.m_on.GetLng() != 0) == r.on && t.m_w.GetString() == r.w && t.m_m.GetString() == r.m;
}

// Op `o` of the growth: an append of row o (the first kFirstAppends and the
// next kSecondAppends), then edits.
bool IsAppend(long o) { return o < kFirstAppends + kSecondAppends; }

bool DoOp(CGrow& t, long o) {
    if (IsAppend(o)) {
        if (!t.Blank()) return false;
        Put(t, Appended(o));
        return t.Append();
    }
    const long j = o - kFirstAppends - kSecondAppends;
    const long rec = EditedRecord(j);
    if (!t.Goto(rec) || !t.Edit(0)) return false;
    Row old;
    old.k = t.m_k.GetString();
    old.s = t.m_s.GetString();
    old.on = t.m_on.GetLng() != 0;
    old.w = t.m_w.GetString();
    old.m = t.m_m.GetString();
    Put(t, Edited(old, j), false);
    return t.Write();
}

// Each record as it stands after the first `ops` ops.
std::vector<Row> RowsAfter(long ops) {
    std::vector<Row> rows;
    for (long o = 0; o < ops; ++o) {
        if (IsAppend(o)) {
            rows.push_back(Appended(o));
            continue;
        }
        const long j = o - kFirstAppends - kSecondAppends;
        Row& r = rows[static_cast<size_t>(EditedRecord(j) - 1)];
        Row e = Edited(r, j);
        r = e;
    }
    for (Row& r : rows) r.k = txt::Trim(r.k);
    return rows;
}

// A new table of the first `rows` appended rows, its tags built.
bool CreateGrow(const std::string& dbf, long rows) {
    CGrow t(UM_EXCL | UM_RDWR);
    if (!t.Create(dbf, UM_EXCL | UM_RDWR) || !t.Open(dbf, UM_EXCL | UM_RDWR)) return false;
    for (long i = 0; i < rows; ++i) {
        if (!t.Blank()) return false;
        Put(t, Appended(i));
        if (!t.Append()) return false;
    }
    return t.m_tagK.Index("k") && t.m_tagS.Index("s") && t.m_tagT.Index("t", "", true) &&
           t.m_tagKon.Index("k", "on") && t.m_tagW.Index("w") && t.m_tagX.Index("k");
}

// X is narrowed to no record: the nodes of its tree go to the free-node list.
bool NarrowX(const std::string& dbf) {
    CGrow t(UM_EXCL | UM_RDWR);
    return t.Open(dbf, UM_EXCL | UM_RDWR) && t.m_tagX.Index("k", "k < 0");
}

// How many nodes each level of each tag has (root first), and the head of the free list.
struct Shape {
    std::map<std::string, std::vector<size_t>> levels;
    uint32_t freeHead = 0;
};

bool ReadShape(const std::string& cdxPath, Shape& out, std::string& why) {
    return foxtest::TagLevels(cdxPath, out.levels, out.freeHead, why);
}

size_t Nodes(const std::vector<size_t>& levels) {
    size_t n = 0;
    for (size_t l : levels) n += l;
    return n;
}

// What an op did to the trees: "leaf K", "interior W", "root leaf S", "root
// interior T" (a split of that node), "free list" (a node taken from it), "emptied".
std::set<std::string> Changes(const Shape& before, const Shape& after) {
    std::set<std::string> out;
    size_t nodesBefore = 0, nodesAfter = 0;
    for (const auto& [name, b] : before.levels) {
        const std::vector<size_t>& a = after.levels.at(name);
        nodesBefore += Nodes(b);
        nodesAfter += Nodes(a);
        if (a.size() > b.size()) {
            // The root split: a leaf alone (the tag grows its first interior level) or an interior node.
            out.insert((b.size() == 1 ? "root leaf " : "root interior ") + name);
            continue;
        }
        if (a.size() < b.size() || Nodes(a) < Nodes(b)) out.insert("emptied");
        if (a.size() != b.size()) continue;
        if (a.back() > b.back()) out.insert("leaf " + name);
        for (size_t l = 0; l + 1 < a.size(); ++l)
            if (a[l] > b[l]) out.insert("interior " + name);
    }
    if (before.freeHead != 0 && after.freeHead != before.freeHead && nodesAfter > nodesBefore)
        out.insert("free list");
    return out;
}

struct Picked {
    long op = 0;
    std::set<std::string> changes;
    std::string group;  // the group of the kind of change it was picked for first: the test that sweeps it
};

int64_t FileSize(const std::string& p) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(p, ec);
    return ec ? -1 : static_cast<int64_t>(n);
}

// "append: leaf W" of op `o`'s change "leaf W".
std::string KindOf(long o, const std::string& change) { return (IsAppend(o) ? "append: " : "edit: ") + change; }

// The group a kind of change is swept in: an append's kind of change itself
// ("append: root leaf W"), an edit's without its tag ("edit: leaf").
std::string GroupOf(const std::string& kind) {
    if (kind.rfind("append: ", 0) == 0) return kind;
    for (const char* node : {"leaf ", "interior ", "root leaf ", "root interior "}) {
        const size_t at = kind.find(": ") + 2;
        if (kind.compare(at, std::strlen(node), node) == 0) return kind.substr(0, at + std::strlen(node) - 1);
    }
    return kind;
}

// A file kept open, closed with its holder (and a lock on it with it).
class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(int fd) : m_fd(fd) {}
    OpenFile(OpenFile&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    OpenFile& operator=(OpenFile&& o) noexcept {
        std::swap(m_fd, o.m_fd);
        return *this;
    }
    ~OpenFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// The growth: the ops that change a tree's shape in a way not met before,
// each kind of change with the op where it was met first, and a copy of the
// files before each picked op.
struct Growth {
    std::string error;  // what failed in the making, or ""
    std::string folder;
    std::vector<Picked> picked;
    std::map<std::string, long> met;
    OpenFile held;  // the folder's "found.txt", locked shared while this run reads the growth
    std::string Copy(long op) const { return folder + txt::Format("/before%ld", op); }
};

std::string Dbf(const std::string& folder) { return folder + "/grow.dbf"; }

const char* const kFiles[] = {"grow.dbf", "grow.cdx", "grow.fpt"};

// The growth from an empty table in `folder`: every op in turn, X narrowed
// between the two runs of appends; `before(o)` is called before op o and
// `after(o)` after it, each returning what is wrong or "". What failed, or "".
std::string Replay(const std::string& folder, const std::function<std::string(long)>& before,
                   const std::function<std::string(long)>& after) {
    std::filesystem::create_directories(folder);
    if (!CreateGrow(Dbf(folder), 0)) return "the table cannot be made";
    auto t = std::make_unique<CGrow>();
    if (!t->Open(Dbf(folder))) return "the table does not open";
    for (long o = 0; o < kOps; ++o) {
        if (o == kFirstAppends) {
            t.reset();
            if (!NarrowX(Dbf(folder))) return "tag X cannot be narrowed";
            t = std::make_unique<CGrow>();
            if (!t->Open(Dbf(folder))) return "the table does not open after X is narrowed";
        }
        std::string why = before(o);
        if (why.empty() && !DoOp(*t, o)) why = "the write fails";
        if (why.empty()) why = after(o);
        if (!why.empty()) return txt::Format("op %ld: %s", o, why.c_str());
    }
    return std::string();
}

// The growth made in `folder`: once to find the ops that change a tree's
// shape, once more to keep a copy of the files before each of them. What
// failed, or "".
std::string MakeGrowth(Growth& g) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    const std::string probe = g.folder + "/probe";
    Shape last, now;
    std::string lastHead;  // the index file's first bytes (the free list's head among them) and its size at the last walk
    int64_t lastSize = -1;
    std::string why = Replay(
        probe,
        [&](long o) {
            std::string why;
            if (o != 0 && o != kFirstAppends) return why;
            if (!ReadShape(probe + "/grow.cdx", last, why)) return why;
            if (o == kFirstAppends && last.freeHead == 0) why = "narrowing X freed no node";
            return why;
        },
        [&](long o) {
            std::string why;
            // An append takes a node from the free list (its head moves) or
            // from the end of the file (the file grows), and frees none: an
            // append that did neither left every tree as it was.
            std::string cdx(8, '\0');
            std::ifstream(probe + "/grow.cdx", std::ios::binary).read(cdx.data(), 8);
            const int64_t size = FileSize(probe + "/grow.cdx");
            if (IsAppend(o) && cdx == lastHead && size == lastSize) return why;
            lastHead = cdx;
            lastSize = size;
            if (!ReadShape(probe + "/grow.cdx", now, why)) return why;
            std::set<std::string> changes = Changes(last, now);
            // The first op of each kind of change, appends and edits apart.
            std::string first;
            for (const std::string& c : changes)
                if (g.met.emplace(KindOf(o, c), o).second && first.empty()) first = KindOf(o, c);
            if (!first.empty()) g.picked.push_back({o, std::move(changes), GroupOf(first)});
            last = std::move(now);
            return why;
        });
    if (why.empty() && boxes.Count() != 0) why = "a box: " + boxes.Texts()[0];
    if (!why.empty()) return "the first growth: " + why;
    std::filesystem::remove_all(probe);

    // The same growth again, with a copy of the files before each picked op.
    const std::string grow = g.folder + "/grow";
    size_t next = 0;
    why = Replay(
        grow,
        [&](long o) {
            if (next >= g.picked.size() || g.picked[next].op != o) return std::string();
            std::filesystem::create_directory(g.Copy(o));
            for (const char* f : kFiles) std::filesystem::copy_file(grow + "/" + f, g.Copy(o) + "/" + f);
            ++next;
            return std::string();
        },
        [](long) { return std::string(); });
    std::filesystem::remove_all(grow);
    if (why.empty() && next != g.picked.size()) why = "it did not meet every op the first picked";
    if (why.empty() && boxes.Count() != 0) why = "a box: " + boxes.Texts()[0];
    return why.empty() ? why : "the second growth: " + why;
}

// What the growth found, in its folder: a line per kind of change met and
// per op picked, fields apart by tabs, changes apart by "|".
void WriteFound(const Growth& g) {
    std::ofstream out(g.folder + "/found.txt");
    for (const auto& [kind, op] : g.met) out << "met\t" << op << "\t" << kind << "\n";
    for (const Picked& p : g.picked) {
        out << "op\t" << p.op << "\t" << p.group << "\t";
        for (const std::string& c : p.changes) out << (&c == &*p.changes.begin() ? "" : "|") << c;
        out << "\n";
    }
}

bool ReadFound(Growth& g) {
    std::ifstream in(g.folder + "/found.txt");
    if (!in) return false;
    g.met.clear();
    g.picked.clear();
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (f[0] == "met" && f.size() == 3) {
            g.met[f[2]] = std::atol(f[1].c_str());
        } else if (f[0] == "op" && f.size() == 4) {
            Picked p{std::atol(f[1].c_str()), {}, f[2]};
            for (size_t at = 0;;) {
                const size_t bar = f[3].find('|', at);
                p.changes.insert(f[3].substr(at, bar == std::string::npos ? bar : bar - at));
                if (bar == std::string::npos) break;
                at = bar + 1;
            }
            g.picked.push_back(std::move(p));
        } else {
            return false;
        }
    }
    return !g.picked.empty();
}

// Locks the open file `fd` (shared or exclusive, waiting or not); whether it holds.
bool Lock(int fd, int how) {
    int rc;
    while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return fd >= 0 && rc == 0;
}

// The growth named `id` in `dir` ("cutoff_split_growth.<id>"): read when it
// is there, otherwise made by `make` aside and put in place whole, under the
// lock of `dir`, so that the tests ctest starts side by side make it once and
// the others wait for it and read it. The run holds it (its "found.txt"
// locked shared) as long as the growth lives. Then, still under the lock of
// `dir`, the growths no run holds go (those of earlier builds, a making cut
// short): one that another run reads (a run of an earlier build still
// sweeping, or of the same build whose program looks changed to it) stays.
Growth FindGrowth(const std::string& dir, const std::string& id, const std::function<std::string(Growth&)>& make) {
    Growth g;
    std::error_code ec;
    const std::string base = dir + "/cutoff_split_growth";
    const std::string prefix = "cutoff_split_growth.";
    g.folder = base + "." + id;
    const OpenFile lock(::open((base + "-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    Lock(lock.Fd(), LOCK_EX);
    auto held = [](const std::string& folder) { return OpenFile(::open((folder + "/found.txt").c_str(), O_RDONLY | O_CLOEXEC)); };
    if (ReadFound(g)) {
        g.held = held(g.folder);
    } else {
        // Made aside and put in place whole; a growth of this name that does
        // not read is taken away first, unless a run holds it.
        Growth made;
        made.folder = base + ".making";
        std::filesystem::remove_all(made.folder, ec);
        std::filesystem::create_directories(made.folder, ec);
        made.error = make(made);
        if (made.error.empty()) {
            WriteFound(made);
            OpenFile old = held(g.folder);
            if (old.Fd() < 0 || Lock(old.Fd(), LOCK_EX | LOCK_NB)) std::filesystem::remove_all(g.folder, ec);
            std::filesystem::rename(made.folder, g.folder, ec);
            if (ec || !ReadFound(g)) g.error = "the growth cannot be put in place";
            else g.held = held(g.folder);
        } else {
            g.error = made.error;
        }
        std::filesystem::remove_all(made.folder, ec);
    }
    if (g.error.empty() && !Lock(g.held.Fd(), LOCK_SH)) g.error = "the growth cannot be held";
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || e.path() == g.folder) continue;
        const OpenFile other = held(e.path().string());
        if (other.Fd() < 0 || Lock(other.Fd(), LOCK_EX | LOCK_NB)) std::filesystem::remove_all(e.path(), ec);
    }
    return g;  // the lock of `dir` goes with it
}

// The growth, made once for all the tests of this program that sweep it:
// beside the program in the build folder, named after the program's build (a
// new build makes it again), held by this run until it ends.
const Growth& Grown() {
    static const Growth grown = [] {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        struct stat st {};
        if (ec || ::stat(self.c_str(), &st) != 0) {
            Growth g;
            g.error = "the test program cannot find itself";
            return g;
        }
        const std::string id = txt::Format("%lld.%lld.%ld", static_cast<long long>(st.st_size),
                                           static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
        return FindGrowth(self.parent_path().string(), id, MakeGrowth);
    }();
    return grown;
}

// The groups of kinds of change, one test each: a picked write is swept in
// the group of the first kind of change it was picked for. Each split of
// each swept tag's nodes by an append has a test of its own, the edits one
// per kind of change.
std::vector<std::string> Groups() {
    std::vector<std::string> groups;
    for (const char* node : {"leaf", "interior", "root leaf", "root interior"})
        for (const std::string& tag : kSwept) groups.push_back(std::string("append: ") + node + " " + tag);
    groups.push_back("append: free list");
    for (const char* edit : {"edit: leaf", "edit: interior", "edit: emptied", "edit: free list"}) groups.push_back(edit);
    return groups;
}
const std::vector<std::string> kGroups = Groups();

// The kinds of change the sweeps must meet, and the groups they are swept in.
TEST(FoxCutOffSplitGrowth, TheGrowthMeetsEverySplitOfEveryTagAndEachPickedWriteHasItsSweep) {
    const Growth& g = Grown();
    ASSERT_EQ(g.error, "");
    for (const std::string& tag : kSwept)
        for (const char* kind : {"leaf ", "interior ", "root leaf ", "root interior "})
            EXPECT_TRUE(g.met.count(std::string("append: ") + kind + tag)) << "no append split a " << kind << "node of " << tag;
    EXPECT_TRUE(g.met.count("append: free list")) << "no append took a node from the free list";
    EXPECT_TRUE(g.met.count("edit: emptied")) << "no edit emptied a leaf";
    for (const char* kind : {"leaf ", "interior "}) {
        bool any = false;
        for (const std::string& tag : kSwept) any = any || g.met.count(std::string("edit: ") + kind + tag);
        EXPECT_TRUE(any) << "no edit split a " << kind << "node";
    }
    std::map<std::string, long> writes;
    for (const Picked& p : g.picked) ++writes[p.group];
    for (const auto& [group, n] : writes) {
        EXPECT_NE(std::find(kGroups.begin(), kGroups.end(), group), kGroups.end())
            << n << " writes of the group \"" << group << "\" have no sweep";
        std::printf("%s: %ld writes\n", group.c_str(), n);
    }
    for (const std::string& group : kGroups) EXPECT_TRUE(writes.count(group)) << "no write of the group " << group;
    std::printf("%zu writes picked, %zu kinds of change met\n", g.picked.size(), g.met.size());
}

// Runs of two builds (or of one build whose program looks changed) sweep side
// by side: the one that makes its growth leaves the other's while that run
// still reads it; the growth no run reads any more goes at the next look.
TEST(FoxCutOffSplitGrowth, AGrowthAnotherRunStillReadsIsKeptAndOneNoRunReadsGoes) {
    testutil::TempDir dir;
    int makings = 0;
    const auto make = [&](Growth& g) {
        ++makings;
        g.picked.push_back({1, {"leaf W"}, "edit: leaf"});
        return std::string();
    };
    const std::string old = dir / "cutoff_split_growth.old";
    {
        const Growth read = FindGrowth(dir.Path(), "old", make);  // the earlier build's run, still sweeping
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.folder, old);
        EXPECT_EQ(FindGrowth(dir.Path(), "old", make).picked.size(), 1u);  // another of its tests reads it
        EXPECT_EQ(makings, 1);
        const Growth made = FindGrowth(dir.Path(), "new", make);
        ASSERT_EQ(made.error, "");
        EXPECT_EQ(makings, 2);
        EXPECT_TRUE(std::filesystem::exists(old + "/found.txt")) << "a growth another run reads was removed";
        Growth again;
        again.folder = old;
        EXPECT_TRUE(ReadFound(again));
    }
    const Growth next = FindGrowth(dir.Path(), "new", make);
    ASSERT_EQ(next.error, "");
    EXPECT_EQ(makings, 2);
    EXPECT_FALSE(std::filesystem::exists(old)) << "a growth no run reads any more was kept";
    EXPECT_TRUE(std::filesystem::exists(next.folder + "/found.txt"));
}

struct Tally {
    long writes = 0, stores = 0, kills = 0, marked = 0, beyond = 0;
    std::map<std::string, long> killsIn;  // part of the write -> kills after a store of it
};

// The child's job: "<op> <step> <table>"; the child opens the table, arms the
// stop after the step-th store and does the op. With "map <op> <table>" it
// does the op whole and writes into "stores.txt" beside the table the part
// of the write each store was.
int KilledWrite(const std::string& job);

// The part of the write a store into the table's files was, from the files
// before and after it: "record" (the row or its memo), "count" (the table
// file's header), "file header" (the index file's, the mark among it),
// "free list" (its head, or the link of a page on it), "tag headers",
// "index pages", or "nothing" (the bytes stored were there).
struct StoreMap {
    std::map<std::string, std::string> files;  // path -> bytes before the store
    std::set<uint32_t> tagHeaders;             // the pages of the tags' headers
    std::vector<std::string> parts;
};
StoreMap* g_storeMap = nullptr;

uint32_t Le32At(const std::string& d, size_t at) {
    const auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(d[i])); };
    return at + 4 <= d.size() ? u(at) | u(at + 1) << 8 | u(at + 2) << 16 | u(at + 3) << 24 : 0;
}

std::string PartOf(const std::string& path, const std::string& before, const std::string& after,
                   const std::set<uint32_t>& tagHeaders) {
    size_t at = 0;
    while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
    if (at == before.size() && at == after.size()) return "nothing";
    const std::string ext = txt::MakeLower(path.substr(path.size() - 4));
    if (ext == ".fpt") return "record";
    if (ext == ".dbf") return at < (Le32At(before, 8) & 0xFFFF) ? "count" : "record";
    const uint32_t page = static_cast<uint32_t>(at) / 512 * 512;
    if (at < 1024) return at >= 4 && at < 8 ? "free list" : "file header";
    if (tagHeaders.count(page) || tagHeaders.count(page - 512)) return "tag headers";
    size_t links = 0;
    for (uint32_t free = Le32At(after, 4); free != 0 && free != 0xFFFFFFFFu && ++links < 100000;
         free = Le32At(after, free))
        if (free == page) return "free list";
    return "index pages";
}

void WatchStore(const std::string& path) {
    std::string now = testutil::ReadFile(path);
    g_storeMap->parts.push_back(PartOf(path, g_storeMap->files[path], now, g_storeMap->tagHeaders));
    g_storeMap->files[path] = std::move(now);
}

int MappedWrite(long op, const std::string& dbf) {
    StoreMap map;
    const std::string folder = dbf.substr(0, dbf.rfind('/'));
    for (const char* f : kFiles) map.files[folder + "/" + f] = testutil::ReadFile(folder + "/" + f);
    fox::CCdxFile cdx;
    int code = 0;
    std::string why;
    std::vector<fox::CdxTagHeader> tags;
    if (!cdx.Open(folder + "/grow.cdx", false, false, code, why) || !cdx.ReadTags(tags, code, why)) return 5;
    for (const auto& h : tags) map.tagHeaders.insert(h.header);
    CGrow t;
    if (!t.Open(dbf)) return 2;
    g_storeMap = &map;
    fox::WatchWriteSteps(WatchStore);
    fox::ArmWriteStop("grow", 1000000);
    if (!DoOp(t, op)) return 3;
    std::ofstream out(folder + "/stores.txt");
    for (const std::string& part : map.parts) out << part << "\n";
    return out.flush() ? 0 : 6;
}

int KilledWrite(const std::string& job) {
    long op = 0, step = 0;
    int at = 0;
    if (std::sscanf(job.c_str(), "map %ld %n", &op, &at) == 1) return MappedWrite(op, job.substr(static_cast<size_t>(at)));
    if (std::sscanf(job.c_str(), "%ld %ld %n", &op, &step, &at) != 2) return 4;
    CGrow t;
    if (!t.Open(job.substr(static_cast<size_t>(at)))) return 2;
    fox::ArmWriteStop("grow", step);
    return DoOp(t, op) ? 0 : 3;
}

class FoxCutOffSplit : public ::testing::TestWithParam<std::string> {
protected:
    // Picked op `p` killed after its stores (each, or under AddressSanitizer
    // some of each part of it) and then run to its end, the table checked
    // after each.
    void Sweep(const Growth& g, const Picked& p, foxtest::CChildServer& children, Tally& tally);
};

void FoxCutOffSplit::Sweep(const Growth& g, const Picked& p, foxtest::CChildServer& children, Tally& tally) {
    std::string what;
    for (const std::string& c : p.changes) what += (what.empty() ? "" : ", ") + c;
    SCOPED_TRACE(txt::Format("%s %ld (%s)", IsAppend(p.op) ? "append" : "edit", p.op, what.c_str()));
    const std::vector<Row> rowsBefore = RowsAfter(p.op), rowsAfter = RowsAfter(p.op + 1);
    const long countBefore = static_cast<long>(rowsBefore.size());
    // The parts of the write, store by store.
    std::vector<std::string> parts;
    {
        testutil::TempDir work;
        for (const char* f : kFiles) std::filesystem::copy_file(g.Copy(p.op) + "/" + f, work / f);
        ASSERT_EQ(children.Run("map " + txt::Format("%ld ", p.op) + (work / "grow.dbf")), foxtest::ChildEnd::Finished);
        std::ifstream in(work / "stores.txt");
        for (std::string part; std::getline(in, part);) parts.push_back(part);
    }
    ASSERT_FALSE(parts.empty()) << "the write stored nothing";
    // The stores to kill after: every kStride-th and the first of each run of
    // stores of one part; then the write runs whole.
    const long stores = static_cast<long>(parts.size());
    std::vector<long> steps;
    for (long n = 1; n <= stores; ++n) {
        const bool firstOfItsPart = n == 1 || parts[static_cast<size_t>(n - 1)] != parts[static_cast<size_t>(n - 2)];
        if ((n - 1) % kStride == 0 || firstOfItsPart) steps.push_back(n);
    }
    steps.push_back(stores + 1);
    long killsHere = 0;
    std::map<std::string, long> killsIn;
    for (size_t i = 0; i < steps.size() && !HasFailure(); ++i) {
        const long step = steps[i];
        const bool last = i + 1 == steps.size();
        SCOPED_TRACE(txt::Format("killed after store %ld", step));
        testutil::TempDir work;
        for (const char* f : kFiles) std::filesystem::copy_file(g.Copy(p.op) + "/" + f, work / f);
        const std::string dbf = work / "grow.dbf", cdx = work / "grow.cdx";
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        const int reader = static_cast<int>((i + 1) % 3);  // 0 open before the kill, 1 opened shared, 2 opened exclusively
        std::unique_ptr<CGrow> before;
        if (reader == 0) {
            before = std::make_unique<CGrow>();
            ASSERT_TRUE(before->Open(dbf));
            ASSERT_TRUE(before->m_tagS.Rewind());
        }
        const foxtest::ChildEnd end = children.Run(txt::Format("%ld %ld %s", p.op, step, dbf.c_str()));
        ASSERT_EQ(end, last ? foxtest::ChildEnd::Finished : foxtest::ChildEnd::Killed)
            << "the write in the child did not stop where its stores were mapped";
        if (!last) {
            ++tally.kills;
            ++killsHere;
            ++killsIn[parts[static_cast<size_t>(step - 1)]];
        }
        if (foxtest::IndexMark(cdx) != std::string(4, '\0')) ++tally.marked;
        long byLength = 0, counted = 0;
        foxtest::RowsByLength(dbf, byLength, counted);
        if (byLength > counted) ++tally.beyond;

        if (reader == 0) {
            // The next read of a program that has the table open repairs it.
            EXPECT_TRUE(before->m_tagT.Rewind());
            before.reset();
        } else {
            CGrow first(reader == 1 ? UM_RDWR : UM_EXCL | UM_RDWR);
            ASSERT_TRUE(first.Open(dbf, first.DeclaredMode()));
        }
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
        EXPECT_EQ(foxtest::IndexMark(cdx), std::string(4, '\0')) << "the mark of the write stayed";
        foxtest::RowsByLength(dbf, byLength, counted);
        EXPECT_EQ(byLength, counted) << "a record beyond the count is left for other programs";
        EXPECT_EQ(FileSize(dbf), testutil::ReadFile(dbf).size());
        // The free-node list the repair leaves names only blank pages that no tag uses.
        EXPECT_EQ(foxtest::FreeListDifference(cdx), "");

        CGrow t(UM_EXCL | UM_RDWR);
        ASSERT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
        EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
        const long count = t.RecCount();
        if (IsAppend(p.op)) {
            EXPECT_TRUE(count == countBefore || count == countBefore + 1) << count;
        } else {
            EXPECT_EQ(count, countBefore);
        }
        for (long r = 1; r <= count && !HasFailure(); ++r) {
            ASSERT_TRUE(t.Goto(r));
            const Row& old = rowsBefore[static_cast<size_t>(std::min(r, countBefore) - 1)];
            const Row& now = rowsAfter[static_cast<size_t>(r - 1)];
            EXPECT_TRUE((r <= countBefore && Is(t, old)) || Is(t, now))
                << "record " << r << " is neither as it was nor as it was written";
        }
        // The table goes on.
        ASSERT_TRUE(t.Blank());
        Put(t, Appended(kOps + 7));
        ASSERT_TRUE(t.Append());
        EXPECT_EQ(t.RecCount(), count + 1);
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
    }
    std::string byPart;
    for (const auto& [part, n] : killsIn) {
        byPart += txt::Format("%s%s %ld", byPart.empty() ? "" : ", ", part.c_str(), n);
        tally.killsIn[part] += n;
    }
    for (const std::string& part : parts) EXPECT_TRUE(killsIn.count(part)) << "no kill after a store of the " << part;
    ++tally.writes;
    tally.stores += stores;
    std::printf("%s %ld (%s): %ld stores, %ld kills (%s)\n", IsAppend(p.op) ? "append" : "edit", p.op, what.c_str(),
                stores, killsHere, byPart.c_str());
}

// Each write picked for a kind of change of the test's group is killed at
// its stores in a child process; after each kill the table is opened again
// (through an object open since before the kill, shared, or exclusively, in
// turn) and every program finds it exact.
TEST_P(FoxCutOffSplit, AKillAtAnyStoreOfAWriteThatSplitsOrEmptiesANodeLeavesATableEveryProgramOpensExact) {
    // Forked while the test is small: the children of each kill come from it.
    foxtest::CChildServer children(KilledWrite);
    const Growth& g = Grown();
    ASSERT_EQ(g.error, "");
    Tally tally;
    for (const Picked& p : g.picked) {
        if (p.group != GetParam()) continue;
        ASSERT_NO_FATAL_FAILURE(Sweep(g, p, children, tally));
        if (HasFailure()) break;
    }
    ASSERT_GT(tally.writes, 0) << "the growth has no write of this group";
    EXPECT_GT(tally.marked, 0) << "no kill fell inside a write of the index";
    if (txt::StartsWith(GetParam(), "append")) {
        EXPECT_GT(tally.beyond, 0) << "no kill fell between the record and the count";
    }
    std::string byPart;
    for (const auto& [part, n] : tally.killsIn) byPart += txt::Format("%s%s %ld", byPart.empty() ? "" : ", ", part.c_str(), n);
    std::printf("%s: %ld writes, %ld stores, %ld kills (%s): %ld left the index marked, %ld a record beyond the count\n",
                GetParam().c_str(), tally.writes, tally.stores, tally.kills, byPart.c_str(), tally.marked, tally.beyond);
}

INSTANTIATE_TEST_SUITE_P(, FoxCutOffSplit, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // "append: root leaf" -> "AppendRootLeaf"
                             std::string name;
                             bool up = true;
                             for (char c : info.param) {
                                 if (std::isalpha(static_cast<unsigned char>(c))) {
                                     name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                                     up = false;
                                 } else {
                                     up = true;
                                 }
                             }
                             return name;
                         });

// Date-times that fall on whole multiples of 675 s into the day (1/128 of a
// day) give keys that end in zero bytes, which a leaf stores trimmed: read
// back with a character tag's blanks they would come out of order. The walk
// of the tests reads each tag with its own fill, and finds the index sound.
TEST(FoxIndexWalk, KeysEndingInZeroBytesAreReadWithTheirTagsOwnFill) {
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    ASSERT_TRUE(CreateGrow(dir / "grow.dbf", 0));
    {
        CGrow t;
        ASSERT_TRUE(t.Open(dir / "grow.dbf"));
        const long day = kBase - kBase % 86400 + 86400;
        for (long i = 0; i < 640; ++i) {
            Row r = Appended(i);
            r.t = day + i * 675;  // five days of them
            r.k = txt::Format("%12.3f", static_cast<double>(i % 97));  // whole numbers end in zero bytes too
            ASSERT_TRUE(t.Blank());
            Put(t, r);
            ASSERT_TRUE(t.Append());
        }
        EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
    }
    Shape shape;
    std::string why;
    ASSERT_TRUE(ReadShape(dir / "grow.cdx", shape, why)) << why;
    EXPECT_GT(shape.levels["T"].size(), 1u) << "the times fill one leaf only";
    EXPECT_GT(shape.levels["K"].size(), 1u);
    EXPECT_EQ(foxtest::FreeListDifference(dir / "grow.cdx"), "");
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace

namespace {

// A tag header naming a root the file does not have, as a root split cut off
// before its new root reached the file leaves it. With the mark of that write
// on the file the open that repairs builds the tag again from the records;
// without the mark (damage from elsewhere), or where the opener cannot write,
// the tag's header is refused with the index error as before.
TEST(FoxCutOffSplitOpen, ATagWhoseRootIsNotInTheFileIsBuiltAgainByTheOpenThatRepairs) {
    struct Case {
        const char* name;
        bool marked;
        unsigned mode;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"marked, shared", true, UM_RDWR, true},
        {"marked, exclusive", true, UM_EXCL | UM_RDWR, true},
        {"marked, read-only", true, UM_RDONLY, false},
        {"not marked, shared", false, UM_RDWR, false},
    };
    testutil::TempDir master;
    {
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        ASSERT_TRUE(CreateGrow(master / "grow.dbf", 300));
        ASSERT_EQ(boxes.Count(), 0u);
    }
    // The header of tag W: the directory leaf names it.
    uint32_t header = 0;
    {
        fox::CCdxFile f;
        int code = 0;
        std::string why;
        ASSERT_TRUE(f.Open(master / "grow.cdx", false, false, code, why)) << why;
        std::vector<fox::CdxTagHeader> tags;
        ASSERT_TRUE(f.ReadTags(tags, code, why)) << why;
        for (const auto& h : tags)
            if (h.name == "W") header = h.header;
    }
    ASSERT_NE(header, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir work;
        for (const char* f : {"grow.dbf", "grow.cdx", "grow.fpt"})
            std::filesystem::copy_file(master / f, work / f);
        const std::string cdx = work / "grow.cdx";
        const uint32_t beyond = static_cast<uint32_t>(FileSize(cdx)) + 8 * 512;
        foxtest::Patch(cdx, header, foxtest::Le32(beyond));
        if (c.marked) foxtest::Patch(cdx, 0x20, "WRIT");
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CGrow t(c.mode);
        EXPECT_EQ(t.Open(work / "grow.dbf", c.mode), c.opens);
        if (!c.opens) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_TRUE(txt::StartsWith(boxes.Texts()[0], txt::Format("ERROR %d: ", FOXERR_BAD_INDEX)))
                << boxes.Texts()[0];
            EXPECT_NE(boxes.Texts()[0].find("tag \"W\" has a bad header"), std::string::npos) << boxes.Texts()[0];
            continue;
        }
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
        EXPECT_EQ(foxtest::IndexMark(cdx), std::string(4, '\0'));
        EXPECT_EQ(foxtest::IndexDifference(t, t.Tags()), "");
        EXPECT_TRUE(t.m_tagW.Seek(">=", "")) << "tag W is not there to read";
    }
}

}  // namespace
