// The engine's plain functions that the programs use: field information by
// number, CP866 translation, trimming, date parsing, and the records-read
// counter for measurements.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "fox/FoxValue.h"

class CFoxLocate;

// Field information of the table of an order, by field number (1-based).
int FoxFldCount(CFoxLocate* locate);
std::string FoxField(CFoxLocate* locate, int fieldNo);  // the name, "" when there is none
int FoxFldWidth(CFoxLocate* locate, int fieldNo);       // 0 when there is none
char FoxFldType(CFoxLocate* locate, int fieldNo);       // 0 when there is none
CFoxValue FoxGetVariant(CFoxLocate* locate, int fieldNo);

// Byte translation through a 256-entry table; FoxCp866Table turns CP866 bytes
// into CP1251 bytes ('?' where CP1251 has no such character).
extern const unsigned char FoxCp866Table[256];
std::string FoxStrTranslate(const std::string& bytes, const unsigned char* table);
// Removes blanks at both ends.
std::string FoxAllTrim(const std::string& text);
// A date or date-time text ("yyyymmdd", "yyyymmddhhmmss", "dd.mm.yyyy[ hh:mm:ss]")
// as local time_t; 0 for an empty text, -1 for a text that is no date.
std::time_t FoxStrToTime(const std::string& text);

// Records read from table files so far (all tables of the process).
uint64_t FoxRecordsRead();
void FoxResetRecordsRead();
