// Index layer, part 3: one tag's tree of nodes (used only inside fox/): finding,
// stepping, percent positions, inserting and removing keys, building a tag
// from sorted keys. Callers hold the index file's Begin/End around each call.
//
// Invariants (checked by assertions and by Check()): entries of every node are in
// ascending (key, record) order; the key and record of an interior entry are
// those of the last entry below it; all leaves are on one level and linked left
// to right; only the root carries the root bit. A leaf emptied by a removal is
// unlinked and put on the free-node list, and a root left with one child is
// replaced by that child, so the tree never keeps empty nodes.
//
// Damaged trees: descents are bounded in depth and find no neighbour beyond the
// tree's first or last node of a level; stepping checks that keys keep
// ascending, that the leaf the parents lead to next is the neighbour the leaf
// names (none past either end of the tree), and never visits more nodes than
// the file has. So a broken node gives an error and never a crash, an endless
// loop or a part of the tree stepped over unseen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fox/CdxFile.h"

namespace fox {

struct CdxPathStep {
    uint32_t page = 0;
    int index = 0;
    int count = 0;
};

// A position in a tag: the path from the root and the decoded leaf.
struct CdxCursor {
    std::vector<CdxPathStep> path;  // root first; the last step is the leaf
    CdxNode leaf;
    bool valid = false;  // on an entry
    int Index() const { return path.empty() ? -1 : path.back().index; }
    std::string_view Key() const { return leaf.Key(static_cast<size_t>(Index())); }
    uint32_t Rec() const { return leaf.recs[static_cast<size_t>(Index())]; }
};

class CCdxTree {
public:
    CCdxTree(CCdxFile& file, CdxTagHeader& tag, char trail) : m_file(file), m_tag(tag), m_trail(trail) {}

    // Positioning; false with code set on damage. `cur.valid` false means no such entry.
    bool First(CdxCursor& cur, int& code, std::string& why);
    bool Last(CdxCursor& cur, int& code, std::string& why);
    // The first entry not below (key, rec); invalid when every entry is below.
    bool LowerBound(std::string_view key, uint32_t rec, CdxCursor& cur, int& code, std::string& why);
    // The last entry not above (key, rec); invalid when every entry is above.
    bool UpperBound(std::string_view key, uint32_t rec, CdxCursor& cur, int& code, std::string& why);
    // One entry forward (dir > 0) or back; invalid past either end.
    bool Step(CdxCursor& cur, int dir, int& code, std::string& why);
    // The position as a fraction 0..1 of the order (0 first entry, 1 last), from the tree's shape.
    bool Fraction(const CdxCursor& cur, double& f, int& code, std::string& why);
    bool SeekFraction(double f, CdxCursor& cur, int& code, std::string& why);

    // Changes (inside a write). Remove sets `found` false when the entry is not there.
    bool Insert(std::string_view key, uint32_t rec, int& code, std::string& why);
    bool Remove(std::string_view key, uint32_t rec, bool& found, int& code, std::string& why);
    // A new tree of the sorted entries; the tag's root is set (the caller writes it).
    bool Build(const std::vector<std::pair<std::string, uint32_t>>& sorted, int& code, std::string& why);
    // Frees every node of the tree.
    bool FreeAll(int& code, std::string& why);

    // Walks the whole tree and checks the invariants; `entries` gets every (key, rec) in order.
    bool Check(std::vector<std::pair<std::string, uint32_t>>* entries, std::string& why);

private:
    bool Root(uint32_t& root, int& code, std::string& why);
    const CdxNode* Ref(uint32_t off, int& code, std::string& why) { return m_file.Node(off, m_tag.keyLen, m_trail, code, why); }
    bool Read(uint32_t off, CdxNode& n, int& code, std::string& why);
    bool Write(const CdxNode& n, int& code, std::string& why) { return m_file.WriteNode(n, code, why); }
    bool DescendEdge(CdxCursor& cur, uint32_t from, bool last, int& code, std::string& why);
    // With `copyLeaf` false the cursor gets the path only (its leaf stays empty).
    bool DescendTo(std::string_view key, uint32_t rec, CdxCursor& cur, std::vector<CdxNode>* nodes, int& code,
                   std::string& why, bool copyLeaf = true);
    CdxNode NewNode(uint16_t attr) const;
    // Sets entry `i` of interior node `off` to (key, rec), in place when the node is cached.
    bool SetEntry(uint32_t off, size_t i, std::string_view key, uint32_t rec, int& code, std::string& why);
    bool FixParents(std::vector<CdxNode>& nodes, std::vector<int>& idx, size_t level, int& code, std::string& why);
    bool ShareLeft(CdxNode& p, size_t i, CdxNode& n, int& code, std::string& why);
    bool ShareRight(CdxNode& p, size_t i, CdxNode& n, int& code, std::string& why);
    bool SplitUp(std::vector<CdxNode>& nodes, std::vector<char>& have, const std::vector<CdxPathStep>& path,
                 std::vector<int>& idx, int& code, std::string& why);

    CCdxFile& m_file;
    CdxTagHeader& m_tag;
    char m_trail;
};

}  // namespace fox
