// Bounded fuzzing of the reference tables: a few thousand copies, each with
// bytes flipped, a file cut, or a header or index page field set to an extreme
// value, are opened, every tag walked both ways, sought in and edited through
// the public classes. A copy either gives an error, or every tag's walk gives
// exactly the records that pass its FOR condition. Damage no reader can see
// without comparing keys with records (an index entry naming another record,
// a record whose FOR value changed) must at least be found by RepairIndex,
// after which the walks are exact. Fixed seeds: a failure names the copy.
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

// The reference table, its bytes and where its index keeps its tag headers.
struct Reference {
    Manifest m;
    Files files;
    std::vector<uint32_t> tagHeaders;
    std::vector<uint32_t> nodes;  // pages of the tag directory and of the tags' trees
};

Reference LoadReference(const std::string& name) {
    Reference r;
    EXPECT_TRUE(foxtest::LoadManifest(foxtest::FixtureDir() + "/" + name + ".manifest.tsv", r.m));
    const std::string base = foxtest::FixtureDir() + "/" + name;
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
    for (uint32_t at = 1024; at + 512 <= r.files.cdx.size(); at += 512) {
        const bool header = std::any_of(r.tagHeaders.begin(), r.tagHeaders.end(),
                                        [&](uint32_t h) { return at == h || at == h + 512; });
        if (!header && static_cast<uint8_t>(r.files.cdx[at]) <= 3 && r.files.cdx[at + 1] == 0) r.nodes.push_back(at);
    }
    EXPECT_FALSE(r.nodes.empty());
    return r;
}

// ---------------------------------------------------------------- mutations

class CMutator {
public:
    CMutator(const Reference& ref, uint32_t seed) : m_ref(ref), m_rng(seed) {}

    // One damaged copy of the reference files; `what` says what was done.
    Files Next(std::string& what) {
        Files f = m_ref.files;
        what.clear();
        int rounds = Pick(10) == 0 ? 2 + static_cast<int>(Pick(2)) : 1;
        for (int i = 0; i < rounds; ++i) MutateOnce(f, what);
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

    void MutateOnce(Files& f, std::string& what) {
        const std::string& d = m_ref.files.dbf;
        const size_t dbfHeader = static_cast<uint8_t>(d[8]) | (static_cast<uint8_t>(d[9]) << 8);
        const size_t recLen = static_cast<uint8_t>(d[10]) | (static_cast<uint8_t>(d[11]) << 8);
        const size_t fields = m_ref.m.fields.size();
        switch (Pick(20)) {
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
            default: {  // a record's field bytes set to extremes
                size_t rec = Pick(static_cast<uint32_t>(m_ref.m.recordCount));
                SetField(f.dbf, "dbf", dbfHeader + rec * recLen + Pick(static_cast<uint32_t>(recLen)), 1, false, what);
                break;
            }
        }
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

void FuzzTable(const char* name, uint32_t seed, int copies) {
    const Reference ref = LoadReference(name);
    ASSERT_FALSE(ref.files.cdx.empty());
    testutil::TempDir work;
    auto previous = fox::SetNoteWriter(KeepNote);
    CMutator mutator(ref, seed);
    int failures = 0, errored = 0, repaired = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string base = work / ref.m.name;
    auto put = [&](const Files& f) {
        testutil::WriteFile(base + ".dbf", f.dbf);
        testutil::WriteFile(base + ".cdx", f.cdx);
        if (!ref.files.fpt.empty()) testutil::WriteFile(base + ".fpt", f.fpt);
    };
    for (int i = 0; i < copies && failures < 10; ++i) {
        std::string what, tag, problem;
        const Files f = mutator.Next(what);
        put(f);
        CSession s(ref.m, base + ".dbf");
        bool ok = s.Run(i % 2 == 1, tag, problem);  // every other copy in exclusive use
        if (!ok) {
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
    std::printf("%s: %d damaged copies in %.1f s: %d gave errors, %d needed RepairIndex\n", name, copies, secs, errored,
                repaired);
}

TEST(FoxFuzz, Speak) { FuzzTable("speak", 1001, 1000); }
TEST(FoxFuzz, Report) { FuzzTable("report", 2002, 1000); }
TEST(FoxFuzz, Abonent866) { FuzzTable("abonent866", 3003, 1000); }

}  // namespace
