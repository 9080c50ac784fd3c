// Recordings converted to WAV files: the 58-byte header and the samples, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "engine/sound/PukToWav.h"

namespace {

// Reads a little-endian 32-bit value at `at`. The top byte is widened to uint32_t before the shift
// by 24, because a byte of 0x80 or more promoted to int and shifted there would overflow a signed
// int.
uint32_t U32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
           (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
// Reads a little-endian 16-bit value at `at`; the shifted byte fits in int, so no widening is
// needed.
uint16_t U16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// A recording: a header of the given layout, then `body` bytes of packed samples.
std::string Recording(const std::string& body, bool oldLayout = false) {
    std::string head;
    // The older layout is 180 zero bytes with a marker at the start; ConvertPukToWav with Detect
    // reports a header length of 180 for it.
    if (oldLayout) {
        head.assign(180, '\0');
        head.replace(0, 8, "TRW&GLN.");
    } else {
        // The current layout is the raw bytes of a PukHeader; the tests below treat it as 340
        // bytes long.
        PukHeader h = PukHeader::MakeNew();
        h.SetSiteName("Тест");
        head.assign(reinterpret_cast<const char*>(&h), sizeof(h));
    }
    return head + body;
}

std::string RandomBytes(size_t n, unsigned seed) {
    // A fixed seed makes each body the same on every run, so a failing length can be reproduced.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// What a correct converter writes for the samples of `body` (whole groups only),
// computed here independently of the code under test.
std::string ExpectedSamples(const std::string& body, int b) {
    std::string out;
    // Each whole group of 5 bytes gives 4 samples, and 1 to 4 trailing bytes are dropped: 5003
    // bytes give 1000 groups, 4000 samples.
    for (size_t g = 0; g + 5 <= body.size(); g += 5) {
        const auto* p = reinterpret_cast<const uint8_t*>(body.data() + g);
        for (int k = 0; k < 4; ++k) {
            if (b == 1) {
                out.push_back(static_cast<char>(p[k]));
            } else {
                // A 10-bit sample is p[k] as the high 8 bits, with 2 low bits taken from p[4],
                // sample 0 from bits 7-6 down to sample 3 from bits 1-0. With p[0]=0x80 and
                // p[4]=0xC0, v = 512 + 3 = 515 and s = 3 × 64 = 192.
                int v = p[k] * 4 + ((p[4] >> (6 - 2 * k)) & 3);
                // Centring on 512 and multiplying by 64 maps 0..1023 onto -32768..32704, a signed
                // 16-bit range.
                int s = (v - 512) * 64;
                // The low byte goes first, so the sample is written as little-endian two's
                // complement.
                out.push_back(static_cast<char>(s & 0xFF));
                out.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
    }
    return out;
}

void ExpectHeader(const std::string& wav, uint32_t n, uint32_t b) {
    ASSERT_GE(wav.size(), 58u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 58 − 8 = 50, plus the data. For
    // n=4000 and b=2 it is 8050.
    EXPECT_EQ(U32(wav, 4), n * b + 50);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // The fmt chunk is 18 bytes, ending with the zero extra-size field checked at offset 36.
    EXPECT_EQ(U32(wav, 16), 18u);
    EXPECT_EQ(U16(wav, 20), 1);
    EXPECT_EQ(U16(wav, 22), 1);
    EXPECT_EQ(U32(wav, 24), 12000u);
    EXPECT_EQ(U32(wav, 28), 12000u * b);
    EXPECT_EQ(U16(wav, 32), b);
    EXPECT_EQ(U16(wav, 34), 8 * b);
    EXPECT_EQ(U16(wav, 36), 0);
    EXPECT_EQ(wav.substr(38, 4), "fact");
    EXPECT_EQ(U32(wav, 42), 4u);
    // The fact chunk holds the sample count, not the byte count.
    EXPECT_EQ(U32(wav, 46), n);
    EXPECT_EQ(wav.substr(50, 4), "data");
    EXPECT_EQ(U32(wav, 54), n * b);
}

TEST(WavHeader, FiftyEightBytesWithFactChunk) {
    for (int b : {1, 2}) {
        uint8_t h[kWavHeaderSize];
        BuildWavHeader(h, 4000, b);
        std::string s(reinterpret_cast<const char*>(h), sizeof(h));
        ExpectHeader(s, 4000, static_cast<uint32_t>(b));
    }
}

TEST(ExportPukToWav, ConvertsBothSampleSizesAndOddLengthsExactly) {
    testutil::TempDir dir;
    // Body lengths: whole groups, an incomplete last group (1 to 4 extra bytes),
    // more than one conversion piece (256000 bytes) with and without a remainder.
    const size_t lengths[] = {5000, 5001, 5003, 5004, 256000, 256000 + 5 * 3 + 2, 3 * 256000 + 40};
    unsigned seed = 1;
    for (size_t len : lengths) {
        const std::string body = RandomBytes(len, seed++);
        const std::string src = dir / "rec.puk";
        testutil::WriteFile(src, Recording(body));
        for (int b : {1, 2}) {
            const std::string dst = dir / "out.wav";
            ASSERT_TRUE(ExportPukToWav(b, src, dst)) << len;
            const std::string wav = testutil::ReadFile(dst);
            // Only whole groups count: 256017 bytes give 51203 groups, 204812 samples.
            const uint32_t n = static_cast<uint32_t>(len / 5 * 4);
            ExpectHeader(wav, n, static_cast<uint32_t>(b));
            // A size check first keeps the byte comparison from running on a truncated file.
            ASSERT_EQ(wav.size(), 58 + n * static_cast<size_t>(b)) << len << " b=" << b;
            EXPECT_TRUE(wav.substr(58) == ExpectedSamples(body, b)) << len << " b=" << b;
        }
    }
}

TEST(ExportPukToWav, ThousandGroupsGiveTheDocumentedSizes) {
    testutil::TempDir dir;
    // 5000 bytes are 1000 groups, so 4000 samples: 4000 bytes at 8 bits and 8000 at 16.
    testutil::WriteFile(dir / "r.puk", Recording(std::string(5000, '\x80')));
    ASSERT_TRUE(ExportPukToWav(1, dir / "r.puk", dir / "a.wav"));
    ASSERT_TRUE(ExportPukToWav(2, dir / "r.puk", dir / "b.wav"));
    EXPECT_EQ(testutil::ReadFile(dir / "a.wav").size(), 58u + 4000);
    EXPECT_EQ(testutil::ReadFile(dir / "b.wav").size(), 58u + 8000);
}

TEST(ExportPukToWav, RecordingNotLongerThanItsHeaderGivesNoSamples) {
    testutil::TempDir dir;
    // Shorter than the header, exactly the header, and the header with an incomplete group.
    for (size_t size : {0u, 100u, 339u, 340u, 344u}) {
        std::string file = Recording(std::string(5, '\x80')).substr(0, size);
        testutil::WriteFile(dir / "short.puk", file);
        for (int b : {1, 2}) {
            // Even an empty source converts successfully, to a header with zero samples.
            ASSERT_TRUE(ExportPukToWav(b, dir / "short.puk", dir / "short.wav")) << size;
            const std::string wav = testutil::ReadFile(dir / "short.wav");
            EXPECT_EQ(wav.size(), 58u) << size;
            ExpectHeader(wav, 0, static_cast<uint32_t>(b));
        }
    }
}

TEST(ExportPukToWav, RefusesWhatItCannotConvert) {
    testutil::TempDir dir;
    // A missing source, a sample size of 3 and a missing destination folder all fail. The first
    // two leave no output file behind.
    EXPECT_FALSE(ExportPukToWav(1, dir / "missing.puk", dir / "x.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
    testutil::WriteFile(dir / "r.puk", Recording(std::string(50, '\x80')));
    EXPECT_FALSE(ExportPukToWav(3, dir / "r.puk", dir / "x.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
    EXPECT_FALSE(ExportPukToWav(1, dir / "r.puk", dir / "no-such-folder/x.wav"));

    // The viewer tells a missing recording (nothing shown) from a WAV file it cannot create.
    PukConvertResult r;
    EXPECT_FALSE(ConvertPukToWav(dir / "missing.puk", dir / "x.wav", 2, PukLayout::Detect, &r));
    EXPECT_EQ(r.status, PukConvertResult::kSourceNotOpened);
    EXPECT_FALSE(ConvertPukToWav(dir / "r.puk", dir / "no-such-folder/x.wav", 2, PukLayout::Detect, &r));
    EXPECT_EQ(r.status, PukConvertResult::kCannotCreate);
    EXPECT_TRUE(ConvertPukToWav(dir / "r.puk", dir / "x.wav", 2, PukLayout::Detect, &r));
    EXPECT_EQ(r.status, PukConvertResult::kOk);
    // 50 body bytes are 10 groups, so 40 samples.
    EXPECT_EQ(r.samples, 40u);
}

TEST(ExportPukToWav, ReplacesAnExistingFileAndTakesProgramPaths) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "ZVUK/20240101/1200001.puk", Recording(std::string(10, '\x80')));
    // The 100000-byte file ends up 66 bytes long, which shows the output is truncated rather than
    // overwritten in place.
    testutil::WriteFile(dir / "out.wav", std::string(100000, 'x'));
    // Backslashes and another case, as the programs write their paths.
    ASSERT_TRUE(ExportPukToWav(1, dir.Path() + "\\zvuk\\20240101\\1200001.puk", dir.Path() + "\\out.wav"));
    const std::string wav = testutil::ReadFile(dir / "out.wav");
    ASSERT_EQ(wav.size(), 58u + 8);
    ExpectHeader(wav, 8, 1);
    // At 8 bits each sample is the group's first four bytes unchanged, here 0x80.
    EXPECT_EQ(wav.substr(58), std::string(8, '\x80'));
}

TEST(ConvertPukToWav, DetectsTheOlderHeaderLayout) {
    testutil::TempDir dir;
    // 57 bytes are 11 whole groups plus 2 extra bytes, so 44 samples.
    const std::string body = RandomBytes(5 * 11 + 2, 99);
    testutil::WriteFile(dir / "old.puk", Recording(body, true));
    PukConvertResult r;
    ASSERT_TRUE(ConvertPukToWav(dir / "old.puk", dir / "old.wav", 2, PukLayout::Detect, &r));
    EXPECT_EQ(r.headerLength, 180u);
    EXPECT_EQ(r.samples, 44u);
    const std::string wav = testutil::ReadFile(dir / "old.wav");
    ExpectHeader(wav, 44, 2);
    EXPECT_EQ(wav.substr(58), ExpectedSamples(body, 2));

    // The same file read as the current layout skips 340 bytes.
    ASSERT_TRUE(ConvertPukToWav(dir / "old.puk", dir / "old.wav", 1, PukLayout::Current, &r));
    EXPECT_EQ(r.headerLength, 340u);
    EXPECT_EQ(r.samples, 0u);
}

}  // namespace
