// SMS in PDU mode: the SMS-SUBMIT that the modem threads send (UCS-2 text to an
// international number, the modem's stored service centre) and the
// SMS-DELIVER that they read back from the modem's memory (UCS-2 or GSM 7-bit
// packing). Texts are UTF-8 here; they are turned into 16-bit codes and back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sms {

// The most characters one UCS-2 message carries (140 bytes of user data).
constexpr int kMaxUcs2Chars = 70;
// The most digits a destination address holds.
constexpr int kMaxNumberDigits = 20;

// Whether the number is an optional "+" followed by 1 to 20 digits.
bool IsValidNumber(const std::string& number);

// The destination address: digit count, 0x91, the digits as semi-octets (the
// first digit in the low half, 0xF filling an odd count). Every character
// but "+" counts as a digit, so the number is checked with IsValidNumber first.
std::vector<uint8_t> EncodeNumber(const std::string& number);

// The user-data length (2 bytes a character) followed by each character as a
// big-endian 16-bit code. False when the text has more than kMaxUcs2Chars
// characters (nothing is encoded then). A character beyond 16 bits is sent as "?".
bool EncodeText(const std::string& text, std::vector<uint8_t>& out);

struct SubmitPdu {
    std::vector<uint8_t> bytes;  // the whole PDU, byte 0 the empty service-centre address
    std::string hex;             // the bytes as capital hexadecimal text
    int length = 0;              // the length "AT+CMGS=" announces: bytes without byte 0
};

// Builds the PDU; false with a reason ("number", "text") when it cannot be built.
bool BuildSubmitPdu(const std::string& number, const std::string& text, SubmitPdu& out, std::string* reason = nullptr);

std::string ToHex(const std::vector<uint8_t>& bytes);

// A received message.
struct DeliverPdu {
    bool ok = false;       // false: not of the expected form (no 7-byte international centre, cut short, not hex)
    std::string sender;    // the sender's digits
    std::string coding;    // data coding as its two hexadecimal digits ("08" = UCS-2)
    std::string text;      // UTF-8
    std::string time;      // "HH:MM:SS"
    std::string date;      // "DD.MM.YY"
};

DeliverPdu DecodePdu(const std::string& pduHex);

// The SMS-log line of a received message: the sender, three blanks, the text in
// double quotes (CR and LF replaced by blanks), five blanks and "(time date)";
// for a PDU of another form the unrecognised-format line with the raw PDU.
std::string DeliverLogLine(const std::string& pduHex);

// 16-bit codes written as groups of four hexadecimal digits, turned into UTF-8.
// Text that is not such groups (not hex, or not a multiple of four digits) is
// given back unchanged.
std::string DecodeUcs2Hex(const std::string& hex);

// Septets packed least significant bits first, `count` of them (at most what
// the bytes hold), each value taken as the character code itself.
std::string Unpack7Bit(const std::vector<uint8_t>& bytes, int count);

// CR and LF of a text replaced by blanks.
std::string OneLine(const std::string& text);

}  // namespace sms
