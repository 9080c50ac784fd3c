// Encoding and decoding of one index node. Decoding checks every count, length
// and pointer against the page and the file, so a damaged node is an error.
#include "fox/CdxPage.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "fox/Bytes.h"
#include "platform/Text.h"

namespace fox {

namespace {

// Counts the significant bits of `v`, which is 0 for 0; for example 10 gives 4 and 255 gives 8.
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
// The duplicate and trail fields each count up to keyLen bytes, so each gets BitsFor(keyLen) bits.
// The record field then takes every remaining bit of a whole number of bytes, with at least 3
// bytes. For example, keyLen 10 and maxRec 1000 give 4 + 4 + 10 = 18 bits, so 3 bytes, and recBits
// becomes 24 - 8 = 16.
LeafParams ParamsFor(int keyLen, uint32_t maxRec) {
    LeafParams p;
    p.dupBits = p.trailBits = BitsFor(static_cast<uint64_t>(keyLen));
    int need = BitsFor(maxRec) + p.dupBits + p.trailBits;
    p.bytes = std::max(3, (need + 7) / 8);
    p.recBits = p.bytes * 8 - p.dupBits - p.trailBits;
    return p;
}

}  // namespace

// Compares 8 bytes per step. On a little-endian load the first key byte is the lowest byte of the
// word, so the trailing zero bits of x ^ y, divided by 8, count the equal leading bytes of that
// word. A first difference at byte 3 gives a ctz between 24 and 31, so 3. Leftover bytes, and n ==
// 0, go through the byte loop.
size_t CommonPrefix(const char* a, const char* b, size_t n) {
    size_t i = 0;
    while (i + 8 <= n) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
        i += 8;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Counts the fill bytes that end the key by reading 8-byte words backwards from its end. `fill`
// repeats the trail byte in all eight bytes, so a word of pure fill compares equal in one test. A
// key made entirely of fill returns n.
size_t TrailCount(const char* key, size_t n, char trail) {
    uint64_t fill = 0x0101010101010101ULL * static_cast<uint8_t>(trail);
    size_t t = 0;
    while (t + 8 <= n) {
        uint64_t x;
        std::memcpy(&x, key + n - t - 8, 8);
        if (x != fill) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // The key's last byte is the word's highest: the fill bytes that end
            // this word are its leading bytes equal to the fill.
            return t + static_cast<size_t>(__builtin_clzll(x ^ fill) / 8);
#else
            // Here the byte loop below finishes counting the fill bytes inside this mismatching
            // word.
            break;
#endif
        }
        t += 8;
    }
    while (t < n && key[n - 1 - t] == trail) ++t;
    return t;
}

// Only the entry width is exposed, so the sizers can cost a leaf without encoding it.
size_t LeafEntryBytes(int keyLen, uint32_t maxRec) { return static_cast<size_t>(ParamsFor(keyLen, maxRec).bytes); }

namespace {

// Bytes of key `i` of a leaf that are stored (neither repeated from the key
// before nor fill at the end).
size_t StoredBytes(const CdxNode& n, size_t i, bool first, size_t* dupOut = nullptr, size_t* trailOut = nullptr) {
    const size_t len = static_cast<size_t>(n.keyLen);
    const char* k = n.keys.data() + i * len;
    size_t tr = TrailCount(k, len, n.trail);
    // `dup` is capped at len - tr so that dup + tr never exceeds len. For example, two equal keys
    // "AB  " with blank fill share 4 bytes but have 2 fill bytes, so dup is 2 and 0 bytes are
    // stored.
    size_t dup = first ? 0 : std::min(CommonPrefix(k - len, k, len), len - tr);
    if (dupOut) *dupOut = dup;
    if (trailOut) *trailOut = tr;
    return len - dup - tr;
}
}  // namespace

// The header fields are taken into `out` before any check, so `out` is partly filled when the
// function returns false. The interior and leaf branches each validate as they decode, and each
// stops at the first bad value.
bool DecodeNode(const uint8_t* page, uint32_t offset, int keyLen, char trail, int64_t fileSize, CdxNode& out,
                std::string& why) {
    out.offset = offset;
    out.keyLen = keyLen;
    out.trail = trail;
    out.attr = Le16(page);
    uint16_t n = Le16(page + 2);
    out.left = static_cast<int32_t>(Le32(page + 4));
    out.right = static_cast<int32_t>(Le32(page + 8));
    out.keys.clear();
    out.recs.clear();
    out.childs.clear();
    const size_t len = static_cast<size_t>(keyLen);
    // Only bit 0 (root) and bit 1 (leaf) are allowed.
    if (out.attr > 3) {
        why = txt::Format("index node at %u has bad attributes %u", offset, out.attr);
        return false;
    }
    if (!out.IsLeaf()) {
        // Checking the count before resizing keeps n fixed-size entries of len + 8 bytes inside
        // the page. For example, keyLen 10 allows (512 - 12) / 18 = 27 entries.
        if (n > InteriorCapacity(keyLen)) {
            why = txt::Format("index node at %u holds too many keys", offset);
            return false;
        }
        out.keys.resize(n * len);
        out.recs.resize(n);
        out.childs.resize(n);
        const uint8_t* e = page + 12;
        for (size_t i = 0; i < n; ++i, e += len + 8) {
            std::memcpy(&out.keys[i * len], e, len);
            out.recs[i] = Be32(e + len);
            uint32_t child = Be32(e + len + 4);
            // A child must be page-aligned, lie past the file's header pages and end within the
            // file. A node that names itself would make every descent loop.
            if (child % kCdxPage != 0 || child < kCdxHeader || static_cast<int64_t>(child) + kCdxPage > fileSize ||
                child == offset) {
                why = txt::Format("index node at %u points outside the index", offset);
                return false;
            }
            out.childs[i] = child;
            // Only the key bytes are compared, so equal keys with any record order are accepted.
            if (i > 0 && std::memcmp(&out.keys[i * len], &out.keys[(i - 1) * len], len) < 0) {
                why = txt::Format("index node at %u is out of order", offset);
                return false;
            }
        }
        return true;
    }
    // Duplicate and trail counts have one-byte masks (bytes 18 and 19), so at most 8 bits.
    int recBits = page[20], dupBits = page[21], trailBits = page[22], bytes = page[23];
    // These bounds keep each entry within 64 bits for the shifts below. They also keep the packed
    // entries within kLeafSpace before any key bytes are read.
    if (bytes < 1 || bytes > 8 || recBits + dupBits + trailBits > bytes * 8 || recBits > 32 || dupBits > 8 ||
        trailBits > 8 || static_cast<size_t>(n) * bytes > kLeafSpace) {
        why = txt::Format("index leaf at %u has a bad layout", offset);
        return false;
    }
    uint64_t rm = recBits >= 32 ? 0xFFFFFFFFULL : ((1ULL << recBits) - 1);
    uint64_t dm = (1ULL << dupBits) - 1, tm = (1ULL << trailBits) - 1;
    // `keyEnd` walks down from the page end as each key's stored bytes are taken; `infoEnd` is
    // where the packed entries stop.
    size_t keyEnd = kCdxPage;
    size_t infoEnd = 24 + static_cast<size_t>(n) * bytes;
    out.keys.resize(n * len);
    out.recs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        const uint8_t* e = page + 24 + i * static_cast<size_t>(bytes);
        // Entries are little-endian: the loop starts from the highest byte so that it ends up in
        // the top of `v`.
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | e[b];
        out.recs[i] = static_cast<uint32_t>(v & rm);
        if (out.recs[i] == 0) {  // records count from 1; tag headers lie past the file header
            why = txt::Format("index leaf at %u holds record number 0", offset);
            return false;
        }
        size_t dup = static_cast<size_t>((v >> recBits) & dm);
        size_t tr = static_cast<size_t>((v >> (recBits + dupBits)) & tm);
        // If dup + tr exceeded len, `stored` would wrap around. The first key has no key before it
        // to repeat bytes from.
        if (dup + tr > len || (i == 0 && dup > 0)) {
            why = txt::Format("index leaf at %u has a bad key", offset);
            return false;
        }
        size_t stored = len - dup - tr;
        // Stored bytes that reach down into the entry area mean the counts or the widths are
        // wrong.
        if (keyEnd < infoEnd + stored) {
            why = txt::Format("index leaf at %u has keys overlapping its entries", offset);
            return false;
        }
        keyEnd -= stored;
        char* k = &out.keys[i * len];
        // `k - len` is the key before this one, which is already fully rebuilt in `out.keys`, so
        // the repeated bytes come from decoded data rather than from the page.
        if (dup) std::memcpy(k, k - len, dup);
        std::memcpy(k + dup, page + keyEnd, stored);
        std::memset(k + dup + stored, trail, tr);
        if (i > 0 && std::memcmp(k, k - len, len) < 0) {
            why = txt::Format("index leaf at %u is out of order", offset);
            return false;
        }
    }
    // The free space lies exactly between the entries and the keys: a key count
    // or a free-space field that was changed shows here.
    if (Le16(page + 12) != keyEnd - infoEnd) {
        why = txt::Format("index leaf at %u does not add up (%u keys, %u bytes free)", offset, n, Le16(page + 12));
        return false;
    }
    return true;
}

// After Reset the next key is sized as the first key of a leaf, with no duplicate bytes.
void CLeafSizer::Reset() {
    m_count = 0;
    m_keyBytes = 0;
    m_maxRec = 0;
    m_last.clear();
}

// Every entry shares one width, so a larger record number widens all m_count + 1 entries. For
// example, 40 entries of 3 bytes with 300 key bytes, plus a new key that stores 5 bytes, need 41 *
// 3 + 300 + 5 = 428 bytes, which fits within kLeafSpace (488).
size_t CLeafSizer::With(std::string_view key, uint32_t rec) const {
    size_t tr = TrailCount(key.data(), key.size(), m_trail);
    size_t dup = m_count ? std::min(CommonPrefix(m_last.data(), key.data(), key.size()), key.size() - tr) : 0;
    size_t stored = key.size() - dup - tr;
    LeafParams p = ParamsFor(m_keyLen, std::max(m_maxRec, rec));
    return (m_count + 1) * static_cast<size_t>(p.bytes) + m_keyBytes + stored;
}

// Uses the same sizing as With. Keys must arrive in index order, because each key is compared only
// with the one before it.
void CLeafSizer::Add(std::string_view key, uint32_t rec) {
    size_t tr = TrailCount(key.data(), key.size(), m_trail);
    size_t dup = m_count ? std::min(CommonPrefix(m_last.data(), key.data(), key.size()), key.size() - tr) : 0;
    m_keyBytes += key.size() - dup - tr;
    m_maxRec = std::max(m_maxRec, rec);
    m_last.assign(key);
    ++m_count;
}

// Every false return comes before the first write to `page` or `n`, so a refusal leaves both
// unchanged.
bool LeafInsertInPlace(CdxNode& n, uint8_t* page, size_t pos, std::string_view key, uint32_t rec) {
    const size_t len = static_cast<size_t>(n.keyLen);
    const size_t count = n.Count();
    assert(n.IsLeaf() && pos <= count && key.size() == len);
    // A page whose key count differs from the node's is not in step with it and cannot be patched.
    if (Le16(page + 2) != count) return false;
    int recBits = page[20], dupBits = page[21], trailBits = page[22], bytes = page[23];
    // Fewer than 3 bytes is a width EncodeNode never writes. A record number too wide for recBits
    // needs a wider layout, so the whole node must be encoded again.
    if (bytes < 3 || bytes > 8 || recBits > 32) return false;
    if (recBits < 32 && rec >= (1u << recBits)) return false;
    uint64_t rm = recBits >= 32 ? 0xFFFFFFFFULL : ((1ULL << recBits) - 1);
    uint64_t dm = (1ULL << dupBits) - 1, tm = (1ULL << trailBits) - 1;
    // The mask keeps only this entry's bytes from a single 8-byte load.
    const uint64_t entryMask = bytes >= 8 ? ~0ULL : (1ULL << (8 * bytes)) - 1;
    auto info = [&](size_t i) {
        const uint8_t* e = page + 24 + i * static_cast<size_t>(bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // An entry less than 8 bytes from the page end is read byte by byte, so the load never
        // goes past the page.
        if (e + 8 <= page + kCdxPage) {  // one load: entries are little-endian
            uint64_t v;
            std::memcpy(&v, e, 8);
            return v & entryMask;
        }
#endif
        uint64_t v = 0;
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | e[b];
        return v;
    };
    auto stored = [&](uint64_t v) {
        return len - static_cast<size_t>((v >> recBits) & dm) - static_cast<size_t>((v >> (recBits + dupBits)) & tm);
    };
    auto put = [&](uint8_t* e, uint32_t r, size_t dup, size_t tr) {
        uint64_t v = static_cast<uint64_t>(r) | (static_cast<uint64_t>(dup) << recBits) |
                     (static_cast<uint64_t>(tr) << (recBits + dupBits));
        for (int b = 0; b < bytes; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
    };
    // Counts of up to len must fit the duplicate and trail fields of this page's layout.
    if (len > dm || len > tm) return false;
    const size_t freeBytes = Le16(page + 12);
    // The keys start right after the entries and the free space.
    const size_t keyStart = 24 + count * static_cast<size_t>(bytes) + freeBytes;
    if (keyStart > kCdxPage) return false;
    // The new entry against the key before it.
    size_t tNew = TrailCount(key.data(), len, n.trail);
    size_t dNew = pos ? std::min(CommonPrefix(n.keys.data() + (pos - 1) * len, key.data(), len), len - tNew) : 0;
    size_t sNew = len - dNew - tNew;
    // The entry that follows, now against the new key.
    size_t sOld = 0, d2 = 0, t2 = 0, s2 = 0;
    uint32_t recNext = 0;
    // The entry that follows loses its old duplicate count: it is now packed against the new key,
    // so its stored bytes change from sOld to s2.
    if (pos < count) {
        uint64_t v = info(pos);
        sOld = stored(v);
        recNext = static_cast<uint32_t>(v & rm);
        const char* next = n.keys.data() + pos * len;
        t2 = TrailCount(next, len, n.trail);
        d2 = std::min(CommonPrefix(key.data(), next, len), len - t2);
        s2 = len - d2 - t2;
    }
    // The new entry adds one entry width plus sNew key bytes, and the following key takes s2 bytes
    // in place of sOld. For example, width 3, sNew 4, sOld 6 and s2 2 need 9 bytes, against the
    // free bytes plus 6.
    size_t need = static_cast<size_t>(bytes) + sNew + s2;
    if (need > freeBytes + sOld) return false;
    // Where the keys stand: the bytes of entry `pos` end at `end`. The keys fill
    // the page from its end backwards, so `end` is counted from whichever side
    // has fewer entries (an append at the end of the leaf counts none).
    size_t end;
    if (pos <= count - pos) {
        end = kCdxPage;
        for (size_t i = 0; i < pos; ++i) end -= stored(info(i));
    } else {
        end = keyStart;
        for (size_t i = pos; i < count; ++i) end += stored(info(i));
    }
    // Entry `pos`'s bytes lie in [end - sOld, end); the bytes of later entries lie in [keyStart,
    // end - sOld).
    if (end > kCdxPage || end < keyStart + sOld) return false;  // the page does not add up: encode the node
    size_t tailEnd = end - sOld;  // the keys after the following entry
    size_t tailLen = tailEnd - keyStart;
    size_t newTailEnd = end - sNew - s2;
    // The later keys are moved first. The new key and the following key may be written over part
    // of where those keys stood, so writing first would corrupt them.
    std::memmove(page + newTailEnd - tailLen, page + keyStart, tailLen);
    // The following key's new stored bytes come from the decoded node, because its old bytes on
    // the page were just moved or overwritten.
    if (pos < count) std::memmove(page + end - sNew - s2, n.keys.data() + pos * len + d2, s2);
    std::memcpy(page + end - sNew, key.data() + dNew, sNew);
    uint8_t* e = page + 24 + pos * static_cast<size_t>(bytes);
    // The packed entries from `pos` on move up by one width into space taken from the free bytes.
    std::memmove(e + bytes, e, (count - pos) * static_cast<size_t>(bytes));
    put(e, rec, dNew, tNew);
    if (pos < count) put(e + bytes, recNext, d2, t2);
    PutLe16(page + 2, static_cast<uint32_t>(count + 1));
    PutLe16(page + 12, static_cast<uint32_t>(freeBytes + sOld - need));
    // The node is changed last, so the node and its page agree again when the function returns
    // true.
    n.Insert(pos, key, rec);
    return true;
}

// Interior entries have a fixed width, so an entry is overwritten where it stands; the child
// pointer is kept. Marking the page dirty is left to the caller.
void InteriorSetInPlace(CdxNode& n, uint8_t* page, size_t i, std::string_view key, uint32_t rec) {
    const size_t len = static_cast<size_t>(n.keyLen);
    assert(!n.IsLeaf() && i < n.Count() && key.size() == len);
    n.SetKey(i, key);
    n.recs[i] = rec;
    uint8_t* e = page + 12 + i * (len + 8);
    std::memcpy(e, key.data(), len);
    PutBe32(e + len, rec);
}

// The page is zeroed first, so bytes a node leaves unused are always written as zero. On a false
// return the page may be partly written.
bool EncodeNode(const CdxNode& n, uint8_t* page) {
    const size_t len = static_cast<size_t>(n.keyLen);
    assert(n.keys.size() == n.Count() * len);
    std::memset(page, 0, kCdxPage);
    PutLe16(page, n.attr);
    PutLe16(page + 2, static_cast<uint32_t>(n.Count()));
    PutLe32(page + 4, static_cast<uint32_t>(n.left));
    PutLe32(page + 8, static_cast<uint32_t>(n.right));
    if (!n.IsLeaf()) {
        if (n.Count() > InteriorCapacity(n.keyLen)) return false;
        uint8_t* e = page + 12;
        for (size_t i = 0; i < n.Count(); ++i, e += len + 8) {
            std::memcpy(e, n.keys.data() + i * len, len);
            PutBe32(e + len, n.recs[i]);
            PutBe32(e + len + 4, n.childs[i]);
        }
        return true;
    }
    uint32_t maxRec = 0;
    for (uint32_t r : n.recs) maxRec = std::max(maxRec, r);
    // One entry width serves the whole leaf and is set by its greatest record number.
    LeafParams p = ParamsFor(n.keyLen, maxRec);
    size_t infoEnd = 24 + n.Count() * static_cast<size_t>(p.bytes);
    if (infoEnd > kCdxPage) return false;
    size_t keyEnd = kCdxPage;
    // Keys are laid from the page end backwards in entry order, so entry 0's bytes end the page.
    for (size_t i = 0; i < n.Count(); ++i) {
        size_t dup, tr;
        size_t stored = StoredBytes(n, i, i == 0, &dup, &tr);
        if (keyEnd < infoEnd + stored) return false;
        keyEnd -= stored;
        std::memcpy(page + keyEnd, n.keys.data() + i * len + dup, stored);
        uint64_t v = static_cast<uint64_t>(n.recs[i]) | (static_cast<uint64_t>(dup) << p.recBits) |
                     (static_cast<uint64_t>(tr) << (p.recBits + p.dupBits));
        uint8_t* e = page + 24 + i * static_cast<size_t>(p.bytes);
        for (int b = 0; b < p.bytes; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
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
