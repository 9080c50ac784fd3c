/*
 * These tests pin down the txt string helpers: Atoi parsing, positions and slices counted in
 * characters rather than UTF-8 bytes, case-insensitive comparison that covers Cyrillic, strict
 * UTF-8 decoding that replaces bad bytes with U+FFFD, and Format output longer than its buffer.
 * Each table-driven test runs every case and labels a failure with the input or the case name, so
 * one bad case does not hide the others.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/Text.h"

namespace {

struct AtoiCase {
    const char* in;
    int out;
};

// Leading blanks are skipped, one sign is taken, and digits are read up to the first non-digit. No
// digits gives 0, so " - 3" is 0 because the blank after the sign ends the number. Values that
// overflow clamp to the int limits.
TEST(TextAtoi, FollowsTheRuntimeRules) {
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int, so negating it would not give an int.
    const AtoiCase cases[] = {
        {"", 0},         {"42", 42},          {"  42", 42},        {"\t-7x", -7},      {"+5", 5},
        {"12ab34", 12},  {"abc", 0},          {"-", 0},            {" - 3", 0},        {"007", 7},
        {"2147483647", 2147483647},           {"99999999999", 2147483647},             {"-99999999999", -2147483647 - 1},
        {"3.9", 3},      {"22335", 22335},
    };
    // The quotes around the input make empty and blank-only inputs visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(txt::Atoi(c.in), c.out) << '"' << c.in << '"';
}

TEST(TextPositions, CountCharactersNotBytes) {
    // Each Cyrillic letter is two bytes in UTF-8, so the string is 20 bytes but 12 characters.
    const std::string s = "Оповещен abc";  // 8 Cyrillic letters, a blank, 3 Latin
    EXPECT_EQ(txt::Length(s), 12);
    // "abc" starts at character 9, although it starts at byte 17.
    EXPECT_EQ(txt::Find(s, "abc"), 9);
    EXPECT_EQ(txt::Find(s, "вещ"), 3);
    EXPECT_EQ(txt::Find(s, "xyz"), -1);
    // The third argument is the start position. Starting at 1 passes the only "О", which is at 0.
    EXPECT_EQ(txt::Find(s, "О", 1), -1);
    EXPECT_EQ(txt::Find(s, "abc", 100), -1);
    // The result is the index of the last match: in a, \, b, \, c the last backslash is at 3.
    EXPECT_EQ(txt::ReverseFind("a\\b\\c", U'\\'), 3);
    EXPECT_EQ(txt::ReverseFind("abc", U'\\'), -1);
}

struct SliceCase {
    const char* what;
    std::string got;
    std::string want;
};

// Counts are clamped. A negative count gives an empty string, a count past the end is cut to the
// string, and a negative Mid start counts from 0.
TEST(TextSlices, MatchTheFrameworkString) {
    // The string is six letters in 12 bytes. Slicing by bytes would split letters.
    const std::string s = "Привет";
    const SliceCase cases[] = {
        {"Left 3", txt::Left(s, 3), "При"},
        {"Left 0", txt::Left(s, 0), ""},
        {"Left -1", txt::Left(s, -1), ""},
        {"Left past end", txt::Left(s, 50), "Привет"},
        {"Right 2", txt::Right(s, 2), "ет"},
        {"Right 0", txt::Right(s, 0), ""},
        {"Right past end", txt::Right(s, 9), "Привет"},
        {"Mid 2", txt::Mid(s, 2), "ивет"},
        {"Mid negative", txt::Mid(s, -3), "Привет"},
        {"Mid past end", txt::Mid(s, 6), ""},
        {"Mid far past end", txt::Mid(s, 60), ""},
        {"Mid 1,2", txt::Mid(s, 1, 2), "ри"},
        {"Mid count past end", txt::Mid(s, 4, 10), "ет"},
        {"Mid count negative", txt::Mid(s, 1, -1), ""},
        {"Mid start past end", txt::Mid(s, 10, 2), ""},
        {"Trim", txt::Trim(" \t Да \r\n"), "Да"},
        {"TrimLeft", txt::TrimLeft("  x "), "x "},
        {"TrimRight", txt::TrimRight("  x \r\n"), "  x"},
        {"TrimRight chars", txt::TrimRight("12##", "#"), "12"},
        {"Trim empty", txt::Trim("   "), ""},
        {"Upper", txt::MakeUpper("ёлка Abc"), "ЁЛКА ABC"},
        {"Lower", txt::MakeLower("ЁЛКА ABC"), "ёлка abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Ё and ё fold together like the other letters. If one string is a prefix of the other, the
// shorter one orders first.
TEST(TextCompare, IgnoresCaseOfCyrillic) {
    EXPECT_EQ(txt::CompareNoCase("ZVUK", "zvuk"), 0);
    EXPECT_EQ(txt::CompareNoCase("Ёжик", "ёЖИК"), 0);
    EXPECT_LT(txt::CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(txt::CompareNoCase("abcd", "ABC"), 0);
}

TEST(TextUtf8, DecodesInvalidBytesAsReplacement) {
    EXPECT_TRUE(txt::IsValidUtf8("Размещение"));
    EXPECT_FALSE(txt::IsValidUtf8(std::string("\xC0", 1)));
    // A bad byte becomes one U+FFFD and decoding goes on, so the 'z' after it is kept.
    EXPECT_EQ(txt::DecodeUtf8(std::string("a\xFFz")), (std::u32string{U'a', 0xFFFD, U'z'}));
    EXPECT_EQ(txt::EncodeUtf8(txt::DecodeUtf8("Не задано €")), "Не задано €");
}

// Only the shortest form of a character is one: an over-long form, a
// surrogate, a value above U+10FFFF or a sequence cut short gives U+FFFD for
// each of its bytes, never the character a lax decoder would make of it.
TEST(TextUtf8, DecodesStrictly) {
    const char32_t X = 0xFFFD;
    const struct {
        const char* bytes;
        std::u32string chars;
    } cases[] = {
        {"\xC1\x9C", {X, X}},                         // "\"
        {"\xC0\xAF", {X, X}},                         // "/"
        {"\xC0\x80", {X, X}},                         // NUL
        {"\xE0\x80\xAF", {X, X, X}},                  // "/" in three bytes
        {"\xF0\x80\x80\xAF", {X, X, X, X}},           // and in four
        {"\xE0\x9F\xBF", {X, X, X}},                  // U+07FF in three bytes
        {"\xED\xA0\x80", {X, X, X}},                  // the surrogate U+D800
        {"\xED\xBF\xBF", {X, X, X}},                  // U+DFFF
        {"\xF4\x90\x80\x80", {X, X, X, X}},           // U+110000
        {"\xF5\x80\x80\x80", {X, X, X, X}},
        {"\xE2\x82z", {X, X, U'z'}},                  // cut short
        {"\xDF\xBF", {0x7FF}},
        {"\xE0\xA0\x80", {0x800}},
        {"\xED\x9F\xBF", {0xD7FF}},
        {"\xEE\x80\x80", {0xE000}},
        {"\xF0\x90\x80\x80", {0x10000}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\xEF\xBF\xBD", {0xFFFD}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(txt::DecodeUtf8(c.bytes), c.chars) << c.bytes;
        // A case is valid when its expected characters contain no U+FFFD. The only exception is
        // the last case, whose bytes decode to U+FFFD itself.
        const bool valid = c.chars.find(X) == std::u32string::npos || std::string(c.bytes) == "\xEF\xBF\xBD";
        EXPECT_EQ(txt::IsValidUtf8(c.bytes), valid) << c.bytes;
    }
    // A name with an over-long "\" is no CP1251 name: it never becomes one with a "\" in it.
    EXPECT_FALSE(cp::CanEncode(CodePage::Cp1251, "x\xC1\x9Cy"));
    EXPECT_EQ(cp::Utf8ToCp1251("x\xC1\x9Cy").find('\\'), std::string::npos);
}

// The 2000-character argument checks that the result is grown to its full length and not
// truncated.
TEST(TextFormat, GrowsPastItsBuffer) {
    std::string big(2000, 'x');
    EXPECT_EQ(txt::Format("%s|%d", big.c_str(), 5), big + "|5");
    EXPECT_EQ(txt::Format("%02d:%02d", 3, 7), "03:07");
}

}  // namespace
