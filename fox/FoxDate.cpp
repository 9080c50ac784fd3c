// Julian days, local times and the date texts of the programs.
#include "fox/FoxDate.h"

#include <cctype>
#include <vector>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace fox {

// Counts years from March so the leap day falls last in the year, all in integer arithmetic. Year
// 2000, month 1, day 1 gives a=1, y=6799, m=10 and 1+306+2481635+1699-67+16-32045 = 2451545.
int64_t JulianDay(int year, int month, int day) {
    int64_t a = (14 - month) / 12;
    int64_t y = static_cast<int64_t>(year) + 4800 - a;
    int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Inverse of JulianDay: b counts 400-year cycles, d years within them, m months from March.
// 2451545 gives a=2483589, b=67, c=36465, d=99, e=306, m=10, hence day 1, month 1, year 2000.
void CivilFromJulian(int64_t jd, int& year, int& month, int& day) {
    int64_t a = jd + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

// After the range checks the date must survive a round trip through JulianDay and CivilFromJulian.
// A day past the month's end, such as day 30 of month 2, comes back in the next month and is
// refused.
bool ValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    int y, m, d;
    CivilFromJulian(JulianDay(year, month, day), y, m, d);
    return y == year && m == month && d == day;
}

namespace {

// A jms value as the date and the time of day it stands for.
LocalTime Split(int64_t jms) {
    // Whole days give the Julian day number and the remainder the time of day; milliseconds below
    // a second are dropped. Every caller here passes only positive values.
    LocalTime lt;
    CivilFromJulian(jms / kMsPerDay, lt.year, lt.month, lt.day);
    const int64_t sec = (jms % kMsPerDay) / 1000;
    lt.hour = static_cast<int>(sec / 3600);
    lt.minute = static_cast<int>(sec / 60 % 60);
    lt.second = static_cast<int>(sec % 60);
    return lt;
}

// The jms value of a date and a time of day.
int64_t Join(int year, int month, int day, int hour, int minute, int second) {
    // Whole seconds only, so the result is always a multiple of 1000; the hour is widened to 64
    // bits before it is multiplied.
    return JulianDay(year, month, day) * kMsPerDay + (static_cast<int64_t>(hour) * 3600 + minute * 60 + second) * 1000;
}

}  // namespace

int64_t JmsFromTime(std::time_t t) {
    // Goes through the local clock fields of t, so the stored value is a local time without its
    // milliseconds.
    const LocalTime lt = Clock::ToLocal(t);
    return Join(lt.year, lt.month, lt.day, lt.hour, lt.minute, lt.second);
}

std::time_t TimeFromJms(int64_t jms) {
    // An empty value (0 or below) gives time_t 0 without asking the clock.
    if (jms <= 0) return 0;
    return Clock::FromLocal(Split(jms));
}

std::string FormatDate(int64_t jms) {
    // The blank form keeps the separators in place, so an empty date is as wide as "dd.mm.yyyy"
    // and ParseDateTime reads it back as empty.
    if (jms <= 0) return "  .  .    ";
    const LocalTime t = Split(jms);
    return txt::Format("%02d.%02d.%04d", t.day, t.month, t.year);
}

std::string FormatDateTime(int64_t jms) {
    if (jms <= 0) return "  .  .       :  :  ";
    const LocalTime t = Split(jms);
    return txt::Format("%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second);
}

std::string FormatDateKey(int64_t jms) {
    // Eight blanks keep an empty date key as long as a filled one.
    if (jms <= 0) return std::string(8, ' ');
    const LocalTime t = Split(jms);
    return txt::Format("%04d%02d%02d", t.year, t.month, t.day);
}

std::string FormatDateTimeKey(int64_t jms) {
    if (jms <= 0) return std::string(14, ' ');
    const LocalTime t = Split(jms);
    return txt::Format("%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string FormatTime(int64_t jms) {
    if (jms <= 0) return "  :  :  ";
    const LocalTime t = Split(jms);
    return txt::Format("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

namespace {
// The runs of digits of a date text, and an AM/PM mark.
struct Parts {
    std::vector<std::string> runs;
    bool pm = false, am = false;
};

// Splits the text into runs of digits and skips the separators, 'T' among them, so a T between
// date and time passes. AM or PM is noted. Any other character, or a run longer than 14 digits,
// fails the parse.
bool Digits(const std::string& t, Parts& p) {
    size_t i = 0;
    while (i < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (std::isdigit(c)) {
            size_t j = i;
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
            if (j - i > 14) return false;
            p.runs.push_back(t.substr(i, j - i));
            i = j;
        } else if (c == '.' || c == '/' || c == '-' || c == ':' || c == ' ' || c == ',' || c == 'T' ||
                   c == '\t') {
            ++i;
        } else if ((c == 'A' || c == 'a' || c == 'P' || c == 'p') && i + 1 < t.size() &&
                   (t[i + 1] == 'M' || t[i + 1] == 'm')) {
            (c == 'P' || c == 'p' ? p.pm : p.am) = true;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Runs over nine digits give -1, which no date or time range accepts, so std::stoi never overflows
// here.
int Num(const std::string& s) { return s.size() > 9 ? -1 : std::stoi(s); }

// The date of a run of digits that starts "yyyymmdd".
void DayOfKey(const std::string& run, int& y, int& mo, int& d) {
    // The callers pass only runs of 8 or 14 digits.
    y = std::stoi(run.substr(0, 4));
    mo = std::stoi(run.substr(4, 2));
    d = std::stoi(run.substr(6, 2));
}
}  // namespace

bool ParseDateTime(const std::string& text, int64_t& jms, bool* hasTime) {
    if (hasTime) *hasTime = false;
    std::string t = text;
    // Blank text is the empty value, not an error.
    size_t b = t.find_first_not_of(" \t");
    if (b == std::string::npos) {
        jms = 0;
        return true;
    }
    size_t e = t.find_last_not_of(" \t");
    t = t.substr(b, e - b + 1);
    // A text of separators only ("  .  .    ", "  .  .       :  :  ") is an empty value.
    if (t.find_first_not_of(" .:/-") == std::string::npos) {
        jms = 0;
        return true;
    }
    bool iso = false;
    // A leading '^' forces year-month-day order, whatever the length of the first run.
    if (!t.empty() && t[0] == '^') {
        iso = true;
        t = t.substr(1);
    }
    Parts p;
    if (!Digits(t, p) || p.runs.empty()) return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // An 8-digit first run followed by two or three runs is a key date followed by hh, mm and an
    // optional ss.
    if (p.runs[0].size() == 8 && p.runs.size() >= 3 && p.runs.size() <= 4) {
        // yyyymmdd hh:mm[:ss]
        DayOfKey(p.runs[0], y, mo, d);
        h = Num(p.runs[1]);
        mi = Num(p.runs[2]);
        if (p.runs.size() > 3) s = Num(p.runs[3]);
        if (hasTime) *hasTime = true;
    } else if (p.runs.size() == 1) {
        // yyyymmdd or yyyymmddhhmmss
        const std::string& only = p.runs[0];
        // A lone run is accepted only at 8 or 14 digits; 6 digits fail.
        if (only.size() != 8 && only.size() != 14) return false;
        DayOfKey(only, y, mo, d);
        if (only.size() == 14) {
            h = std::stoi(only.substr(8, 2));
            mi = std::stoi(only.substr(10, 2));
            s = std::stoi(only.substr(12, 2));
            if (hasTime) *hasTime = true;
        }
    } else {
        if (p.runs.size() < 3 || p.runs.size() > 6) return false;
        // Year first when marked or when the first run has four digits; otherwise day, month,
        // year.
        if (iso || p.runs[0].size() == 4) {
            y = Num(p.runs[0]);
            mo = Num(p.runs[1]);
            d = Num(p.runs[2]);
        } else {
            d = Num(p.runs[0]);
            mo = Num(p.runs[1]);
            y = Num(p.runs[2]);
            // Two-digit years pivot at 50: 49 becomes 2049, 50 becomes 1950, and a one-digit 7
            // becomes 2007.
            if (p.runs[2].size() <= 2) y += (y < 50 ? 2000 : 1900);
        }
        if (p.runs.size() > 3) {
            if (hasTime) *hasTime = true;
            h = Num(p.runs[3]);
            if (p.runs.size() > 4) mi = Num(p.runs[4]);
            if (p.runs.size() > 5) s = Num(p.runs[5]);
            // 1 PM becomes 13, 12 PM stays 12 and 12 AM becomes 0. The marks act only in this
            // branch, not on the key forms.
            if (p.pm && h < 12) h += 12;
            if (p.am && h == 12) h = 0;
        }
    }
    // The -1 that Num gives for an over-long run fails here as well.
    if (!ValidDate(y, mo, d) || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
    jms = Join(y, mo, d, h, mi, s);
    return true;
}

}  // namespace fox
