// WAV files: the reader's chunk walk and errors, its bounds and seeking, the
// writer's sizes, and the voice-message loader.
#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "engine/sound/PukToWav.h"
#include "engine/sound/WavFile.h"

namespace {

// Writes v as four bytes, least significant first, which is the order RIFF sizes and format fields
// use; for example, 10 gives "\x0A\0\0\0".
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Lays out id, then the data length, then the data, and adds one zero pad byte when the length is
// odd so the next chunk starts on an even offset. The size field leaves the pad out: "xyz" makes 4
// + 4 + 3 + 1 = 12 bytes with a size of 3.
std::string Chunk(const std::string& id, const std::string& data) {
    std::string c = id + Le32(static_cast<uint32_t>(data.size())) + data;
    if (data.size() & 1) c.push_back('\0');
    return c;
}

// Builds a 12000 Hz PCM record with the given channel count and keeps only its first 16 bytes, so
// the reader is tested on the shorter record rather than the writer's 18-byte one.
std::string FmtRecord(int bits, int channels = 1) {
    WaveFormat f = WaveFormat::PcmMono(12000, bits);
    f.channels = static_cast<uint16_t>(channels);
    uint8_t r[WaveFormat::kRecordSize];
    f.ToRecord(r);
    return std::string(reinterpret_cast<const char*>(r), 16);  // the 16-byte form many tools write
}

// The RIFF size counts the "WAVE" tag and every chunk after it, which is the file length minus 8.
std::string Riff(const std::string& chunks) { return "RIFF" + Le32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks; }

// The reader has to step over unknown chunks before and between "fmt " and "data", including the
// odd-sized "LIST" and its pad byte, and a chunk after the data must not leak into the samples.
TEST(WavReader, FindsFormatAndDataPastOtherChunks) {
    testutil::TempDir dir;
    const std::string samples = "abcdefghij";
    testutil::WriteFile(dir / "a.wav", Riff(Chunk("LIST", "xyz") + Chunk("fmt ", FmtRecord(8)) + Chunk("junk", "12") +
                                            Chunk("data", samples) + Chunk("LIST", "trailing")));
    CWavReader r;
    ASSERT_EQ(r.Open(dir / "a.wav"), CWavReader::kOk);
    EXPECT_EQ(r.Format().bitsPerSample, 8);
    EXPECT_EQ(r.Format().samplesPerSec, 12000u);
    EXPECT_EQ(r.DataSize(), 10);
    // Open leaves the position on the first sample byte, not on the file start.
    EXPECT_EQ(r.Tell(), r.DataStart());
    uint8_t buf[64];
    ASSERT_EQ(r.Read(buf, sizeof(buf)), 10);  // never past the data chunk
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), samples);
    // A second read at the end of the data chunk gives 0 even though the trailing "LIST" chunk
    // still follows in the file.
    EXPECT_EQ(r.Read(buf, sizeof(buf)), 0);
}

TEST(WavReader, BrokenFilesGiveThePlayersMessages) {
    testutil::TempDir dir;
    // Each case pairs broken bytes with the error code Open must return and the text ErrorText
    // gives for that code. "fmt past end" declares 400 bytes where only 16 follow, and a data
    // chunk that comes before "fmt " counts as no data at all.
    struct Case {
        const char* name;
        std::string bytes;
        CWavReader::Error error;
        const char* text;
    } cases[] = {
        {"not riff", "RIFX" + Le32(4) + "WAVE", CWavReader::kNoRiff, "Error descending into file"},
        {"not wave", "RIFF" + Le32(4) + "AVI ", CWavReader::kNoRiff, "Error descending into file"},
        {"too short", "RIFF", CWavReader::kNoRiff, "Error descending into file"},
        {"no fmt", Riff(Chunk("data", "ab")), CWavReader::kNoFmt, "Error descending in file"},
        {"fmt past end", Riff("fmt " + Le32(400) + FmtRecord(8)), CWavReader::kBadChunk, "Error ascending in File"},
        {"no data", Riff(Chunk("fmt ", FmtRecord(8))), CWavReader::kNoData, "error reading data chunk"},
        {"data before fmt", Riff(Chunk("data", "ab") + Chunk("fmt ", FmtRecord(8))), CWavReader::kNoData,
         "error reading data chunk"},
    };
    for (const auto& c : cases) {
        // Every case writes over the same file name, so no case sees bytes left by an earlier one.
        testutil::WriteFile(dir / "b.wav", c.bytes);
        CWavReader r;
        EXPECT_EQ(r.Open(dir / "b.wav"), c.error) << c.name;
        EXPECT_STREQ(CWavReader::ErrorText(c.error), c.text) << c.name;
        // A failed Open must not leave the reader half open.
        EXPECT_FALSE(r.IsOpen()) << c.name;
    }
    CWavReader r;
    EXPECT_EQ(r.Open(dir / "missing.wav"), CWavReader::kCannotOpen);
    EXPECT_STREQ(CWavReader::ErrorText(CWavReader::kCannotOpen), "unable to open Sound MM File");
}

// The data chunk declares 100000 bytes but only 5 follow, so DataSize is clamped to what the file
// really holds.
TEST(WavReader, DataCutShortByTheFileEndsWithTheFile) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "c.wav", Riff(Chunk("fmt ", FmtRecord(8))) + "data" + Le32(100000) + "12345");
    CWavReader r;
    ASSERT_EQ(r.Open(dir / "c.wav"), CWavReader::kOk);
    EXPECT_EQ(r.DataSize(), 5);
}

TEST(WavReader, SeeksStayInsideTheSamplesAndOnSampleBoundaries) {
    testutil::TempDir dir;
    // A converted recording: the 58-byte header and 100 16-bit samples.
    uint8_t h[kWavHeaderSize];
    BuildWavHeader(h, 100, 2);
    testutil::WriteFile(dir / "s.wav", std::string(reinterpret_cast<char*>(h), sizeof(h)) + std::string(200, '\x11'));
    CWavReader r;
    ASSERT_EQ(r.Open(dir / "s.wav"), CWavReader::kOk);
    // BuildWavHeader with 100 samples of 2 bytes gives 200 data bytes after a 58-byte header, so
    // the samples span file offsets 58 to 258.
    ASSERT_EQ(r.DataStart(), 58);
    struct Case {
        int64_t to, at;
    } cases[] = {{0, 58}, {-1000, 58}, {58, 58}, {59, 58}, {61, 60}, {158, 158}, {258, 258}, {5000, 258}};
    for (const auto& c : cases) {
        r.SeekTo(c.to);
        EXPECT_EQ(r.Tell(), c.at) << c.to;
    }
    uint8_t buf[8];
    // The last case leaves the position at 258, the end of the data, so nothing is left to read.
    EXPECT_EQ(r.Read(buf, sizeof(buf)), 0);
}

// The header is 46 bytes: 12 for RIFF/WAVE, 8 + 18 for the format chunk and 8 for the data chunk
// header. Seven data bytes plus one pad byte make 54, and the RIFF size is 54 - 8 = 46.
TEST(WavWriter, WritesSizesAtTheCloseAndPadsAnOddLength) {
    testutil::TempDir dir;
    CWavWriter w;
    ASSERT_TRUE(w.Create(dir / "w.wav", WaveFormat::PcmMono(12000, 8)));
    const std::string data = "0123456";  // 7 bytes
    ASSERT_TRUE(w.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    ASSERT_TRUE(w.Close());
    const std::string file = testutil::ReadFile(dir / "w.wav");
    ASSERT_EQ(file.size(), 46u + 8);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(4, 4), Le32(46 + 8 - 8));
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    // The writer emits the 18-byte format record, so "data" starts at 12 + 8 + 18 = 38.
    EXPECT_EQ(file.substr(16, 4), Le32(18));
    EXPECT_EQ(file.substr(38, 4), "data");
    // The data size records the 7 real bytes; the pad byte is not counted.
    EXPECT_EQ(file.substr(42, 4), Le32(7));
    EXPECT_EQ(file.substr(46, 7), data);

    CWavReader r;
    ASSERT_EQ(r.Open(dir / "w.wav"), CWavReader::kOk);
    // For 8-bit mono, a sample frame is 1 byte, so bytes per second equal samples per second.
    EXPECT_EQ(r.Format().avgBytesPerSec, 12000u);
    EXPECT_EQ(r.Format().blockAlign, 1);
    EXPECT_EQ(r.DataSize(), 7);
    // Create fails rather than creating the missing folder.
    EXPECT_FALSE(w.Create(dir / "no-folder/w.wav", WaveFormat::PcmMono(12000, 8)));
}

// Only 8-bit mono is accepted. The odd length of 1201 also exercises the pad byte on read.
TEST(VoiceMessage, ReadsEightBitMonoAndRefusesOtherFormats) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "v8.wav", Riff(Chunk("fmt ", FmtRecord(8)) + Chunk("data", std::string(1201, '\x80'))));
    testutil::WriteFile(dir / "v16.wav", Riff(Chunk("fmt ", FmtRecord(16)) + Chunk("data", std::string(10, '\0'))));
    testutil::WriteFile(dir / "st.wav", Riff(Chunk("fmt ", FmtRecord(8, 2)) + Chunk("data", std::string(10, '\0'))));
    std::vector<uint8_t> s;
    std::string err;
    ASSERT_TRUE(ReadVoiceMessage(dir / "v8.wav", s, &err)) << err;
    EXPECT_EQ(s.size(), 1201u);
    EXPECT_FALSE(ReadVoiceMessage(dir / "v16.wav", s, &err));
    // A refused file leaves the output empty, not holding the previous message's samples.
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(ReadVoiceMessage(dir / "st.wav", s, &err));
    EXPECT_FALSE(ReadVoiceMessage(dir / "none.wav", s, &err));
    // For a missing file, err carries the reader's own text for kCannotOpen.
    EXPECT_EQ(err, "unable to open Sound MM File");
}

TEST(WavReader, ReadsTheReferenceSignalRecordings) {
    const std::string file = testutil::TestDataDir("SIGNALS_DIR", "signals") + "/cpt_busy.wav";
    CWavReader r;
    ASSERT_EQ(r.Open(file), CWavReader::kOk) << file;
    EXPECT_EQ(r.Format().bitsPerSample, 16);
    EXPECT_EQ(r.Format().samplesPerSec, 12000u);
    // Data at offset 44 means the file has the plain 44-byte header. More than 12000 bytes of
    // 16-bit samples at 12000 Hz is over half a second of sound.
    EXPECT_EQ(r.DataStart(), 44);
    EXPECT_GT(r.DataSize(), 12000);
}

}  // namespace
