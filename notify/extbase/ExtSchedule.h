// The external base's weekly schedule and view states, without a window.
// A day's field of the control record ("work_1" Monday .. "work_7" Sunday) is
// "HH:MM-HH:MM" after trimming (colons at the 3rd and 9th characters, "-" at
// the 6th); the schedule is open from the first time to the second, both
// minutes included. An empty or malformed field, and a window that ends
// before it begins (over midnight), are never open.
#pragma once
#include <string>

namespace extbase {

struct DayWindow {
    int from = 0;  // minutes after midnight
    int to = 0;
};

// The window of a day's field; false when the field is not of the form.
bool ParseDayWindow(const std::string& field, DayWindow& out);
// Whether `minuteOfDay` (hour * 60 + minute) lies in the field's window.
bool IsScheduleOpen(const std::string& field, int minuteOfDay);

// The view states (`status` of the control record) and their caption texts.
enum ExtViewState {
    EXT_VIEW_RELEASED = 0,  // no base handed over
    EXT_VIEW_NO_BASE = 1,
    EXT_VIEW_STOPPED_FLAG = 2,
    EXT_VIEW_STOPPED_SCHEDULE = 3,
    EXT_VIEW_FINISHED = 4,
    EXT_VIEW_RUNNING = 6,
};
// "" for a value that is not a state.
std::string StateText(int state);

}  // namespace extbase
