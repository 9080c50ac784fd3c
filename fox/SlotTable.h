// Fixed tables of slots that a signal handler reads (MapGuard, FileLease;
// used only inside fox/): a slot is claimed and given back without a lock, so
// the handler, which may run inside any call, never waits for one.
#pragma once
#include <atomic>

namespace fox {

// The index of a slot that was free and is now taken; -1 when all are taken.
template <int N>
int ClaimSlot(std::atomic<bool> (&taken)[N]) {
    for (int i = 0; i < N; ++i) {
        bool free = false;
        if (taken[i].compare_exchange_strong(free, true)) return i;
    }
    return -1;
}

}  // namespace fox
