// Maps of table files that another program may cut while they are mapped
// (used only inside fox/). Touching a page that the file no longer has would
// end the process with SIGBUS. A guarded map instead gets a page of zeros in
// that place, and the map is marked cut; its owner looks at the mark (one
// load, no system call) right after it reads through the map and then gives
// the table's error and lets the map go. Writes through a cut map go into
// that page of zeros, and the owner, which looks at the mark when it has
// stored everything, reports the write as failed.
//
// The SIGBUS handler is installed with the first guarded map. A fault outside
// every guarded map goes to the handler that was there before (the default
// one ends the process as it would have).
#pragma once
#include <atomic>
#include <cstddef>

namespace fox {

class CMapGuard {
public:
    CMapGuard() = default;
    ~CMapGuard() { Forget(); }
    CMapGuard(const CMapGuard&) = delete;
    CMapGuard& operator=(const CMapGuard&) = delete;

    // Guards `len` bytes from `base` (one map at a time). False when no slot
    // is free (thousands of maps at once): the owner then does without its map.
    bool Watch(void* base, size_t len);
    // Before the map is let go.
    void Forget();
    // Whether a page of the map was found cut since Watch.
    bool Cut() const { return m_cut && m_cut->load(std::memory_order_acquire); }

private:
    int m_slot = -1;
    const std::atomic<bool>* m_cut = nullptr;  // the slot's mark
};

}  // namespace fox
