/*
 * Checks the CP1251 and CP866 tables in the cp namespace by three routes: a round trip of all 256
 * byte values, a byte-by-byte comparison with glibc's iconv, and a few fixed letters and refusals.
 * The parameterised suite runs its two tests once for each page. IconvByte is the reference side
 * of the comparison and reports an unsupported page with its own marker string, so that case stays
 * apart from a byte with no mapping.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/CodePage.h"
#include "platform/Text.h"

namespace {

// What glibc's converter makes of one byte, or "" when it has no mapping.
std::string IconvByte(const char* from, unsigned char b) {
    // A converter from the named page into UTF-8 is opened and closed again for each byte, so no
    // converter state is carried between calls.
    iconv_t cd = iconv_open("UTF-8", from);
    // iconv_open signals failure with (iconv_t)-1, and this marker lets the caller skip the whole
    // test instead of failing each byte.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "?unsupported";
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    size_t inLeft = 1, outLeft = sizeof out;
    // At most 8 output bytes are allowed for one input byte, which is more than any single
    // character needs in UTF-8.
    size_t rc = iconv(cd, &pin, &inLeft, &pout, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return "";
    return std::string(out, sizeof out - outLeft);
}

class CodePageBytes : public ::testing::TestWithParam<CodePage> {};

TEST_P(CodePageBytes, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // The input holds every byte value 0 to 255 in order, so a single unmapped or doubly mapped
    // byte breaks the equality below.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string utf8 = cp::ToUtf8(GetParam(), all);
    EXPECT_TRUE(txt::IsValidUtf8(utf8));
    // The flag starts false, so the check that follows proves FromUtf8 sets it to true rather than
    // leaving it unchanged.
    bool lossless = false;
    EXPECT_EQ(cp::FromUtf8(GetParam(), utf8, '?', &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST_P(CodePageBytes, EveryByteMatchesTheSystemConverter) {
    const char* name = GetParam() == CodePage::Cp1251 ? "CP1251" : "CP866";
    for (int b = 0; b < 256; ++b) {
        std::string expected = IconvByte(name, static_cast<unsigned char>(b));
        if (expected == "?unsupported") GTEST_SKIP() << "iconv lacks " << name;
        if (expected.empty()) continue;  // a byte the converter leaves unmapped (CP1251 0x98)
        std::string ours = cp::ToUtf8(GetParam(), std::string(1, static_cast<char>(b)));
        EXPECT_EQ(ours, expected) << name << " byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPages, CodePageBytes, ::testing::Values(CodePage::Cp1251, CodePage::Cp866));

TEST(CodePage, KnownLettersAndRefusals) {
    EXPECT_EQ(cp::Utf8ToCp1251("АЯаяЁё№"), "\xC0\xDF\xE0\xFF\xA8\xB8\xB9");
    EXPECT_EQ(cp::Utf8ToCp866("АЯаяЁё№"), "\x80\x9F\xA0\xEF\xF0\xF1\xFC");
    // A character absent from the page makes CanEncode false, while Cyrillic, Latin letters,
    // digits and a hyphen all pass.
    EXPECT_FALSE(cp::CanEncode(CodePage::Cp1251, "日本"));
    EXPECT_TRUE(cp::CanEncode(CodePage::Cp1251, "Пароль-123"));
    // The flag starts true, so the false result shows that the '?' substitution also reports the
    // loss.
    bool lossless = true;
    EXPECT_EQ(cp::FromUtf8(CodePage::Cp1251, "a日b", '?', &lossless), "a?b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(cp::Cp866ToCp1251("\x80\xA0\xF0"), "\xC0\xE0\xA8");
    EXPECT_EQ(cp::Cp1251ToCp866("\xC0\xE0\xA8"), "\x80\xA0\xF0");
}

}  // namespace
