// Program-wide flags of Dovrel, all plain integers of the user-interface thread. They live
// below the programs so that notification views, the viewer and the console can read them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// The user's rights.
constexpr int ACCESS_FULL = 0;   // no administrator password is stored
constexpr int ACCESS_USER = 1;   // a password is stored and has not been given
constexpr int ACCESS_ADMIN = 2;  // the administrator has given the password
extern int g_AccessLevel;

extern int g_NotifyIdle;        // 1 while no notification run and no wait for an automatic start
extern int g_bOpovRunning;      // a notification run is active
extern int g_bSmsOnly;          // the job sends SMS only
extern int g_bListsChanged;     // the notification lists changed since they were read
extern int g_MenuLine;          // line of the registration window's last context menu
extern int g_ViewOnly;          // the data root is on a network drive: no recorders, no channel edits
extern int g_CleaningActive;    // a disk cleaning is shown; the registration window's timer rests
extern int g_ActiveView;        // the frame's view 1 to 7
extern int g_StartViewPending;  // a start view was posted by the registration window
extern int64_t g_tmStart;       // start time, seconds

// The names of lines 1 to 32 (`lines`.`name`), read by the registration window at start-up.
extern std::array<std::string, 32> g_LineNames;
