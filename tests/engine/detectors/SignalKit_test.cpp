// The test-signal kit: its conversions into the recorder's samples and the detectors' forms,
// its WAV reader and its caller-number encodings.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "signalkit/SignalKit.h"

namespace {

using namespace sigkit;

// The table traces each conversion: ToRecorder moves one step per 64 input units, rounding down,
// so 0 and 63 both give 512 while -1 and -64 give 511 and -65 gives 510. The tone form is v / 4 -
// 128, so 516 gives 1. The progress form is one more than the tone form in every row. The FSK form
// is (v - 512) * 64, so 64 comes back as 64 but 63 comes back as 0.
TEST(SignalKit, RecorderSamplesAndDetectorForms) {
    const struct {
        int16_t s;
        uint16_t v;
        int tone, progress, fsk;
    } cases[] = {
        {0, 512, 0, 1, 0},
        {63, 512, 0, 1, 0},
        {64, 513, 0, 1, 64},
        {-1, 511, -1, 0, -64},
        {-64, 511, -1, 0, -64},
        {-65, 510, -1, 0, -128},
        {256, 516, 1, 2, 256},
        {32767, 1023, 127, 128, 32704},
        {-32768, 0, -128, -127, -32768},
    };
    for (const auto& c : cases) {
        const uint16_t v = ToRecorder(c.s);
        EXPECT_EQ(v, c.v) << c.s;
        EXPECT_EQ(ToneForm(v), c.tone) << c.s;
        EXPECT_EQ(ProgressForm(v), c.progress) << c.s;
        EXPECT_EQ(FskForm(v), c.fsk) << c.s;
    }
}

TEST(SignalKit, ReadsWavFilesAndRefusesOtherForms) {
    testutil::TempDir dir;
    // Builds a PCM header at 12000 Hz whose RIFF size counts WAVE (4), the fmt chunk with its
    // header (24), any extra chunk, the data chunk header (8) and dataBytes, which need not match
    // the bytes that follow.
    auto header = [](uint16_t channels, uint16_t bits, const std::string& extraChunk, uint32_t dataBytes) {
        std::string h = "RIFF";
        auto le32 = [&h](uint32_t v) { for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(v >> (8 * i))); };
        auto le16 = [&h](uint16_t v) { for (int i = 0; i < 2; ++i) h.push_back(static_cast<char>(v >> (8 * i))); };
        le32(static_cast<uint32_t>(4 + 24 + extraChunk.size() + 8 + dataBytes));
        h += "WAVEfmt ";
        le32(16);
        le16(1);
        le16(channels);
        le32(12000);
        le32(12000 * channels * bits / 8);
        le16(static_cast<uint16_t>(channels * bits / 8));
        le16(bits);
        h += extraChunk;
        h += "data";
        le32(dataBytes);
        return h;
    };
    const std::string samples("\x01\x00\xff\xff\x00\x80", 6);  // 1, -1, -32768
    // A LIST chunk of odd length (padded) before the data.
    testutil::WriteFile(dir / "ok.wav", header(1, 16, std::string("LIST\x03\x00\x00\x00" "abc\x00", 12), 6) + samples);
    testutil::WriteFile(dir / "stereo.wav", header(2, 16, "", 6) + samples);
    // short.wav declares 600 data bytes but carries 6, stereo.wav has two channels, and text.wav
    // is no RIFF file at all.
    testutil::WriteFile(dir / "short.wav", header(1, 16, "", 600) + samples);
    testutil::WriteFile(dir / "text.wav", "hello");

    Wav wav;
    std::string error;
    ASSERT_TRUE(ReadWav(dir / "ok.wav", wav, error)) << error;
    EXPECT_EQ(wav.rate, 12000);
    EXPECT_EQ(wav.samples, (Audio{1, -1, -32768}));
    for (const char* bad : {"stereo.wav", "short.wav", "text.wav", "missing.wav"}) {
        // Cleared on each pass, so every refusal must set its own message.
        error.clear();
        EXPECT_FALSE(ReadWav(dir / bad, wav, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(SignalKit, CallerNumberEncodings) {
    // The digits go out reversed, three times, joined by '*'. A digit equal to the one before it
    // becomes P, but a run of three gives 5P5, since a P is not compared again. A second argument
    // of 1 gives one copy.
    EXPECT_EQ(MfSequenceFor("1234567"), "7654321*7654321*7654321");
    EXPECT_EQ(MfSequenceFor("4955012"), "210P594*210P594*210P594");
    EXPECT_EQ(MfSequenceFor("5551", 1), "15P5");
    const std::vector<uint8_t> m = SingleDataMessage("03141530", "12");
    // 13 bytes: type, a length of 10 for the 8 + 2 characters, those bytes, and one byte that
    // brings the byte sum to a multiple of 256.
    ASSERT_EQ(m.size(), 13u);
    EXPECT_EQ(m[0], 0x04);
    EXPECT_EQ(m[1], 10);
    unsigned sum = 0;
    for (uint8_t b : m) sum += b;
    EXPECT_EQ(sum % 256, 0u);
    // The expected bits read as 4 alternating bits from 0, then 2 ones, then 0x04 with a 0 start
    // bit, its bits lowest first and a 1 stop bit, then 1 more one.
    const std::vector<uint8_t> bits = CallerIdBits({0x04}, 4, 2, 1);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(FskBits(bits, kBell202).size(), bits.size() * 10);
}

TEST(SignalKit, NoiseIsSeededAndHasItsLevel) {
    const Audio a = Noise(-20, 2000, 42);
    EXPECT_EQ(a, Noise(-20, 2000, 42));
    EXPECT_NE(a, Noise(-20, 2000, 43));
    double power = 0;
    for (int16_t s : a) power += double(s) * s;
    power /= a.size();
    // A sine of that peak has mean power peak squared over 2, and the noise must land within 10%
    // of it.
    const double expected = PeakOf(-20) * PeakOf(-20) / 2;
    EXPECT_NEAR(power / expected, 1.0, 0.1);
}

}  // namespace
