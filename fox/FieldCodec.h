// Record layer, part 3: the bytes of one field in a record and the values they
// stand for (used only inside fox/). Types: C text (code-page bytes, blank
// padded), N/F number as right-aligned text, L "T"/"F"/blank, D "yyyymmdd"
// (8 blanks when empty), T two little-endian 32-bit numbers (Julian day,
// milliseconds since midnight; both 0 when empty), I 32-bit little-endian
// integer, B double, Y currency (64-bit, ten-thousandths), M memo block
// (4-byte little-endian number, or 10 digits in older tables).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fox/Dbf.h"
#include "fox/XVal.h"

namespace fox {

// The value type a field gives: 'C' (also memo), 'N', 'L', 'D', 'T'.
char ValueType(const DbfField& f);
bool IsMemo(const DbfField& f);

// Reads a non-memo field (text keeps its trailing blanks).
void DecodeField(const DbfField& f, const uint8_t* rec, XVal& out);
uint32_t MemoBlock(const DbfField& f, const uint8_t* rec);
void SetMemoBlock(const DbfField& f, uint8_t* rec, uint32_t block);

// Writes a value into a non-memo field, converting between types where that is
// meaningful; text longer than the field is cut. False with `code`/`why` when
// the value cannot be stored (a number too wide, a text that is no date, ...).
bool EncodeField(const DbfField& f, const XVal& v, uint8_t* rec, int& code, std::string& why);

void BlankField(const DbfField& f, uint8_t* rec);
// A new record: not deleted, every field blank.
void BlankRecord(const std::vector<DbfField>& fields, uint8_t* rec, size_t recLen);

// Number formatting shared with STR(): right-aligned in `width` with `dec`
// decimals, fewer decimals when needed; asterisks when the integer part does not fit.
std::string FormatNumber(double v, int width, int dec);

}  // namespace fox
