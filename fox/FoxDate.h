// Dates and date-times as the table files keep them (used only inside fox/).
// A date or date-time value is counted in milliseconds from the start of
// Julian day 0 ("jms"): day = jms / 86400000 is the Julian day number that D
// and T fields store, the remainder the milliseconds since midnight. 0 means
// an empty date. Conversions to and from time_t go through local time, as the
// programs store local times.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace fox {

constexpr int64_t kMsPerDay = 86400000LL;

int64_t JulianDay(int year, int month, int day);
void CivilFromJulian(int64_t jd, int& year, int& month, int& day);
bool ValidDate(int year, int month, int day);

// Local time_t <-> jms.
int64_t JmsFromTime(std::time_t t);
std::time_t TimeFromJms(int64_t jms);

// "dd.mm.yyyy" and "dd.mm.yyyy hh:mm:ss"; an empty value gives the same
// length in blanks with the separators kept ("  .  .    ", "  .  .       :  :  ").
std::string FormatDate(int64_t jms);
std::string FormatDateTime(int64_t jms);
// "yyyymmdd", "yyyymmddhhmmss" (blanks for an empty value).
std::string FormatDateKey(int64_t jms);
std::string FormatDateTimeKey(int64_t jms);
// "hh:mm:ss".
std::string FormatTime(int64_t jms);

// Parses a date or date-time text: "dd.mm.yyyy[ hh:mm[:ss]]" (separators . / -),
// "yyyymmdd[hhmmss]", "^yyyy-mm-dd[ hh:mm[:ss]]", "yyyy-mm-dd[ hh:mm[:ss]]".
// Blank text is the empty value (true with jms = 0). `hasTime` tells whether a time was given.
bool ParseDateTime(const std::string& text, int64_t& jms, bool* hasTime = nullptr);

}  // namespace fox
