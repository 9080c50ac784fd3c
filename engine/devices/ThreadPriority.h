// Priorities and names of the calling thread. The device threads ask for a high
// priority; without the right to raise it (an ordinary user) they run at the
// normal one. Lowering always works.
#pragma once
#include <string>

enum class ThreadPriority { Lowest, Normal, Highest, TimeCritical };

// True when the priority was applied.
bool SetCurrentThreadPriority(ThreadPriority priority);
// The name shown in /proc/self/task/<tid>/comm (at most 15 bytes are kept).
void SetCurrentThreadName(const std::string& name);
