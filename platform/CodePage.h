// The two single-byte Cyrillic code pages of the system's files: CP1251 (tables,
// recording headers, logs, text reports) and CP866 (tables made "with CP866 text").
// Our own 256-entry tables; every byte maps to one distinct character, so bytes
// survive a round trip through UTF-8 unchanged.
#pragma once
#include <string>
#include <string_view>

enum class CodePage { Cp1251, Cp866 };

namespace cp {

// The character a byte stands for.
char32_t ByteToChar(CodePage page, unsigned char b);
// The byte of a character; false when the code page has no such character.
bool CharToByte(CodePage page, char32_t c, unsigned char& out);

std::string ToUtf8(CodePage page, std::string_view bytes);
// Characters without a form in the code page become `replacement`; `lossless`
// (when given) tells whether every character had its form.
std::string FromUtf8(CodePage page, std::string_view text, char replacement = '?', bool* lossless = nullptr);
// Whether every character of `text` has a form in the code page (for operator input).
bool CanEncode(CodePage page, std::string_view text);

inline std::string Cp1251ToUtf8(std::string_view b) { return ToUtf8(CodePage::Cp1251, b); }
inline std::string Utf8ToCp1251(std::string_view t) { return FromUtf8(CodePage::Cp1251, t); }
inline std::string Cp866ToUtf8(std::string_view b) { return ToUtf8(CodePage::Cp866, b); }
inline std::string Utf8ToCp866(std::string_view t) { return FromUtf8(CodePage::Cp866, t); }

// Byte-to-byte translation between the two code pages (characters that the
// target lacks become '?').
std::string Cp866ToCp1251(std::string_view bytes);
std::string Cp1251ToCp866(std::string_view bytes);

}  // namespace cp
