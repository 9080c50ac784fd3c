// Index keys (used only inside fox/): how a value becomes the bytes a compact
// index compares with memcmp, and the collations.
//
// Character keys are the text's code-page bytes, blank-padded (or cut) to the
// key length. Numbers, dates and date-times are IEEE doubles stored big-endian
// with the sign bit flipped (all bits inverted for negative values), so that
// byte order is numeric order: a date is its Julian day, a date-time its Julian
// day plus the fraction of the day. Logical keys are "T" or "F".
//
// Collations: "Machine" compares the code-page bytes as they are (exact).
// "RUSSIAN" is our approximation of the Russian sort order from public
// descriptions: case is ignored; blanks, punctuation and digits keep their byte
// order and come first; then the Latin letters A..Z; then the Cyrillic
// alphabet А Б В Г Д Е Ё Ж З И Й К Л М Н О П Р С Т У Ф Х Ц Ч Ш Щ Ъ Ы Ь Э Ю Я
// (Ё right after Е); then every other character in code-page order. A key of
// such a tag holds one weight byte a character, so its length is the text's.
#pragma once
#include <cstdint>
#include <string>

#include "fox/XVal.h"
#include "platform/CodePage.h"

namespace fox {

enum class Collation { Machine, Russian };

std::string NumberKey(double v);
double NumberFromKey(const std::string& key);
std::string DateKey(int64_t jms, bool dateTime);

// The weight bytes of `bytes` under a collation.
std::string Collate(const std::string& bytes, Collation c, CodePage page);

// The key of a value for a tag of `type` ('C','N','D','T','L') and `keyLen`.
// Text is padded/cut; numbers for a D/T tag are taken as is (Julian values).
bool MakeKey(const XVal& v, char type, int keyLen, Collation c, CodePage page, std::string& key);

// The byte that fills the trailing part of a key in a compact leaf:
// a blank for character keys, zero for the others.
inline char TrailByte(char keyType) { return keyType == 'C' ? ' ' : '\0'; }

}  // namespace fox
