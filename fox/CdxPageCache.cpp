// The page table of an index file's cache: chunks of entries by page number.
#include "fox/CdxPageCache.h"

namespace fox {

// The page number is offset / 512, and its chunk is number / 4096. The table and the chunk are
// both made on first use. A reused spare entry holds nothing, but it still carries its old bytes
// and node.
CdxCachedPage& CCdxPageCache::Get(uint32_t offset) {
    const uint32_t n = offset / kCdxPage;
    if (n / kChunk >= m_chunks.size()) m_chunks.resize(n / kChunk + 1);
    Chunk& chunk = m_chunks[n / kChunk];
    if (!chunk) chunk.reset(new std::unique_ptr<CdxCachedPage>[kChunk]);
    std::unique_ptr<CdxCachedPage>& slot = chunk[n % kChunk];
    if (!slot) {
        if (m_spare.empty()) {
            slot = std::make_unique<CdxCachedPage>();
        } else {
            slot = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    return *slot;
}

// The counters change only through these setters, and an unchanged state is ignored, so a repeated
// call is never counted twice.
void CCdxPageCache::SetHeld(CdxCachedPage& p, bool held) {
    if (p.held == held) return;
    p.held = held;
    if (held) ++m_held;
    else --m_held;
}

void CCdxPageCache::SetDecoded(CdxCachedPage& p, bool decoded) {
    if (p.decoded == decoded) return;
    p.decoded = decoded;
    if (decoded) ++m_decoded;
    else --m_decoded;
}

// An entry goes back to the spare list while that list holds fewer than 64; otherwise it is freed.
// In both cases the slot is left null.
void CCdxPageCache::Release(std::unique_ptr<CdxCachedPage>& slot) {
    if (!slot || slot->held || slot->decoded) return;
    if (m_spare.size() < kSpare) m_spare.push_back(std::move(slot));
    else slot.reset();
}

template <class F>
void CCdxPageCache::ForEach(F f) {
    for (Chunk& chunk : m_chunks) {
        if (!chunk) continue;
        for (uint32_t i = 0; i < kChunk; ++i)
            if (chunk[i]) f(chunk[i]);
    }
}

// The flags are cleared directly, without the setters, because the counters are zeroed afterwards.
void CCdxPageCache::Clear() {
    ForEach([&](std::unique_ptr<CdxCachedPage>& slot) {
        slot->held = slot->decoded = false;
        Release(slot);
    });
    m_chunks.clear();
    m_held = m_decoded = 0;
}

void CCdxPageCache::DropCopies() {
    ForEach([&](std::unique_ptr<CdxCachedPage>& slot) {
        SetHeld(*slot, false);
        Release(slot);
    });
}

// Dropping stops once the decoded count reaches `target`. A dropped leaf also loses its held copy,
// so its entry can be released.
void CCdxPageCache::DropLeaves(size_t target) {
    ForEach([&](std::unique_ptr<CdxCachedPage>& slot) {
        if (m_decoded <= target || !slot->decoded || !slot->node.IsLeaf()) return;
        SetDecoded(*slot, false);
        SetHeld(*slot, false);
        Release(slot);
    });
}

}  // namespace fox
