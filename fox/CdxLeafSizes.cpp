// Sizes of the heads and tails of a leaf's entries, from one pass over its keys.
#include "fox/CdxLeafSizes.h"

#include <algorithm>
#include <cassert>

namespace fox {

CCdxLeafSizes::CCdxLeafSizes(const CdxNode& leaf) : m_keyLen(leaf.keyLen) {
    const size_t n = leaf.Count(), len = static_cast<size_t>(leaf.keyLen);
    m_full.resize(n);
    m_sum.assign(n + 1, 0);
    m_maxHead.assign(n + 1, 0);
    m_maxTail.assign(n + 1, 0);
    const char* keys = leaf.keys.data();
    for (size_t i = 0; i < n; ++i) {
        const char* k = keys + i * len;
        size_t tr = TrailCount(k, len, leaf.trail);
        size_t dup = i ? std::min(CommonPrefix(k - len, k, len), len - tr) : 0;
        m_full[i] = static_cast<uint16_t>(len - tr);
        m_sum[i + 1] = m_sum[i] + static_cast<uint32_t>(len - tr - dup);
        m_maxHead[i + 1] = std::max(m_maxHead[i], leaf.recs[i]);
    }
    for (size_t i = n; i-- > 0;) m_maxTail[i] = std::max(m_maxTail[i + 1], leaf.recs[i]);
}

size_t CCdxLeafSizes::Head(size_t k) const {
    assert(k <= Count());
    if (k == 0) return 0;
    // The first entry repeats nothing: it stores all its bytes but the fill.
    return k * LeafEntryBytes(m_keyLen, m_maxHead[k]) + m_full[0] + (m_sum[k] - m_sum[1]);
}

size_t CCdxLeafSizes::Tail(size_t k) const {
    assert(k <= Count());
    const size_t n = Count();
    if (k == n) return 0;
    return (n - k) * LeafEntryBytes(m_keyLen, m_maxTail[k]) + m_full[k] + (m_sum[n] - m_sum[k + 1]);
}

}  // namespace fox
