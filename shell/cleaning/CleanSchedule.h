// The schedule of the automatic disk cleaning, checked by the main frame once a
// minute (Dovrel's frame, and the console's on its own settings section).
//
// Settings of the section: `Авточистка` (the time of the last scheduled
// cleaning, seconds, 0 never), `час` (the hour, default 12) and "1" to "7" (the
// day flags, Sunday to Saturday, default 0). A cleaning is due when the hour
// matches, today's flag is set and the last cleaning was not on today's date
// (the whole date: a cleaning on the 5th of one month does not hide the 5th of
// the next). A due check stores the time before the cleaning runs, so a
// cleaning that fails or is stopped counts as done for that day.
#pragma once
#include <ctime>
#include <string>

class CCleanSchedule {
public:
    static constexpr unsigned kFirstCheckMs = 10000;   // after start-up
    static constexpr unsigned kCheckMs = 60000;        // between checks
    static constexpr unsigned kAfterCleaningMs = 600000;

    explicit CCleanSchedule(std::string section) : m_section(std::move(section)) {}

    // True when a cleaning is due at `now`; it is then recorded as done.
    bool Check(std::time_t now) const;
    // The wait before the next check after one that found the cleaning due or not.
    static unsigned NextCheckMs(bool due) { return due ? kAfterCleaningMs : kCheckMs; }

private:
    std::string m_section;
};
