// Being told when another opens a file this process holds alone (used only
// inside fox/). A table open exclusively for writing takes a write lease on its
// file (fcntl F_SETLEASE): any other open of the file, by any process, and any
// truncate by its name first sends this process a signal, whose handler marks
// the lease broken and lets it go at once (the other opener waits only for
// that). Until then nothing but this open file can have changed the file, so
// the length its own writes left is the file's length, and an append sees that
// the file still holds its records without a system call.
//
// No lease (the file is open elsewhere already, it belongs to another user, the
// file system has no leases, thousands of leases at once) leaves the owner
// looking at the file itself, as without one.
//
// The signal is the real-time signal LeaseSignal(), with its handler installed
// with the first lease. The handler asks the kernel about every lease it knows
// (so two breaks told by one signal are both seen); a signal that concerns none
// of them goes to the handler that was there before, if that was a function.
#pragma once
#include <atomic>

namespace fox {

int LeaseSignal();

class CFileLease {
public:
    CFileLease() = default;
    ~CFileLease() { Release(); }
    CFileLease(const CFileLease&) = delete;
    CFileLease& operator=(const CFileLease&) = delete;

    // Takes the lease on `fd` (open for writing). False when there is none.
    bool Take(int fd);
    // Lets the lease go: before the file is closed.
    void Release();
    // Taken and not broken since (one load, no system call).
    bool Holds() const { return m_broken && !m_broken->load(std::memory_order_acquire); }

private:
    int m_slot = -1;
    const std::atomic<bool>* m_broken = nullptr;  // the slot's mark
};

}  // namespace fox
