/*
 * Builds and parses SMS PDUs as hexadecimal text. BuildSubmitPdu checks the number and text, then
 * lays out the header, the semi-octet address and the UCS-2 user data, and keeps the bytes, hex
 * and CMGS length together. DecodePdu walks a received PDU field by field with HexReader. It turns
 * UCS-2 user data into UTF-8 through CodesToUtf8 and 7-bit user data through Unpack7Bit.
 */
#include "engine/serial/SmsPdu.h"

#include "platform/Text.h"

namespace sms {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads hexadecimal text byte by byte; any read past the end or of a non-hex
// character marks the reader failed.
class HexReader {
public:
    // Holds a reference, so the text must outlive the reader; reads go on after a failure, and the
    // caller checks Failed afterwards.
    explicit HexReader(const std::string& s) : m_s(s) {}
    bool Failed() const { return m_failed; }
    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_pos < m_s.size() ? m_s.size() - m_pos : 0; }
    int Byte() {
        if (Left() < 2) {
            m_failed = true;
            return 0;
        }
        int hi = HexValue(m_s[m_pos]);
        int lo = HexValue(m_s[m_pos + 1]);
        if (hi < 0 || lo < 0) {
            m_failed = true;
            return 0;
        }
        m_pos += 2;
        return hi * 16 + lo;
    }
    // The two characters of the next byte, as written.
    std::string Chars() {
        if (Left() < 2) {
            m_failed = true;
            return "00";
        }
        std::string c = m_s.substr(m_pos, 2);
        // Unlike Byte, this still moves past two non-hex characters while marking the failure.
        if (HexValue(c[0]) < 0 || HexValue(c[1]) < 0) m_failed = true;
        m_pos += 2;
        return c;
    }
    // A byte's two digits swapped ("21" gives "12").
    std::string Swapped() {
        std::string c = Chars();
        return std::string{c[1], c[0]};
    }
    void Skip(size_t bytes) {
        if (Left() < bytes * 2) {
            m_failed = true;
            // Jumping to the end makes Left report 0 afterwards.
            m_pos = m_s.size();
            return;
        }
        m_pos += bytes * 2;
    }

private:
    const std::string& m_s;
    size_t m_pos = 0;
    bool m_failed = false;
};

void AppendCode(std::string& out, char32_t code) { txt::AppendUtf8(out, code); }

// 16-bit codes to UTF-8; surrogate pairs are joined, a lone half becomes U+FFFD.
std::string CodesToUtf8(const std::vector<uint16_t>& codes) {
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
        char32_t c = codes[i];
        // A high half followed by a low half is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < codes.size() && codes[i + 1] >= 0xDC00 && codes[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (codes[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendCode(out, c);
    }
    return out;
}

}  // namespace

bool IsValidNumber(const std::string& number) {
    // A lone "+" leaves zero digits and is rejected.
    size_t start = (!number.empty() && number[0] == '+') ? 1 : 0;
    size_t digits = number.size() - start;
    if (digits == 0 || digits > static_cast<size_t>(kMaxNumberDigits)) return false;
    for (size_t i = start; i < number.size(); ++i)
        if (number[i] < '0' || number[i] > '9') return false;
    return true;
}

std::vector<uint8_t> EncodeNumber(const std::string& number) {
    std::vector<int> digits;
    for (char c : number)
        if (c != '+') digits.push_back((static_cast<unsigned char>(c) - '0') & 0x0F);
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(digits.size()));
    out.push_back(0x91);
    // Digits go in pairs, the first of each pair in the low half: "12345" gives 05 91 21 43 F5.
    for (size_t i = 0; i < digits.size(); i += 2) {
        int lo = digits[i];
        int hi = (i + 1 < digits.size()) ? digits[i + 1] : 0x0F;
        out.push_back(static_cast<uint8_t>((hi << 4) | lo));
    }
    return out;
}

bool EncodeText(const std::string& text, std::vector<uint8_t>& out) {
    std::u32string chars = txt::DecodeUtf8(text);
    if (chars.size() > static_cast<size_t>(kMaxUcs2Chars)) return false;
    // The length counts bytes, two per character; 70 characters give 140, which fits in one byte.
    out.push_back(static_cast<uint8_t>(chars.size() * 2));
    for (char32_t c : chars) {
        if (c > 0xFFFF) c = '?';
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    return true;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0F]);
    }
    return hex;
}

bool BuildSubmitPdu(const std::string& number, const std::string& text, SubmitPdu& out, std::string* reason) {
    out = SubmitPdu();
    if (!IsValidNumber(number)) {
        if (reason) *reason = "number";
        return false;
    }
    std::vector<uint8_t> ud;
    if (!EncodeText(text, ud)) {
        if (reason) *reason = "text";
        return false;
    }
    // A service-centre length of 0 (so the modem's stored centre is used), first octet 0x01
    // (SMS-SUBMIT) and message reference 0.
    out.bytes = {0x00, 0x01, 0x00};
    std::vector<uint8_t> addr = EncodeNumber(number);
    out.bytes.insert(out.bytes.end(), addr.begin(), addr.end());
    out.bytes.push_back(0x00);  // protocol identifier
    out.bytes.push_back(0x08);  // data coding: UCS-2
    out.bytes.insert(out.bytes.end(), ud.begin(), ud.end());
    out.hex = ToHex(out.bytes);
    // AT+CMGS counts the PDU without its service-centre part, which here is the single zero byte.
    out.length = static_cast<int>(out.bytes.size()) - 1;
    return true;
}

std::string Unpack7Bit(const std::vector<uint8_t>& bytes, int count) {
    // Each septet takes 7 bits, so 7 bytes hold 8 characters; a negative or larger count is cut to
    // this.
    int capacity = static_cast<int>(bytes.size() * 8 / 7);
    if (count < 0 || count > capacity) count = capacity;
    std::string out;
    for (int i = 0; i < count; ++i) {
        int bit = i * 7;
        int byte = bit / 8;
        int shift = bit % 8;
        int v = bytes[static_cast<size_t>(byte)] >> shift;
        // A septet spans two bytes when it starts at bit 2..7. Character 1 starts at bit 7, taking
        // 1 bit of byte 0 and 6 of byte 1. At shift 0 or 1, all 7 bits lie in one byte.
        if (shift > 1 && static_cast<size_t>(byte + 1) < bytes.size()) v |= bytes[static_cast<size_t>(byte + 1)] << (8 - shift);
        AppendCode(out, static_cast<char32_t>(v & 0x7F));
    }
    return out;
}

DeliverPdu DecodePdu(const std::string& pduHex) {
    DeliverPdu m;
    // Only a 7-byte service-centre address of international type is accepted; anything else
    // returns with ok false.
    if (!txt::StartsWith(pduHex, "0791")) return m;
    HexReader r(pduHex);
    int scaLen = r.Byte();
    r.Skip(static_cast<size_t>(scaLen));
    r.Byte();  // first octet
    int digits = r.Byte();
    r.Byte();  // type of the sender's number
    // An odd digit count is padded with F, dropped here: 11 digits take 6 bytes.
    for (int i = 0; i < (digits + 1) / 2; ++i) {
        for (char c : r.Swapped())
            if (c != 'F' && c != 'f') m.sender.push_back(c);
    }
    r.Byte();  // protocol identifier
    m.coding = txt::MakeUpper(r.Chars());
    std::string ts[7];
    // Seven swapped semi-octets: year, month, day, hour, minute, second and time zone.
    for (auto& part : ts) part = r.Swapped();
    int udl = r.Byte();
    // One check covers every header read above, so text is decoded only from a complete header.
    if (r.Failed()) return m;
    m.date = ts[2] + "." + ts[1] + "." + ts[0];
    m.time = ts[3] + ":" + ts[4] + ":" + ts[5];

    std::vector<uint8_t> ud;
    while (r.Left() >= 2) {
        int b = r.Byte();
        if (r.Failed()) return m;
        ud.push_back(static_cast<uint8_t>(b));
    }
    if (m.coding == "08") {
        std::vector<uint16_t> codes;
        // An odd last byte has no partner and is left out.
        for (size_t i = 0; i + 1 < ud.size(); i += 2) codes.push_back(static_cast<uint16_t>(ud[i] << 8 | ud[i + 1]));
        m.text = CodesToUtf8(codes);
    } else {
        // The length counts septets; packing leaves up to 7 spare bits that are
        // not a character.
        m.text = Unpack7Bit(ud, udl);
    }
    m.ok = true;
    return m;
}

std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

std::string DeliverLogLine(const std::string& pduHex) {
    DeliverPdu m = DecodePdu(pduHex);
    if (!m.ok) return "------------------- Сообщение непонятного формата \"" + pduHex + "\"";
    return m.sender + "   \"" + OneLine(m.text) + "\"     (" + m.time + " " + m.date + ")";
}

std::string DecodeUcs2Hex(const std::string& hex) {
    // "0041" gives "A", while "041" or "00G1" comes back as written.
    if (hex.empty() || hex.size() % 4 != 0) return hex;
    std::vector<uint16_t> codes;
    for (size_t i = 0; i < hex.size(); i += 4) {
        int v = 0;
        for (size_t k = 0; k < 4; ++k) {
            int d = HexValue(hex[i + k]);
            if (d < 0) return hex;
            v = v * 16 + d;
        }
        codes.push_back(static_cast<uint16_t>(v));
    }
    return CodesToUtf8(codes);
}

}  // namespace sms
