#include "fox/FileLease.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "fox/SlotTable.h"

namespace fox {

namespace {

// One lease. `fd` is set before the lease is taken and cleared after it is let
// go, so the handler never misses a lease that the kernel may break.
struct Slot {
    std::atomic<int> fd{-1};
    std::atomic<bool> broken{false};
};
constexpr int kSlots = 1024;
Slot g_slots[kSlots];
std::atomic<bool> g_taken[kSlots];
struct sigaction g_previous {};

void OnLeaseBreak(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    bool ours = false;
    for (Slot& s : g_slots) {
        const int fd = s.fd.load(std::memory_order_acquire);
        if (fd < 0) continue;
        if (info && info->si_fd == fd) ours = true;
        // A lease being broken reads as the type it is to become: not F_WRLCK.
        if (s.broken.load(std::memory_order_relaxed) || fcntl(fd, F_GETLEASE) == F_WRLCK) continue;
        s.broken.store(true, std::memory_order_release);
        fcntl(fd, F_SETLEASE, F_UNLCK);  // after the mark: the other opener goes on only now
        ours = true;
    }
    errno = savedErrno;
    if (ours) return;
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) g_previous.sa_sigaction(sig, info, context);
    else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) g_previous.sa_handler(sig);
}

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = OnLeaseBreak;
        // Restarted: an open or truncate of this very process waits in the
        // kernel for the break, and must not fail with EINTR because of it.
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(LeaseSignal(), &sa, &g_previous);
    });
}

}  // namespace

// Above the ones the C library keeps for itself (SIGRTMIN is past them).
int LeaseSignal() { return SIGRTMIN + 3; }

bool CFileLease::Take(int fd) {
    Release();
    if (fd < 0) return false;
    InstallHandler();
    const int i = ClaimSlot(g_taken);
    if (i < 0) return false;
    Slot& s = g_slots[i];
    s.broken.store(false, std::memory_order_relaxed);
    s.fd.store(fd, std::memory_order_release);
    m_slot = i;
    m_broken = &s.broken;
    if (fcntl(fd, F_SETSIG, LeaseSignal()) != 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        Release();
        return false;
    }
    return true;
}

void CFileLease::Release() {
    if (m_slot < 0) return;
    Slot& s = g_slots[m_slot];
    const int fd = s.fd.load(std::memory_order_relaxed);
    if (!s.broken.load(std::memory_order_acquire)) fcntl(fd, F_SETLEASE, F_UNLCK);
    s.fd.store(-1, std::memory_order_release);
    s.broken.store(false, std::memory_order_relaxed);
    g_taken[m_slot].store(false, std::memory_order_release);
    m_slot = -1;
    m_broken = nullptr;
}

}  // namespace fox
