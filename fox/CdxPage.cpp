#include "fox/CdxPage.h"

#include <cassert>
#include <cstring>

#include "platform/Text.h"

namespace fox {

namespace {
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

int BitsFor(uint64_t v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Packing parameters of a leaf whose greatest record number is `maxRec`.
struct LeafParams {
    int recBits, dupBits, trailBits, bytes;
};
LeafParams ParamsFor(int keyLen, uint32_t maxRec) {
    LeafParams p;
    p.dupBits = p.trailBits = BitsFor(static_cast<uint64_t>(keyLen));
    int need = BitsFor(maxRec) + p.dupBits + p.trailBits;
    p.bytes = std::max(3, (need + 7) / 8);
    p.recBits = p.bytes * 8 - p.dupBits - p.trailBits;
    return p;
}

size_t CommonPrefix(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size()), i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

size_t TrailCount(const std::string& key, char trail) {
    size_t t = 0;
    while (t < key.size() && key[key.size() - 1 - t] == trail) ++t;
    return t;
}
}  // namespace

bool DecodeNode(const uint8_t* page, uint32_t offset, int keyLen, char trail, int64_t fileSize, CdxNode& out,
                std::string& why) {
    out = CdxNode();
    out.offset = offset;
    out.attr = Le16(page);
    uint16_t n = Le16(page + 2);
    out.left = static_cast<int32_t>(Le32(page + 4));
    out.right = static_cast<int32_t>(Le32(page + 8));
    if (out.attr > 3) {
        why = txt::Format("index node at %u has bad attributes %u", offset, out.attr);
        return false;
    }
    out.keys.reserve(n);
    out.recs.reserve(n);
    if (!out.IsLeaf()) {
        if (n > InteriorCapacity(keyLen)) {
            why = txt::Format("index node at %u holds too many keys", offset);
            return false;
        }
        out.childs.reserve(n);
        const uint8_t* e = page + 12;
        for (int i = 0; i < n; ++i, e += keyLen + 8) {
            out.keys.emplace_back(reinterpret_cast<const char*>(e), keyLen);
            out.recs.push_back(Be32(e + keyLen));
            uint32_t child = Be32(e + keyLen + 4);
            if (child % kCdxPage != 0 || child < kCdxHeader || static_cast<int64_t>(child) + kCdxPage > fileSize ||
                child == offset) {
                why = txt::Format("index node at %u points outside the index", offset);
                return false;
            }
            out.childs.push_back(child);
            if (i > 0 && out.keys[i].compare(out.keys[i - 1]) < 0) {
                why = txt::Format("index node at %u is out of order", offset);
                return false;
            }
        }
        return true;
    }
    uint32_t recMask = Le32(page + 14);
    uint8_t dupMask = page[18], trailMask = page[19];
    int recBits = page[20], dupBits = page[21], trailBits = page[22], bytes = page[23];
    if (bytes < 1 || bytes > 8 || recBits + dupBits + trailBits > bytes * 8 || recBits > 32 ||
        static_cast<size_t>(n) * bytes > kLeafSpace) {
        why = txt::Format("index leaf at %u has a bad layout", offset);
        return false;
    }
    (void)recMask;
    (void)dupMask;
    (void)trailMask;
    uint64_t rm = recBits >= 32 ? 0xFFFFFFFFULL : ((1ULL << recBits) - 1);
    uint64_t dm = (1ULL << dupBits) - 1, tm = (1ULL << trailBits) - 1;
    size_t keyEnd = kCdxPage;
    size_t infoEnd = 24 + static_cast<size_t>(n) * bytes;
    std::string prev(static_cast<size_t>(keyLen), trail);
    for (int i = 0; i < n; ++i) {
        uint64_t v = 0;
        const uint8_t* e = page + 24 + static_cast<size_t>(i) * bytes;
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | e[b];
        uint32_t rec = static_cast<uint32_t>(v & rm);
        size_t dup = static_cast<size_t>((v >> recBits) & dm);
        size_t tr = static_cast<size_t>((v >> (recBits + dupBits)) & tm);
        if (dup + tr > static_cast<size_t>(keyLen) || (i == 0 && dup > 0)) {
            why = txt::Format("index leaf at %u has a bad key", offset);
            return false;
        }
        size_t stored = static_cast<size_t>(keyLen) - dup - tr;
        if (keyEnd < infoEnd + stored) {
            why = txt::Format("index leaf at %u has keys overlapping its entries", offset);
            return false;
        }
        keyEnd -= stored;
        std::string key;
        key.reserve(static_cast<size_t>(keyLen));
        key.append(prev, 0, dup);
        key.append(reinterpret_cast<const char*>(page + keyEnd), stored);
        key.append(tr, trail);
        if (i > 0 && key.compare(prev) < 0) {
            why = txt::Format("index leaf at %u is out of order", offset);
            return false;
        }
        out.keys.push_back(key);
        out.recs.push_back(rec);
        prev = std::move(key);
    }
    return true;
}

size_t LeafBytes(const std::vector<std::string>& keys, const std::vector<uint32_t>& recs, int keyLen, char trail) {
    CLeafSizer sizer(keyLen, trail);
    size_t total = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        total = sizer.With(keys[i], recs[i]);
        sizer.Add(keys[i], recs[i]);
    }
    return total;
}

void CLeafSizer::Reset() {
    m_count = 0;
    m_keyBytes = 0;
    m_maxRec = 0;
    m_last.clear();
}

size_t CLeafSizer::With(const std::string& key, uint32_t rec) const {
    size_t tr = TrailCount(key, m_trail);
    size_t dup = m_count ? std::min(CommonPrefix(m_last, key), key.size() - tr) : 0;
    size_t stored = key.size() - dup - tr;
    LeafParams p = ParamsFor(m_keyLen, std::max(m_maxRec, rec));
    return (m_count + 1) * static_cast<size_t>(p.bytes) + m_keyBytes + stored;
}

void CLeafSizer::Add(const std::string& key, uint32_t rec) {
    size_t tr = TrailCount(key, m_trail);
    size_t dup = m_count ? std::min(CommonPrefix(m_last, key), key.size() - tr) : 0;
    m_keyBytes += key.size() - dup - tr;
    m_maxRec = std::max(m_maxRec, rec);
    m_last = key;
    ++m_count;
}

bool EncodeNode(const CdxNode& n, int keyLen, char trail, uint8_t* page) {
    std::memset(page, 0, kCdxPage);
    PutLe16(page, n.attr);
    PutLe16(page + 2, static_cast<uint32_t>(n.Count()));
    PutLe32(page + 4, static_cast<uint32_t>(n.left));
    PutLe32(page + 8, static_cast<uint32_t>(n.right));
    if (!n.IsLeaf()) {
        if (n.Count() > InteriorCapacity(keyLen)) return false;
        uint8_t* e = page + 12;
        for (size_t i = 0; i < n.Count(); ++i, e += keyLen + 8) {
            assert(n.keys[i].size() == static_cast<size_t>(keyLen));
            std::memcpy(e, n.keys[i].data(), static_cast<size_t>(keyLen));
            PutBe32(e + keyLen, n.recs[i]);
            PutBe32(e + keyLen + 4, n.childs[i]);
        }
        return true;
    }
    uint32_t maxRec = 0;
    for (uint32_t r : n.recs) maxRec = std::max(maxRec, r);
    LeafParams p = ParamsFor(keyLen, maxRec);
    size_t infoEnd = 24 + n.Count() * static_cast<size_t>(p.bytes);
    if (infoEnd > kCdxPage) return false;
    size_t keyEnd = kCdxPage;
    const std::string* prev = nullptr;
    for (size_t i = 0; i < n.Count(); ++i) {
        const std::string& key = n.keys[i];
        assert(key.size() == static_cast<size_t>(keyLen));
        size_t tr = TrailCount(key, trail);
        size_t dup = prev ? std::min(CommonPrefix(*prev, key), key.size() - tr) : 0;
        size_t stored = key.size() - dup - tr;
        if (keyEnd < infoEnd + stored) return false;
        keyEnd -= stored;
        std::memcpy(page + keyEnd, key.data() + dup, stored);
        uint64_t v = static_cast<uint64_t>(n.recs[i]) | (static_cast<uint64_t>(dup) << p.recBits) |
                     (static_cast<uint64_t>(tr) << (p.recBits + p.dupBits));
        uint8_t* e = page + 24 + i * static_cast<size_t>(p.bytes);
        for (int b = 0; b < p.bytes; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
        prev = &key;
    }
    PutLe16(page + 12, static_cast<uint32_t>(keyEnd - infoEnd));
    PutLe32(page + 14, p.recBits >= 32 ? 0xFFFFFFFFu : static_cast<uint32_t>((1ULL << p.recBits) - 1));
    page[18] = static_cast<uint8_t>((1u << p.dupBits) - 1);
    page[19] = static_cast<uint8_t>((1u << p.trailBits) - 1);
    page[20] = static_cast<uint8_t>(p.recBits);
    page[21] = static_cast<uint8_t>(p.dupBits);
    page[22] = static_cast<uint8_t>(p.trailBits);
    page[23] = static_cast<uint8_t>(p.bytes);
    return true;
}

}  // namespace fox
