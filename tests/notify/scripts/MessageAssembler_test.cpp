// A message assembled from fragment files: the data chunk of each file is
// copied as it stands, in the order of the script; broken fragments are
// skipped; nothing is written beyond the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestUtil.h"
#include "notify/scripts/MessageAssembler.h"
#include "platform/DataRoot.h"

namespace {

// A WAV file of 8-bit samples `fill` repeated `count` times (with `extra`
// bytes of another chunk before the data chunk).
std::string Wave(uint8_t fill, int count, int extra = 0) {
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string w = "RIFF" + le32(36 + extra + count) + "WAVE";
    w += "fmt " + le32(16) + std::string("\x01\x00\x01\x00\xE0\x2E\x00\x00\xE0\x2E\x00\x00\x01\x00\x08\x00", 16);
    if (extra > 0) w += "LIST" + le32(extra - 8) + std::string(extra - 8, 'x');
    w += "data" + le32(count) + std::string(count, static_cast<char>(fill));
    return w;
}

class MessageAssemblerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "EXT_DBF/WAVE");
        std::filesystem::create_directories(root / "EXT_DBF/DIGITS");
        SetDataRoot(root.Root());
    }
    void TearDown() override { SetDataRoot(""); }
    void Digit(const std::string& code, const std::string& bytes) {
        testutil::WriteFile(root / ("EXT_DBF/DIGITS/" + code + ".wav"), bytes);
    }
    testutil::TempDir root;
};

TEST_F(MessageAssemblerTest, FragmentsAreJoinedInTheScriptsOrder) {
    testutil::WriteFile(root / "EXT_DBF/WAVE/dolg.wav", Wave(1, 100));
    Digit("11", Wave(2, 50));
    Digit("T3", Wave(3, 60, 20));  // the data chunk after another one (its tag at offset 56)
    Digit("R1", Wave(4, 70));
    std::vector<uint8_t> buffer(1000, 0xEE);
    const int length = AssembleScriptMessage("OPV:\r\nFIL:dolg\r\nSUM:1000\r\n", buffer.data(), 1000);
    ASSERT_EQ(length, 280);
    std::vector<uint8_t> expected;
    for (auto [v, n] : {std::pair{1, 100}, {2, 50}, {3, 60}, {4, 70}}) expected.insert(expected.end(), n, v);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer[280], 0xEE);
}

TEST_F(MessageAssemblerTest, BrokenFragmentsAreSkippedAndTheRestIsAssembled) {
    Digit("16", Wave(5, 10));
    Digit("0F", "not a wave file at all");               // no RIFF
    Digit("50", Wave(6, 0));                             // an empty data chunk
    Digit("45", "RIFF" + std::string(100, 'z'));         // no data tag
    Digit("15", Wave(8, 30, 40));                        // its data tag beyond offset 63: not found
    Digit("70", Wave(7, 20).substr(0, Wave(7, 20).size() - 5));  // cut short: what is there
    std::vector<uint8_t> buffer(100, 0);
    CMessageAssembler a(buffer.data(), 100);
    a.RunExtScript("NUM:0\r\nNUM:100\r\nNUM:5\r\nNUM:40\r\nNUM:10\r\nNUM:7\r\nNUM:9\r\n");  // 90 is missing
    EXPECT_EQ(a.Length(), 25);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(buffer[10], 7);
    EXPECT_FALSE(a.Full());
}

TEST_F(MessageAssemblerTest, AFragmentThatDoesNotFitEndsTheMessageWithoutWritingBeyondTheBuffer) {
    Digit("10", Wave(1, 40));
    Digit("20", Wave(2, 40));
    Digit("30", Wave(3, 10));
    std::vector<uint8_t> buffer(120, 0xEE);
    CMessageAssembler a(buffer.data(), 100, 10);  // from position 10: 90 bytes left
    a.RunExtScript("NUM:1\r\nNUM:2\r\nNUM:1\r\nNUM:3\r\n");
    EXPECT_EQ(a.Length(), 80);
    EXPECT_EQ(a.Position(), 90);
    EXPECT_TRUE(a.Full());
    EXPECT_EQ(buffer[9], 0xEE);
    EXPECT_EQ(buffer[90], 0xEE);  // the short fragment after the one that did not fit is left out too
    a.AppendFill(127, 50);
    EXPECT_EQ(a.Length(), 80);
    for (int i = 100; i < 120; ++i) EXPECT_EQ(buffer[i], 0xEE);
}

TEST_F(MessageAssemblerTest, AnOversizedFragmentIsSkipped) {
    Digit("10", "RIFF" + std::string(CMessageAssembler::kMaxFragmentBytes, 'd'));
    Digit("20", Wave(2, 5));
    std::vector<uint8_t> buffer(100, 0);
    EXPECT_EQ(AssembleScriptMessage("NUM:1\r\nNUM:2\r\n", buffer.data(), 100), 5);
}

}  // namespace
