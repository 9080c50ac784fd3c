/*
 * Gives wall time and a millisecond tick from the system clocks, or, once a test calls SetFake,
 * from two stored values that only SetFake and Advance move. The g_fake flag is atomic and read
 * without the lock on the common path. The stored values are read and written only under g_mutex.
 * Local conversions use localtime_r and mktime, so they follow the process's time zone.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace Clock {

namespace {
std::mutex g_mutex;
std::atomic<bool> g_fake{false};
int64_t g_fakeWallMs = 0;
uint64_t g_fakeTickMs = 0;
}  // namespace

int64_t NowMs() {
    // The relaxed load keeps the real-clock path free of the lock; the flag is checked again under
    // the lock because UseReal may clear it in between.
    if (g_fake.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_fake) return g_fakeWallMs;
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::time_t Now() {
    int64_t ms = NowMs();
    // Rounds down rather than toward zero, so times before the epoch land in the right second: -1
    // ms gives (-1 - 999) / 1000 = -1, where plain division would give 0.
    return static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
}

LocalTime ToLocal(std::time_t t, int millisecond) {
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.millisecond = millisecond;
    lt.dayOfWeek = tm.tm_wday;
    return lt;
}

LocalTime NowLocal() {
    int64_t ms = NowMs();
    return ToLocal(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
}

std::time_t FromLocal(const LocalTime& lt) {
    std::tm tm{};
    tm.tm_year = lt.year - 1900;
    tm.tm_mon = lt.month - 1;
    tm.tm_mday = lt.day;
    tm.tm_hour = lt.hour;
    tm.tm_min = lt.minute;
    tm.tm_sec = lt.second;
    // -1 lets mktime decide whether daylight saving applies to that local time.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

uint64_t TickCount64() {
    if (g_fake.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_fake) return g_fakeTickMs;
    }
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

std::string Format(const char* fmt, std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[256];
    size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}

std::string FormatNow(const char* fmt) { return Format(fmt, Now()); }

void SetFake(std::time_t wall, int millisecond) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fake = true;
    g_fakeWallMs = static_cast<int64_t>(wall) * 1000 + millisecond;
    // Every SetFake restarts the tick at the same value, so a tick read before it is not
    // comparable with one read after.
    g_fakeTickMs = 1000000;
}

void SetFakeLocal(const LocalTime& lt) { SetFake(FromLocal(lt), lt.millisecond); }

// Moves both values by the same amount; without a fake clock the change has no effect, because
// SetFake overwrites both.
void Advance(int64_t ms) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fakeWallMs += ms;
    g_fakeTickMs += static_cast<uint64_t>(ms);
}

void UseReal() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fake = false;
}

bool IsFake() {
    return g_fake.load();
}

}  // namespace Clock
