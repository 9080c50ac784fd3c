/*
 * Checks the SMS PDU codec in both directions. Numbers become a digit count, a type byte and
 * swapped semi-octets; text becomes UCS-2 behind its byte length; BuildSubmitPdu joins them into a
 * submit PDU with its hex and length. On the receiving side, DecodePdu reads deliver PDUs in UCS-2
 * and GSM 7-bit coding, and DeliverLogLine formats them for the log. Anything it cannot parse is
 * logged raw behind a fixed prefix.
 */
#include <gtest/gtest.h>

#include "engine/serial/SmsPdu.h"
#include "platform/Text.h"

namespace {

std::string Hex(const std::vector<uint8_t>& b) { return sms::ToHex(b); }

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// Tracing the first row: 7 digits give 07, and the type byte is 91 with or without the plus. The
// digit pairs are then swapped, so 12 34 56 7 becomes 21 43 65 F7, with an odd last digit padded
// with F.
TEST(SmsPduEncode, NumbersAreSemiOctetsBehindCountAndType) {
    struct Row {
        const char* number;
        const char* hex;
    } rows[] = {
        {"+1234567", "0791214365F7"},
        {"1234567", "0791214365F7"},
        {"9123456789", "0A911932547698"},  // ten digits: five bytes
        {"+79123456789", "0B919721436587F9"},
        {"5", "0191F5"},
    };
    for (const Row& r : rows) EXPECT_EQ(Hex(sms::EncodeNumber(r.number)), r.hex) << r.number;
}

// Only digits with an optional leading plus are valid, from one to twenty of them. A bare plus,
// spaces, dashes, an inner plus or 21 digits are refused.
TEST(SmsPduEncode, NumbersOtherThanDigitsAreRefused) {
    struct Row {
        const char* number;
        bool valid;
    } rows[] = {
        {"+1234567", true}, {"89123456789", true}, {"", false}, {"+", false}, {"+7 912 345", false},
        {"8-912", false},   {"12+3", false},       {"123456789012345678901", false}, {"12345678901234567890", true},
    };
    for (const Row& r : rows) EXPECT_EQ(sms::IsValidNumber(r.number), r.valid) << r.number;
}

// The first byte is the text's length in bytes, two per UCS-2 character. For example, Аб1 gives 06
// followed by 0410 0431 0031.
TEST(SmsPduEncode, TextIsUcs2WithItsByteLength) {
    struct Row {
        const char* text;
        const char* hex;
    } rows[] = {
        {"Аб1", "06041004310031"},
        {"Ёё", "0404010451"},
        {"", "00"},
        {"яЯ№", "06044F042F2116"},
        {"A😀", "0400410" "03F"},  // beyond 16 bits: "?"
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(sms::EncodeText(r.text, out)) << r.text;
        EXPECT_EQ(Hex(out), r.hex) << r.text;
    }
}

// Seventy two-byte characters fill exactly 140 bytes; one more is refused and leaves the output
// empty. BuildSubmitPdu reports through reason which input failed.
TEST(SmsPduEncode, TextLongerThanOneMessageIsRefused) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(sms::EncodeText(Repeat("ж", 70), out));
    EXPECT_EQ(out[0], 140);
    out.clear();
    EXPECT_FALSE(sms::EncodeText(Repeat("ж", 71), out));
    EXPECT_TRUE(out.empty());
    out.clear();
    EXPECT_FALSE(sms::EncodeText(Repeat("x", 128), out));  // would wrap the one-byte length

    sms::SubmitPdu pdu;
    std::string reason;
    EXPECT_FALSE(sms::BuildSubmitPdu("+1234567", Repeat("ж", 71), pdu, &reason));
    EXPECT_EQ(reason, "text");
    EXPECT_FALSE(sms::BuildSubmitPdu("+7 912", "x", pdu, &reason));
    EXPECT_EQ(reason, "number");
}

// The length counts every byte except the first, so bytes holds length + 1. The first row has 36
// hex digits, which is 18 bytes and a length of 17.
TEST(SmsPduEncode, WholeSubmitPdu) {
    struct Row {
        const char* number;
        const char* text;
        const char* hex;
        int length;
    } rows[] = {
        {"+1234567", "Аб1", "0001000791214365F7000806041004310031", 17},
        {"9123456789", "Ёё", "000100" "0A911932547698" "0008" "0404010451", 16},
    };
    for (const Row& r : rows) {
        sms::SubmitPdu pdu;
        ASSERT_TRUE(sms::BuildSubmitPdu(r.number, r.text, pdu)) << r.number;
        EXPECT_EQ(pdu.hex, r.hex) << r.number;
        EXPECT_EQ(pdu.length, r.length) << r.number;
        EXPECT_EQ(pdu.bytes.size(), static_cast<size_t>(r.length + 1));
    }
}

// The sender comes back without its plus. Both codings decode to UTF-8 text, with the time and
// date split out.
TEST(SmsPduDecode, DeliverPdusInBothCodings) {
    struct Row {
        const char* pdu;
        const char* sender;
        const char* text;
        const char* time;
        const char* date;
    } rows[] = {
        // UCS-2: "тест" from +79123456789, 17.01.26 15:03:02
        {"07919730071111F1040B919721436587F9000862107151302021080442043504410442", "79123456789", "тест", "15:03:02",
         "17.01.26"},
        // GSM 7-bit: "Hello World!"
        {"07911326040000F0040B911346610089F60000208062917314080CC8329BFD065DDF72363904", "31641600986", "Hello World!",
         "19:37:41", "26.08.02"},
        // 7-bit, ten septets filling nine bytes
        {"07911326040000F0040B911346610089F6000020806291731408" "0AE8329BFD4697D9EC37", "31641600986", "hellohello",
         "19:37:41", "26.08.02"},
        // UCS-2 "Ёё": the codes themselves, not bytes lowered by 0x350
        {"07919730071111F1040B919721436587F9000862107151302021040401" "0451", "79123456789", "Ёё", "15:03:02",
         "17.01.26"},
    };
    for (const Row& r : rows) {
        sms::DeliverPdu m = sms::DecodePdu(r.pdu);
        ASSERT_TRUE(m.ok) << r.pdu;
        EXPECT_EQ(m.sender, r.sender);
        EXPECT_EQ(m.text, r.text);
        EXPECT_EQ(m.time, r.time);
        EXPECT_EQ(m.date, r.date);
    }
}

// The log line is the sender, three spaces, the text in quotes, five spaces, and then time and
// date in parentheses. Each CR and LF in the text becomes a space.
TEST(SmsPduDecode, LogLineShowsSenderTextTimeAndDate) {
    EXPECT_EQ(sms::DeliverLogLine("07919730071111F1040B919721436587F9000862107151302021080442043504410442"),
              "79123456789   \"тест\"     (15:03:02 17.01.26)");
    // CR and LF of the text do not break the log line.
    EXPECT_EQ(sms::DeliverLogLine("07919730071111F1040B919721436587F90008621071513020210800310" "00D000A0032"),
              "79123456789   \"1  2\"     (15:03:02 17.01.26)");
}

// Every row that DecodePdu rejects, including the empty one, is logged as the prefix followed by
// the PDU in quotes.
TEST(SmsPduDecode, OtherFormsAreLoggedRaw) {
    const char* rows[] = {
        "0691214365F7040B919721436587F9000862107151302021080442",  // centre of 6 bytes
        "0791973007",                                              // cut short
        "07919730071111F1040B91972143",                            // cut in the sender
        "07919730071111F1040B919721436587F9000862107151302021ZZ",  // not hex
        "",
    };
    for (const char* pdu : rows) {
        EXPECT_FALSE(sms::DecodePdu(pdu).ok) << pdu;
        EXPECT_EQ(sms::DeliverLogLine(pdu), std::string("------------------- Сообщение непонятного формата \"") + pdu + "\"");
    }
}

// Hex is decoded only when it forms whole groups of four hex digits. A length that is not a
// multiple of four, or a non-hex digit, leaves the text as it came.
TEST(SmsPduDecode, BalanceTextIsUcs2Hex) {
    EXPECT_EQ(sms::DecodeUcs2Hex("04110430043B0430043D0441"), "Баланс");
    EXPECT_EQ(sms::DecodeUcs2Hex("0031002E00350440"), "1.5р");
    // Text that is not 16-bit codes is shown as it came.
    EXPECT_EQ(sms::DecodeUcs2Hex("Balance 10r"), "Balance 10r");
    EXPECT_EQ(sms::DecodeUcs2Hex("0411043"), "0411043");
    EXPECT_EQ(sms::DecodeUcs2Hex("041G"), "041G");
}

// Ten septets of 7 bits need 70 bits, which fit in 9 bytes. Asking for 99 still gives ten, because
// 72 bits hold no eleventh septet, and empty input gives an empty string.
TEST(SmsPduDecode, SevenBitUnpacking) {
    std::vector<uint8_t> hello = {0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9, 0xEC, 0x37};
    EXPECT_EQ(sms::Unpack7Bit(hello, 10), "hellohello");
    EXPECT_EQ(sms::Unpack7Bit(hello, 5), "hello");
    EXPECT_EQ(sms::Unpack7Bit(hello, 99), "hellohello");  // no more than the bytes hold
    EXPECT_EQ(sms::Unpack7Bit({}, 3), "");
}
