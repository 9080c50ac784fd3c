// A seam of the table engine for tests of what a kill or a refused store
// leaves behind (used inside fox/ and by tests).
//
// Every store into the ".dbf", ".fpt" or ".cdx" of a table is one step: a
// pwrite, a store through a shared map, and while armed each half of an index
// page stored through the map (so a page can be left half written). Armed with
// a table's file name without folder or extension ("speak") and a number n:
// - `Kill`: the process stops dead with SIGKILL, as a kill or a power cut
//   stops it, right after the n-th step into that table's files counted from
//   the arming;
// - `Refuse`: the n-th step and every step into the table's files after it
//   are refused, as a full disk, a file that may not grow or a failing disk
//   refuses them, until the seam is disarmed (space is back): a refused pwrite
//   that would make its file longer stores the first half of its bytes (the
//   disk filled up inside it) and fails with ENOSPC, any other refused store
//   stores nothing and fails.
// Disarmed, as it always is unless a test arms it, a step costs one relaxed load.
//
// A program is armed from its environment when it first opens a table file:
// LR_FOX_STOP_AT_WRITE=speak:37 (the program tests of a real kill use it).
#pragma once
#include <cstddef>
#include <string>

namespace fox {

enum class StopMode { Kill, Refuse };

// A step of 0 disarms.
void ArmWriteStop(const std::string& table, long step, StopMode mode = StopMode::Kill);

namespace detail {
extern bool g_writeStopArmed;
void CountWriteStep(const std::string& path);
bool CountStoreAllowed(const std::string& path);
}  // namespace detail

// Whether a stop is armed (the stores may then be cut finer for it).
inline bool WriteStopArmed() { return __atomic_load_n(&detail::g_writeStopArmed, __ATOMIC_RELAXED); }
// One store into `path` is complete.
inline void WriteStep(const std::string& path) {
    if (WriteStopArmed()) detail::CountWriteStep(path);
}
// Before a store into `path`: false when the seam refuses it (StopMode::Refuse).
inline bool StoreAllowed(const std::string& path) { return !WriteStopArmed() || detail::CountStoreAllowed(path); }

// Tests: whether the stop armed last (StopMode::Refuse) has refused a store.
bool WriteStopRefused();

// Tests: `watch` is called after each counted store into the armed table's
// files (with the file's path, the store in it), before the stop counts it;
// nullptr for none.
void WatchWriteSteps(void (*watch)(const std::string& path));

// Reads LR_FOX_STOP_AT_WRITE once per process.
void ArmWriteStopFromEnvironment();

}  // namespace fox
