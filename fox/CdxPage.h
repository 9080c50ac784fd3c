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
#include <string_view>
#include <vector>

namespace fox {

constexpr uint32_t kCdxPage = 512;
constexpr uint32_t kCdxHeader = 1024;  // a tag header: one page of fields, one of expressions

struct CdxNode {
    uint32_t offset = 0;
    uint16_t attr = 0;
    int32_t left = -1;
    int32_t right = -1;
    int keyLen = 0;
    char trail = ' ';
    std::string keys;               // Count() keys of keyLen bytes, one after another
    std::vector<uint32_t> recs;
    std::vector<uint32_t> childs;   // interior nodes only

    bool IsLeaf() const { return (attr & 2) != 0; }
    bool IsRoot() const { return (attr & 1) != 0; }
    size_t Count() const { return recs.size(); }
    std::string_view Key(size_t i) const {
        return std::string_view(keys.data() + i * static_cast<size_t>(keyLen), static_cast<size_t>(keyLen));
    }
    std::string_view LastKey() const { return Key(Count() - 1); }
    uint32_t LastRec() const { return recs.back(); }
    void SetKey(size_t i, std::string_view key) { keys.replace(i * keyLen, keyLen, key); }
    void Insert(size_t i, std::string_view key, uint32_t rec, uint32_t child = 0) {
        keys.insert(i * static_cast<size_t>(keyLen), key);
        recs.insert(recs.begin() + static_cast<long>(i), rec);
        if (!IsLeaf()) childs.insert(childs.begin() + static_cast<long>(i), child);
    }
    void Erase(size_t i) {
        keys.erase(i * static_cast<size_t>(keyLen), static_cast<size_t>(keyLen));
        recs.erase(recs.begin() + static_cast<long>(i));
        if (!IsLeaf()) childs.erase(childs.begin() + static_cast<long>(i));
    }
    // Moves the entries from `from` on into `out` (which keeps its attributes).
    void SplitOff(size_t from, CdxNode& out) {
        out.keyLen = keyLen;
        out.trail = trail;
        out.keys.assign(keys, from * keyLen, std::string::npos);
        out.recs.assign(recs.begin() + static_cast<long>(from), recs.end());
        keys.resize(from * keyLen);
        recs.resize(from);
        if (!IsLeaf()) {
            out.childs.assign(childs.begin() + static_cast<long>(from), childs.end());
            childs.resize(from);
        }
    }
};

// Compares (key, rec) pairs in index order.
inline int CompareEntry(std::string_view ka, uint32_t ra, std::string_view kb, uint32_t rb) {
    int c = ka.compare(kb);
    if (c != 0) return c < 0 ? -1 : 1;
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

// Checks and decodes a node read from offset `offset`. `fileSize` bounds child pointers.
bool DecodeNode(const uint8_t* page, uint32_t offset, int keyLen, char trail, int64_t fileSize, CdxNode& out,
                std::string& why);
// Encodes (with the node's key length and fill byte); false when the entries do not fit one node.
bool EncodeNode(const CdxNode& n, uint8_t* page);
// Inserts (key, rec) as entry `pos` of leaf `n` and of its encoded `page` without
// encoding the other entries again: only the new entry and the one after it are
// packed anew and the rest is moved. False, with nothing changed, when the entry
// does not fit or needs a wider entry layout (the caller then encodes the node).
bool LeafInsertInPlace(CdxNode& n, uint8_t* page, size_t pos, std::string_view key, uint32_t rec);
// Sets entry `i` of interior node `n` and of its encoded `page` to (key, rec).
void InteriorSetInPlace(CdxNode& n, uint8_t* page, size_t i, std::string_view key, uint32_t rec);
// Most entries an interior node holds.
inline size_t InteriorCapacity(int keyLen) { return (kCdxPage - 12) / static_cast<size_t>(keyLen + 8); }
// Bytes the packed part of a leaf has for its entries and keys.
constexpr size_t kLeafSpace = kCdxPage - 24;

// Leaf sizing: how many leading bytes two keys share, how many fill bytes end a
// key, and the bytes of one packed entry in a leaf whose greatest record number is `maxRec`.
size_t CommonPrefix(const char* a, const char* b, size_t n);
size_t TrailCount(const char* key, size_t n, char trail);
size_t LeafEntryBytes(int keyLen, uint32_t maxRec);

// Incremental size of a leaf being filled in key order (for bulk building).
class CLeafSizer {
public:
    CLeafSizer(int keyLen, char trail) : m_keyLen(keyLen), m_trail(trail) {}
    void Reset();
    // Bytes the leaf would need with one more entry appended.
    size_t With(std::string_view key, uint32_t rec) const;
    void Add(std::string_view key, uint32_t rec);

private:
    int m_keyLen;
    char m_trail;
    size_t m_count = 0;
    size_t m_keyBytes = 0;
    uint32_t m_maxRec = 0;
    std::string m_last;
};

}  // namespace fox
