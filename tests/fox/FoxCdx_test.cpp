// The compound index under change: many inserts, key changes and removals in
// random order, long keys and many equal keys; after each round every tag holds
// exactly the model's entries in order and the tree keeps its invariants
// (ordered nodes, exact interior keys, linked levels, no empty nodes), and
// freed nodes are used again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "FoxTestUtil.h"
#include "TestUtil.h"
#include "fox/Fox.h"
#include "fox/TableCore.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

class CKeys : public CFoxTable {
public:
    CKeys() : CFoxTable("keys", UM_RDWR, "k:N:8:0,s:C:200:0,on:L:1:0") {}
    CFoxField m_k{this, "K"};
    CFoxField m_s{this, "S"};
    CFoxField m_on{this, "On"};
    CFoxIndex m_index{this};
    CFoxTag m_tagK{&m_index, "K"};
    CFoxTag m_tagS{&m_index, "S"};
    CFoxTag m_tagOn{&m_index, "Onk"};
};

struct Row {
    long k;
    std::string s;
    bool on;
};

using foxtest::Walk;

std::vector<long> ModelOrder(const std::vector<Row>& rows, int which) {
    std::vector<long> recs;
    for (size_t i = 0; i < rows.size(); ++i)
        if (which != 2 || rows[i].on) recs.push_back(static_cast<long>(i) + 1);
    std::stable_sort(recs.begin(), recs.end(), [&](long a, long b) {
        const Row& x = rows[static_cast<size_t>(a - 1)];
        const Row& y = rows[static_cast<size_t>(b - 1)];
        if (which == 1) return x.s < y.s;
        return x.k < y.k;
    });
    return recs;
}

TEST(FoxCdx, RandomChangesKeepEveryTagExact) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    testutil::TempDir dir;
    std::string path = dir / "keys";
    {
        CKeys t;
        ASSERT_TRUE(t.Create(path, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(path, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.m_tagK.Index("k"));
        ASSERT_TRUE(t.m_tagS.Index("s"));
        ASSERT_TRUE(t.m_tagOn.Index("k", "on"));
    }
    CKeys t;
    ASSERT_TRUE(t.Open(path));
    std::mt19937 rng(12345);
    std::vector<Row> rows;
    auto randomText = [&] {
        // Long keys with long common beginnings and many equal ones.
        static const char* stems[] = {"Иванов", "Петров", "Сидоров", "A", ""};
        std::string s = std::string(stems[rng() % 5]) + " " + std::to_string(rng() % 40);
        if (rng() % 4 == 0) s += std::string(150, 'z');
        return s;
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 400; ++i) {
            int op = static_cast<int>(rng() % 10);
            if (op < 5 || rows.empty()) {
                Row r{static_cast<long>(rng() % 300) - 150, randomText(), rng() % 2 == 0};
                ASSERT_TRUE(t.Blank());
                t.m_k = r.k;
                t.m_s = r.s;
                t.m_on = r.on;
                ASSERT_TRUE(t.Append());
                rows.push_back(r);
            } else {
                long rec = static_cast<long>(rng() % rows.size()) + 1;
                Row& r = rows[static_cast<size_t>(rec - 1)];
                ASSERT_TRUE(t.Goto(rec));
                ASSERT_TRUE(t.Edit());
                if (op < 8) {
                    r.k = static_cast<long>(rng() % 300) - 150;
                    r.s = randomText();
                    t.m_k = r.k;
                    t.m_s = r.s;
                }
                r.on = !r.on;  // enters or leaves the FOR tag
                t.m_on = r.on;
                ASSERT_TRUE(t.Write());
            }
        }
        std::string why;
        ASSERT_TRUE(t.Core()->CheckIndex(why)) << "round " << round << ": " << why;
        EXPECT_EQ(Walk(t.m_tagK), ModelOrder(rows, 0)) << "round " << round;
        EXPECT_EQ(Walk(t.m_tagS), ModelOrder(rows, 1)) << "round " << round;
        EXPECT_EQ(Walk(t.m_tagOn), ModelOrder(rows, 2)) << "round " << round;
    }
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

TEST(FoxCdx, EmptiedNodesAreFreedAndUsedAgain) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    testutil::TempDir dir;
    std::string path = dir / "keys";
    {
        CKeys t;
        ASSERT_TRUE(t.Create(path, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(path, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.m_tagOn.Index("s", "on"));
    }
    CKeys t;
    ASSERT_TRUE(t.Open(path));
    for (int i = 0; i < 1500; ++i) {
        ASSERT_TRUE(t.Blank());
        t.m_s = txt::Format("%05d", i) + std::string(100, 'q');
        t.m_on = false;
        ASSERT_TRUE(t.Append());
    }
    auto toggleAll = [&](bool on) {
        for (long r = 1; r <= 1500; ++r) {
            ASSERT_TRUE(t.Goto(r));
            ASSERT_TRUE(t.Edit());
            t.m_on = on;
            ASSERT_TRUE(t.Write());
        }
    };
    toggleAll(true);   // the tag grows to many levels
    toggleAll(false);  // and shrinks to an empty root
    EXPECT_TRUE(Walk(t.m_tagOn).empty());
    auto sizeAfterFirst = std::filesystem::file_size(dir / "keys.cdx");
    for (int cycle = 0; cycle < 3; ++cycle) {
        toggleAll(true);
        EXPECT_EQ(Walk(t.m_tagOn).size(), 1500u);
        toggleAll(false);
    }
    // Later cycles live on the freed nodes: the file does not keep growing.
    EXPECT_LE(std::filesystem::file_size(dir / "keys.cdx"), sizeAfterFirst + 4096);
    std::string why;
    EXPECT_TRUE(t.Core()->CheckIndex(why)) << why;
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace

namespace {

// Keys that arrive in order fill their leaves: appended records whose keys
// continue runs of equal keys (a few channels) or rise (a time) give an index
// about as small as one built at once from the same keys, and still exact.
TEST(FoxCdx, AppendsInKeyOrderFillTheLeaves) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    testutil::TempDir dir;
    const long kRows = 30000;
    std::mt19937 rng(5);
    std::vector<Row> rows;
    for (long i = 0; i < kRows; ++i)
        rows.push_back({static_cast<long>(rng() % 32), txt::Format("%08ld", 100000 + i * 3), rng() % 10 != 0});
    auto fill = [&](const std::string& path, bool tagsFirst) -> std::uintmax_t {
        CKeys t;
        EXPECT_TRUE(t.Create(path, UM_EXCL | UM_RDWR));
        EXPECT_TRUE(t.Open(path, UM_EXCL | UM_RDWR));
        auto tags = [&] {
            EXPECT_TRUE(t.m_tagK.Index("k"));
            EXPECT_TRUE(t.m_tagS.Index("LEFT(s,20)"));
            EXPECT_TRUE(t.m_tagOn.Index("k", "on"));
        };
        if (tagsFirst) tags();
        for (const Row& r : rows) {
            EXPECT_TRUE(t.Blank());
            t.m_k = r.k;
            t.m_s = r.s;
            t.m_on = r.on;
            EXPECT_TRUE(t.Append());
        }
        if (!tagsFirst) tags();
        std::string why;
        EXPECT_TRUE(t.Core()->CheckIndex(why)) << why;
        EXPECT_EQ(Walk(t.m_tagK), ModelOrder(rows, 0));
        EXPECT_EQ(Walk(t.m_tagS), ModelOrder(rows, 1));
        EXPECT_EQ(Walk(t.m_tagOn), ModelOrder(rows, 2));
        t.Close();
        return std::filesystem::file_size(path + ".cdx");
    };
    std::uintmax_t appended = fill(dir / "appended", true);
    std::uintmax_t built = fill(dir / "built", false);
    EXPECT_LE(appended, built + built / 10) << "appended " << appended << " bytes, built at once " << built;
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace

namespace {

// An index of more nodes than the cache keeps: seeks, inserts and removals go on
// while the cache lets leaves go between operations and decodes them again, and
// the tree stays exact.
TEST(FoxCdx, IndexLargerThanTheCacheStaysExact) {
    testutil::TempDir dir;
    const std::string path = dir / "big.cdx";
    int code = 0;
    std::string why;
    ASSERT_TRUE(fox::CCdxFile::Create(path, code, why)) << why;
    fox::CCdxFile f;
    ASSERT_TRUE(f.Open(path, true, true, code, why)) << why;
    // 100-byte keys of random letters: four to a leaf and to an interior node,
    // so 40,000 keys make some 10,000 leaves and 3,300 interior nodes.
    const int kLen = 100;
    std::mt19937 rng(11);
    auto key = [&] {
        std::string k(kLen, ' ');
        for (char& c : k) c = static_cast<char>('A' + rng() % 26);
        return k;
    };
    std::set<std::pair<std::string, uint32_t>> model;
    uint32_t rec = 0;
    while (model.size() < 40000) model.insert({key(), ++rec});
    fox::CdxTagHeader tag;
    tag.name = "BIG";
    tag.keyLen = kLen;
    tag.keyExpr = "k";
    ASSERT_TRUE(f.BeginWrite(code, why)) << why;
    ASSERT_TRUE(f.AddTag(tag, code, why)) << why;
    fox::CCdxTree tree(f, tag, ' ');
    ASSERT_TRUE(tree.Build({model.begin(), model.end()}, code, why)) << why;
    ASSERT_TRUE(f.EndWrite(code, why)) << why;
    ASSERT_GT(f.Size(), 8192 * 512) << "the index must be larger than the cache";
    for (int round = 0; round < 4000; ++round) {
        if (round % 8 == 0) {
            ASSERT_TRUE(f.BeginWrite(code, why)) << why;
            auto victim = model.lower_bound({key(), 0});
            if (round % 16 == 0 && victim != model.end()) {
                bool found = false;
                ASSERT_TRUE(tree.Remove(victim->first, victim->second, found, code, why)) << why;
                EXPECT_TRUE(found);
                model.erase(victim);
            } else {
                std::string k = key();
                ASSERT_TRUE(tree.Insert(k, ++rec, code, why)) << why;
                model.insert({k, rec});
            }
            ASSERT_TRUE(f.EndWrite(code, why)) << why;
            continue;
        }
        auto want = model.lower_bound({key(), 0});
        ASSERT_NE(want, model.end());
        fox::CdxCursor cur;
        ASSERT_TRUE(f.BeginRead(code, why)) << why;
        ASSERT_TRUE(tree.LowerBound(want->first, 0, cur, code, why)) << why;
        f.EndRead();
        ASSERT_TRUE(cur.valid);
        EXPECT_EQ(cur.Key(), want->first);
        EXPECT_EQ(cur.Rec(), want->second);
    }
    std::vector<std::pair<std::string, uint32_t>> held;
    ASSERT_TRUE(f.BeginRead(code, why)) << why;
    EXPECT_TRUE(tree.Check(&held, why)) << why;
    f.EndRead();
    const std::vector<std::pair<std::string, uint32_t>> want(model.begin(), model.end());
    EXPECT_TRUE(held == want) << held.size() << " entries held where " << want.size() << " were inserted";
}

}  // namespace

namespace {

// Open files and maps of this process (/proc/self/fd entries, /proc/self/maps lines).
size_t OpenFds() {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}
size_t Maps() {
    const std::string maps = testutil::ReadFile("/proc/self/maps");
    return static_cast<size_t>(std::count(maps.begin(), maps.end(), '\n'));
}

// Index objects that go without being closed let their file and their map go.
TEST(FoxCdx, AnIndexObjectNotClosedLetsItsFileAndMapGo) {
    testutil::TempDir dir;
    {
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CKeys t;
        ASSERT_TRUE(t.Create(dir / "keys.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(dir / "keys.dbf", UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.m_tagK.Index("k"));
    }
    const size_t fds = OpenFds(), maps = Maps();
    for (int i = 0; i < 300; ++i) {
        fox::CCdxFile f;
        int code = 0;
        std::string why;
        ASSERT_TRUE(f.Open(dir / "keys.cdx", false, true, code, why)) << why;
        ASSERT_TRUE(f.BeginRead(code, why)) << why;  // maps the file
        f.EndRead();
    }
    // Each object left behind would keep one of each; a little room for the
    // test's own allocations (more maps under AddressSanitizer).
    EXPECT_LT(OpenFds(), fds + 30);
    EXPECT_LT(Maps(), maps + 60);
}

}  // namespace
