/*
 * UTF-8 string helpers that count in characters instead of bytes, number parsing that ignores the
 * locale, and printf-style formatting into std::string. Find, Left, Right and Mid turn character
 * indexes into byte offsets with ByteOffset, and turn them back with Length. The case functions
 * decode to UTF-32, map each code point and encode again. DecodeUtf8At is the one decoder behind
 * DecodeUtf8 and IsValidUtf8.
 */
#include "platform/Text.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace txt {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Byte offset of character `index` (clamped to the string's end).
size_t ByteOffset(std::string_view s, int index) {
    size_t pos = 0;
    int n = 0;
    while (pos < s.size() && n < index) {
        unsigned char c = static_cast<unsigned char>(s[pos]);
        // The length comes from the lead byte alone, and a continuation byte or F8..FF counts as a
        // one-byte character. Example: "Жк" with index 1 gives 2, because Ж takes two bytes.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        pos += len;
        // A sequence cut off at the end still counts as one character, and the offset never passes
        // the end.
        if (pos > s.size()) pos = s.size();
        ++n;
    }
    return pos;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

long long Atoll(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    unsigned long long v = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // This is checked before the multiply, because above (LLONG_MAX+1)/10 another digit cannot
        // fit. The limit is LLONG_MAX+1 so that "-9223372036854775808" still reaches LLONG_MIN,
        // and unsigned wrap-around is well defined, so the flag just stays set.
        if (v > (static_cast<unsigned long long>(LLONG_MAX) + 1ULL) / 10ULL) overflow = true;
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        if (v > static_cast<unsigned long long>(LLONG_MAX) + 1ULL) overflow = true;
    }
    // Out-of-range input clamps: twenty nines give LLONG_MAX, or LLONG_MIN with a minus sign. Text
    // without digits gives 0.
    if (overflow) return neg ? LLONG_MIN : LLONG_MAX;
    if (neg) return v == static_cast<unsigned long long>(LLONG_MAX) + 1ULL ? LLONG_MIN : -static_cast<long long>(v);
    if (v > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(v);
}

int Atoi(std::string_view s) {
    // The value is clamped to int after parsing as long long, so "3000000000" gives INT_MAX and
    // not a wrapped value.
    long long v = Atoll(s);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double Atof(std::string_view s) {
    // The text is copied because strtod_l needs a NUL-terminated string, and a string_view need
    // not end in one.
    std::string copy(s);
    const char* p = copy.c_str();
    while (*p && IsBlank(*p)) ++p;
    char* end = nullptr;
    errno = 0;
    // The "C" locale is made once and kept, so the decimal point is always "." whatever LC_NUMERIC
    // says: "2,5" gives 2, and text with no number at the start gives 0.0.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    double v = strtod_l(p, &end, c);
    if (end == p) return 0.0;
    return v;
}

std::string FormatFixed(double v, int decimals) {
    char buf[1024];  // the largest double with 255 decimals
    // Negative decimals count as 0, and a failed conversion gives an empty string.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string FormatGeneral(double v, int digits) {
    char buf[64];
    // Digits below 1 count as 1, and a result that does not fit in 64 bytes gives an empty string.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits < 1 ? 1 : digits);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

int Length(std::string_view s) {
    int n = 0;
    // Counting the bytes that are not continuation bytes gives the number of characters in valid
    // UTF-8.
    for (unsigned char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

int Find(std::string_view s, std::string_view sub, int start) {
    if (start < 0) start = 0;
    size_t from = ByteOffset(s, start);
    if (from > s.size()) return -1;
    size_t pos = s.find(sub, from);
    if (pos == std::string_view::npos) return -1;
    // The byte position of the match is turned back into a character index: Find("Жук", "к", 0)
    // finds byte 4 and returns 2.
    return Length(s.substr(0, pos));
}

int ReverseFind(std::string_view s, char32_t ch) {
    std::u32string u = DecodeUtf8(s);
    for (int i = static_cast<int>(u.size()) - 1; i >= 0; --i)
        if (u[static_cast<size_t>(i)] == ch) return i;
    return -1;
}

std::string Left(std::string_view s, int n) {
    if (n <= 0) return {};
    return std::string(s.substr(0, ByteOffset(s, n)));
}

std::string Right(std::string_view s, int n) {
    if (n <= 0) return {};
    int len = Length(s);
    if (n >= len) return std::string(s);
    return std::string(s.substr(ByteOffset(s, len - n)));
}

std::string Mid(std::string_view s, int first) {
    if (first < 0) first = 0;
    size_t from = ByteOffset(s, first);
    return std::string(s.substr(from));
}

std::string Mid(std::string_view s, int first, int count) {
    if (first < 0) first = 0;
    if (count <= 0) return {};
    size_t from = ByteOffset(s, first);
    std::string_view rest = s.substr(from);
    // The count is measured from `first`, so Mid("Жук", 1, 1) gives "у".
    return std::string(rest.substr(0, ByteOffset(rest, count)));
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string TrimRight(std::string_view s, std::string_view chars) {
    size_t n = s.size();
    while (n > 0 && chars.find(s[n - 1]) != std::string_view::npos) --n;
    return std::string(s.substr(0, n));
}

std::string TrimLeft(std::string_view s, std::string_view chars) {
    size_t i = 0;
    while (i < s.size() && chars.find(s[i]) != std::string_view::npos) ++i;
    return std::string(s.substr(i));
}

char32_t ToUpper(char32_t c) {
    // Only Latin a-z, Cyrillic а-я, the ѐ-џ block and ґ change, and every other code point comes
    // back as it is. Example: ё, U+0451, minus 0x50 gives Ё, U+0401.
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;   // а..я
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;   // ѐ..џ (ё included)
    if (c == 0x491) return 0x490;                    // ґ
    return c;
}

char32_t ToLower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x490) return 0x491;
    return c;
}

std::string MakeUpper(std::string_view s) {
    std::u32string u = DecodeUtf8(s);
    for (auto& c : u) c = ToUpper(c);
    return EncodeUtf8(u);
}

std::string MakeLower(std::string_view s) {
    std::u32string u = DecodeUtf8(s);
    for (auto& c : u) c = ToLower(c);
    return EncodeUtf8(u);
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::u32string ua = DecodeUtf8(a), ub = DecodeUtf8(b);
    size_t n = ua.size() < ub.size() ? ua.size() : ub.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t x = ToLower(ua[i]), y = ToLower(ub[i]);
        // Code points are compared after lowering, not by any locale's collation. When one string
        // is a prefix of the other, the shorter one comes first.
        if (x != y) return x < y ? -1 : 1;
    }
    if (ua.size() == ub.size()) return 0;
    return ua.size() < ub.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

int Replace(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty()) return 0;
    int n = 0;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // The search resumes after the inserted text, so replacing "a" with "aa" ends, and it
        // counts only the original matches.
        pos += to.size();
        ++n;
    }
    return n;
}

std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // The result always has at least one part: "" gives one empty part, "a,,b" gives "a", "" and
    // "b", and a trailing separator gives an empty last part.
    while (true) {
        size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            break;
        }
        out.emplace_back(s.substr(start, pos - start));
        start = pos + 1;
    }
    return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string RunningTime(int64_t s) {
    const int64_t h = s / 3600;
    const int m = static_cast<int>((s / 60) % 60), sec = static_cast<int>(s % 60);
    // Up to 24 whole hours the hours are shown as they are, so 86400 s shows "24:00:00". From 25
    // hours the days are split off: 90000 s gives "1 дней 01:00:00".
    if (h <= 24) return Format("%02d:%02d:%02d", static_cast<int>(h), m, sec);
    return Format("%d дней %02d:%02d:%02d", static_cast<int>(h / 24), static_cast<int>(h % 24), m, sec);
}

std::string FormatV(const char* fmt, va_list ap) {
    va_list copy;
    // The first pass works on a copy, because vsnprintf uses up a va_list, and `ap` must stay
    // unread for the second pass.
    va_copy(copy, ap);
    char buf[512];
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    // The string gets one extra byte for the NUL that vsnprintf writes, and resize cuts that byte
    // off again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = FormatV(fmt, ap);
    va_end(ap);
    return s;
}

bool DecodeUtf8At(std::string_view s, size_t& pos, char32_t& c) {
    // Requires pos < s.size(). Example: D0 96 gives (0x10 << 6) | 0x16 = 0x416, which is Ж, and
    // pos moves on by 2.
    const unsigned char lead = static_cast<unsigned char>(s[pos]);
    size_t len = 0;
    // The smallest and largest second byte each lead allows: they rule out the
    // over-long forms (C0 AF, E0 80 AF, F0 80 80 AF), the surrogates (ED A0..BF)
    // and everything above U+10FFFF (F4 90.., F5..FF).
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
        c = lead;
        ++pos;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    bool ok = len > 0 && pos + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[pos + k]);
        ok = k == 1 ? cc >= low && cc <= high : IsContinuation(cc);
        c = (c << 6) | (cc & 0x3F);
    }
    // A bad or cut-off sequence yields U+FFFD and moves on by one byte only, so the next call
    // starts right after the rejected lead. C0, C1 and F5..FF never start a sequence.
    if (!ok) {
        c = 0xFFFD;
        ++pos;
        return false;
    }
    pos += len;
    return true;
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    char32_t c = 0;
    for (size_t i = 0; i < s.size();) {
        DecodeUtf8At(s, i, c);
        out.push_back(c);
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    // The byte count follows the range of the code point: U+0416 is below 0x800 and becomes D0 96.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string EncodeUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char32_t c : s) AppendUtf8(out, c);
    return out;
}

bool IsValidUtf8(std::string_view s) {
    char32_t c = 0;
    for (size_t i = 0; i < s.size();)
        if (!DecodeUtf8At(s, i, c)) return false;
    return true;
}

}  // namespace txt
