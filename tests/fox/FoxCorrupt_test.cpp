// Damaged files: a table, a memo file and an index broken in a table of ways.
// Every operation on them ends with an error box or a result, never with a
// crash or an endless loop (this test also runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "TestUtil.h"
#include "fox/CdxFile.h"
#include "fox/CdxTree.h"
#include "fox/Fox.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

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
        for (int i = 0; i < 3000; ++i) {
            EXPECT_TRUE(t.Blank());
            t.m_k = (i * 37) % 1009;
            t.m_s = txt::Format("row %05d ", (i * 13) % 2999) + std::string(i % 20, 'x');
            t.m_t = static_cast<long>(1700000000 + i);
            if (i % 7 == 0) t.m_m = std::string(100 + i % 300, 'm');
            EXPECT_TRUE(t.Append());
        }
        EXPECT_TRUE(t.m_tagK.Index("k"));
        EXPECT_TRUE(t.m_tagS.Index("s"));
        t.Close();
        EXPECT_EQ(boxes.Count(), 0u);
    }
    return dir->Path();
}

void Patch(const std::string& file, int64_t offset, const std::string& bytes) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string Be32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

// Offsets inside the index: the header, the root and a leaf of a tag.
struct TagPlaces {
    uint32_t header = 0, root = 0, leaf = 0, secondLeaf = 0;
    int keyLen = 0;
};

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
        fox::CCdxTree tree(f, h, keyType == 'C' ? ' ' : '\0');
        fox::CdxCursor c;
        EXPECT_TRUE(tree.First(c, code, why));
        p.leaf = c.path.back().page;
        for (int i = 0; i < 400 && c.valid && c.path.back().page == p.leaf; ++i) tree.Step(c, 1, code, why);
        p.secondLeaf = c.path.back().page;
    }
    f.EndRead();
    return p;
}

// Everything a program does with a table; it has to come back.
void UseEverything(const std::string& path) {
    CDoc t;
    if (!t.Open(path)) return;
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

struct Case {
    const char* name;
    std::function<void(const std::string& folder)> damage;
    bool errorExpected;
};

TEST(FoxCorruption, DamagedFilesGiveErrorsNeverCrashes) {
    const std::string& master = Master();
    TagPlaces k = Places(master + "/doc.cdx", "K", 'N');
    TagPlaces s = Places(master + "/doc.cdx", "S", 'C');
    ASSERT_NE(k.root, k.leaf) << "the tag needs interior nodes";
    auto dbf = [](const std::string& d) { return d + "/doc.dbf"; };
    auto cdx = [](const std::string& d) { return d + "/doc.cdx"; };
    auto fpt = [](const std::string& d) { return d + "/doc.fpt"; };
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
        testutil::TempDir work;
        for (const char* f : {"doc.dbf", "doc.cdx", "doc.fpt"})
            std::filesystem::copy_file(master + "/" + f, work.Path() + "/" + f);
        c.damage(work.Path());
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        UseEverything(work / "doc.dbf");
        bool anyError = false;
        for (const auto& r : boxes.Requests()) {
            EXPECT_EQ(r.caption, "LIBFOX");
            anyError = anyError || txt::StartsWith(r.text, "ERROR ");
        }
        if (c.errorExpected) {
            EXPECT_TRUE(anyError) << "no error reported";
        }
    }
}

TEST(FoxCorruption, MemoPointerPastTheEndIsAnError) {
    const std::string& master = Master();
    testutil::TempDir work;
    for (const char* f : {"doc.dbf", "doc.cdx", "doc.fpt"})
        std::filesystem::copy_file(master + "/" + f, work.Path() + "/" + f);
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    FoxSetDefault(work.Path());
    {
        CDoc t;
        ASSERT_TRUE(t.Goto(1)) << (boxes.Count() ? boxes.Texts()[0] : "");  // record 1 has a memo
        ASSERT_FALSE(t.m_m.GetString().empty());
    }
    // Point record 1's memo far past the end, and record 8's just past it.
    std::string data = testutil::ReadFile(work / "doc.dbf");
    uint32_t hl = static_cast<uint8_t>(data[8]) | (static_cast<uint8_t>(data[9]) << 8);
    uint32_t rl = static_cast<uint8_t>(data[10]) | (static_cast<uint8_t>(data[11]) << 8);
    uint32_t memoAt = 1 + 8 + 40 + 8;
    auto size = std::filesystem::file_size(work / "doc.fpt");
    Patch(work / "doc.dbf", hl + memoAt, Le32(0x7FFFFFF0));
    Patch(work / "doc.dbf", hl + 7 * rl + memoAt, Le32(static_cast<uint32_t>(size / 64)));
    CDoc t;
    ASSERT_TRUE(t.Goto(1));
    EXPECT_EQ(t.m_m.GetString(), "");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find("ERROR 7: GetValue: memo pointer"), std::string::npos) << boxes.Texts()[0];
    ASSERT_TRUE(t.Goto(8));
    EXPECT_EQ(t.m_m.GetString(), "");
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(t.m_k.GetLng(), (7 * 37) % 1009);  // the rest of the record reads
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
            uint64_t at = 1024 + rng() % (size - 1024);
            Patch(work / "doc.cdx", static_cast<int64_t>(at), std::string(1 + rng() % 4, static_cast<char>(rng())));
        }
        CScriptedMessageService boxes;
        CMessageServiceScope scope(&boxes);
        UseEverything(work / "doc.dbf");
    }
    SUCCEED();
}

}  // namespace
