// Index layer: the pages of one ".cdx" file that a CCdxFile holds (used only
// inside fox/). A page is held as a copy of its bytes (changed in a write, or
// read where the file is not mapped), as its decoded node, or both. Pages are
// found by their number in a table of chunks, without hashing: every descent
// and every insert looks up several pages, and a lookup is one array access.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fox/CdxPage.h"

namespace fox {

struct CdxCachedPage {
    bool held = false;     // `bytes` is the page as it stands
    bool decoded = false;  // `node` is the page decoded
    std::array<uint8_t, kCdxPage> bytes{};
    CdxNode node;
};

class CCdxPageCache {
public:
    // The entry of the page at `offset`, null when the cache has none.
    CdxCachedPage* Find(uint32_t offset) const {
        const uint32_t n = offset / kCdxPage;
        if (n / kChunk >= m_chunks.size() || !m_chunks[n / kChunk]) return nullptr;
        return m_chunks[n / kChunk][n % kChunk].get();
    }
    // The entry of the page at `offset`, made (holding nothing) when missing.
    CdxCachedPage& Get(uint32_t offset);
    // Counted changes of an entry's state.
    void SetHeld(CdxCachedPage& p, bool held);
    void SetDecoded(CdxCachedPage& p, bool decoded);
    size_t Held() const { return m_held; }
    size_t Decoded() const { return m_decoded; }

    void Clear();
    // Lets go of every copy of page bytes (they are read again when needed).
    void DropCopies();
    // Lets go of decoded leaves, in no particular order, until at most `target`
    // nodes are decoded; interior nodes stay.
    void DropLeaves(size_t target);

private:
    static constexpr uint32_t kChunk = 4096;  // pages per chunk of the table (2 MB of the file)
    static constexpr size_t kSpare = 64;      // entries kept for reuse, with their buffers
    using Chunk = std::unique_ptr<std::unique_ptr<CdxCachedPage>[]>;
    // Removes the entry when it holds nothing.
    void Release(std::unique_ptr<CdxCachedPage>& slot);
    template <class F>
    void ForEach(F f);

    std::vector<Chunk> m_chunks;
    std::vector<std::unique_ptr<CdxCachedPage>> m_spare;
    size_t m_held = 0;
    size_t m_decoded = 0;
};

}  // namespace fox
