#include "fox/MapGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "fox/SlotTable.h"

namespace fox {

namespace {

// One guarded map. `base` is set last and cleared first, so the handler never
// sees a slot half made.
struct Slot {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> len{0};
    std::atomic<bool> cut{false};
};
constexpr int kSlots = 4096;  // two maps an open table
Slot g_slots[kSlots];
std::atomic<bool> g_taken[kSlots];
uintptr_t g_pageSize = 4096;
struct sigaction g_previous {};

void PassOn(int sig, siginfo_t* info, void* context) {
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(sig, info, context);
    } else if (g_previous.sa_handler == SIG_IGN) {
        // ignored before: a fault would come again at once, so the default ends the process
        signal(sig, SIG_DFL);
    } else if (g_previous.sa_handler != SIG_DFL) {
        g_previous.sa_handler(sig);
    } else {
        // The default: the faulting access runs again and ends the process with SIGBUS.
        signal(sig, SIG_DFL);
        if (info->si_code <= 0) raise(sig);  // sent, not a fault: nothing would run again
    }
}

void OnBusError(int sig, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& s : g_slots) {
        const uintptr_t base = s.base.load(std::memory_order_acquire);
        if (base == 0 || at < base || at - base >= s.len.load(std::memory_order_relaxed)) continue;
        // The file no longer has this page: zeros take its place in the map.
        void* page = reinterpret_cast<void*>(at & ~(g_pageSize - 1));
        if (mmap(page, g_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        s.cut.store(true, std::memory_order_release);
        return;
    }
    PassOn(sig, info, context);
}

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const long size = sysconf(_SC_PAGESIZE);
        if (size > 0) g_pageSize = static_cast<uintptr_t>(size);
        struct sigaction sa {};
        sa.sa_sigaction = OnBusError;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &g_previous);
    });
}

}  // namespace

bool CMapGuard::Watch(void* base, size_t len) {
    Forget();
    InstallHandler();
    const int i = ClaimSlot(g_taken);
    if (i < 0) return false;
    Slot& s = g_slots[i];
    s.cut.store(false, std::memory_order_relaxed);
    s.len.store(len, std::memory_order_relaxed);
    s.base.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
    m_slot = i;
    m_cut = &s.cut;
    return true;
}

void CMapGuard::Forget() {
    if (m_slot < 0) return;
    Slot& s = g_slots[m_slot];
    s.base.store(0, std::memory_order_release);
    s.len.store(0, std::memory_order_relaxed);
    s.cut.store(false, std::memory_order_relaxed);
    g_taken[m_slot].store(false, std::memory_order_release);
    m_slot = -1;
    m_cut = nullptr;
}

}  // namespace fox
