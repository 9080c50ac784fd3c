// Damaged files: a table, a memo file and an index broken in a table of ways.
// Every operation on them ends with an error box or a result, never with a
// crash or an endless loop (this test also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "FoxTestUtil.h"
#include "fox/CdxFile.h"
#include "fox/CdxTree.h"
#include "fox/Fox.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

// A table with a numeric k of width 8, a 40-character s, a T field t of width 8 and a memo m of
// width 4, indexed by tags on k and s. Records lay out as one flag byte followed by the fields in
// this order, so the memo pointer sits at byte 1 + 8 + 40 + 8 = 57.
class CDoc : public CFoxTable {
public:
    explicit CDoc(unsigned mode = UM_DELE | UM_RDWR) : CFoxTable("doc", mode, "k:N:8:0,s:C:40:0,t:T:8:0,m:M:4:0") {}
    CFoxField m_k{this, "K"};
    CFoxField m_s{this, "S"};
    CFoxField m_t{this, "T"};
    CFoxField m_m{this, "M"};
    CFoxIndex m_index{this};
    CFoxTag m_tagK{&m_index, "K"};
    CFoxTag m_tagS{&m_index, "S"};
};

// The same good table for every case.
const std::string& Master() {
    // The static folder lives until the program ends, and the pointer below marks whether the
    // table was built yet. Every test shares one build, and no test changes it: each one copies
    // the files first.
    static testutil::TempDir master;  // removed when the program ends
    static testutil::TempDir* dir = nullptr;
    if (!dir) {
        dir = &master;
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CDoc t(UM_EXCL | UM_RDWR);
        std::string p = (*dir) / "doc";
        EXPECT_TRUE(t.Create(p, UM_EXCL | UM_RDWR));
        EXPECT_TRUE(t.Open(p, UM_EXCL | UM_RDWR));
        // k = (i * 37) % 1009 spreads 3000 rows over 1009 values, giving about three records per
        // key. The x padding varies the text lengths, and only every seventh row, starting with
        // record 1 (i = 0) and record 8 (i = 7), gets a memo.
        for (int i = 0; i < 3000; ++i) {
            EXPECT_TRUE(t.Blank());
            t.m_k = (i * 37) % 1009;
            t.m_s = txt::Format("row %05d ", (i * 13) % 2999) + std::string(i % 20, 'x');
            t.m_t = static_cast<long>(1700000000 + i);
            if (i % 7 == 0) t.m_m = std::string(100 + i % 300, 'm');
            EXPECT_TRUE(t.Append());
        }
        // The tags are built after all the appends, from the finished records.
        EXPECT_TRUE(t.m_tagK.Index("k"));
        EXPECT_TRUE(t.m_tagS.Index("s"));
        t.Close();
        // Building the good table must raise no boxes; otherwise every damage case would start
        // from a bad copy.
        EXPECT_EQ(boxes.Count(), 0u);
    }
    return dir->Path();
}

using foxtest::Be32;
using foxtest::Le16;
using foxtest::Le32;
using foxtest::Patch;

// Offsets inside the index: the header, the root, the first two leaves of a tag
// and the interior node above the first leaf; the key counts of the root and of that node.
struct TagPlaces {
    uint32_t header = 0, root = 0, leaf = 0, secondLeaf = 0, parent = 0;
    int rootCount = 0, parentCount = 0;
    int keyLen = 0;
};

// Reads the tag headers and finds the named tag. The cursor's path from First runs from the root
// (front) to the first leaf (back), and parent is the node just above that leaf. In a two-level
// tree that node is the root itself. If the tag is not found, every field stays 0.
TagPlaces Places(const std::string& cdx, const char* tag, char keyType) {
    TagPlaces p;
    fox::CCdxFile f;
    int code = 0;
    std::string why;
    EXPECT_TRUE(f.Open(cdx, false, false, code, why)) << why;
    EXPECT_TRUE(f.BeginRead(code, why));
    std::vector<fox::CdxTagHeader> tags;
    EXPECT_TRUE(f.ReadTags(tags, code, why)) << why;
    for (auto& h : tags) {
        if (h.name != tag) continue;
        p.header = h.header;
        p.root = h.root;
        p.keyLen = h.keyLen;
        // Character keys are padded with spaces; all other key types are padded with zero bytes.
        fox::CCdxTree tree(f, h, keyType == 'C' ? ' ' : '\0');
        fox::CdxCursor c;
        EXPECT_TRUE(tree.First(c, code, why));
        p.leaf = c.path.back().page;
        p.rootCount = c.path.front().count;
        if (c.path.size() >= 2) {
            p.parent = c.path[c.path.size() - 2].page;
            p.parentCount = c.path[c.path.size() - 2].count;
        }
        // Steps at most 400 times until the cursor leaves the first leaf. A first leaf with more
        // entries than that, or a walk that ends early, leaves secondLeaf equal to leaf, which
        // callers check before relying on it.
        for (int i = 0; i < 400 && c.valid && c.path.back().page == p.leaf; ++i) tree.Step(c, 1, code, why);
        p.secondLeaf = c.path.back().page;
    }
    f.EndRead();
    return p;
}

// Everything a program does with a table; it has to come back.
void UseEverything(const std::string& path) {
    // A table that will not open returns at once; the boxes raised by the failure are what the
    // caller checks.
    CDoc t;
    if (!t.Open(path)) return;
    // The same walks and seeks run through the record order and through both tags. n is never
    // reset, so the forward walk stops after 5000 steps and the backward walk after 10000 steps in
    // total. A damaged index that loops cannot hang the test this way.
    for (CFoxLocate* o : {static_cast<CFoxLocate*>(&t), static_cast<CFoxLocate*>(&t.m_tagK),
                          static_cast<CFoxLocate*>(&t.m_tagS)}) {
        int n = 0;
        for (bool on = o->Rewind(); on && n < 5000; on = o->Next(), ++n) {
            (void)t.m_s.GetString();
            (void)t.m_m.GetString();
            (void)t.m_t.GetLng();
        }
        for (bool on = o->Unwind(); on && n < 10000; on = o->Prev(), ++n) (void)t.m_k.GetLng();
        o->Seek("%", 50.0);
        (void)o->Percent();
        o->Seek(">=", 500L);
        o->Seek("==", "row 00017");
    }
    // An edit of record 5 writes the numeric field, the memo and the index together, and the
    // append below writes new keys. These paths touch the damaged parts when reading alone does
    // not.
    if (t.Goto(5) && t.Edit(0)) {
        t.m_k = 4242;
        t.m_m = "new memo";
        t.Write();
    }
    if (t.Blank()) {
        t.m_k = 1;
        t.m_s = "appended";
        t.Append();
    }
}

// damage changes the copied files in the given folder. With errorExpected false, the case only has
// to run to its end, and its boxes only have to carry the right caption.
struct Case {
    const char* name;
    std::function<void(const std::string& folder)> damage;
    bool errorExpected;
};

TEST(FoxCorruption, DamagedFilesGiveErrorsNeverCrashes) {
    const std::string& master = Master();
    TagPlaces k = Places(master + "/doc.cdx", "K", 'N');
    TagPlaces s = Places(master + "/doc.cdx", "S", 'C');
    // The root patches below assume the K tag has an interior root above separate leaves.
    ASSERT_NE(k.root, k.leaf) << "the tag needs interior nodes";
    auto dbf = [](const std::string& d) { return d + "/doc.dbf"; };
    auto cdx = [](const std::string& d) { return d + "/doc.cdx"; };
    auto fpt = [](const std::string& d) { return d + "/doc.fpt"; };
    // As the cases use them: the table header holds the record count at 4, the header length at 8
    // and the record length at 10, and field descriptors of 32 bytes start at 32. In an index
    // node, the key count sits at +2. Interior entries start at +12, keyLen + 8 bytes each, and
    // their child pointer is the big-endian word at keyLen + 4 within the entry.
    std::vector<Case> cases = {
        {"table cut in the middle of its records", [&](auto d) { std::filesystem::resize_file(dbf(d), 20000); }, true},
        {"table cut inside its header", [&](auto d) { std::filesystem::resize_file(dbf(d), 40); }, true},
        {"table of zero bytes", [&](auto d) { std::filesystem::resize_file(dbf(d), 0); }, true},
        {"unknown table type", [&](auto d) { Patch(dbf(d), 0, "\x99"); }, true},
        {"header length past the end", [&](auto d) { Patch(dbf(d), 8, "\xFF\xFF"); }, true},
        {"record length that does not match", [&](auto d) { Patch(dbf(d), 10, "\x05\x00"); }, true},
        {"record count far too high", [&](auto d) { Patch(dbf(d), 4, "\xFF\xFF\xFF\x7F"); }, true},
        {"field of width zero", [&](auto d) { Patch(dbf(d), 32 + 16, std::string(1, '\0')); }, true},
        {"field list without its end mark", [&](auto d) { Patch(dbf(d), 32 + 4 * 32, "X"); }, true},
        {"memo file cut", [&](auto d) { std::filesystem::resize_file(fpt(d), 600); }, true},
        {"memo file header cut", [&](auto d) { std::filesystem::resize_file(fpt(d), 100); }, true},
        {"memo block size zero", [&](auto d) { Patch(fpt(d), 6, std::string(2, '\0')); }, true},
        {"memo file missing", [&](auto d) { std::filesystem::remove(fpt(d)); }, true},
        {"index missing", [&](auto d) { std::filesystem::remove(cdx(d)); }, true},
        {"index cut to its header", [&](auto d) { std::filesystem::resize_file(cdx(d), 700); }, true},
        {"index cut inside a tag", [&](auto d) { std::filesystem::resize_file(cdx(d), k.leaf + 100); }, true},
        {"tag root outside the index", [&](auto d) { Patch(cdx(d), k.header, Le32(0x7FFFFE00)); }, true},
        {"tag directory points outside", [&](auto d) { Patch(cdx(d), 0, Le32(0x10000000)); }, true},
        {"leaf full of 0xFF", [&](auto d) { Patch(cdx(d), k.leaf, std::string(512, '\xFF')); }, true},
        {"leaf of zeros", [&](auto d) { Patch(cdx(d), s.leaf, std::string(512, '\0')); }, false},
        {"leaf with a huge key count", [&](auto d) { Patch(cdx(d), k.leaf + 2, "\xFF\x7F"); }, true},
        {"leaf with too many bytes per entry", [&](auto d) { Patch(cdx(d), k.leaf + 23, "\x40"); }, true},
        {"leaf entries that overlap the keys", [&](auto d) { Patch(cdx(d), s.leaf + 20, "\x08\x10\x10\x04"); }, true},
        {"interior node points to itself", [&](auto d) { Patch(cdx(d), k.root + 12 + k.keyLen + 4, Be32(k.root)); }, true},
        {"interior node points to the root again",
         [&](auto d) { Patch(cdx(d), k.root + 12 + (k.keyLen + 8) + k.keyLen + 4, Be32(k.root)); }, true},
        {"interior node points outside", [&](auto d) { Patch(cdx(d), k.root + 12 + k.keyLen + 4, Be32(0x40000000)); }, true},
        {"interior node points into a header", [&](auto d) { Patch(cdx(d), k.root + 12 + k.keyLen + 4, Be32(512)); }, true},
        {"two interior entries to one leaf",
         [&](auto d) { Patch(cdx(d), k.root + 12 + (k.keyLen + 8) + k.keyLen + 4, Be32(k.leaf)); }, true},
        {"interior node with bad attributes", [&](auto d) { Patch(cdx(d), k.root, "\x07\x00"); }, true},
        {"leaf claims to be an interior node", [&](auto d) { Patch(cdx(d), k.leaf, "\x00\x00"); }, true},
        {"interior node claims to be a leaf", [&](auto d) { Patch(cdx(d), k.root, "\x03\x00"); }, true},
        {"keys out of order", [&](auto d) { Patch(cdx(d), s.leaf + 512 - 3, "\xFF\xFF\xFF"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the three files in its own folder, so no damage
        // carries over to the next case.
        testutil::TempDir work;
        for (const char* f : {"doc.dbf", "doc.cdx", "doc.fpt"})
            std::filesystem::copy_file(master + "/" + f, work.Path() + "/" + f);
        c.damage(work.Path());
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        UseEverything(work / "doc.dbf");
        bool anyError = false;
        // Every box must carry the library's caption, and any text starting with "ERROR " counts
        // as a reported error.
        for (const auto& r : boxes.Requests()) {
            EXPECT_EQ(r.caption, "LIBFOX");
            anyError = anyError || txt::StartsWith(r.text, "ERROR ");
        }
        if (c.errorExpected) {
            EXPECT_TRUE(anyError) << "no error reported";
        }
    }
}

// An interior node of a tree the engine built that lost entries (its key count
// lowered): the children it no longer names are still linked to their
// neighbours, so walks both ways end in error 6 where they would step over
// them, and a seek of a key of any record finds it or gives error 6, never
// "not found" alone.
TEST(FoxCorruption, InteriorNodesThatLostEntriesGiveTheIndexError) {
    const std::string& master = Master();
    const TagPlaces k = Places(master + "/doc.cdx", "K", 'N');
    const TagPlaces s = Places(master + "/doc.cdx", "S", 'C');
    // The S tag needs a third level, so that the node above its first leaf is not the root.
    ASSERT_NE(s.parent, s.root) << "the tag needs interior nodes below its root";
    struct InteriorCase {
        const char* name;
        bool textTag;  // S, else K
        uint32_t node;
        int count;
    };
    const std::vector<InteriorCase> cases = {
        {"root key count lowered by one", false, k.root, k.rootCount - 1},
        {"root key count set to 1", false, k.root, 1},
        {"root key count lowered by one above interior nodes", true, s.root, s.rootCount - 1},
        {"key count below the root lowered by one", true, s.parent, s.parentCount - 1},
        {"key count below the root set to 1", true, s.parent, 1},
    };
    for (const InteriorCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir work;
        for (const char* f : {"doc.dbf", "doc.cdx", "doc.fpt"})
            std::filesystem::copy_file(master + "/" + f, work.Path() + "/" + f);
        // The key count is the little-endian 16-bit word at node + 2. Lowering it hides the last
        // children from the node, but their links to the neighbouring nodes stay as they were.
        Patch(work / "doc.cdx", c.node + 2, Le16(static_cast<uint32_t>(c.count)));
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        CDoc t;
        ASSERT_TRUE(t.Open(work / "doc.dbf"));
        CFoxTag& tag = c.textTag ? t.m_tagS : t.m_tagK;
        // Looks only at boxes raised since index from, so an error from an earlier step cannot
        // satisfy a later check.
        auto failed = [&](size_t from) {
            for (size_t b = from; b < boxes.Count(); ++b)
                if (txt::StartsWith(boxes.Texts()[b], "ERROR 6: ")) return true;
            return false;
        };
        const long count = t.RecCount();
        size_t from = boxes.Count(), n = 0;
        // Stops after count + 1 steps, so a walk through a damaged tree that loops cannot run
        // forever.
        for (bool on = tag.Rewind(); on && n <= static_cast<size_t>(count); on = tag.Next()) ++n;
        EXPECT_TRUE(failed(from)) << "walked " << n << " of " << count;
        from = boxes.Count();
        n = 0;
        for (bool on = tag.Unwind(); on && n <= static_cast<size_t>(count); on = tag.Prev()) ++n;
        EXPECT_TRUE(failed(from)) << "walked back " << n << " of " << count;
        size_t missed = 0, errors = 0;
        // Seeks each record's own key. A failed seek that comes with no error 6 counts as missed,
        // which must never happen.
        for (long r = 1; r <= count; ++r) {
            ASSERT_TRUE(t.Goto(r));
            const CFoxValue key = tag.KeyValue();
            from = boxes.Count();
            if (tag.Seek("==", key)) continue;
            (failed(from) ? errors : missed) += 1;
        }
        EXPECT_EQ(missed, 0u) << "keys not found without an error";
        EXPECT_GT(errors, 0u);
    }
}

TEST(FoxCorruption, MemoPointerPastTheEndIsAnError) {
    const std::string& master = Master();
    testutil::TempDir work;
    for (const char* f : {"doc.dbf", "doc.cdx", "doc.fpt"})
        std::filesystem::copy_file(master + "/" + f, work.Path() + "/" + f);
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    // With the default folder set to the copy, the tables below are used without an explicit Open;
    // the last line puts it back.
    FoxSetDefault(work.Path());
    {
        CDoc t;
        // Record 1 comes from i = 0, and 0 % 7 == 0, so it has a memo.
        ASSERT_TRUE(t.Goto(1)) << (boxes.Count() ? boxes.Texts()[0] : "");  // record 1 has a memo
        ASSERT_FALSE(t.m_m.GetString().empty());
    }
    // Point record 1's memo far past the end, and record 8's just past it.
    std::string data = testutil::ReadFile(work / "doc.dbf");
    // The header length and the record length are little-endian 16-bit words at bytes 8 and 10 of
    // the table file.
    uint32_t hl = static_cast<uint8_t>(data[8]) | (static_cast<uint8_t>(data[9]) << 8);
    uint32_t rl = static_cast<uint8_t>(data[10]) | (static_cast<uint8_t>(data[11]) << 8);
    uint32_t memoAt = 1 + 8 + 40 + 8;
    auto size = std::filesystem::file_size(work / "doc.fpt");
    // Record 1 starts right after the header, and record 8 starts 7 * rl bytes later.
    Patch(work / "doc.dbf", hl + memoAt, Le32(0x7FFFFFF0));
    Patch(work / "doc.dbf", hl + 7 * rl + memoAt, Le32(static_cast<uint32_t>(size / 64)));
    CDoc t;
    ASSERT_TRUE(t.Goto(1));
    // An unreadable memo gives an empty string and exactly one box, not a crash or garbage text.
    EXPECT_EQ(t.m_m.GetString(), "");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("ERROR 7: GetValue: memo pointer"), std::string::npos) << boxes.Texts()[0];
    ASSERT_TRUE(t.Goto(8));
    EXPECT_EQ(t.m_m.GetString(), "");
    // The second bad pointer raises a second box of its own; the first error does not hide later
    // ones.
    EXPECT_EQ(boxes.Count(), 2u);
    // Record 8 comes from i = 7, so k is 259.
    EXPECT_EQ(t.m_k.GetLng(), (7 * 37) % 1009);  // the rest of the record reads
    // Clears the default folder so later tests do not open tables from this copy.
    FoxSetDefault("");
}

TEST(FoxCorruption, RandomDamageToTheIndexNeverCrashes) {
    const std::string& master = Master();
    std::mt19937 rng(777);
    auto size = std::filesystem::file_size(master + "/doc.cdx");
    for (int round = 0; round < 40; ++round) {
        testutil::TempDir work;
        for (const char* f : {"doc.dbf", "doc.cdx", "doc.fpt"})
            std::filesystem::copy_file(master + "/" + f, work.Path() + "/" + f);
        for (int i = 0; i < 20; ++i) {
            // Patches fall in the bytes from 1024 on, leaving the first 1024 untouched. Each patch
            // is 1 to 4 copies of one random byte, 20 patches per copy, over 40 copies.
            uint64_t at = 1024 + rng() % (size - 1024);
            Patch(work / "doc.cdx", static_cast<int64_t>(at), std::string(1 + rng() % 4, static_cast<char>(rng())));
        }
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        UseEverything(work / "doc.dbf");
    }
    // The only demand is that UseEverything returns, with no crash and no endless loop.
    SUCCEED();
}

// Whether a tag of an index file passes the tree check: what is wrong, or "".
std::string TagDamage(const std::string& cdx, const char* tag, char keyType) {
    fox::CCdxFile f;
    int code = 0;
    std::string why;
    if (!f.Open(cdx, false, false, code, why)) return why;
    std::vector<fox::CdxTagHeader> tags;
    if (!f.ReadTags(tags, code, why)) return why;
    for (auto& h : tags) {
        if (h.name != tag) continue;
        fox::CCdxTree tree(f, h, keyType == 'C' ? ' ' : '\0');
        return tree.Check(nullptr, why) ? std::string() : why;
    }
    return "no such tag";
}

// Damage found by trials on the reference tables; each fixture is a copy with a
// few bytes changed. The call that meets the damage fails with the table's error
// (the box names the table), and an index found damaged is never written: a
// failed append or edit leaves the index file as it was, a link to a node of
// another tag is not followed, and a tag built again does not give away pages it
// cannot tell are its own. A damaged tag is never walked short, nor a key it
// holds sought in vain, without the error: the walks (Walk) end in it both ways,
// and a seek of any key of a record the tag holds finds the key or gives the
// error (Walk, Seek); some seek gives it (Seek).
TEST(FoxCorruption, DamagedReferenceTablesGiveTheTablesError) {
    // Open expects Open itself to fail. Walk and Seek check the named tag, and Append and Edit
    // expect a single write to be refused. Appends adds 200 rows, and Repair runs RepairIndex in
    // exclusive use.
    enum class Act { Open, Walk, Seek, Append, Edit, Appends, Repair };
    struct RefCase {
        const char* name;
        const char* table;
        std::function<void(const std::string& dbf, const std::string& cdx)> damage;
        Act act;
        int code;  // the error expected, 0 none
        // What must hold of the copy afterwards: what is wrong, or "".
        std::function<std::string(const std::string& cdx, foxtest::CReferenceTable& t)> after;
        const char* tag = nullptr;  // the tag walked or sought in
    };
    const std::string ref = foxtest::FixtureDir();
    // Finds the offsets to patch in the unchanged reference indexes. The patches then land on the
    // same offsets in each copy.
    TagPlaces fam = Places(ref + "/report.cdx", "FAM", 'C');
    TagPlaces ochered = Places(ref + "/report.cdx", "OCHERED", 'C');
    TagPlaces smsSend = Places(ref + "/report.cdx", "SMS_SEND", 'T');
    TagPlaces channel = Places(ref + "/speak.cdx", "CHANNEL", 'N');
    TagPlaces channame = Places(ref + "/speak.cdx", "CHANNAME", 'C');
    TagPlaces place = Places(ref + "/speak.cdx", "PLACE", 'C');
    ASSERT_NE(fam.leaf, fam.secondLeaf) << "the tag needs two leaves";
    ASSERT_NE(fam.root, fam.leaf) << "the tag needs an interior node";
    ASSERT_NE(ochered.root, ochered.leaf) << "the tag needs an interior node";
    // A field's type letter in the descriptors: `n` is its 0-based place.
    auto setType = [](const std::string& dbf, int n, char type) { Patch(dbf, 32 + 32 * n + 11, std::string(1, type)); };
    // These are 0-based field places in speak. Each setType case gives a field a type letter that
    // does not match its width, and Open must refuse the table.
    const int comment = 10, noautodel = 7, timestart = 0;  // speak: M 4, L 1, T 8
    // Passes when a walk of every tag gives the record order the manifest expects.
    auto walksExact = [](auto, foxtest::CReferenceTable& t) { return t.WalkDifference(); };
    const std::vector<RefCase> cases = {
        {"leaf free-space field out of range, then an append", "speak",
         [&](auto, auto cdx) { Patch(cdx, channel.leaf + 12, Le16(0xFFFF)); }, Act::Append, FOXERR_BAD_INDEX, {}},
        {"leaf free-space field one too small, then an append", "speak",
         [&](auto, auto cdx) { Patch(cdx, channel.leaf + 12, Le16(262)); }, Act::Append, FOXERR_BAD_INDEX, {}},
        {"leaf free-space field out of range, then an edit of the key", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.secondLeaf + 12, Le16(0xFFFF)); }, Act::Edit, FOXERR_BAD_INDEX, {}},
        {"leaf key count lowered (72 to 1)", "report", [&](auto, auto cdx) { Patch(cdx, fam.leaf + 2, Le16(1)); },
         Act::Walk, FOXERR_BAD_INDEX, {}, "FAM"},
        {"leaf key count lowered by one", "report", [&](auto, auto cdx) { Patch(cdx, fam.leaf + 2, Le16(71)); },
         Act::Walk, FOXERR_BAD_INDEX, {}, "FAM"},
        {"leaf key count raised by one", "report", [&](auto, auto cdx) { Patch(cdx, fam.secondLeaf + 2, Le16(9)); },
         Act::Walk, FOXERR_BAD_INDEX, {}, "FAM"},
        {"leaf entry naming record 0", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.secondLeaf + 24, std::string(2, '\0')); }, Act::Walk,
         FOXERR_BAD_INDEX, {}, "FAM"},
        // The root's second child drops out of the tree, still linked to the first.
        {"interior key count lowered (2 to 1), walks", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.root + 2, Le16(1)); }, Act::Walk, FOXERR_BAD_INDEX, {}, "FAM"},
        {"interior key count lowered (2 to 1), seeks", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.root + 2, Le16(1)); }, Act::Seek, FOXERR_BAD_INDEX, {}, "FAM"},
        {"interior key count of a tag with a FOR condition lowered (2 to 1), walks", "report",
         [&](auto, auto cdx) { Patch(cdx, ochered.root + 2, Le16(1)); }, Act::Walk, FOXERR_BAD_INDEX, {}, "OCHERED"},
        {"interior key count of a tag with a FOR condition lowered (2 to 1), seeks", "report",
         [&](auto, auto cdx) { Patch(cdx, ochered.root + 2, Le16(1)); }, Act::Seek, FOXERR_BAD_INDEX, {}, "OCHERED"},
        // An edit or an append would cut the links to the lost child and so hide it for good.
        {"interior key count lowered (2 to 1), then an edit of the key", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.root + 2, Le16(1)); }, Act::Edit, FOXERR_BAD_INDEX, {}},
        {"interior key count lowered (2 to 1), then an append", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.root + 2, Le16(1)); }, Act::Append, FOXERR_BAD_INDEX, {}},
        {"interior node naming its first child twice", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.root + 12 + (fam.keyLen + 8) + fam.keyLen + 4, Be32(fam.leaf)); },
         Act::Walk, FOXERR_BAD_INDEX, {}, "FAM"},
        {"first leaf's right link cut", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.leaf + 8, Le32(0xFFFFFFFF)); }, Act::Walk, FOXERR_BAD_INDEX, {}, "FAM"},
        {"last leaf's left link cut", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.secondLeaf + 4, Le32(0xFFFFFFFF)); }, Act::Walk, FOXERR_BAD_INDEX, {},
         "FAM"},
        {"last leaf linked to itself on the right", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.secondLeaf + 8, Le32(fam.secondLeaf)); }, Act::Walk, FOXERR_BAD_INDEX, {},
         "FAM"},
        {"leaf linked to another tag's leaf, then appends that split it", "speak",
         [&](auto, auto cdx) { Patch(cdx, channame.leaf + 8, Le32(place.leaf)); }, Act::Appends, FOXERR_BAD_INDEX,
         [&](auto cdx, auto&) { return TagDamage(cdx, "PLACE", 'C'); }},
        {"interior node pointing to another tag's leaf, then RepairIndex", "report",
         [&](auto, auto cdx) { Patch(cdx, fam.root + 12 + fam.keyLen + 4, Be32(smsSend.leaf)); }, Act::Repair, 0,
         walksExact},
        {"free-node list leading to a tag's leaf, then appends that split leaves", "report",
         [&](auto, auto cdx) { Patch(cdx, 4, Le32(smsSend.leaf)); }, Act::Appends, 0, walksExact},
        {"header length one byte short (616 to 615)", "report", [](auto dbf, auto) { Patch(dbf, 8, Le16(615)); },
         Act::Open, FOXERR_NOT_TABLE, {}},
        {"header length 32 bytes short", "report", [](auto dbf, auto) { Patch(dbf, 8, Le16(584)); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
        {"header length one byte long", "report", [](auto dbf, auto) { Patch(dbf, 8, Le16(617)); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
        {"Y field of width 4", "speak", [&](auto dbf, auto) { setType(dbf, comment, 'Y'); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
        {"B field of width 4", "speak", [&](auto dbf, auto) { setType(dbf, comment, 'B'); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
        {"W field of width 1", "speak", [&](auto dbf, auto) { setType(dbf, noautodel, 'W'); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
        {"P field of width 8", "speak", [&](auto dbf, auto) { setType(dbf, timestart, 'P'); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
        {"I field of width 8", "speak", [&](auto dbf, auto) { setType(dbf, timestart, 'I'); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
        {"D field of width 4", "speak", [&](auto dbf, auto) { setType(dbf, comment, 'D'); }, Act::Open,
         FOXERR_NOT_TABLE, {}},
    };
    // New rows with texts of their own in every text field.
    auto appendRows = [](foxtest::CReferenceTable& t, int rows) {
        // Fills only the character fields and stops at the first refused Blank or Append, so a
        // rejected damaged index ends the loop.
        for (int n = 0; n < rows; ++n) {
            if (!t.Blank()) return;
            for (int f = 1; f <= t.FieldCount(); ++f)
                if (t.Field(f).Type() == 'C') t.Field(f) = txt::Format("appended row %03d of the trial %d", n, f);
            if (!t.Append()) return;
        }
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir work;
        foxtest::Manifest m;
        ASSERT_TRUE(foxtest::CopyReference(c.table, work.Path(), m));
        const std::string dbf = work / (m.name + ".dbf"), cdx = work / (m.name + ".cdx");
        c.damage(dbf, cdx);
        // Keeps the damaged index bytes, so a refused write can be checked for leaving them as
        // they were.
        const std::string cdxBefore = testutil::ReadFile(cdx);
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        {
            // RepairIndex needs the table in exclusive use; every other case opens it shared.
            const unsigned mode = c.act == Act::Repair ? UM_EXCL | UM_RDWR : UM_RDWR;
            foxtest::CReferenceTable t(m, mode);
            bool ok = t.Open(dbf, t.DeclaredMode());
            if (c.act == Act::Open) {
                EXPECT_FALSE(ok);
            } else {
                ASSERT_TRUE(ok) << (boxes.Count() ? boxes.Texts()[0] : "");
            }
            if (c.act == Act::Walk || c.act == Act::Seek) {
                size_t n = 0;
                while (n < m.tags.size() && m.tags[n].name != c.tag) ++n;
                ASSERT_LT(n, m.tags.size());
                CFoxTag& tag = *t.tags[n];
                const std::vector<long>& order = m.tags[n].order;
                // Whether the calls since box `from` gave the error expected.
                auto failed = [&](size_t from) {
                    for (size_t b = from; b < boxes.Count(); ++b)
                        if (txt::StartsWith(boxes.Texts()[b], txt::Format("ERROR %d: ", c.code))) return true;
                    return false;
                };
                if (c.act == Act::Walk) {
                    std::vector<long> fwd, back;
                    size_t from = boxes.Count();
                    // Both walks stop after order.size() + 1 records, so a loop through a damaged
                    // tree ends.
                    for (bool on = tag.Rewind(); on && fwd.size() <= order.size(); on = tag.Next())
                        fwd.push_back(tag.RecNo());
                    EXPECT_TRUE(failed(from)) << "walked " << fwd.size() << " of " << order.size();
                    from = boxes.Count();
                    for (bool on = tag.Unwind(); on && back.size() <= order.size(); on = tag.Prev())
                        back.push_back(tag.RecNo());
                    EXPECT_TRUE(failed(from)) << "walked back " << back.size() << " of " << order.size();
                }
                size_t seekErrors = 0;
                // Every record the tag holds is sought by its own key. A miss without the expected
                // error fails the case, whether the act is Walk or Seek.
                for (long r : order) {
                    ASSERT_TRUE(t.Goto(r));
                    const CFoxValue key = tag.KeyValue();
                    const size_t from = boxes.Count();
                    if (tag.Seek("==", key)) continue;
                    EXPECT_TRUE(failed(from)) << "the key of record " << r << " was not found, and no error was shown";
                    seekErrors += failed(from) ? 1 : 0;
                }
                if (c.act == Act::Seek) {
                    EXPECT_GT(seekErrors, 0u);
                }
            } else if (c.act == Act::Append) {
                // The append must fail without adding a record to the table.
                EXPECT_TRUE(t.Blank());
                EXPECT_FALSE(t.Append());
                EXPECT_EQ(t.RecCount(), m.recordCount);
            } else if (c.act == Act::Edit) {
                ASSERT_TRUE(t.Goto(1));
                ASSERT_TRUE(t.Edit(0));
                // The new key leaves its place near the front of FAM, so the write has to remove
                // an entry and insert one far away.
                t.Field(1) = "ЯЯЯ";  // FAM: the key goes to the end of the tag
                EXPECT_FALSE(t.Write());
            } else if (c.act == Act::Appends) {
                appendRows(t, 200);
            } else if (c.act == Act::Repair) {
                EXPECT_GE(t.RepairIndex(), 1);
            }
        }
        // Without an expected error, not a single box may appear. With one, the first box must
        // carry that code and the path of the table file.
        if (c.code == 0) {
            EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
        } else {
            const std::string box = boxes.Count() ? boxes.Texts()[0] : "no error reported";
            EXPECT_TRUE(txt::StartsWith(box, txt::Format("ERROR %d: ", c.code))) << box;
            EXPECT_NE(box.find("TABLE: " + dbf), std::string::npos) << box;
        }
        // A refused append or edit must leave the damaged index untouched, byte for byte.
        if (c.code != 0 && (c.act == Act::Append || c.act == Act::Edit)) {
            EXPECT_TRUE(testutil::ReadFile(cdx) == cdxBefore) << "the damaged index was written";
        }
        // Reopens the copy in shared use, so the check sees what was written to disk rather than
        // state left in the closed table.
        if (c.after) {
            foxtest::CReferenceTable t(m, UM_RDWR);
            ASSERT_TRUE(t.Open(dbf));
            EXPECT_EQ(c.after(cdx, t), "");
        }
    }
}

}  // namespace

// A file cut by a program that ignores the share marks and the locks while the
// table has it open and mapped: the next call that needs what was cut fails
// with the table's error (the box names the table), in shared and in exclusive
// use, and so does the same call once more; nothing reads the map beyond the end
// of the file. The table is the reference table whose tags lie beyond the first
// 4096 bytes of its index.
TEST(FoxCorruption, FilesCutWhileOpenGiveTheTablesError) {
    enum class Act { Seek, Unwind, RecCount, Goto, Append, Edit };
    struct CutCase {
        const char* name;
        bool exclusive;
        bool index;     // the .cdx is cut, else the .dbf
        // For -1 the cut falls at headerLen + 10 * recLen + 7: ten whole records and seven bytes
        // of the eleventh, so record 40 lies beyond it.
        int64_t to;     // bytes left; -1: inside the records (ten and a bit)
        Act act;
        int code;
    };
    const std::vector<CutCase> cases = {
        {"index cut to 4096 bytes, a seek", false, true, 4096, Act::Seek, FOXERR_BAD_INDEX},
        {"index cut to 4096 bytes, the last record", false, true, 4096, Act::Unwind, FOXERR_BAD_INDEX},
        {"index cut to 4096 bytes, an append", false, true, 4096, Act::Append, FOXERR_BAD_INDEX},
        {"index cut inside its header, a seek", false, true, 700, Act::Seek, FOXERR_BAD_INDEX},
        {"index cut to 0 bytes, a seek", false, true, 0, Act::Seek, FOXERR_BAD_INDEX},
        {"index cut to 0 bytes, the record count", false, true, 0, Act::RecCount, FOXERR_BAD_INDEX},
        {"index cut to 4096 bytes in exclusive use, a seek", true, true, 4096, Act::Seek, FOXERR_BAD_INDEX},
        {"index cut to 4096 bytes in exclusive use, the last record", true, true, 4096, Act::Unwind,
         FOXERR_BAD_INDEX},
        {"index cut to 4096 bytes in exclusive use, an append", true, true, 4096, Act::Append, FOXERR_BAD_INDEX},
        {"index cut to 0 bytes in exclusive use, a seek", true, true, 0, Act::Seek, FOXERR_BAD_INDEX},
        {"table cut to 0 bytes, a seek", false, false, 0, Act::Seek, FOXERR_NOT_TABLE},
        {"table cut to 0 bytes, the last record", false, false, 0, Act::Unwind, FOXERR_NOT_TABLE},
        {"table cut to 0 bytes, the record count", false, false, 0, Act::RecCount, FOXERR_NOT_TABLE},
        {"table cut to 0 bytes, an append", false, false, 0, Act::Append, FOXERR_NOT_TABLE},
        {"table cut inside its header, a record", false, false, 100, Act::Goto, FOXERR_READ},
        {"table cut inside its records, a record beyond the cut", false, false, -1, Act::Goto, FOXERR_READ},
        {"table cut to 0 bytes in exclusive use, an append", true, false, 0, Act::Append, FOXERR_NOT_TABLE},
        {"table cut to 0 bytes in exclusive use, a record", true, false, 0, Act::Goto, FOXERR_READ},
        // A write into a file shorter than its count would bring the cut records back as zeros.
        {"table cut inside its records, an append", false, false, -1, Act::Append, FOXERR_NOT_TABLE},
        {"table cut inside its records in exclusive use, an append", true, false, -1, Act::Append, FOXERR_NOT_TABLE},
        {"table cut inside its header, an append", false, false, 100, Act::Append, FOXERR_NOT_TABLE},
        {"table cut inside its records, an edit of a record before the cut", false, false, -1, Act::Edit,
         FOXERR_NOT_TABLE},
        {"table cut inside its records in exclusive use, an edit", true, false, -1, Act::Edit, FOXERR_NOT_TABLE},
        {"table cut inside its header, an edit", false, false, 100, Act::Edit, FOXERR_NOT_TABLE},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir work;
        foxtest::Manifest m;
        ASSERT_TRUE(foxtest::CopyReference("speak", work.Path(), m));
        const std::string dbf = work / "speak.dbf", cdx = work / "speak.cdx";
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        foxtest::CReferenceTable t(m, c.exclusive ? UM_EXCL | UM_RDWR : UM_RDWR);
        ASSERT_TRUE(t.Open(dbf, t.DeclaredMode()));
        CFoxTag& tag = *t.tags.back();  // TIMESTART: its header and nodes lie at the end of the index
        ASSERT_EQ(tag.Name(), "TIMESTART");
        // Every map and cache in use before the cut.
        ASSERT_TRUE(t.Goto(30));
        const CFoxValue key = tag.KeyValue();
        ASSERT_EQ(tag.Seek("==", key), 1);
        ASSERT_TRUE(tag.Unwind());
        ASSERT_TRUE(tag.Seek("==", key));
        ASSERT_EQ(t.RecCount(), m.recordCount);
        // The record is locked and changed before the cut, so only the Write happens after it.
        if (c.act == Act::Edit) {
            // Record 5 is locked and changed before the cut, written after it.
            ASSERT_TRUE(t.Goto(5));
            ASSERT_TRUE(t.Edit(0));
            t.Field(3) = "cut";
        }
        // Nothing may fail before the cut, or the boxes counted later would not come from the cut.
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
        const std::string data = testutil::ReadFile(dbf);
        const int64_t headerLen = static_cast<uint8_t>(data[8]) | (static_cast<uint8_t>(data[9]) << 8);
        const int64_t recLen = static_cast<uint8_t>(data[10]) | (static_cast<uint8_t>(data[11]) << 8);
        const int64_t to = c.to >= 0 ? c.to : headerLen + 10 * recLen + 7;
        // The file is cut while the table still has it open and mapped.
        std::filesystem::resize_file(c.index ? cdx : dbf, static_cast<uintmax_t>(to));
        // Snapshots of the cut files; a refused write must leave both exactly as they are.
        const std::string cutData = testutil::ReadFile(dbf), cutIndex = testutil::ReadFile(cdx);
        // The second round repeats the call, which must fail again with a box of its own and not
        // read stale maps.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first call" : "the same call again");
            const size_t before = boxes.Count();
            switch (c.act) {
                // Each act returns its failure value: no seek, no last record, a count of 0, no
                // record 40, or a refused write.
                case Act::Seek: EXPECT_EQ(tag.Seek("==", key), 0); break;
                case Act::Unwind: EXPECT_FALSE(tag.Unwind()); break;
                case Act::RecCount: EXPECT_EQ(t.RecCount(), 0); break;
                case Act::Goto: EXPECT_FALSE(t.Goto(40)); break;
                case Act::Append:
                    ASSERT_TRUE(t.Blank());
                    t.Field(3) = "cut";
                    EXPECT_FALSE(t.Append());
                    break;
                case Act::Edit: EXPECT_FALSE(t.Write()); break;
            }
            // Each call raises exactly one box, and it must be this call's.
            ASSERT_EQ(boxes.Count(), before + 1);
            const std::string box = boxes.Texts()[before];
            EXPECT_TRUE(txt::StartsWith(box, txt::Format("ERROR %d: ", c.code))) << box;
            EXPECT_NE(box.find("TABLE: " + dbf), std::string::npos) << box;
            // A write refused writes nothing: the cut stays as it was made.
            if (c.act == Act::Append || c.act == Act::Edit) {
                // Byte-for-byte comparisons show that neither file gained or changed a byte.
                EXPECT_TRUE(testutil::ReadFile(dbf) == cutData) << "the table file was written";
                EXPECT_TRUE(testutil::ReadFile(cdx) == cutIndex) << "the index was written";
            }
        }
    }
}
