// One tag's tree: descents, steps, percent positions, inserts, removals, bulk
// building and the invariant check. Every walk is bounded by depth and by the
// number of pages of the file.
#include "fox/CdxTree.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <set>

#include "fox/CdxLeafSizes.h"
#include "fox/FoxDefs.h"
#include "platform/Text.h"

namespace fox {

namespace {
constexpr int kMaxDepth = 40;

bool Damaged(int& code, std::string& why, const std::string& what) {
    code = FOXERR_BAD_INDEX;
    why = what;
    return false;
}

// Index of the first entry of `n` not below (key, rec), or Count() when none.
size_t LowerIndex(const CdxNode& n, std::string_view key, uint32_t rec) {
    size_t lo = 0, hi = n.Count();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (CompareEntry(n.Key(mid), n.recs[mid], key, rec) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool ValidNeighbour(int32_t n, int64_t size) {
    uint32_t o = static_cast<uint32_t>(n);
    return n != -1 && o % kCdxPage == 0 && o >= kCdxHeader && static_cast<int64_t>(o) + kCdxPage <= size;
}

// Whether `nb`, the node that `n` names as its left (`left` true) or right
// neighbour, is a node of the same level that names `n` back. A link to any
// other node is damage: following it would write into another tag's tree.
bool LinksBack(const CdxNode& nb, const CdxNode& n, bool left) {
    return nb.IsLeaf() == n.IsLeaf() && !nb.IsRoot() &&
           (left ? nb.right : nb.left) == static_cast<int32_t>(n.offset);
}
}  // namespace

CdxNode CCdxTree::NewNode(uint16_t attr) const {
    CdxNode n;
    n.attr = attr;
    n.keyLen = m_tag.keyLen;
    n.trail = m_trail;
    return n;
}

bool CCdxTree::Root(uint32_t& root, int& code, std::string& why) {
    if (!m_file.ReadTagRoot(m_tag.header, root, code, why)) return false;
    m_tag.root = root;
    return true;
}

bool CCdxTree::Read(uint32_t off, CdxNode& n, int& code, std::string& why) {
    const CdxNode* r = Ref(off, code, why);
    if (!r) return false;
    n = *r;
    return true;
}

bool CCdxTree::DescendEdge(CdxCursor& cur, uint32_t from, bool last, int& code, std::string& why) {
    uint32_t off = from;
    for (;;) {
        if (cur.path.size() > static_cast<size_t>(kMaxDepth)) return Damaged(code, why, "index tree is too deep (damaged)");
        const CdxNode* n = Ref(off, code, why);
        if (!n) return false;
        int count = static_cast<int>(n->Count());
        CdxPathStep step{off, last ? count - 1 : 0, count};
        if (n->IsLeaf()) {
            if (count == 0) step.index = last ? 0 : -1;
            cur.path.push_back(step);
            cur.leaf = *n;
            cur.valid = count > 0;
            return true;
        }
        if (count == 0) return Damaged(code, why, txt::Format("index node at %u is empty", off));
        cur.path.push_back(step);
        off = n->childs[static_cast<size_t>(step.index)];
    }
}

bool CCdxTree::First(CdxCursor& cur, int& code, std::string& why) {
    cur.path.clear();
    cur.valid = false;
    uint32_t root;
    if (!Root(root, code, why) || !DescendEdge(cur, root, false, code, why)) return false;
    // The first leaf has no left neighbour (nor the last a right one): a leaf
    // beyond the edge the parents lead to has lost its parent's entry.
    if (cur.leaf.left != -1) return Damaged(code, why, txt::Format("index leaf at %u is not the first", cur.leaf.offset));
    if (!cur.valid && cur.path.size() > 1) return Step(cur, 1, code, why);
    return true;
}

bool CCdxTree::Last(CdxCursor& cur, int& code, std::string& why) {
    cur.path.clear();
    cur.valid = false;
    uint32_t root;
    if (!Root(root, code, why) || !DescendEdge(cur, root, true, code, why)) return false;
    if (cur.leaf.right != -1) return Damaged(code, why, txt::Format("index leaf at %u is not the last", cur.leaf.offset));
    if (!cur.valid && cur.path.size() > 1) return Step(cur, -1, code, why);
    return true;
}

bool CCdxTree::Step(CdxCursor& cur, int dir, int& code, std::string& why) {
    assert(dir == 1 || dir == -1);
    if (cur.path.empty()) {
        cur.valid = false;
        return true;
    }
    bool hadPrev = cur.valid;
    std::string prevKey = hadPrev ? std::string(cur.Key()) : std::string();
    uint64_t budget = m_file.PageBudget();
    for (;;) {
        CdxPathStep& leafStep = cur.path.back();
        int ni = leafStep.index + dir;
        if (ni >= 0 && ni < static_cast<int>(cur.leaf.Count())) {
            leafStep.index = ni;
            cur.valid = true;
            if (hadPrev && (dir > 0 ? cur.Key() < prevKey : cur.Key() > prevKey))
                return Damaged(code, why, "index tree is out of order (damaged)");
            return true;
        }
        // Climb to the nearest level that has a neighbour in this direction.
        size_t level = cur.path.size() - 1;
        bool found = false;
        while (level > 0) {
            --level;
            int ci = cur.path[level].index + dir;
            if (ci >= 0 && ci < cur.path[level].count) {
                cur.path[level].index = ci;
                found = true;
                break;
            }
        }
        // The leaves are linked in the order the parents give: the leaf the parents
        // lead to next must be this one's neighbour, and past the end of the tree
        // there is none. So a child that lost its parent's entry (a key count of an
        // interior node lowered, a child pointer changed) is not stepped over unseen.
        const int32_t link = dir > 0 ? cur.leaf.right : cur.leaf.left;
        if (!found) {
            if (link != -1)
                return Damaged(code, why, txt::Format("index leaf at %u has a neighbour its parents do not name",
                                                      cur.leaf.offset));
            // Past the end: the cursor stays beyond the last (or before the first) entry.
            leafStep.index = dir > 0 ? static_cast<int>(cur.leaf.Count()) : -1;
            cur.valid = false;
            return true;
        }
        if (budget-- == 0) return Damaged(code, why, "index tree loops (damaged)");
        const CdxNode* parent = Ref(cur.path[level].page, code, why);
        if (!parent) return false;
        if (parent->IsLeaf() || static_cast<int>(parent->Count()) != cur.path[level].count)
            return Damaged(code, why, "index changed while it was read");
        uint32_t child = parent->childs[static_cast<size_t>(cur.path[level].index)];
        const uint32_t from = cur.leaf.offset;
        cur.path.resize(level + 1);
        if (!DescendEdge(cur, child, dir < 0, code, why)) return false;
        if (link != static_cast<int32_t>(cur.leaf.offset) ||
            (dir > 0 ? cur.leaf.left : cur.leaf.right) != static_cast<int32_t>(from))
            return Damaged(code, why,
                           txt::Format("index leaves at %u and %u are not linked as their parents order them", from,
                                       cur.leaf.offset));
        if (cur.leaf.Count() == 0) cur.path.back().index = dir > 0 ? -1 : 0;
        else cur.path.back().index = dir > 0 ? -1 : static_cast<int>(cur.leaf.Count());
        // the loop then moves onto the first (last) entry of the new leaf
    }
}

bool CCdxTree::DescendTo(std::string_view key, uint32_t rec, CdxCursor& cur, std::vector<CdxNode>* nodes, int& code,
                         std::string& why, bool copyLeaf) {
    cur.path.clear();
    cur.path.reserve(8);
    cur.valid = false;
    uint32_t off;
    if (!Root(off, code, why)) return false;
    // The first (last) node of each level has no left (right) neighbour: a node on
    // the edge the parents give that names one has a sibling they no longer name.
    bool leftEdge = true, rightEdge = true;
    for (;;) {
        if (cur.path.size() > static_cast<size_t>(kMaxDepth)) return Damaged(code, why, "index tree is too deep (damaged)");
        const CdxNode* n = Ref(off, code, why);
        if (!n) return false;
        if ((leftEdge && n->left != -1) || (rightEdge && n->right != -1))
            return Damaged(code, why, txt::Format("index node at %u has a neighbour its parents do not name", off));
        int count = static_cast<int>(n->Count());
        int i = static_cast<int>(LowerIndex(*n, key, rec));
        if (nodes) nodes->push_back(*n);
        if (n->IsLeaf()) {
            cur.path.push_back({off, i, count});
            if (copyLeaf) cur.leaf = *n;
            cur.valid = i < count;
            return true;
        }
        if (count == 0) return Damaged(code, why, txt::Format("index node at %u is empty", off));
        if (i >= count) i = count - 1;  // beyond every key: the last child
        leftEdge = leftEdge && i == 0;
        rightEdge = rightEdge && i == count - 1;
        cur.path.push_back({off, i, count});
        off = n->childs[static_cast<size_t>(i)];
    }
}

bool CCdxTree::LowerBound(std::string_view key, uint32_t rec, CdxCursor& cur, int& code, std::string& why) {
    if (!DescendTo(key, rec, cur, nullptr, code, why)) return false;
    if (cur.valid) return true;
    // Past the end of this leaf: the entry wanted, if any, starts the next leaf.
    cur.path.back().index = static_cast<int>(cur.leaf.Count()) - 1;
    cur.valid = false;
    if (!Step(cur, 1, code, why)) return false;
    uint64_t budget = m_file.PageBudget() * 256;
    while (cur.valid && CompareEntry(cur.Key(), cur.Rec(), key, rec) < 0 && budget--)
        if (!Step(cur, 1, code, why)) return false;
    return true;
}

bool CCdxTree::UpperBound(std::string_view key, uint32_t rec, CdxCursor& cur, int& code, std::string& why) {
    if (!LowerBound(key, rec, cur, code, why)) return false;
    if (cur.valid && CompareEntry(cur.Key(), cur.Rec(), key, rec) == 0) return true;
    if (!cur.valid) return Last(cur, code, why);
    return Step(cur, -1, code, why);
}

namespace {
double PathPosition(const std::vector<CdxPathStep>& path) {
    double pos = 0, weight = 1;
    for (const CdxPathStep& s : path) {
        weight *= std::max(1, s.count);
        pos += std::max(0, s.index) / weight;
    }
    return pos;
}
}  // namespace

bool CCdxTree::Fraction(const CdxCursor& cur, double& f, int& code, std::string& why) {
    CdxCursor last;
    if (!Last(last, code, why)) return false;
    double maxPos = last.valid ? PathPosition(last.path) : 0;
    f = maxPos > 0 ? std::min(1.0, PathPosition(cur.path) / maxPos) : 0;
    return true;
}

bool CCdxTree::SeekFraction(double f, CdxCursor& cur, int& code, std::string& why) {
    CdxCursor last;
    if (!Last(last, code, why)) return false;
    if (!last.valid) {
        cur = last;
        return true;
    }
    double target = std::max(0.0, std::min(1.0, f)) * PathPosition(last.path);
    cur.path.clear();
    cur.valid = false;
    uint32_t off;
    if (!Root(off, code, why)) return false;
    double acc = 0, weight = 1;
    for (;;) {
        if (cur.path.size() > static_cast<size_t>(kMaxDepth)) return Damaged(code, why, "index tree is too deep (damaged)");
        const CdxNode* n = Ref(off, code, why);
        if (!n) return false;
        int count = static_cast<int>(n->Count());
        weight *= std::max(1, count);
        double want = (target - acc) * weight;
        int i = n->IsLeaf() ? static_cast<int>(want + 0.5) : static_cast<int>(want + 1e-9);
        i = std::max(0, std::min(count - 1, i));
        acc += std::max(0, i) / weight;
        if (n->IsLeaf()) {
            cur.path.push_back({off, count ? i : -1, count});
            cur.leaf = *n;
            cur.valid = count > 0;
            if (!cur.valid && cur.path.size() > 1) return Step(cur, 1, code, why);
            return true;
        }
        if (count == 0) return Damaged(code, why, txt::Format("index node at %u is empty", off));
        cur.path.push_back({off, i, count});
        off = n->childs[static_cast<size_t>(i)];
    }
}

bool CCdxTree::SetEntry(uint32_t off, size_t i, std::string_view key, uint32_t rec, int& code, std::string& why) {
    uint8_t* page = nullptr;
    CdxNode* p = m_file.MutableNode(off, &page);
    if (p && !p->IsLeaf() && p->keyLen == m_tag.keyLen && i < p->Count()) {
        InteriorSetInPlace(*p, page, i, key, rec);
        m_file.MarkDirty(off);
        return true;
    }
    CdxNode n;
    if (!Read(off, n, code, why)) return false;
    if (n.IsLeaf() || i >= n.Count()) return Damaged(code, why, "index changed while it was written");
    n.SetKey(i, key);
    n.recs[i] = rec;
    return Write(n, code, why);
}

bool CCdxTree::Insert(std::string_view key, uint32_t rec, int& code, std::string& why) {
    assert(key.size() == static_cast<size_t>(m_tag.keyLen));
    assert(m_file.InWrite());
    CdxCursor cur;
    if (!DescendTo(key, rec, cur, nullptr, code, why, false)) return false;
    // A key that continues a run of equal keys ending the leaf before (a new
    // record with a channel, a type, a length others have) goes to the end of
    // that leaf while it has room, so such runs fill their leaves completely.
    if (cur.path.back().index == 0 && cur.path.size() >= 2 && cur.path[cur.path.size() - 2].index > 0) {
        const CdxPathStep& ps = cur.path[cur.path.size() - 2];
        const CdxNode* p = Ref(ps.page, code, why);
        if (!p) return false;
        size_t pi = static_cast<size_t>(ps.index) - 1;
        if (!p->IsLeaf() && pi < p->Count() && p->Key(pi) == key && p->recs[pi] < rec) {
            const uint32_t leftOff = p->childs[pi];
            uint8_t* page = nullptr;
            if (!Ref(leftOff, code, why)) return false;  // decoded into the cache
            CdxNode* left = m_file.MutableNode(leftOff, &page);
            if (left && left->IsLeaf() && left->Count() > 0 && left->LastKey() == key &&
                LeafInsertInPlace(*left, page, left->Count(), key, rec)) {
                m_file.MarkDirty(leftOff);
                return SetEntry(ps.page, pi, key, rec, code, why);
            }
        }
    }
    // Most inserts change only the leaf: the entry goes into the cached node and its
    // page in place, and parents change (in place too) only when the leaf's last key does.
    {
        uint8_t* page = nullptr;
        CdxNode* leaf = m_file.MutableNode(cur.path.back().page, &page);
        size_t pos = static_cast<size_t>(cur.path.back().index);
        if (leaf && LeafInsertInPlace(*leaf, page, pos, key, rec)) {
            m_file.MarkDirty(leaf->offset);
            if (pos + 1 < leaf->Count()) return true;
            // A new last key: the parents' entries follow it.
            for (size_t l = cur.path.size() - 1; l > 0; --l) {
                const CdxPathStep& ps = cur.path[l - 1];
                const CdxNode* p = Ref(ps.page, code, why);
                if (!p) return false;
                size_t i = static_cast<size_t>(ps.index);
                if (p->IsLeaf() || i >= p->Count()) return Damaged(code, why, "index changed while it was written");
                if (p->Key(i) == key && p->recs[i] == rec) break;
                bool last = i + 1 == p->Count();
                if (!SetEntry(ps.page, i, key, rec, code, why)) return false;
                if (!last) break;
            }
            return true;
        }
    }
    // Only the nodes that change are copied: the leaf now, its parents when needed.
    std::vector<CdxNode> nodes(cur.path.size());
    std::vector<char> have(cur.path.size(), 0);
    std::vector<int> idx;
    for (const CdxPathStep& s : cur.path) idx.push_back(s.index);
    if (!Read(cur.path.back().page, nodes.back(), code, why)) return false;
    have.back() = 1;
    nodes.back().Insert(static_cast<size_t>(idx.back()), key, rec);
    return SplitUp(nodes, have, cur.path, idx, code, why);
}

// Writes nodes[last] (changed in memory) and carries the change up: splits of
// nodes that overflow, and the greatest key of a child into its parent's entry.
bool CCdxTree::SplitUp(std::vector<CdxNode>& nodes, std::vector<char>& have, const std::vector<CdxPathStep>& path,
                       std::vector<int>& idx, int& code, std::string& why) {
    const size_t cap = InteriorCapacity(m_tag.keyLen);
    auto parent = [&](size_t l) -> CdxNode* {
        if (!have[l - 1]) {
            if (!Read(path[l - 1].page, nodes[l - 1], code, why)) return nullptr;
            have[l - 1] = 1;
        }
        return &nodes[l - 1];
    };
    uint8_t page[kCdxPage];
    // Set when the level below split at the end of a run of equal keys: this
    // level then splits where that split's entries went in.
    bool runSplit = false;
    // Set when a neighbour took entries: the parent changed and is written.
    bool parentChanged = false;
    for (size_t l = nodes.size() - 1;; --l) {
        CdxNode& n = nodes[l];
        // A leaf's entries are sized once, for the test and for choosing where it splits.
        std::optional<CCdxLeafSizes> sizes;
        if (n.IsLeaf()) sizes.emplace(n);
        bool fits = n.IsLeaf() ? sizes->All() <= kLeafSpace && EncodeNode(n, page)
                               : n.Count() <= cap && EncodeNode(n, page);
        if (!fits && n.IsLeaf() && l > 0 && !(n.right == -1 && static_cast<size_t>(idx[l]) + 1 >= n.Count())) {
            // A full leaf first shares its entries with a neighbour under the same
            // parent that has room; only when neither has does it split. So leaves
            // that take keys in no particular order stay well filled.
            CdxNode* p = parent(l);
            if (!p) return false;
            size_t i = static_cast<size_t>(idx[l - 1]);
            bool shared = false;
            if (!(shared = i > 0 && ShareLeft(*p, i, n, code, why)) && code == 0 && i + 1 < p->Count())
                shared = ShareRight(*p, i, n, code, why);
            if (code != 0) return false;
            if (shared) {
                parentChanged = true;
                fits = EncodeNode(n, page);
                assert(fits);
            }
        }
        if (fits) {
            std::string lastKey(n.LastKey());
            uint32_t lastRec = n.LastRec();
            m_file.PutNode(std::move(n), page);
            if (l == 0) return true;
            CdxNode* p = parent(l);
            if (!p) return false;
            size_t i = static_cast<size_t>(idx[l - 1]);
            if (p->Key(i) == lastKey && p->recs[i] == lastRec && !parentChanged) return true;
            parentChanged = false;
            p->SetKey(i, lastKey);
            p->recs[i] = lastRec;
            continue;
        }
        // Split: the right part moves to a new node. Keys that arrive in order fill
        // the nodes they leave completely: appending at the right end of the order
        // keeps the whole old node on the left; appending at the end of a run of
        // equal keys in the middle (a record added to a channel, a type, a length
        // that other records already have) splits right after the new key, so the
        // run's later keys go on filling the left node (see Insert) and the keys
        // after the run, which they never reach, have a node of their own.
        size_t count = n.Count();
        size_t m = count / 2;
        const size_t at = static_cast<size_t>(idx[l]);
        bool atRightEdge = n.right == -1 && at + 1 >= count;
        bool endOfRun = false;
        if (n.IsLeaf()) {
            endOfRun = at >= 1 && n.Key(at - 1) == n.Key(at) && (at + 1 == count || n.Key(at + 1) != n.Key(at));
        } else {
            endOfRun = runSplit;
        }
        if (atRightEdge) {
            m = count - 1;
        } else if (endOfRun) {
            // The run and the new key stay together on the left when they fit;
            // the keys after them, which this run's appends never reach, go right.
            m = at + 1 < count && (!n.IsLeaf() || sizes->Head(at + 1) <= kLeafSpace) ? at + 1 : std::max<size_t>(at, 1);
        }
        runSplit = !atRightEdge && endOfRun;
        if (n.IsLeaf()) {
            while (m > 1 && sizes->Head(m) > kLeafSpace) --m;
            while (m < count - 1 && sizes->Tail(m) > kLeafSpace) ++m;
            assert(sizes->Head(m) <= kLeafSpace && sizes->Tail(m) <= kLeafSpace);
        }
        CdxNode r = NewNode(n.IsLeaf() ? 2 : 0);
        if (!m_file.AllocNode(r.offset, code, why)) return false;
        n.SplitOff(m, r);
        [[maybe_unused]] bool wasRoot = n.IsRoot();
        n.attr = static_cast<uint16_t>(n.attr & ~1);
        r.left = static_cast<int32_t>(n.offset);
        r.right = n.right;
        n.right = static_cast<int32_t>(r.offset);
        if (ValidNeighbour(r.right, m_file.Size())) {
            CdxNode nb;
            if (!Read(static_cast<uint32_t>(r.right), nb, code, why)) return false;
            if (!LinksBack(nb, n, false))
                return Damaged(code, why, txt::Format("index node at %u has a wrong neighbour", n.offset));
            nb.left = static_cast<int32_t>(r.offset);
            if (!Write(nb, code, why)) return false;
        }
        if (!Write(n, code, why) || !Write(r, code, why)) return false;
        if (l == 0) {
            assert(wasRoot);
            CdxNode root = NewNode(1);
            if (!m_file.AllocNode(root.offset, code, why)) return false;
            root.Insert(0, n.LastKey(), n.LastRec(), n.offset);
            root.Insert(1, r.LastKey(), r.LastRec(), r.offset);
            if (!Write(root, code, why)) return false;
            m_tag.root = root.offset;
            return m_file.SetTagRoot(m_tag.header, root.offset, code, why);
        }
        CdxNode* p = parent(l);
        if (!p) return false;
        size_t i = static_cast<size_t>(idx[l - 1]);
        p->SetKey(i, n.LastKey());
        p->recs[i] = n.LastRec();
        p->childs[i] = n.offset;
        p->Insert(i + 1, r.LastKey(), r.LastRec(), r.offset);
        // The parent's chosen entry is the one whose side took the new key.
        if (static_cast<size_t>(idx[l]) >= m) idx[l - 1] = static_cast<int>(i + 1);
    }
}

namespace {
// Whether a leaf has at least an eighth of its space free: a neighbour with less
// would be full again after a few keys, so sharing with it is not worth it. Its
// encoded page, when at hand, says so in its free-space field.
bool HasRoom(const CdxNode& leaf, const uint8_t* page) {
    size_t used = page ? kLeafSpace - std::min<size_t>(kLeafSpace, page[12] | (page[13] << 8))
                       : CCdxLeafSizes(leaf).All();
    return used <= kLeafSpace - kLeafSpace / 8;
}

// Shares the entries of leaves `a` and `b` (neighbours, `a` first) between
// them, as evenly as fits, with `a` keeping between minA and maxA entries.
// False, with nothing changed, when no such share fits both.
bool Share(CdxNode& a, CdxNode& b, size_t minA, size_t maxA) {
    CdxNode m = a;
    m.keys += b.keys;
    m.recs.insert(m.recs.end(), b.recs.begin(), b.recs.end());
    const size_t total = m.Count();
    if (minA < 1 || maxA >= total || minA > maxA) return false;
    const CCdxLeafSizes sizes(m);
    size_t k = std::clamp(total / 2, minA, maxA);
    while (k > minA && sizes.Head(k) > kLeafSpace) --k;
    while (k < maxA && sizes.Tail(k) > kLeafSpace) ++k;
    if (sizes.Head(k) > kLeafSpace || sizes.Tail(k) > kLeafSpace) return false;
    CdxNode tail;
    m.SplitOff(k, tail);
    a.keys = std::move(m.keys);
    a.recs = std::move(m.recs);
    b.keys = std::move(tail.keys);
    b.recs = std::move(tail.recs);
    return true;
}
}  // namespace

// Leaf `n` (entry `i` of `p`, too full) moves its first entries to the leaf
// before it; that leaf's entry in `p` follows its new last key.
bool CCdxTree::ShareLeft(CdxNode& p, size_t i, CdxNode& n, int& code, std::string& why) {
    const CdxNode* lp = Ref(p.childs[i - 1], code, why);
    if (!lp) return false;
    if (!lp->IsLeaf() || lp->Count() == 0 || lp->right != static_cast<int32_t>(n.offset) ||
        !HasRoom(*lp, m_file.NodePage(lp->offset)))
        return false;
    CdxNode left = *lp;
    if (!Share(left, n, left.Count() + 1, left.Count() + n.Count() - 1)) return false;
    if (!Write(left, code, why)) return false;
    p.SetKey(i - 1, left.LastKey());
    p.recs[i - 1] = left.LastRec();
    return true;
}

// Leaf `n` (entry `i` of `p`, too full) moves its last entries to the leaf after it.
bool CCdxTree::ShareRight(CdxNode& p, size_t i, CdxNode& n, int& code, std::string& why) {
    const CdxNode* rp = Ref(p.childs[i + 1], code, why);
    if (!rp) return false;
    if (!rp->IsLeaf() || rp->Count() == 0 || n.right != static_cast<int32_t>(rp->offset) ||
        !HasRoom(*rp, m_file.NodePage(rp->offset)))
        return false;
    CdxNode right = *rp;
    if (!Share(n, right, 1, n.Count() - 1)) return false;
    return Write(right, code, why);
}

bool CCdxTree::Remove(std::string_view key, uint32_t rec, bool& found, int& code, std::string& why) {
    assert(m_file.InWrite());
    found = false;
    std::vector<CdxNode> nodes;
    CdxCursor cur;
    if (!DescendTo(key, rec, cur, &nodes, code, why)) return false;
    size_t pos = static_cast<size_t>(cur.path.back().index);
    const CdxNode& leaf0 = nodes.back();
    if (!(pos < leaf0.Count() && leaf0.Key(pos) == key && leaf0.recs[pos] == rec)) {
        // Not where order says: look through the entries with this key (files
        // written elsewhere may keep equal keys in another record order).
        if (!LowerBound(key, 0, cur, code, why)) return false;
        uint64_t budget = 1000000;
        while (cur.valid && cur.Key() == key && cur.Rec() != rec && budget--)
            if (!Step(cur, 1, code, why)) return false;
        if (!cur.valid || cur.Key() != key || cur.Rec() != rec) return true;  // not in the tag
        nodes.clear();
        for (const CdxPathStep& s : cur.path) {
            CdxNode n;
            if (!Read(s.page, n, code, why)) return false;
            nodes.push_back(std::move(n));
        }
        pos = static_cast<size_t>(cur.path.back().index);
    }
    found = true;
    std::vector<int> idx;
    for (const CdxPathStep& s : cur.path) idx.push_back(s.index);
    nodes.back().Erase(pos);
    for (size_t l = nodes.size() - 1;; --l) {
        CdxNode& n = nodes[l];
        if (n.Count() == 0 && l > 0) {
            // The root's only child is alone on its level: one with a neighbour
            // has a sibling the root no longer names, and emptying the tree would
            // let it go unseen.
            if (l == 1 && nodes[0].Count() == 1 && (n.left != -1 || n.right != -1))
                return Damaged(code, why,
                               txt::Format("index node at %u has a neighbour its parent does not name", n.offset));
            // An emptied node leaves its level and goes to the free list.
            auto relink = [&](int32_t neighbour, bool setRight, int32_t value) -> bool {
                if (!ValidNeighbour(neighbour, m_file.Size())) return true;
                CdxNode nb;
                if (!Read(static_cast<uint32_t>(neighbour), nb, code, why)) return false;
                if (!LinksBack(nb, n, setRight))
                    return Damaged(code, why, txt::Format("index node at %u has a wrong neighbour", n.offset));
                (setRight ? nb.right : nb.left) = value;
                return Write(nb, code, why);
            };
            if (!relink(n.left, true, n.right) || !relink(n.right, false, n.left)) return false;
            m_file.FreeNode(n.offset);
            nodes[l - 1].Erase(static_cast<size_t>(idx[l - 1]));
            continue;
        }
        if (n.Count() == 0) {  // the root: the tree is empty now
            n.attr = 3;
            n.left = n.right = -1;
            n.childs.clear();
            if (!Write(n, code, why)) return false;
            break;
        }
        if (!Write(n, code, why)) return false;
        if (l == 0) break;
        CdxNode& p = nodes[l - 1];
        size_t i = static_cast<size_t>(idx[l - 1]);
        if (p.Key(i) == n.LastKey() && p.recs[i] == n.LastRec()) break;
        p.SetKey(i, n.LastKey());
        p.recs[i] = n.LastRec();
    }
    // A root with one child gives way to the child.
    for (int guard = 0; guard < kMaxDepth; ++guard) {
        uint32_t rootOff;
        if (!Root(rootOff, code, why)) return false;
        const CdxNode* root = Ref(rootOff, code, why);
        if (!root) return false;
        if (root->IsLeaf() || root->Count() != 1) break;
        CdxNode child;
        if (!Read(root->childs[0], child, code, why)) return false;
        // Alone on its level, as above: its links would otherwise be cut here and
        // the nodes they lead to lost without a trace.
        if (child.left != -1 || child.right != -1)
            return Damaged(code, why,
                           txt::Format("index node at %u has a neighbour its parent does not name", child.offset));
        child.attr = static_cast<uint16_t>(child.attr | 1);
        child.left = child.right = -1;
        if (!Write(child, code, why)) return false;
        m_file.FreeNode(rootOff);
        m_tag.root = child.offset;
        if (!m_file.SetTagRoot(m_tag.header, child.offset, code, why)) return false;
    }
    return true;
}

bool CCdxTree::Build(const std::vector<std::pair<std::string, uint32_t>>& sorted, int& code, std::string& why) {
    assert(m_file.InWrite());
    std::vector<CdxNode> level;
    CdxNode cur = NewNode(2);
    CLeafSizer sizer(m_tag.keyLen, m_trail);
    for (const auto& e : sorted) {
        assert(e.first.size() == static_cast<size_t>(m_tag.keyLen));
        if (cur.Count() > 0 && sizer.With(e.first, e.second) > kLeafSpace) {
            level.push_back(std::move(cur));
            cur = NewNode(2);
            sizer.Reset();
        }
        cur.Insert(cur.Count(), e.first, e.second);
        sizer.Add(e.first, e.second);
    }
    level.push_back(std::move(cur));
    const size_t cap = InteriorCapacity(m_tag.keyLen);
    for (;;) {
        for (CdxNode& n : level)
            if (!m_file.AllocNode(n.offset, code, why)) return false;
        for (size_t i = 0; i < level.size(); ++i) {
            level[i].left = i ? static_cast<int32_t>(level[i - 1].offset) : -1;
            level[i].right = i + 1 < level.size() ? static_cast<int32_t>(level[i + 1].offset) : -1;
        }
        if (level.size() == 1) {
            level[0].attr = static_cast<uint16_t>(level[0].attr | 1);
            if (!Write(level[0], code, why)) return false;
            m_tag.root = level[0].offset;
            return m_file.SetTagRoot(m_tag.header, m_tag.root, code, why);
        }
        std::vector<CdxNode> up;
        size_t groups = (level.size() + cap - 1) / cap;
        size_t per = (level.size() + groups - 1) / groups;  // spread children evenly
        for (size_t i = 0; i < level.size(); ++i) {
            if (i % per == 0) up.push_back(NewNode(0));
            if (!Write(level[i], code, why)) return false;
            up.back().Insert(up.back().Count(), level[i].LastKey(), level[i].LastRec(), level[i].offset);
        }
        level = std::move(up);
    }
}

bool CCdxTree::FreeAll(int& code, std::string& why) {
    assert(m_file.InWrite());
    // Only a sound tree gives its nodes back: a damaged one may lead into pages
    // of other tags, so its nodes are left where they are (the file keeps them unused).
    std::string damage;
    if (!Check(nullptr, damage)) return true;
    uint32_t root;
    if (!Root(root, code, why)) return false;
    std::vector<uint32_t> stack{root};
    while (!stack.empty()) {
        uint32_t off = stack.back();
        stack.pop_back();
        const CdxNode* n = Ref(off, code, why);
        if (!n) return false;
        if (!n->IsLeaf()) stack.insert(stack.end(), n->childs.begin(), n->childs.end());
        m_file.FreeNode(off);
    }
    return true;
}

bool CCdxTree::Check(std::vector<std::pair<std::string, uint32_t>>* entries, std::string& why) {
    int code = 0;
    uint32_t root;
    if (!Root(root, code, why)) return false;
    struct Item {
        uint32_t off;
        int depth;
        bool hasBound;
        std::string boundKey;
        uint32_t boundRec;
    };
    std::vector<Item> stack{{root, 0, false, std::string(), 0}};
    std::vector<std::vector<CdxNode>> levels;
    std::string lastKey;
    uint32_t lastRec = 0;
    bool any = false;
    int leafDepth = -1;
    std::set<uint32_t> seen;
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.depth > kMaxDepth || !seen.insert(it.off).second) {
            why = "node visited twice";
            return false;
        }
        CdxNode n;
        if (!Read(it.off, n, code, why)) return false;
        if (n.IsRoot() != (it.depth == 0)) {
            why = txt::Format("root bit wrong at %u", it.off);
            return false;
        }
        if (static_cast<int>(levels.size()) <= it.depth) levels.resize(static_cast<size_t>(it.depth) + 1);
        if (n.Count() == 0 && it.depth > 0) {
            why = txt::Format("empty node at %u", it.off);
            return false;
        }
        if (it.hasBound && (n.LastKey() != it.boundKey || n.LastRec() != it.boundRec)) {
            why = txt::Format("interior key differs from the last key of node %u", it.off);
            return false;
        }
        if (n.IsLeaf()) {
            if (leafDepth == -1) leafDepth = it.depth;
            if (leafDepth != it.depth) {
                why = "leaves on different levels";
                return false;
            }
            for (size_t i = 0; i < n.Count(); ++i) {
                if (any && CompareEntry(lastKey, lastRec, n.Key(i), n.recs[i]) >= 0) {
                    why = txt::Format("entries out of order at %u", it.off);
                    return false;
                }
                lastKey = std::string(n.Key(i));
                lastRec = n.recs[i];
                any = true;
                if (entries) entries->push_back({lastKey, lastRec});
            }
        } else {
            for (size_t i = n.Count(); i-- > 0;)
                stack.push_back({n.childs[i], it.depth + 1, true, std::string(n.Key(i)), n.recs[i]});
        }
        levels[static_cast<size_t>(it.depth)].push_back(std::move(n));
    }
    for (const auto& lv : levels) {
        for (size_t i = 0; i < lv.size(); ++i) {
            int32_t wantLeft = i ? static_cast<int32_t>(lv[i - 1].offset) : -1;
            int32_t wantRight = i + 1 < lv.size() ? static_cast<int32_t>(lv[i + 1].offset) : -1;
            if (lv[i].left != wantLeft || lv[i].right != wantRight) {
                why = txt::Format("neighbour links wrong at %u", lv[i].offset);
                return false;
            }
        }
    }
    return true;
}

}  // namespace fox
