// Index keys: order-preserving number encoding and the collations.
#include "fox/FoxKey.h"

#include <array>
#include <cstring>
#include <mutex>

#include "fox/FoxDate.h"

namespace fox {

std::string NumberKey(double v) {
    // -0 and 0 compare equal, so this turns -0 into +0 and both give the key 0x8000000000000000.
    if (v == 0) v = 0;  // -0 sorts with 0
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    if (bits & 0x8000000000000000ULL)
        bits = ~bits;
    else
        bits |= 0x8000000000000000ULL;
    std::string k(8, '\0');
    // The most significant byte goes first, so comparing bytes left to right compares the
    // transformed bits as one unsigned number.
    for (int i = 0; i < 8; ++i) k[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    return k;
}

double NumberFromKey(const std::string& key) {
    uint64_t bits = 0;
    for (int i = 0; i < 8 && i < static_cast<int>(key.size()); ++i)
        bits = (bits << 8) | static_cast<uint8_t>(key[i]);
    // This undoes NumberKey: a set top bit marks a non-negative value, so only that bit is
    // cleared; otherwise every bit is inverted back.
    if (bits & 0x8000000000000000ULL)
        bits &= ~0x8000000000000000ULL;
    else
        bits = ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string DateKey(int64_t jms, bool dateTime) {
    // Any value not above zero gets the same key as the number 0.
    if (jms <= 0) return NumberKey(0);
    double day = static_cast<double>(jms / kMsPerDay);
    // Only a date-time adds the part of the day. For jms = 5*kMsPerDay/2, a 'D' key is 2 and a 'T'
    // key is 2.5, so times on one day share a 'D' key.
    if (dateTime) day += static_cast<double>(jms % kMsPerDay) / static_cast<double>(kMsPerDay);
    return NumberKey(day);
}

namespace {

// Weight of one character under the RUSSIAN collation.
uint8_t RussianWeight(char32_t c, uint8_t byte) {
    static const char32_t kCyr[] = U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    static const char32_t kCyrLow[] = U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";
    // Weights below 0x41 equal the character itself, so these characters keep their order and come
    // before all letters.
    if (c < 0x41) return static_cast<uint8_t>(c);  // controls, blank, punctuation, digits
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(0x41 + (c - 'A'));
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(0x41 + (c - 'a'));
    // Upper and lower case of a letter get the same weight 0xA0 + i, in the order of the strings
    // above.
    for (int i = 0; i < 33; ++i)
        if (c == kCyr[i] || c == kCyrLow[i]) return static_cast<uint8_t>(0xA0 + i);
    // Other ASCII signs after the Latin letters, all the rest after the Cyrillic letters.
    if (c < 0x80) return static_cast<uint8_t>(0x5B + (c < 0x61 ? c - 0x5B : c - 0x7B + 6));
    // Five neighbouring bytes share one weight. For example, byte 255 gets 0xC1 + 51 = 0xF4.
    return static_cast<uint8_t>(0xC1 + byte / 5);  // keeps code-page order, coarse
}

struct RussianTables {
    std::array<uint8_t, 256> w1251{}, w866{};
    RussianTables() {
        for (int b = 0; b < 256; ++b) {
            w1251[b] = RussianWeight(cp::ByteToChar(CodePage::Cp1251, static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
            w866[b] = RussianWeight(cp::ByteToChar(CodePage::Cp866, static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
        }
    }
};

// The local static is built on first use, once and thread-safely, and holds both 256-entry tables.
const RussianTables& Tables() {
    static RussianTables t;
    return t;
}

}  // namespace

std::string Collate(const std::string& bytes, Collation c, CodePage page) {
    if (c == Collation::Machine) return bytes;
    // Every page except Cp866 uses the Cp1251 weights.
    const auto& w = page == CodePage::Cp866 ? Tables().w866 : Tables().w1251;
    std::string out(bytes.size(), ' ');
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<char>(w[static_cast<uint8_t>(bytes[i])]);
    return out;
}

bool MakeKey(const XVal& v, char type, int keyLen, Collation c, CodePage page, std::string& key) {
    switch (type) {
        case 'C': {
            if (v.type != 'C') return false;
            std::string s = v.s;
            // Padding happens before collating, so "AB" with keyLen 4 becomes "AB  ", and the
            // blanks keep weight 0x20.
            s.resize(static_cast<size_t>(keyLen), ' ');
            key = Collate(s, c, page);
            return true;
        }
        case 'N':
            if (v.type != 'N') return false;
            key = NumberKey(v.n);
            return true;
        case 'D':
        case 'T':
            // A 'D' or 'T' value fits either tag. Any other type mismatch returns false and leaves
            // `key` unchanged.
            if (v.type == 'D' || v.type == 'T') {
                key = DateKey(v.jms, type == 'T');
                return true;
            }
            return false;
        case 'L':
            if (v.type != 'L') return false;
            key = v.b ? "T" : "F";
            return true;
        default:
            return false;
    }
}

}  // namespace fox
