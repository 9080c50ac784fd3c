// Index layer, part 1: one 512-byte node of a compact index (used only inside fox/).
//
// Interior node: attributes (2 bytes: bit 0 root, bit 1 leaf), key count (2),
// left and right neighbour on the same level (4 each, -1 none), then per key:
// the key bytes, the record number and the child node, both 4 bytes
// big-endian. The key of an entry is the greatest key of its child.
//
// Leaf node (compressed layout): attributes, key count, left, right, free bytes
// (2), record-number mask (4), duplicate-count mask, trail-count mask, bits for
// record number, duplicate count and trail count, bytes per entry; then one
// packed entry per key (record number in the low bits, then duplicate count,
// then trail count, little-endian); the keys' remaining bytes fill the node from
// its end backwards. A key repeats `dup` leading bytes of the key before it and
// ends in `trail` fill bytes (blanks for character keys, zeros otherwise).
//
// Keys are kept in ascending order of (key bytes, record number); a descending
// tag is the same order read backwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fox {

constexpr uint32_t kCdxPage = 512;
constexpr uint32_t kCdxHeader = 1024;  // a tag header: one page of fields, one of expressions

struct CdxNode {
    uint32_t offset = 0;
    uint16_t attr = 0;
    int32_t left = -1;
    int32_t right = -1;
    std::vector<std::string> keys;  // each exactly keyLen bytes
    std::vector<uint32_t> recs;
    std::vector<uint32_t> childs;   // interior nodes only

    bool IsLeaf() const { return (attr & 2) != 0; }
    bool IsRoot() const { return (attr & 1) != 0; }
    size_t Count() const { return keys.size(); }
};

// Compares (key, rec) pairs in index order.
inline int CompareEntry(const std::string& ka, uint32_t ra, const std::string& kb, uint32_t rb) {
    int c = ka.compare(kb);
    if (c != 0) return c < 0 ? -1 : 1;
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

// Checks and decodes a node read from offset `offset`. `fileSize` bounds child pointers.
bool DecodeNode(const uint8_t* page, uint32_t offset, int keyLen, char trail, int64_t fileSize, CdxNode& out,
                std::string& why);
// Encodes; false when the entries do not fit one node.
bool EncodeNode(const CdxNode& n, int keyLen, char trail, uint8_t* page);
// Most entries an interior node holds.
inline size_t InteriorCapacity(int keyLen) { return (kCdxPage - 12) / static_cast<size_t>(keyLen + 8); }
// Bytes the packed part of a leaf needs for these entries (at most 488 fit).
size_t LeafBytes(const std::vector<std::string>& keys, const std::vector<uint32_t>& recs, int keyLen, char trail);
constexpr size_t kLeafSpace = kCdxPage - 24;

// Incremental size of a leaf being filled in key order (for bulk building).
class CLeafSizer {
public:
    CLeafSizer(int keyLen, char trail) : m_keyLen(keyLen), m_trail(trail) {}
    void Reset();
    // Bytes the leaf would need with one more entry appended.
    size_t With(const std::string& key, uint32_t rec) const;
    void Add(const std::string& key, uint32_t rec);

private:
    int m_keyLen;
    char m_trail;
    size_t m_count = 0;
    size_t m_keyBytes = 0;
    uint32_t m_maxRec = 0;
    std::string m_last;
};

}  // namespace fox
