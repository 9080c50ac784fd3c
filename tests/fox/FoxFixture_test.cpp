// Conformance with the reference tables written by an independent
// implementation: every record and every tag order exactly as the manifests
// say; then the same tables written by this engine read back the same and
// follow the same byte layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "FoxTestUtil.h"
#include "TurkishLocale.h"
#include "fox/CdxFile.h"
#include "fox/CdxTree.h"
#include "fox/Dbf.h"
#include "fox/FoxDate.h"
#include "fox/FoxKey.h"
#include "fox/Fox.h"
#include "fox/Fpt.h"
#include "platform/MessageService.h"

namespace {

using foxtest::Manifest;

// Collects every *.manifest.tsv in the fixture folder, sorted so the tables are always visited in
// the same order. The error code makes a missing folder give an empty list, which
// ManifestsAreThere reports.
std::vector<std::string> ManifestFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(foxtest::FixtureDir(), ec)) {
        std::string n = e.path().filename().string();
        if (txt::EndsWith(n, ".manifest.tsv")) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A table of any structure, with no declared members.
class CAnyTable : public CFoxTable {
public:
    // Passes the structure string straight to CFoxTable, so one class can open any reference
    // table.
    CAnyTable(const std::string& name, unsigned mode, const std::string& stru)
        : CFoxTable(name.c_str(), mode, stru.c_str()) {}
};

// The field's value in the manifest's notation.
std::string ManifestText(CFoxRecord f) {
    // Gives the field in the manifest's notation: C and M as raw text, L as T/F, D as its
    // eight-digit key, and T as "yyyymmdd hh:mm:ss" cut from the 14-digit key (20250203085532
    // becomes "20250203 08:55:32"). Empty dates give "", and other types give their trimmed text.
    CFoxValue v = f.GetValue();
    switch (f.Type()) {
        case 'C':
        case 'M': return v.GetText();
        case 'L': return v.GetLogical() ? "T" : "F";
        case 'D': return v.IsEmpty() ? std::string() : fox::FormatDateKey(v.GetJms());
        case 'T': {
            if (v.IsEmpty()) return std::string();
            std::string k = fox::FormatDateTimeKey(v.GetJms());
            return k.substr(0, 8) + " " + k.substr(8, 2) + ":" + k.substr(10, 2) + ":" + k.substr(12, 2);
        }
        default: return txt::Trim(f.GetString());
    }
}

// Only the name cp866 switches the table to that code page; every other manifest opens with no
// code-page flag.
unsigned CodePageMode(const Manifest& m) { return m.codePage == "cp866" ? UM_CP866 : 0; }

// Checks the record count and each field's name, type and width (the calls are 1-based), then
// visits every manifest record by number and compares its deletion mark and every field.
void ExpectRecords(CFoxTable& t, const Manifest& m) {
    ASSERT_EQ(t.RecCount(), m.recordCount);
    ASSERT_EQ(t.FieldCount(), static_cast<int>(m.fields.size()));
    for (size_t i = 0; i < m.fields.size(); ++i) {
        EXPECT_EQ(FoxField(&t, static_cast<int>(i) + 1), m.fields[i].name);
        EXPECT_EQ(FoxFldType(&t, static_cast<int>(i) + 1), m.fields[i].type);
        EXPECT_EQ(FoxFldWidth(&t, static_cast<int>(i) + 1), m.fields[i].width);
    }
    for (const Manifest::Record& r : m.records) {
        ASSERT_TRUE(t.Goto(r.recno));
        EXPECT_EQ(t.Deleted(), r.deleted) << "record " << r.recno;
        for (size_t i = 0; i < m.fields.size(); ++i)
            EXPECT_EQ(ManifestText(t.Field(static_cast<int>(i) + 1)), r.values[i])
                << m.name << " record " << r.recno << " field " << m.fields[i].name;
    }
}

// For each tag, binds an index and tag to the table and reopens it read-only. It then checks the
// key and FOR expressions, the order read forwards and the order read backwards, and that every
// record's key found by an exact seek shows the same key.
void ExpectTagOrders(CFoxTable& t, const Manifest& m) {
    for (const Manifest::Tag& mt : m.tags) {
        SCOPED_TRACE(m.name + " tag " + mt.name);
        CFoxIndex index(&t);
        CFoxTag tag(&index, mt.name.c_str());
        t.Close();  // bind the new tag member on the next open
        ASSERT_TRUE(t.Open(t.Path(), UM_RDONLY | CodePageMode(m)));
        ASSERT_TRUE(tag.Exists());
        EXPECT_EQ(tag.KeyExpr(), mt.keyExpr);
        EXPECT_EQ(tag.ForExpr(), mt.forExpr);
        std::vector<long> order;
        // Rewind returns false when the tag has no entries, so an empty tag gives an empty order.
        for (bool on = tag.Rewind(); on && !tag.Eof(); on = tag.Next()) order.push_back(tag.RecNo());
        EXPECT_EQ(order, mt.order);
        // And backwards from the last record.
        std::vector<long> back;
        // Reads from the last entry back to the first; reversing it must give the forward order
        // again.
        for (bool on = tag.Unwind(); on && !tag.Bof(); on = tag.Prev()) back.push_back(tag.RecNo());
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, mt.order);
        // Every record is found again by its own key.
        for (long rec : mt.order) {
            ASSERT_TRUE(t.Goto(rec));
            CFoxValue key = tag.KeyValue();
            // The seek only has to land on an entry with an equal key; with duplicate keys this
            // may be another record, so only the keys are compared.
            ASSERT_NE(tag.Seek("==", key), 0) << "record " << rec;
            EXPECT_EQ(tag.KeyValue().Display(), key.Display());
        }
    }
}

TEST(FoxFixtures, ManifestsAreThere) {
    ASSERT_FALSE(ManifestFiles().empty()) << "no manifests in " << foxtest::FixtureDir();
}

// Message boxes raised while this scope is active are captured rather than shown, and the run must
// end with none.
void ReadEveryRecordAndEveryTagOrder() {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    for (const std::string& file : ManifestFiles()) {
        Manifest m;
        ASSERT_TRUE(foxtest::LoadManifest(file, m)) << file;
        SCOPED_TRACE(m.name);
        CAnyTable t(m.name, UM_RDONLY | CodePageMode(m), m.FieldSpec());
        ASSERT_TRUE(t.Open(foxtest::FixtureDir() + "/" + m.name + ".dbf", UM_RDONLY | CodePageMode(m)));
        ExpectRecords(t, m);
        ExpectTagOrders(t, m);
    }
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

TEST(FoxFixtures, ReadsEveryRecordAndEveryTagOrder) { ReadEveryRecordAndEveryTagOrder(); }

// Under UM_DELE, both the plain record walk and every tag walk must skip exactly the records the
// manifest marks deleted.
TEST(FoxFixtures, DeletedRecordsAreSkippedUnderUmDele) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    for (const std::string& file : ManifestFiles()) {
        Manifest m;
        ASSERT_TRUE(foxtest::LoadManifest(file, m));
        SCOPED_TRACE(m.name);
        CAnyTable t(m.name, UM_DELE | CodePageMode(m), m.FieldSpec());
        ASSERT_TRUE(t.Open(foxtest::FixtureDir() + "/" + m.name + ".dbf", UM_DELE | CodePageMode(m)));
        std::vector<long> seen, want;
        for (bool on = t.Rewind(); on; on = t.Next()) seen.push_back(t.RecNo());
        for (const auto& r : m.records)
            if (!r.deleted) want.push_back(r.recno);
        EXPECT_EQ(seen, want);
        for (const Manifest::Tag& mt : m.tags) {
            CFoxIndex index(&t);
            CFoxTag tag(&index, mt.name.c_str());
            t.Close();
            ASSERT_TRUE(t.Open(t.Path(), UM_DELE | CodePageMode(m)));
            std::vector<long> got, expect;
            for (bool on = tag.Rewind(); on; on = tag.Next()) got.push_back(tag.RecNo());
            for (long rec : mt.order)
                if (!m.records[static_cast<size_t>(rec - 1)].deleted) expect.push_back(rec);
            EXPECT_EQ(got, expect) << mt.name;
        }
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// ---------------------------------------------------------------- writing

struct RawTable {
    // All bytes before the first record: the file header, the field descriptors and whatever
    // follows them up to the header length.
    std::string header;  // up to the first record
    std::vector<std::string> records;
};

// Reads the record count (little-endian, bytes 4–7), header length (bytes 8–9) and record length
// (bytes 10–11), then slices out each record. With header length 264 and record length 18, record
// 2 starts at byte 282.
RawTable ReadRaw(const std::string& path) {
    std::string data = testutil::ReadFile(path);
    RawTable r;
    uint32_t count = static_cast<uint8_t>(data[4]) | (static_cast<uint8_t>(data[5]) << 8) |
                     (static_cast<uint8_t>(data[6]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(data[7])) << 24);
    uint32_t hl = static_cast<uint8_t>(data[8]) | (static_cast<uint8_t>(data[9]) << 8);
    uint32_t rl = static_cast<uint8_t>(data[10]) | (static_cast<uint8_t>(data[11]) << 8);
    r.header = data.substr(0, hl);
    for (uint32_t i = 0; i < count; ++i) r.records.push_back(data.substr(hl + i * rl, rl));
    return r;
}

// Opens the compound index, finds the tag by case-insensitive name, and collects its (key, record)
// entries while the tree is checked. The tag's header is copied out. An absent tag gives no
// entries and leaves the header untouched.
std::vector<std::pair<std::string, uint32_t>> TagEntries(const std::string& cdxPath, const std::string& tagName,
                                                         char keyType, fox::CdxTagHeader* headerOut) {
    fox::CCdxFile cdx;
    int code = 0;
    std::string why;
    EXPECT_TRUE(cdx.Open(cdxPath, false, true, code, why)) << why;
    EXPECT_TRUE(cdx.BeginRead(code, why));
    std::vector<fox::CdxTagHeader> tags;
    EXPECT_TRUE(cdx.ReadTags(tags, code, why)) << why;
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (fox::CdxTagHeader& h : tags) {
        if (!txt::EqualsNoCase(h.name, tagName)) continue;
        fox::CCdxTree tree(cdx, h, fox::TrailByte(keyType));
        std::string w;
        EXPECT_TRUE(tree.Check(&entries, w)) << tagName << ": " << w;
        if (headerOut) *headerOut = h;
    }
    cdx.EndRead();
    return entries;
}

// Rebuilds a reference table from its manifest: each record is blanked, filled from the manifest
// text converted per field type, marked deleted if needed, and appended. Its record number must
// match the manifest's.
void WriteLikeFixture(const Manifest& m, const std::string& folder) {
    CAnyTable t(m.name, UM_EXCL | UM_RDWR | CodePageMode(m), m.FieldSpec());
    std::string path = folder + "/" + m.name + ".dbf";
    ASSERT_TRUE(t.Create(path, UM_EXCL | UM_RDWR | CodePageMode(m)));
    ASSERT_TRUE(t.Open(path, UM_EXCL | UM_RDWR | CodePageMode(m)));
    for (const Manifest::Record& r : m.records) {
        ASSERT_TRUE(t.Blank());
        for (size_t i = 0; i < m.fields.size(); ++i) {
            CFoxRecord f = t.Field(static_cast<int>(i) + 1);
            const std::string& v = r.values[i];
            switch (m.fields[i].type) {
                case 'N':
                case 'I': f = txt::Atof(v); break;
                case 'L': f = v == "T"; break;
                case 'D':
                case 'T': {
                    int64_t jms = 0;
                    ASSERT_TRUE(fox::ParseDateTime(v, jms)) << v;
                    f = CFoxValue::FromJms(m.fields[i].type, jms);
                    break;
                }
                default: f = v; break;
            }
        }
        if (r.deleted) {
            // The mark is set on the blank record before Append, so the record is written already
            // deleted.
            ASSERT_TRUE(t.Delete(1));
        }
        ASSERT_TRUE(t.Append());
        ASSERT_EQ(t.RecNo(), r.recno);
    }
    std::vector<Manifest::Tag> byNumber = m.tags;
    // Tags are built in the order of their numbers so their headers take the same places as in the
    // reference index.
    std::sort(byNumber.begin(), byNumber.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    for (const Manifest::Tag& mt : byNumber) {
        CFoxIndex index(&t);
        CFoxTag tag(&index, mt.name.c_str());
        // A key length is passed only for character keys; 0 is passed for every other key type.
        ASSERT_TRUE(tag.Index(mt.keyExpr, mt.forExpr, mt.descending, mt.keyType == 'C' ? mt.keyLen : 0)) << mt.name;
    }
    t.Close();
}

// The field descriptor (32 bytes) of field `n` (1-based) in a table file.
std::string Descriptor(const std::string& dbf, size_t n) { return dbf.substr(32 * n, 32); }

// A new table of every field type the engine writes gets, field by field, the
// descriptors of the reference tables (name, type, offset, width, decimals and
// flags, byte 18); types no reference table has get what other FoxPro writers
// give them: the binary flag for Integer.
TEST(FoxFixtures, NewTablesHaveTheFieldDescriptorsOfTheReferenceTables) {
    // For each manifest, creates an empty table with the same structure and compares its
    // descriptors byte for byte with the reference. Field types missing from every reference are
    // checked against other writers' flags.
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    testutil::TempDir dir;
    std::map<char, uint8_t> theirFlags;  // by field type, as the reference tables have them
    for (const std::string& file : ManifestFiles()) {
        Manifest m;
        ASSERT_TRUE(foxtest::LoadManifest(file, m));
        SCOPED_TRACE(m.name);
        CAnyTable t(m.name, UM_EXCL | UM_RDWR | CodePageMode(m), m.FieldSpec());
        ASSERT_TRUE(t.Create(dir / (m.name + ".dbf"), UM_EXCL | UM_RDWR | CodePageMode(m)));
        const std::string theirs = testutil::ReadFile(foxtest::FixtureDir() + "/" + m.name + ".dbf");
        const std::string ours = testutil::ReadFile(dir / (m.name + ".dbf"));
        for (size_t i = 1; i <= m.fields.size(); ++i) {
            const char type = m.fields[i - 1].type;
            const std::string a = Descriptor(theirs, i), b = Descriptor(ours, i);
            // The flag byte is compared on its own first, so a mismatch names the flags before the
            // whole descriptor is shown.
            EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(b[18])), static_cast<int>(static_cast<uint8_t>(a[18])))
                << "flags of field " << m.fields[i - 1].name << " (" << type << ")";
            EXPECT_EQ(a, b) << "descriptor of field " << m.fields[i - 1].name << " (" << type << ")";
            // The first flags seen for a type are kept; each later table must agree with them, or
            // the references contradict each other.
            auto [it, added] = theirFlags.emplace(type, static_cast<uint8_t>(a[18]));
            EXPECT_EQ(it->second, static_cast<uint8_t>(a[18])) << "the reference tables disagree on type " << type;
        }
    }
    // Every type the engine creates, in one table.
    const std::map<char, uint8_t> otherWriters = {{'I', 0x04}, {'F', 0x00}};
    CAnyTable all("alltypes", UM_EXCL | UM_RDWR, "c:C:5,n:N:5:0,f:F:8:2,l:L,d:D,t:T,i:I,m:M");
    ASSERT_TRUE(all.Create(dir / "alltypes.dbf", UM_EXCL | UM_RDWR));
    const std::string ours = testutil::ReadFile(dir / "alltypes.dbf");
    const std::string types = "CNFLDTIM";
    for (size_t i = 1; i <= types.size(); ++i) {
        const char type = types[i - 1];
        const uint8_t flags = static_cast<uint8_t>(Descriptor(ours, i)[18]);
        // Byte 11 of a descriptor is the field type, which must match the order given in the
        // structure string.
        ASSERT_EQ(Descriptor(ours, i)[11], type);
        auto ref = theirFlags.find(type);
        if (ref != theirFlags.end()) {
            EXPECT_EQ(static_cast<int>(flags), static_cast<int>(ref->second)) << "type " << type;
        } else {
            ASSERT_TRUE(otherWriters.count(type)) << "no reference for type " << type;
            EXPECT_EQ(static_cast<int>(flags), static_cast<int>(otherWriters.at(type))) << "type " << type;
        }
    }
    // The engine reads back what it wrote with those flags.
    ASSERT_TRUE(all.Open(dir / "alltypes.dbf", UM_EXCL | UM_RDWR));
    ASSERT_TRUE(all.Blank());
    CFoxRecord i = all.Field(all.FieldNo("i"));
    // A negative Integer written and read back shows that the binary-flagged field keeps its sign
    // and full value.
    i = -123456L;
    ASSERT_TRUE(all.Append());
    ASSERT_TRUE(all.Goto(1));
    EXPECT_EQ(all.Field(all.FieldNo("i")).GetLng(), -123456);
    all.Close();
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

// Writes every reference table anew into `dir` and compares the two.
void WriteEveryReferenceTableAndCompare(const testutil::TempDir& dir) {
    // For each manifest, writes the table anew and reads it back against the manifest. It then
    // compares the raw bytes with the reference: header, records, memo contents, memo header,
    // index header and each tag's entries and header.
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    for (const std::string& file : ManifestFiles()) {
        Manifest m;
        ASSERT_TRUE(foxtest::LoadManifest(file, m));
        SCOPED_TRACE(m.name);
        WriteLikeFixture(m, dir.Path());
        std::string ours = dir.Path() + "/" + m.name + ".dbf";
        std::string theirs = foxtest::FixtureDir() + "/" + m.name + ".dbf";
        {
            // Scoped so the table is closed before its files are read raw.
            CAnyTable t(m.name, UM_RDONLY | CodePageMode(m), m.FieldSpec());
            ASSERT_TRUE(t.Open(ours, UM_RDONLY | CodePageMode(m)));
            ExpectRecords(t, m);
            ExpectTagOrders(t, m);
        }
        // Table header and records: the same bytes, but for the date of the last
        // update, the code-page mark (we write it) and the memo block numbers.
        RawTable a = ReadRaw(theirs), b = ReadRaw(ours);
        ASSERT_EQ(a.header.size(), b.header.size());
        std::string ha = a.header, hb = b.header;
        // Bytes 1–3 (last-update date) and 29 (code-page mark) are zeroed in both headers, so only
        // those bytes may differ.
        for (int i : {1, 2, 3, 29}) ha[i] = hb[i] = 0;
        EXPECT_EQ(ha, hb);
        EXPECT_EQ(static_cast<uint8_t>(b.header[29]), m.codePage == "cp866" ? 0x65 : 0xC9);
        ASSERT_EQ(a.records.size(), b.records.size());
        fox::CDbfFile dbf;
        int code = 0;
        std::string why;
        // Opened on the reference only for its field list and memo flag; the rebuilt table has the
        // same structure.
        ASSERT_TRUE(dbf.Open(theirs, false, code, why)) << why;
        fox::CFptFile fa, fb;
        bool memo = dbf.HasMemoFields();
        if (memo) {
            ASSERT_TRUE(fa.Open(foxtest::FixtureDir() + "/" + m.name + ".fpt", false, code, why)) << why;
            ASSERT_TRUE(fb.Open(dir.Path() + "/" + m.name + ".fpt", false, code, why)) << why;
        }
        for (size_t r = 0; r < a.records.size(); ++r) {
            std::string ra = a.records[r], rb = b.records[r];
            for (const fox::DbfField& f : dbf.Fields()) {
                if (f.type != 'M') continue;
                // Reads the 4-byte little-endian memo block number at the field's offset in a
                // record.
                auto block = [&](const std::string& rec) {
                    const uint8_t* p = reinterpret_cast<const uint8_t*>(rec.data()) + f.offset;
                    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24));
                };
                std::string ma, mb;
                ASSERT_TRUE(fa.Read(block(ra), ma, code, why)) << why;
                ASSERT_TRUE(fb.Read(block(rb), mb, code, why)) << why;
                EXPECT_EQ(ma, mb) << "memo of record " << r + 1;
                // Block numbers may differ, but a memo that is empty in one table must be empty in
                // the other.
                EXPECT_EQ(block(ra) == 0, block(rb) == 0);
                // Zeroing the block numbers after comparing the memos lets the whole record be
                // compared byte for byte.
                ra.replace(f.offset, 4, 4, '\0');
                rb.replace(f.offset, 4, 4, '\0');
            }
            EXPECT_EQ(ra, rb) << "record " << r + 1;
        }
        // Memo file header: next free block big-endian at 0, block size at 6.
        if (memo) {
            std::string mf = testutil::ReadFile(dir.Path() + "/" + m.name + ".fpt");
            EXPECT_EQ(fb.BlockSize(), fa.BlockSize());
            uint32_t next = (static_cast<uint8_t>(mf[0]) << 24) | (static_cast<uint8_t>(mf[1]) << 16) |
                            (static_cast<uint8_t>(mf[2]) << 8) | static_cast<uint8_t>(mf[3]);
            // The next free block times the block size must equal the file length, so the memo
            // file ends exactly at its next free block.
            EXPECT_EQ(static_cast<uint64_t>(next) * fb.BlockSize(), mf.size());
        }
        // Index: the same file header fields, the same tag headers, the same keys in the same order.
        std::string ca = testutil::ReadFile(foxtest::FixtureDir() + "/" + m.name + ".cdx");
        std::string cb = testutil::ReadFile(dir.Path() + "/" + m.name + ".cdx");
        // Only these two ranges of the index file header are compared; the remaining bytes may
        // differ between the two writers.
        EXPECT_EQ(ca.substr(12, 8), cb.substr(12, 8));
        EXPECT_EQ(ca.substr(502, 10), cb.substr(502, 10));
        for (const Manifest::Tag& mt : m.tags) {
            fox::CdxTagHeader ha2, hb2;
            auto ea = TagEntries(foxtest::FixtureDir() + "/" + m.name + ".cdx", mt.name, mt.keyType, &ha2);
            auto eb = TagEntries(dir.Path() + "/" + m.name + ".cdx", mt.name, mt.keyType, &hb2);
            EXPECT_EQ(ea, eb) << mt.name;
            EXPECT_EQ(ea.size(), static_cast<size_t>(mt.keys));
            EXPECT_EQ(hb2.keyLen, ha2.keyLen);
            EXPECT_EQ(hb2.options, ha2.options);
            EXPECT_EQ(hb2.descending, ha2.descending);
            EXPECT_EQ(hb2.keyExpr, ha2.keyExpr);
            EXPECT_EQ(hb2.forExpr, ha2.forExpr);
            // Each tag header sits at its recorded offset, and only bytes from 12 on of its first
            // 20 are compared. The ranges at +502 and the 512 bytes at +512 must also match.
            std::string pa = ca.substr(ha2.header, 20), pb = cb.substr(hb2.header, 20);
            EXPECT_EQ(pa.substr(12), pb.substr(12)) << "tag header fields of " << mt.name;
            EXPECT_EQ(ca.substr(ha2.header + 502, 10), cb.substr(hb2.header + 502, 10)) << mt.name;
            EXPECT_EQ(ca.substr(ha2.header + 512, 512), cb.substr(hb2.header + 512, 512)) << mt.name;
        }
    }
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

TEST(FoxFixtures, TablesWrittenByTheEngineReadBackTheSameInTheSameLayout) {
    testutil::TempDir dir;
    WriteEveryReferenceTableAndCompare(dir);
}

// Under a Turkish locale the C library upper-cases "i" to itself and writes
// numbers with a decimal comma. The engine's names, key expressions and the
// numbers it stores do not follow the locale: every reference table (their key
// expressions hold a lower-case "i") reads, is written and is indexed the same,
// and a number with decimals is stored and read with its point.
TEST(FoxFixtures, TablesReadWriteAndIndexTheSameUnderATurkishLocale) {
    LR_UNDER_TURKISH_LOCALE(turkish);
    ReadEveryRecordAndEveryTagOrder();
    // The temporary folder goes under the build folder's test-work.
    testutil::TempDir dir(testutil::BuildDir() + "/test-work");
    WriteEveryReferenceTableAndCompare(dir);

    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    const std::string path = dir / "prices.dbf";
    {
        // item takes bytes 1–10 and price bytes 11–17, after the deletion mark in byte 0.
        CAnyTable t("prices", UM_EXCL | UM_RDWR, "item:C:10,price:N:7:2");
        ASSERT_TRUE(t.Create(path, UM_EXCL | UM_RDWR));
        ASSERT_TRUE(t.Open(path, UM_EXCL | UM_RDWR));
        CFoxIndex index(&t);
        CFoxTag byPrice(&index, "price");
        ASSERT_TRUE(byPrice.Index("str(price, 7, 2) + item"));
        for (const auto& [item, price] : std::vector<std::pair<std::string, double>>{{"inci", 12.5}, {"iki", 1.25}}) {
            ASSERT_TRUE(t.Blank());
            t.Field(t.FieldNo("item")) = item;
            t.Field(t.FieldNo("price")) = price;
            ASSERT_TRUE(t.Append());
        }
        // The key "   1.25" is STR(price, 7, 2) written with a point; a decimal comma would give a
        // key that no seek for "   1.25iki" finds.
        ASSERT_NE(byPrice.Seek("==", std::string("   1.25iki")), 0);
        EXPECT_EQ(byPrice.RecNo(), 2);
        ASSERT_TRUE(t.Goto(2));
        EXPECT_DOUBLE_EQ(t.Field(t.FieldNo("price")).GetDouble(), 1.25);
        EXPECT_EQ(t.Field(t.FieldNo("price")).GetValue().Display(), "   1.25");
    }
    const RawTable raw = ReadRaw(path);
    ASSERT_EQ(raw.records.size(), 2u);
    // The raw bytes from offset 11 are the stored price, which must have a point even though the
    // locale writes numbers with a comma.
    EXPECT_EQ(raw.records[0].substr(11), "  12.50");
    EXPECT_EQ(raw.records[1].substr(11), "   1.25");
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Texts()[0] : "");
}

}  // namespace
