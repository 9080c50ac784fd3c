// Wall time and a monotonic tick, both settable by tests.
// Local time follows the process's time zone (TZ), as the programs' logs,
// recording names and table times are all local.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct LocalTime {
    int year = 1970;   // e.g. 2026
    int month = 1;     // 1..12
    int day = 1;       // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 0;  // 0 = Sunday
};

namespace Clock {

// Seconds since the epoch (wall time).
std::time_t Now();
// Milliseconds since the epoch (wall time).
int64_t NowMs();
// Local breakdown of the current time, or of a given time.
LocalTime NowLocal();
LocalTime ToLocal(std::time_t t, int millisecond = 0);
std::time_t FromLocal(const LocalTime& lt);
// Milliseconds of a monotonic clock (like GetTickCount), wrapping at 2^32.
uint32_t TickCount();
uint64_t TickCount64();
// strftime of the local time.
std::string Format(const char* fmt, std::time_t t);
std::string FormatNow(const char* fmt);

// Test control: a fixed wall time (which then moves only by Advance) and a tick
// that moves only by Advance. UseReal() returns to the system clocks.
void SetFake(std::time_t wall, int millisecond = 0);
void SetFakeLocal(const LocalTime& lt);
void Advance(int64_t ms);
void UseReal();
bool IsFake();

}  // namespace Clock

// Sets a fake clock for a scope.
class CFakeClockScope {
public:
    explicit CFakeClockScope(std::time_t wall) { Clock::SetFake(wall); }
    explicit CFakeClockScope(const LocalTime& lt) { Clock::SetFakeLocal(lt); }
    ~CFakeClockScope() { Clock::UseReal(); }
    CFakeClockScope(const CFakeClockScope&) = delete;
    CFakeClockScope& operator=(const CFakeClockScope&) = delete;
};
