/*
 * Defines the program-wide flags with their start values: full access, idle, lists marked as
 * changed, and view 1.
 */
#include "platform/ShellGlobals.h"

int g_AccessLevel = ACCESS_FULL;
int g_NotifyIdle = 1;
int g_bOpovRunning = 0;
int g_bSmsOnly = 0;
int g_bListsChanged = 1;
int g_MenuLine = 0;
int g_ViewOnly = 0;
int g_CleaningActive = 0;
int g_ActiveView = 1;
int g_StartViewPending = 0;
int64_t g_tmStart = 0;
std::array<std::string, 32> g_LineNames;
