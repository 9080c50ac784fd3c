// A seam of the table engine for tests of what a kill leaves behind (used
// inside fox/ and by tests): the process stops dead with SIGKILL, as a kill or
// a power cut stops it, right after a chosen store into a table's files.
//
// Every store into the ".dbf", ".fpt" or ".cdx" of a table is one step: a
// pwrite, a store through a shared map, and while armed each half of an index
// page stored through the map (so a page can be left half written). Armed with a table's
// file name without folder or extension ("speak") and a number n, the process
// kills itself after the n-th step into that table's files counted from the
// arming. Disarmed, as it always is unless a test arms it, a step costs one
// relaxed load.
//
// A program is armed from its environment when it first opens a table file:
// LR_FOX_STOP_AT_WRITE=speak:37 (the program tests of a real kill use it).
#pragma once
#include <string>

namespace fox {

// A step of 0 disarms.
void ArmWriteStop(const std::string& table, long step);

namespace detail {
extern bool g_writeStopArmed;
void CountWriteStep(const std::string& path);
}  // namespace detail

// Whether a stop is armed (the stores may then be cut finer for it).
inline bool WriteStopArmed() { return __atomic_load_n(&detail::g_writeStopArmed, __ATOMIC_RELAXED); }
// One store into `path` is complete.
inline void WriteStep(const std::string& path) {
    if (WriteStopArmed()) detail::CountWriteStep(path);
}

// Tests: `watch` is called after each counted store into the armed table's
// files (with the file's path, the store in it), before the stop counts it;
// nullptr for none.
void WatchWriteSteps(void (*watch)(const std::string& path));

// Reads LR_FOX_STOP_AT_WRITE once per process.
void ArmWriteStopFromEnvironment();

}  // namespace fox
