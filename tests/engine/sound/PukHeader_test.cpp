// The recording header: its bytes, its texts, the older layout, and the samples.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "TestUtil.h"
#include "engine/lines/PukHeader.h"

namespace {

// Returns the header's raw in-memory bytes, which the tests compare against the file layout.
std::string Bytes(const PukHeader& h) { return std::string(reinterpret_cast<const char*>(&h), sizeof(h)); }

// Offsets as traced: magic at 0–8, startTime at 8 stored low byte first, duration at 12, site at
// 16–116 in CP1251 and channel at 116–216. Then line at 216, byte 217, call type at 218 and number
// at 219–319, zeros up to 324, noAutoDel at 324, closedMark at 325, and padding up to 340.
TEST(PukHeader, FieldsLandOnTheirFileOffsets) {
    PukHeader h = PukHeader::MakeNew();
    h.startTime = 0x01020304;
    h.duration = 75;
    h.SetSiteName("Склад");
    h.SetChannelName("Kanal 1");
    h.line = 5;
    h.callType = CALL_TYPE_OUTGOING;
    h.SetNumber("84951234567");
    h.noAutoDel = 1;
    h.closedMark = '+';

    const std::string b = Bytes(h);
    ASSERT_EQ(b.size(), 340u);
    EXPECT_EQ(b.substr(0, 8), "TRW&GLN1");
    EXPECT_EQ(b.substr(8, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(b.substr(12, 4), std::string("\x4B\0\0\0", 4));
    // CP1251 bytes of "Склад", then zeros to the end of the field.
    EXPECT_EQ(b.substr(16, 6), std::string("\xD1\xEA\xEB\xE0\xE4\0", 6));
    EXPECT_EQ(b.substr(22, 94), std::string(94, '\0'));
    EXPECT_EQ(b.substr(116, 8), std::string("Kanal 1\0", 8));
    EXPECT_EQ(b[216], 5);
    EXPECT_EQ(b[217], 0);
    EXPECT_EQ(b[218], 2);
    EXPECT_EQ(b.substr(219, 12), std::string("84951234567\0", 12));
    EXPECT_EQ(b.substr(319, 5), std::string(5, '\0'));
    EXPECT_EQ(b[324], 1);
    EXPECT_EQ(b[325], '+');
    EXPECT_EQ(b.substr(326, 14), std::string(14, '\0'));
    EXPECT_TRUE(h.HasMagic());
    EXPECT_TRUE(h.IsCurrentLayout());
    EXPECT_TRUE(h.IsClosed());
}

// Each text field is 100 bytes: at most 99 code-page bytes plus a NUL. So 150 Cyrillic letters
// keep 99, which read back as 198 UTF-8 bytes.
TEST(PukHeader, TextsKeepNinetyNineCharactersAndComeBackAsUtf8) {
    PukHeader h = PukHeader::MakeNew();
    std::string longCyr;
    for (int i = 0; i < 150; ++i) longCyr += "ж";
    h.SetSiteName(longCyr);
    EXPECT_EQ(h.SiteName().size(), 99u * 2);  // 99 characters, two UTF-8 bytes each
    EXPECT_EQ(h.site[98], '\xE6');
    EXPECT_EQ(h.site[99], '\0');

    std::string number(150, '7');
    h.SetNumber(number);
    EXPECT_EQ(h.Number(), std::string(99, '7'));
    h.SetNumber("12");  // a shorter text clears what the longer one left
    EXPECT_EQ(h.Number(), "12");
    EXPECT_EQ(std::string(h.number + 2, 98), std::string(98, '\0'));

    h.SetChannelName("Линия «2»");
    EXPECT_EQ(h.ChannelName(), "Линия «2»");
    // A field filled to its end without a NUL is read to the end of the field.
    std::memset(h.channel, 'A', sizeof(h.channel));
    EXPECT_EQ(h.ChannelName(), std::string(100, 'A'));
}

// WritePukHeader writes exactly 340 bytes and ReadPukHeader returns them unchanged.
// ReadAnyPukHeader returns the length of the header it read, or 0 for a missing file.
TEST(PukHeader, WrittenAndReadBackThroughAFile) {
    testutil::TempDir dir;
    PukHeader h = PukHeader::MakeNew();
    h.startTime = 1700000000;
    h.duration = 12;
    h.SetSiteName("Не задано");
    h.SetChannelName("Диспетчер");
    h.line = 130;
    h.callType = CALL_TYPE_MISSED;
    h.noAutoDel = 1;

    const std::string p = dir / "a.puk";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(WritePukHeader(f, h));
    std::fclose(f);
    ASSERT_EQ(testutil::ReadFile(p).size(), 340u);

    PukHeader back;
    f = std::fopen(p.c_str(), "rb");
    ASSERT_TRUE(ReadPukHeader(f, back));
    std::fclose(f);
    EXPECT_EQ(Bytes(back), Bytes(h));
    EXPECT_EQ(back.SiteName(), "Не задано");
    EXPECT_EQ(back.ChannelName(), "Диспетчер");

    PukHeader any;
    EXPECT_EQ(ReadAnyPukHeader(p, any), 340u);
    EXPECT_EQ(Bytes(any), Bytes(h));
    EXPECT_EQ(ReadAnyPukHeader(dir / "missing.puk", any), 0u);
}

// The older header is 180 bytes, and the eighth byte of its magic is '.'. ReadAnyPukHeader maps
// its fields into the 340-byte image: a 20-byte site with no NUL is read whole, and the channel is
// converted from the code page. byte57 lands in reserved217, and value160 lands at offsets
// 320–323.
TEST(PukHeader, OlderLayoutIsMappedIntoTheImage) {
    OldPukHeader old;
    std::memset(&old, 0, sizeof(old));
    std::memcpy(old.magic, "TRW&GLN", 7);
    old.layout = '.';
    old.startTime = 1000;
    old.duration = 0;
    std::memcpy(old.site, "ABCDEFGHIJKLMNOPQRST", 20);  // fills its field: no NUL
    std::memcpy(old.channel, "\xCA\xE0\xED\xE0\xEB", 5);  // "Канал"
    old.line = 3;
    old.byte57 = 0x5A;
    old.callType = CALL_TYPE_INCOMING;
    std::memcpy(old.number, "4955012", 7);
    old.value160 = 0x11223344;
    old.noAutoDel = 1;
    old.closedMark = '+';

    testutil::TempDir dir;
    std::string file(reinterpret_cast<const char*>(&old), sizeof(old));
    // Seven sample groups follow the header, so only the header's own 180 bytes are counted as the
    // header.
    file += std::string(5 * 7, '\x80');
    testutil::WriteFile(dir / "old.puk", file);

    PukHeader h;
    ASSERT_EQ(ReadAnyPukHeader(dir / "old.puk", h), 180u);
    EXPECT_FALSE(h.IsCurrentLayout());
    EXPECT_EQ(h.startTime, 1000);
    EXPECT_EQ(h.SiteName(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(h.ChannelName(), "Канал");
    EXPECT_EQ(h.line, 3);
    EXPECT_EQ(h.reserved217, 0x5A);
    EXPECT_EQ(h.callType, CALL_TYPE_INCOMING);
    EXPECT_EQ(h.Number(), "4955012");
    const std::string b = Bytes(h);
    EXPECT_EQ(b.substr(320, 4), std::string("\x44\x33\x22\x11", 4));
    EXPECT_EQ(h.noAutoDel, 1);
    EXPECT_TRUE(h.IsClosed());
}

// Only the current magic gives 340. Any other prefix, even one too short to hold a magic, is taken
// as the 180-byte layout.
TEST(PukHeader, LayoutLengthAndSampleCount) {
    EXPECT_EQ(PukHeaderLength("TRW&GLN1", 8), 340u);
    EXPECT_EQ(PukHeaderLength("TRW&GLN.", 8), 180u);
    EXPECT_EQ(PukHeaderLength("TRW", 3), 180u);

    // Samples come in 5-byte groups of 4 and are counted only for whole groups after the header. A
    // length of 5340 leaves 5000 bytes, which is 1000 groups and 4000 samples. A length of 344
    // leaves 4 bytes and no group, and a length at or below the header gives 0.
    struct Case {
        int64_t length;
        size_t header;
        uint32_t samples;
    } cases[] = {
        {0, 340, 0},   {100, 340, 0}, {339, 340, 0},   {340, 340, 0},        {344, 340, 0},
        {345, 340, 4}, {348, 340, 4}, {5340, 340, 4000}, {180 + 5 * 9, 180, 36}, {-5, 340, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PukSampleCount(c.length, c.header), c.samples) << c.length;
}

// 4003 random 10-bit samples pack into 1000 full 5-byte groups plus 3 bytes for the unfinished
// group, 5003 bytes in all.
TEST(PukSamples, PackAndUnpackRoundTrip) {
    std::mt19937 rng(7);
    std::vector<uint16_t> in(4003);
    for (auto& v : in) v = static_cast<uint16_t>(rng() & 0x3FF);
    std::vector<uint8_t> packed(PukPackedSize(in.size()));
    ASSERT_EQ(PackPukSamples(in.data(), in.size(), packed.data()), packed.size());
    ASSERT_EQ(packed.size(), 1000u * 5 + 3);

    // The packer a recording line uses gives the same bytes, sample by sample.
    PukGroupPacker packer;
    std::vector<uint8_t> byOne(packed.size() + 2);
    size_t pos = 0;
    // Put takes a sample's high 8 bits and low 2 bits and returns how many bytes it wrote. After
    // 4003 samples, three remain in the open group.
    for (uint16_t v : in) pos += packer.Put(static_cast<uint8_t>(v >> 2), static_cast<uint8_t>(v & 3), &byOne[pos]);
    byOne.resize(pos);
    EXPECT_EQ(byOne, packed);
    EXPECT_EQ(packer.inGroup, 3);

    // The three high bytes of the incomplete last group are there, without low bits.
    EXPECT_EQ(packed[5000], in[4000] >> 2);
    EXPECT_EQ(packed[5002], in[4002] >> 2);

    std::vector<uint16_t> out(in.size());
    // Unpacking yields only the 4000 samples from whole groups; the three trailing bytes are
    // ignored.
    ASSERT_EQ(UnpackPukSamples(packed.data(), packed.size(), out.data()), 4000u);
    out.resize(4000);
    EXPECT_EQ(out, std::vector<uint16_t>(in.begin(), in.begin() + 4000));
}

// The first four bytes are the samples' high 8 bits. The fifth byte holds the low 2 bits, with the
// first sample's pair at the top, so 11 00 01 10 makes 0xC6.
TEST(PukSamples, OneGroupBitByBit) {
    // Samples 0x3FF, 0x000, 0x201, 0x102: low bits 11 00 01 10.
    const uint16_t s[4] = {0x3FF, 0x000, 0x201, 0x102};
    uint8_t g[5];
    ASSERT_EQ(PackPukSamples(s, 4, g), 5u);
    const uint8_t expect[5] = {0xFF, 0x00, 0x80, 0x40, 0xC6};
    EXPECT_EQ(std::memcmp(g, expect, 5), 0);

    uint8_t w8[4], w16[8];
    PukGroupTo8(g, w8);
    EXPECT_EQ(std::memcmp(w8, expect, 4), 0);
    // PukGroupTo16 gives signed 16-bit values, low byte first, computed as (v − 512) × 64. For
    // example, 0x201 gives 1 × 64 = 64.
    PukGroupTo16(g, w16);
    auto s16 = [&](int k) { return static_cast<int16_t>(w16[2 * k] | (w16[2 * k + 1] << 8)); };
    EXPECT_EQ(s16(0), (0x3FF - 512) * 64);
    EXPECT_EQ(s16(1), -512 * 64);
    EXPECT_EQ(s16(2), 64);
    EXPECT_EQ(s16(3), (0x102 - 512) * 64);

    // A high byte of 0x80 with zero low bits is 512, the midpoint, so every sample becomes 0.
    const uint8_t silence[5] = {0x80, 0x80, 0x80, 0x80, 0x00};
    PukGroupTo16(silence, w16);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s16(k), 0);
}

}  // namespace
