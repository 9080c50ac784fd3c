/*
 * Parses a day's "HH:MM-HH:MM" field into minute counts and tests a minute of the day against it,
 * and gives each view state its caption text. IsScheduleOpen relies on ParseDayWindow, so any
 * field that parser rejects counts as closed.
 */
#include "notify/extbase/ExtSchedule.h"

#include <cctype>

#include "platform/Text.h"

namespace extbase {

namespace {
// Two digits at `pos`; -1 when they are not digits.
int TwoDigits(const std::string& s, size_t pos) {
    if (!std::isdigit(static_cast<unsigned char>(s[pos])) || !std::isdigit(static_cast<unsigned char>(s[pos + 1])))
        return -1;
    return (s[pos] - '0') * 10 + (s[pos + 1] - '0');
}
}  // namespace

bool ParseDayWindow(const std::string& field, DayWindow& out) {
    const std::string s = txt::Trim(field);
    // The length and separator checks run before TwoDigits, so its reads at positions up to 10
    // stay inside the 11 characters; for example, "08:30-17:00" gives from 510 and to 1020.
    if (s.size() != 11 || s[2] != ':' || s[5] != '-' || s[8] != ':') return false;
    const int h1 = TwoDigits(s, 0), m1 = TwoDigits(s, 3), h2 = TwoDigits(s, 6), m2 = TwoDigits(s, 9);
    if (h1 < 0 || m1 < 0 || h2 < 0 || m2 < 0) return false;
    out.from = h1 * 60 + m1;
    out.to = h2 * 60 + m2;
    return true;
}

bool IsScheduleOpen(const std::string& field, int minuteOfDay) {
    DayWindow w;
    return ParseDayWindow(field, w) && w.from <= minuteOfDay && minuteOfDay <= w.to;
}

std::string StateText(int state) {
    switch (state) {
    case EXT_VIEW_RELEASED: return "Нет оповещения база отпущена";
    case EXT_VIEW_NO_BASE: return "Нет оповещения (нет базы для оповещения)";
    case EXT_VIEW_STOPPED_FLAG: return "Оповещение остановлено по флагу Старт/Стоп";
    case EXT_VIEW_STOPPED_SCHEDULE: return "Оповещение остановлено по расписанию";
    case EXT_VIEW_FINISHED: return "Оповещение закончено";
    case EXT_VIEW_RUNNING: return "Идет оповещение...";
    default: return "";
    }
}

}  // namespace extbase
