// Bounded fuzzing of the reference tables, and of a small table whose tags are
// deep trees: a few thousand copies, each with bytes flipped, a file cut, a
// header or index page field set to an extreme value, or the shape of a tree
// changed (an interior node's key count, a node's neighbour link), are opened,
// every tag walked both ways, sought in and edited through the public classes.
// A copy either gives an error, or every tag's walk gives exactly the records
// that pass its FOR condition. Damage no reader can see without comparing keys
// with records (an index entry naming another record, a record whose FOR value
// changed) must at least be found by RepairIndex, after which the walks are
// exact; a changed shape of a tree is seen by every reader, and has no such
// excuse. Fixed seeds: a failure names the copy.
// The test also runs under AddressSanitizer and UBSan.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

#include "FoxTestUtil.h"
#include "fox/CdxFile.h"
#include "fox/Fox.h"
#include "platform/MessageService.h"

namespace {

using foxtest::Manifest;

// The notes of the engine (RepairIndex names every tag it builds again).
std::vector<std::string> g_notes;
void KeepNote(const std::string& text) { g_notes.push_back(text); }

struct Files {
    std::string dbf, cdx, fpt;
};

// The reference table, its bytes and where its index keeps its tag headers and nodes.
struct Reference {
    Manifest m;
    Files files;
    std::vector<uint32_t> tagHeaders;
    std::vector<uint32_t> nodes;  // pages of the tag directory and of the tags' trees
    std::vector<uint32_t> interior;  // the interior nodes of the trees
    std::vector<std::vector<uint32_t>> levels;  // each level of each tree, left to right
    size_t depth = 0;  // levels of the deepest tree
};

// The levels of the tree whose root is at `root`, read from the bytes as they
// are (a page that is no node, or a node seen twice, ends the walk there).
void MapTree(const std::string& cdx, uint32_t root, int keyLen, Reference& r) {
    auto le16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(cdx[at]) | static_cast<uint8_t>(cdx[at + 1]) << 8);
    };
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(cdx[at + i]);
        return v;
    };
    std::set<uint32_t> seen;
    std::vector<uint32_t> level{root};
    for (size_t depth = 1; !level.empty() && depth <= 40; ++depth) {
        r.levels.push_back(level);
        r.depth = std::max(r.depth, depth);
        std::vector<uint32_t> below;
        for (uint32_t at : level) {
            if (le16(at) & 2) continue;  // a leaf
            r.interior.push_back(at);
            const size_t entry = static_cast<size_t>(keyLen) + 8;
            const size_t count = std::min<size_t>(le16(at + 2), 500 / entry);
            for (size_t i = 0; i < count; ++i) {
                const uint32_t child = be32(at + 12 + i * entry + static_cast<size_t>(keyLen) + 4);
                if (child % 512 == 0 && child >= 1024 && child + 512 <= cdx.size() && seen.insert(child).second)
                    below.push_back(child);
            }
        }
        level = std::move(below);
    }
}

// The reference table as the files in `folder` hold it.
Reference LoadReference(const std::string& folder, Manifest m) {
    Reference r;
    r.m = std::move(m);
    const std::string base = folder + "/" + r.m.name;
    r.files.dbf = testutil::ReadFile(base + ".dbf");
    r.files.cdx = testutil::ReadFile(base + ".cdx");
    if (std::filesystem::exists(base + ".fpt")) r.files.fpt = testutil::ReadFile(base + ".fpt");
    fox::CCdxFile f;
    int code = 0;
    std::string why;
    std::vector<fox::CdxTagHeader> tags;
    EXPECT_TRUE(f.Open(base + ".cdx", false, false, code, why)) << why;
    EXPECT_TRUE(f.ReadTags(tags, code, why)) << why;
    for (const auto& t : tags) r.tagHeaders.push_back(t.header);
    MapTree(r.files.cdx, static_cast<uint8_t>(r.files.cdx[0]) | static_cast<uint8_t>(r.files.cdx[1]) << 8, 10, r);
    for (const auto& t : tags) MapTree(r.files.cdx, t.root, t.keyLen, r);
    for (uint32_t at = 1024; at + 512 <= r.files.cdx.size(); at += 512) {
        const bool header = std::any_of(r.tagHeaders.begin(), r.tagHeaders.end(),
                                        [&](uint32_t h) { return at == h || at == h + 512; });
        if (!header && static_cast<uint8_t>(r.files.cdx[at]) <= 3 && r.files.cdx[at + 1] == 0) r.nodes.push_back(at);
    }
    EXPECT_FALSE(r.nodes.empty());
    return r;
}

Reference LoadReference(const std::string& name) {
    Manifest m;
    EXPECT_TRUE(foxtest::LoadManifest(foxtest::FixtureDir() + "/" + name + ".manifest.tsv", m));
    return LoadReference(foxtest::FixtureDir(), std::move(m));
}

// A small table whose tags are deep trees: long keys that hardly compress put
// two in a leaf and two in an interior node, so 48 rows give six levels; a
// shorter key with a FOR condition, and a number key read descending, keep
// theirs shallower.
Reference DeepReference(const std::string& folder) {
    Manifest m;
    m.name = "deep";
    m.codePage = "cp1251";
    m.recordCount = 48;
    m.fields = {{"NAME", 'C', 200, 0}, {"N", 'N', 8, 0}, {"OK", 'L', 1, 0}};
    for (const char* tag : {"NAME", "SHORT", "N"}) {
        Manifest::Tag t;
        t.name = tag;
        m.tags.push_back(t);
    }
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    const std::string dbf = folder + "/deep.dbf";
    foxtest::CReferenceTable t(m, UM_EXCL | UM_RDWR);
    EXPECT_TRUE(t.Create(dbf, UM_EXCL | UM_RDWR));
    EXPECT_TRUE(t.Open(dbf, UM_EXCL | UM_RDWR));
    std::mt19937 rng(4004);
    for (long n = 1; n <= m.recordCount; ++n) {
        std::string name(200, ' ');
        for (char& c : name) c = static_cast<char>('A' + rng() % 26);
        EXPECT_TRUE(t.Blank());
        t.Field(1) = name;
        t.Field(2) = static_cast<long>(rng() % 1000);
        t.Field(3) = n % 3 != 0;
        EXPECT_TRUE(t.Append());
    }
    EXPECT_TRUE(t.tags[0]->Index("name"));
    EXPECT_TRUE(t.tags[1]->Index("LEFT(name,60)", "ok"));
    EXPECT_TRUE(t.tags[2]->Index("n", "", true));
    t.Close();
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
    return LoadReference(folder, std::move(m));
}

// ---------------------------------------------------------------- mutations

class CMutator {
public:
    CMutator(const Reference& ref, uint32_t seed) : m_ref(ref), m_rng(seed) {}

    // One damaged copy of the reference files; `what` says what was done, `shape`
    // whether only the shape of trees was changed (damage every reader can see).
    Files Next(std::string& what, bool& shape) {
        Files f = m_ref.files;
        what.clear();
        shape = true;
        int rounds = Pick(10) == 0 ? 2 + static_cast<int>(Pick(2)) : 1;
        for (int i = 0; i < rounds; ++i) shape = MutateOnce(f, what) && shape;
        return f;
    }

private:
    uint32_t Pick(uint32_t n) { return n ? static_cast<uint32_t>(m_rng() % n) : 0; }

    // An extreme value for a field of `bytes` bytes whose value is `old` in a file of `size` bytes.
    uint32_t Extreme(int bytes, uint32_t old, size_t size) {
        const uint32_t top = bytes == 1 ? 0xFFu : bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        switch (Pick(bytes == 4 ? 11 : 8)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return top;
            case 3: return top >> 1;
            case 4: return (top >> 1) + 1;
            case 5: return (old + 1) & top;
            case 6: return (old - 1) & top;
            case 7: return static_cast<uint32_t>(m_rng()) & top;
            case 8: return static_cast<uint32_t>(size);
            case 9: return static_cast<uint32_t>(size / 512 * 512);
            default: return static_cast<uint32_t>(1024 + Pick(static_cast<uint32_t>(size / 512)) * 512);
        }
    }

    static uint32_t Read(const std::string& s, size_t at, int bytes, bool big) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            size_t b = big ? at + i : at + bytes - 1 - i;
            v = (v << 8) | (b < s.size() ? static_cast<uint8_t>(s[b]) : 0u);
        }
        return v;
    }

    // Sets the `bytes`-byte field at `at` to an extreme value.
    void SetField(std::string& s, const char* file, size_t at, int bytes, bool big, std::string& what) {
        if (at + static_cast<size_t>(bytes) > s.size()) return;
        uint32_t v = Extreme(bytes, Read(s, at, bytes, big), s.size());
        for (int i = 0; i < bytes; ++i) s[at + (big ? bytes - 1 - i : i)] = static_cast<char>(v >> (8 * i));
        what += txt::Format("%s field at %zu (%d bytes) set to 0x%X; ", file, at, bytes, v);
    }

    void Flip(std::string& s, const char* file, size_t from, std::string& what) {
        if (s.size() <= from) return;
        int n = 1 + static_cast<int>(Pick(4));
        for (int i = 0; i < n; ++i) {
            size_t at = from + Pick(static_cast<uint32_t>(s.size() - from));
            uint8_t mask = Pick(2) ? static_cast<uint8_t>(1u << Pick(8)) : static_cast<uint8_t>(1 + Pick(255));
            s[at] = static_cast<char>(s[at] ^ mask);
            what += txt::Format("%s byte %zu ^= 0x%02X; ", file, at, mask);
        }
    }

    // True when the shape of a tree was changed.
    bool MutateOnce(Files& f, std::string& what) {
        const std::string& d = m_ref.files.dbf;
        const size_t dbfHeader = static_cast<uint8_t>(d[8]) | (static_cast<uint8_t>(d[9]) << 8);
        const size_t recLen = static_cast<uint8_t>(d[10]) | (static_cast<uint8_t>(d[11]) << 8);
        const size_t fields = m_ref.m.fields.size();
        switch (Pick(22)) {
            case 0: case 1: case 2: case 3: case 4:  // bytes of the index
                Flip(f.cdx, "cdx", 0, what);
                break;
            case 5:  // bytes of the table header
                Flip(f.dbf, "dbf", 0, what);
                break;
            case 6:  // bytes of the records
                Flip(f.dbf, "dbf", dbfHeader, what);
                break;
            case 7:  // bytes of the memo file
                if (f.fpt.empty()) Flip(f.cdx, "cdx", 0, what);
                else Flip(f.fpt, "fpt", 0, what);
                break;
            case 8: {  // a file cut
                std::string* s = Pick(3) == 0 ? &f.dbf : Pick(2) || f.fpt.empty() ? &f.cdx : &f.fpt;
                size_t to = Pick(2) ? Pick(static_cast<uint32_t>(s->size())) : s->size() / 512 * 512 - 512 * Pick(3);
                if (to < s->size()) {
                    s->resize(to);
                    what += txt::Format("%s cut to %zu; ", s == &f.dbf ? "dbf" : s == &f.cdx ? "cdx" : "fpt", to);
                }
                break;
            }
            case 9: case 10: case 11: case 12: {  // a field of an index node
                size_t page = m_ref.nodes[Pick(static_cast<uint32_t>(m_ref.nodes.size()))];
                static const std::pair<int, int> kNodeFields[] = {
                    {0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 2}, {14, 4}, {18, 1}, {19, 1},
                    {20, 1}, {21, 1}, {22, 1}, {23, 1}, {24, 1}, {25, 1}, {26, 1}};
                if (Pick(4) == 0) {
                    // A child pointer or record number of an interior entry (key lengths 8, 10, 15, 30, 64).
                    static const int kLens[] = {1, 8, 10, 15, 30, 64};
                    int len = kLens[Pick(6)];
                    size_t entry = page + 12 + Pick(4) * static_cast<size_t>(len + 8) + static_cast<size_t>(len);
                    SetField(f.cdx, "cdx", entry + 4 * Pick(2), 4, true, what);
                } else {
                    auto [at, bytes] = kNodeFields[Pick(sizeof kNodeFields / sizeof kNodeFields[0])];
                    SetField(f.cdx, "cdx", page + static_cast<size_t>(at), bytes, false, what);
                }
                break;
            }
            case 13: case 14: {  // the index file header or a tag header
                static const std::pair<int, int> kHeaderFields[] = {{0, 4}, {4, 4}, {8, 4}, {12, 2}, {14, 1},
                                                                    {15, 1}, {16, 2}, {18, 2}, {502, 2}, {504, 2},
                                                                    {506, 2}, {508, 2}, {510, 2}};
                size_t header = 0;
                const auto& headers = m_ref.tagHeaders;
                if (!headers.empty() && Pick(4)) header = headers[Pick(static_cast<uint32_t>(headers.size()))];
                if (Pick(6) == 0) {
                    Flip(f.cdx, "cdx", std::min(header + 512, f.cdx.size()), what);  // the expressions
                    break;
                }
                auto [at, bytes] = kHeaderFields[Pick(sizeof kHeaderFields / sizeof kHeaderFields[0])];
                SetField(f.cdx, "cdx", header + static_cast<size_t>(at), bytes, false, what);
                break;
            }
            case 15: case 16: case 17: {  // the table header or a field descriptor
                if (Pick(2)) {
                    static const std::pair<int, int> kTableFields[] = {{0, 1},  {4, 4},  {8, 2},
                                                                       {10, 2}, {28, 1}, {29, 1}};
                    auto [at, bytes] = kTableFields[Pick(sizeof kTableFields / sizeof kTableFields[0])];
                    SetField(f.dbf, "dbf", static_cast<size_t>(at), bytes, false, what);
                } else {
                    static const std::pair<int, int> kDescFields[] = {{11, 1}, {12, 4}, {16, 1}, {17, 1}, {18, 1}};
                    auto [at, bytes] = kDescFields[Pick(sizeof kDescFields / sizeof kDescFields[0])];
                    size_t desc = 32 + 32 * Pick(static_cast<uint32_t>(fields));
                    if (at == 11 && Pick(2) && desc + 11 < f.dbf.size()) {
                        static const char kTypes[] = "CNFLDTIBYMGWPQV0@+X";
                        f.dbf[desc + 11] = kTypes[Pick(sizeof kTypes - 1)];
                        what += txt::Format("dbf field type at %zu set to '%c'; ", desc + 11, f.dbf[desc + 11]);
                    } else {
                        SetField(f.dbf, "dbf", desc + static_cast<size_t>(at), bytes, false, what);
                    }
                }
                break;
            }
            case 18: {  // the memo file header, or a record's memo pointer
                if (f.fpt.empty()) {
                    SetField(f.dbf, "dbf", 4, 4, false, what);
                } else if (Pick(2)) {
                    if (Pick(2)) SetField(f.fpt, "fpt", 0, 4, true, what);
                    else SetField(f.fpt, "fpt", 6, 2, true, what);
                } else {
                    size_t rec = Pick(static_cast<uint32_t>(m_ref.m.recordCount));
                    SetField(f.dbf, "dbf", dbfHeader + rec * recLen + recLen - 4, 4, false, what);  // COMMENT is last
                }
                break;
            }
            case 19: case 20:  // the shape of a tree
                if (!m_ref.interior.empty() && Pick(2)) InteriorCount(f.cdx, what);
                else Link(f.cdx, what);
                return true;
            default: {  // a record's field bytes set to extremes
                size_t rec = Pick(static_cast<uint32_t>(m_ref.m.recordCount));
                SetField(f.dbf, "dbf", dbfHeader + rec * recLen + Pick(static_cast<uint32_t>(recLen)), 1, false, what);
                break;
            }
        }
        return false;
    }

    // An interior node's key count lowered by one, set to 1 or 0, raised by one, or lowered at random:
    // the children it no longer names stay linked to their neighbours.
    void InteriorCount(std::string& cdx, std::string& what) {
        const uint32_t at = m_ref.interior[Pick(static_cast<uint32_t>(m_ref.interior.size()))];
        const uint32_t old = Read(cdx, at + 2, 2, false);
        uint32_t v = 0;
        switch (Pick(5)) {
            case 0: v = old - 1; break;
            case 1: v = 1; break;
            case 2: v = 0; break;
            case 3: v = old + 1; break;
            default: v = Pick(old); break;
        }
        v &= 0xFFFF;
        cdx[at + 2] = static_cast<char>(v);
        cdx[at + 3] = static_cast<char>(v >> 8);
        what += txt::Format("cdx interior node at %u: key count %u set to %u; ", at, old, v);
    }

    // A node's left or right neighbour link set to none, to the node itself, to the
    // node two along its level (over its neighbour), back to the neighbour on its
    // other side, or to a node of another level or tree.
    void Link(std::string& cdx, std::string& what) {
        const auto& level = m_ref.levels[Pick(static_cast<uint32_t>(m_ref.levels.size()))];
        const size_t i = Pick(static_cast<uint32_t>(level.size()));
        const bool right = Pick(2) != 0;
        const size_t at = level[i] + (right ? 8 : 4);
        const auto along = [&](long by) {
            const long j = static_cast<long>(i) + (right ? by : -by);
            return j >= 0 && j < static_cast<long>(level.size()) ? level[static_cast<size_t>(j)] : 0xFFFFFFFFu;
        };
        uint32_t v = 0xFFFFFFFFu;
        switch (Pick(5)) {
            case 0: v = 0xFFFFFFFFu; break;
            case 1: v = level[i]; break;
            case 2: v = along(2); break;
            case 3: v = along(-1); break;
            default: {
                const auto& other = m_ref.levels[Pick(static_cast<uint32_t>(m_ref.levels.size()))];
                v = other[Pick(static_cast<uint32_t>(other.size()))];
                break;
            }
        }
        const uint32_t old = Read(cdx, at, 4, false);
        for (int b = 0; b < 4; ++b) cdx[at + static_cast<size_t>(b)] = static_cast<char>(v >> (8 * b));
        what += txt::Format("cdx node at %u: %s link 0x%X set to 0x%X; ", level[i], right ? "right" : "left", old, v);
    }

    const Reference& m_ref;
    std::mt19937 m_rng;
};

// ---------------------------------------------------------------- the session

// What one session with a damaged copy saw.
class CSession {
public:
    CSession(const Manifest& m, const std::string& dbf) : m_m(m), m_dbf(dbf) {}

    // Opens the copy (shared, or exclusively), checks the walks, seeks, edits and appends, checks again.
    // False when a tag's walk was wrong without an error; `tag` names it.
    bool Run(bool exclusive, std::string& tag, std::string& problem) {
        foxtest::CReferenceTable t(m_m, exclusive ? UM_EXCL | UM_RDWR : UM_RDWR);
        if (!t.Open(m_dbf, t.DeclaredMode())) return true;  // an error: the session ends here
        if (!CheckWalks(t, "opened", tag, problem)) return false;
        Seeks(t);
        Edits(t);
        return CheckWalks(t, "after the edits", tag, problem);
    }

    // A walk went wrong without an error. Damage of that kind (an index entry
    // naming another record, a FOR value or a record count changed) is found
    // only by comparing keys with records: on the copy as it was damaged,
    // before the engine wrote anything, RepairIndex must build that tag again
    // (or fail with an error); then every walk is exact.
    bool Repair(const std::string& tag, std::string& problem) {
        foxtest::CReferenceTable t(m_m, UM_EXCL | UM_RDWR);
        if (!t.Open(m_dbf, t.DeclaredMode())) return true;
        size_t before = Errors();
        g_notes.clear();
        int mended = t.RepairIndex();
        if (mended < 0 && Errors() > before) return true;
        bool named = false;
        for (const std::string& note : g_notes) named = named || txt::StartsWith(note, "tag " + tag + " of ");
        if (!named) {
            problem += "; RepairIndex did not find the tag damaged";
            return false;
        }
        std::string again;
        return CheckWalks(t, "after RepairIndex", again, problem);
    }

    size_t Errors() const {
        size_t n = 0;
        for (const std::string& text : m_boxes.Texts()) n += txt::StartsWith(text, "ERROR ") ? 1 : 0;
        return n;
    }

private:
    // Every tag's walk, forwards and backwards, against the records passing its
    // FOR condition. A tag whose walk or FOR condition met an error is excused.
    bool CheckWalks(foxtest::CReferenceTable& t, const char* when, std::string& bad, std::string& problem) {
        const size_t errors0 = Errors();
        const long count = t.RecCount();
        if (Errors() != errors0) return true;
        const size_t tags = t.tags.size();
        std::vector<std::vector<long>> want(tags);
        std::vector<char> excused(tags, 0);
        for (long r = 1; r <= count; ++r) {
            const size_t before = Errors();
            if (!t.Goto(r)) return Errors() > before;
            for (size_t i = 0; i < tags; ++i) {
                if (excused[i]) continue;
                const size_t e = Errors();
                if (t.tags[i]->CurrentPasses()) want[i].push_back(r);
                excused[i] = Errors() != e;
            }
        }
        const size_t bound = static_cast<size_t>(count) + 8;
        for (size_t i = 0; i < tags; ++i) {
            if (excused[i]) continue;
            CFoxTag& tag = *t.tags[i];
            const size_t before = Errors();
            std::vector<long> fwd, back;
            foxtest::WalkBothWays(tag, bound, fwd, back);
            if (Errors() != before) continue;
            std::vector<long> sorted = fwd;
            std::sort(sorted.begin(), sorted.end());
            if (fwd != back || sorted != want[i]) {
                bad = tag.Name();
                problem = txt::Format("%s: tag %s walks %zu records forwards and %zu backwards where %zu pass its FOR "
                                      "condition, and no error was shown",
                                      when, tag.Name().c_str(), fwd.size(), back.size(), want[i].size());
                return false;
            }
        }
        return true;
    }

    // Seeks of keys the tags hold (taken from records) and of percent positions.
    void Seeks(foxtest::CReferenceTable& t) {
        for (auto& tag : t.tags) {
            tag->Seek("%", 37.5);
            (void)tag->Percent();
            if (!tag->Rewind() || !tag->Skip(2)) continue;
            CFoxValue key = tag->KeyValue();
            tag->Seek("==", key);
            tag->Seek("<", key);
            tag->Seek(">", key);
            tag->Skip(-1);
            (void)tag->Percent();
        }
    }

    // Every field of the buffer set from `n` (key fields and the logical fields that decide FOR conditions).
    static void Fill(foxtest::CReferenceTable& t, long n) {
        for (int f = 1; f <= t.FieldCount(); ++f) {
            CFoxRecord field = t.Field(f);
            switch (field.Type()) {
                case 'C': field = txt::Format("FUZZ %ld", n); break;
                case 'N': field = n % 7; break;
                case 'L': field = field.GetLng() == 0; break;
                case 'T': case 'D': field = static_cast<long>(1700000000 + n * 86400); break;
                default: break;
            }
        }
    }

    // Two edits (the second deletes its record) and an append.
    void Edits(foxtest::CReferenceTable& t) {
        const long count = t.RecCount();
        if (count < 1) return;
        for (long r : {1L, count / 2 + 1}) {
            if (!t.Goto(r) || !t.Edit(0)) continue;
            Fill(t, r);
            if (r != 1) t.Delete(1);
            t.Write();
        }
        if (t.Blank()) {
            Fill(t, count + 1);
            t.Append();
        }
    }

    const Manifest& m_m;
    std::string m_dbf;
    CScriptedMessageService m_boxes;
    CMessageServiceScope m_scope{&m_boxes};
};

void FuzzTable(const Reference& ref, uint32_t seed, int copies) {
    const char* name = ref.m.name.c_str();
    ASSERT_FALSE(ref.files.cdx.empty());
    testutil::TempDir work;
    auto previous = fox::SetNoteWriter(KeepNote);
    CMutator mutator(ref, seed);
    int failures = 0, errored = 0, repaired = 0, shaped = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string base = work / ref.m.name;
    auto put = [&](const Files& f) {
        testutil::WriteFile(base + ".dbf", f.dbf);
        testutil::WriteFile(base + ".cdx", f.cdx);
        if (!ref.files.fpt.empty()) testutil::WriteFile(base + ".fpt", f.fpt);
    };
    for (int i = 0; i < copies && failures < 10; ++i) {
        std::string what, tag, problem;
        bool shape = false;
        const Files f = mutator.Next(what, shape);
        shaped += shape ? 1 : 0;
        put(f);
        CSession s(ref.m, base + ".dbf");
        bool ok = s.Run(i % 2 == 1, tag, problem);  // every other copy in exclusive use
        if (!ok && shape) {
            // The leaves' links show a child its parent no longer names: no excuse.
            problem += " (only the shape of a tree was changed)";
        } else if (!ok) {
            ++repaired;
            put(f);  // the copy as it was damaged
            ok = s.Repair(tag, problem);
        }
        errored += s.Errors() > 0 ? 1 : 0;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << name << " copy " << i << " (seed " << seed << "): " << what << "\n  " << problem;
        }
    }
    fox::SetNoteWriter(previous);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %d damaged copies in %.1f s: %d gave errors, %d needed RepairIndex, %d had trees reshaped\n", name,
                copies, secs, errored, repaired, shaped);
}

TEST(FoxFuzz, Speak) { FuzzTable(LoadReference("speak"), 1001, 1000); }
TEST(FoxFuzz, Report) { FuzzTable(LoadReference("report"), 2002, 1000); }
TEST(FoxFuzz, Abonent866) { FuzzTable(LoadReference("abonent866"), 3003, 1000); }

TEST(FoxFuzz, DeepTrees) {
    testutil::TempDir made;
    const Reference ref = DeepReference(made.Path());
    ASSERT_GE(ref.depth, 4u) << "the trees need interior nodes below their roots";
    FuzzTable(ref, 4004, 1000);
}

}  // namespace
