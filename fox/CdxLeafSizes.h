// Index layer: the bytes the entries of one leaf need, for choosing where a full
// leaf splits or shares its entries with a neighbour (used only inside fox/).
// Every entry is sized once, so any head or tail of the entries is then sized in
// constant time (a leaf holds a few hundred entries at most).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fox/CdxPage.h"

namespace fox {

class CCdxLeafSizes {
public:
    explicit CCdxLeafSizes(const CdxNode& leaf);
    size_t Count() const { return m_full.size(); }
    // Bytes the packed part of a leaf needs for entries [0, k) and for entries
    // [k, Count()); a leaf takes them when they are at most kLeafSpace.
    size_t Head(size_t k) const;
    size_t Tail(size_t k) const;
    size_t All() const { return Tail(0); }

private:
    int m_keyLen;
    std::vector<uint16_t> m_full;     // bytes entry i stores when it starts a leaf
    std::vector<uint32_t> m_sum;      // bytes entries [0, i) store, each after the one before it
    std::vector<uint32_t> m_maxHead;  // greatest record number of entries [0, i)
    std::vector<uint32_t> m_maxTail;  // greatest record number of entries [i, Count())
};

}  // namespace fox
