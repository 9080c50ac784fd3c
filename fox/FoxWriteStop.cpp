/*
 * Counts stores into one armed table's files and, at the chosen count, either kills the process or
 * starts refusing stores. ArmWriteStop sets the name, mode and countdown under the mutex and only
 * then raises the flag that the inline WriteStep and StoreAllowed load. CountWriteStep and
 * CountStoreAllowed match a path's table name to the armed one before taking one from the
 * countdown.
 */
#include "fox/FoxWriteStop.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/Text.h"

namespace fox {

namespace detail {
bool g_writeStopArmed = false;
}  // namespace detail

namespace {
std::mutex g_mutex;
std::string g_table;  // file name without folder or extension, lower case
std::atomic<long> g_left{0};
StopMode g_mode = StopMode::Kill;
void (*g_watch)(const std::string&) = nullptr;

// "folder/Speak.CDX" -> "speak"
std::string TableOf(const std::string& path) {
    // A path with no '/' or no '.' keeps its whole name; "a/b.c.dbf" gives "b.c".
    std::string name = path.substr(path.find_last_of('/') + 1);
    return txt::MakeLower(name.substr(0, name.rfind('.')));
}
}  // namespace

void ArmWriteStop(const std::string& table, long step, StopMode mode) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_table = txt::MakeLower(table);
    g_mode = mode;
    g_left.store(step);
    // The flag is stored last with release, after the countdown, so a step that sees it set also
    // sees the new count; step 0 clears it.
    __atomic_store_n(&detail::g_writeStopArmed, step > 0, __ATOMIC_RELEASE);
}

void detail::CountWriteStep(const std::string& path) {
    void (*watch)(const std::string&) = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_mode != StopMode::Kill || TableOf(path) != g_table) return;
        watch = g_watch;
    }
    if (watch) watch(path);
    // fetch_sub returns the value before the decrement: armed with 37, the 37th step sees 1 and
    // kills.
    if (g_left.fetch_sub(1) == 1) ::raise(SIGKILL);
}

// The steps are counted before the store: the n-th and all after it are refused.
bool detail::CountStoreAllowed(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_mode != StopMode::Refuse || TableOf(path) != g_table) return true;
    }
    // Armed with 3, the first two calls see 3 and 2 and pass; the third sees 1, and every later
    // call sees 0 or less, so all of them are refused.
    return g_left.fetch_sub(1) > 1;
}

bool WriteStopRefused() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_mode == StopMode::Refuse && g_left.load() <= 0;
}

void WatchWriteSteps(void (*watch)(const std::string& path)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_watch = watch;
}

void ArmWriteStopFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* v = std::getenv("LR_FOX_STOP_AT_WRITE");
        if (!v) return;
        const std::string s(v);
        const size_t colon = s.rfind(':');
        // The last colon splits the name from the step. No colon, an empty name or a step that
        // atol reads as 0 or less leaves the seam disarmed.
        if (colon == std::string::npos || colon == 0) return;
        const long step = std::atol(s.c_str() + colon + 1);
        if (step > 0) ArmWriteStop(s.substr(0, colon), step);
    });
}

}  // namespace fox
