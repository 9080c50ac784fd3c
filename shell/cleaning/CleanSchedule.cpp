/*
 * Decides from profile settings whether a scheduled cleaning is due now, and records the time when
 * it is.
 */
#include "shell/cleaning/CleanSchedule.h"

#include "platform/Clock.h"
#include "platform/Settings.h"

bool CCleanSchedule::Check(std::time_t now) const {
    const std::time_t last = static_cast<std::time_t>(GetProfileInt(m_section, "Авточистка", 0));
    const LocalTime t = Clock::ToLocal(now);
    if (t.hour != GetProfileInt(m_section, "час", 12)) return false;
    if (last != 0) {
        const LocalTime l = Clock::ToLocal(last);
        if (l.year == t.year && l.month == t.month && l.day == t.day) return false;
    }
    // Day keys start at "1", so dayOfWeek 0 reads key "1".
    if (GetProfileInt(m_section, std::to_string(t.dayOfWeek + 1), 0) == 0) return false;
    WriteProfileInt(m_section, "Авточистка", static_cast<int>(now));
    return true;
}
