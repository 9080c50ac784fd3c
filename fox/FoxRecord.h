// CFoxRecord: one field of a table's current record, by field number; the
// base of CFoxField (bound by name). Values are read from and written into the
// table's record buffer; Edit/Write and Blank/Append put them into the file.
//
// Text is UTF-8 both ways, converted from/to the table's code page; character
// fields come back without trailing blanks and text longer than a field is cut
// to its width (in code-page bytes, one a character). GetString gives numbers as
// they stand in the record (right-aligned; empty when never set). Dates (D) and date-times
// (T) are local time_t values; -1 or 0 written to them leaves them empty, and an
// empty one reads as 0. Logical fields read as 0 or 1. Numbers that do not fit
// their field are refused with an error; the field keeps its value.
#pragma once
#include <ctime>
#include <string>

#include "fox/FoxValue.h"

class CFoxTable;

class CFoxRecord {
public:
    CFoxRecord() = default;
    CFoxRecord(CFoxTable* table, int fieldNo) : m_table(table), m_field(fieldNo) {}

    std::string GetString() const;
    long GetLng() const;
    double GetDouble() const;
    CFoxValue GetValue() const;

    CFoxRecord& operator=(const std::string& text);
    CFoxRecord& operator=(const char* text) { return *this = std::string(text ? text : ""); }
    CFoxRecord& operator=(int v) { return SetNumber(static_cast<double>(v), true); }
    CFoxRecord& operator=(long v) { return SetNumber(static_cast<double>(v), true); }
    CFoxRecord& operator=(long long v) { return SetNumber(static_cast<double>(v), true); }
    CFoxRecord& operator=(unsigned v) { return SetNumber(static_cast<double>(v), true); }
    CFoxRecord& operator=(unsigned long v) { return SetNumber(static_cast<double>(v), true); }
    CFoxRecord& operator=(bool v) { return SetNumber(v ? 1 : 0, true); }
    CFoxRecord& operator=(double v) { return SetNumber(v, false); }
    CFoxRecord& operator=(const CFoxValue& v);
    CFoxRecord& operator=(const CFoxRecord& other);  // copies the other field's value

    // Whether the whole number `v` can be stored in the field: a number field
    // of its width and decimals, an integer field; other fields (and an
    // unbound one, which takes nothing) are not asked.
    bool Holds(long long v) const;

    // Field number (1-based; 0 = not bound), name, type letter, width, decimals.
    int FieldNo() const;
    bool IsBound() const { return FieldNo() > 0; }
    std::string Name() const;
    char Type() const;
    int Width() const;
    int Decimals() const;
    CFoxTable* Table() const { return m_table; }

protected:
    CFoxRecord& SetNumber(double v, bool whole);
    CFoxTable* m_table = nullptr;
    int m_field = 0;
};
