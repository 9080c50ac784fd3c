// Text helpers with the framework string's behaviour that the programs rely on.
// All text inside the programs is UTF-8; positions and lengths are counted in
// characters (code points), as the single-byte strings of the original counted
// them, so Left/Mid/Find give the same results for Cyrillic text.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace txt {

// atoi: leading blanks, an optional sign, digits; stops at the first non-digit.
// No digits gives 0; a value out of range is clamped.
int Atoi(std::string_view s);
long long Atoll(std::string_view s);
// atof: leading blanks, sign, digits, decimal point, exponent; 0.0 when nothing parses.
// The decimal point is ".", whatever the process's locale.
double Atof(std::string_view s);
// printf's "%.*f" and "%.*g" with a decimal point ".", whatever the process's
// locale (a program's locale may write ","): numbers stored in tables and keys.
std::string FormatFixed(double v, int decimals);
std::string FormatGeneral(double v, int digits);

// Number of characters (code points) of a UTF-8 string.
int Length(std::string_view s);
// Character position of `sub` at or after character `start`, or -1.
int Find(std::string_view s, std::string_view sub, int start = 0);
// Character position of the last `ch`, or -1.
int ReverseFind(std::string_view s, char32_t ch);
// First `n` characters; n <= 0 gives "", n past the end gives the whole string.
std::string Left(std::string_view s, int n);
// Last `n` characters; n <= 0 gives "".
std::string Right(std::string_view s, int n);
// From character `first` to the end; first < 0 counts as 0; past the end gives "".
std::string Mid(std::string_view s, int first);
// `count` characters from `first`; count < 0 counts as 0.
std::string Mid(std::string_view s, int first, int count);

// Trimming of white space (blank, tab, CR, LF, VT, FF).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Trimming of the given characters (ASCII only).
std::string TrimRight(std::string_view s, std::string_view chars);
std::string TrimLeft(std::string_view s, std::string_view chars);

// Case mapping for ASCII and Cyrillic (Ё/ё included); other characters are kept.
std::string MakeUpper(std::string_view s);
std::string MakeLower(std::string_view s);
char32_t ToUpper(char32_t c);
char32_t ToLower(char32_t c);
// Letters and digits of ASCII and their case, the same under every locale (the
// C library's isalpha/toupper follow LC_CTYPE: a Turkish locale upper-cases
// "i" to itself, a single-byte one takes its own letters above 127). Names and
// keywords of tables and of their expressions are ASCII.
inline bool IsAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsAsciiAlnum(char c) { return IsAsciiAlpha(c) || (c >= '0' && c <= '9'); }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Case-insensitive comparison (ASCII and Cyrillic): <0, 0, >0.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Every occurrence of `from` replaced by `to`; returns the number of replacements.
int Replace(std::string& s, std::string_view from, std::string_view to);
std::vector<std::string> Split(std::string_view s, char sep);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

// printf into a string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list ap);
// A running time of `seconds`: "HH:MM:SS" up to 24 hours, "N дней HH:MM:SS" beyond.
std::string RunningTime(int64_t seconds);

// UTF-8 decoding and encoding, strict: every byte that starts no valid
// character (a stray continuation byte, a sequence cut short, an over-long
// form such as C0 AF for "/" or C0 80 for NUL, a surrogate, a value above
// U+10FFFF) decodes as U+FFFD of its own, so that no name becomes another.
std::u32string DecodeUtf8(std::string_view s);
// The character at byte `pos` of `s` (pos < s.size()) into `c`, and `pos`
// past it; false for a byte that starts no valid character (`c` is then
// U+FFFD and `pos` one byte on).
bool DecodeUtf8At(std::string_view s, size_t& pos, char32_t& c);
std::string EncodeUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t c);
// Whether every byte of `s` belongs to a valid character (a U+FFFD written as such is one).
bool IsValidUtf8(std::string_view s);

}  // namespace txt
