// Index layer, part 2: the ".cdx" compound index file (used only inside fox/):
// its pages, its tag directory, its free-node list, and who may read or change
// it when.
//
// Layout: a 1024-byte file header (root of the tag directory, head of the
// free-node list, a change counter, key length 10, options 0xE0), the tag
// directory (a compact index whose keys are the tag names and whose record
// numbers are the offsets of the tag headers), and per tag a 1024-byte header
// (root node, key length, options: 0x08 FOR clause, 0x01 unique; 0/1 ascending/
// descending at 502; FOR position and length at 504 and 506, key position and
// length at 508 and 510; the expressions in the second page) and its tree of
// 512-byte nodes (CdxPage.h). Free nodes form a list: the file header points to
// the first, each free node's first four bytes to the next (0 ends it).
//
// Sharing: every reading operation holds the index lock shared and every
// changing operation holds it exclusively, so a reader never sees a tree that is
// half changed. A changing operation writes all its nodes, then raises the
// change counter in the file header; a reader that finds the counter changed
// drops the nodes it had cached. In exclusive use no lock is taken.
//
// Reading and writing: the file is mapped shared (the same page cache that other
// processes read and write). Pages and the change counter are read there, under
// the index lock; a page to change is copied into the cache and changes there
// until the write ends. Then nodes that already exist in the file are stored
// through the map, new nodes at the end with pwrite; both happen while the index
// lock is held exclusively, so readers see the change complete or not at all.
// Without a map (mmap failed) pages are read with pread. The map is guarded
// (CMapGuard): pages another program cut from the file read as zeros instead of
// ending the program, the read that met them fails with error 6, and the next
// operation takes the file's new length, beyond which everything is damage.
//
// Writes cut off: a write marks the file header (4 bytes at 0x20, in space
// the format leaves reserved) before it stores anything and clears the mark
// once everything is stored, the table's record count included. A writer
// killed in between, or one whose store failed, leaves the mark: the tags may
// then lack the keys of a counted record, hold keys of a record never counted
// or of a record's old values, or have nodes half written. Whoever next takes
// the index with the right to write repairs it before anything reads it (the
// repair the table layer gives, SetRepair): the open, and the first Begin
// that meets the mark, in shared and in exclusive use (a write of this object
// whose store was refused leaves it too). Peers that do not know the
// mark never set it and keep it as they keep every reserved byte.
//
// Damage: a free node is reused only when it is blank but for its link (a page
// with anything else may be a node in use, and the list is cut before it).
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fox/CdxPage.h"
#include "fox/CdxPageCache.h"
#include "fox/FoxFile.h"
#include "fox/MapGuard.h"

namespace fox {

struct CdxTagHeader {
    std::string name;  // as the directory holds it, blanks removed
    uint32_t header = 0;
    uint32_t root = 0;
    int keyLen = 0;
    uint8_t options = 0;
    bool descending = false;
    bool russian = false;
    std::string keyExpr;  // as stored
    std::string forExpr;
};

class CCdxFile {
public:
    CCdxFile() = default;
    CCdxFile(const CCdxFile&) = delete;
    CCdxFile& operator=(const CCdxFile&) = delete;
    // An index object not closed lets its map and its file go here.
    ~CCdxFile() { Close(); }
    bool Open(const std::string& path, bool writable, bool shared, int& code, std::string& why);
    // Writes an empty compound index (file header and an empty tag directory); left closed.
    static bool Create(const std::string& path, int& code, std::string& why);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_file.Path(); }
    bool Writable() const { return m_file.Writable(); }
    CFoxFile& File() { return m_file; }

    // Every access runs between Begin and End; nesting is allowed (a read inside a write).
    bool BeginRead(int& code, std::string& why);
    void EndRead();
    bool BeginWrite(int& code, std::string& why);
    // Writes the changed pages and raises the change counter.
    bool EndWrite(int& code, std::string& why);
    // Gives up a write: the changed pages are forgotten. When nothing has been
    // stored the mark goes too (a caller that wrote something of its own under
    // MarkWriting has put it back); otherwise it stays for the repair.
    void AbortWrite();
    // Inside a write: whatever happens to it, the mark stays for the repair (a
    // caller's own store under the mark could not be put back).
    void KeepMark() { m_stored = true; }
    // Inside a write (the repair): its end leaves the mark in place, as
    // something the mark stands for is still to be done (a record beyond the
    // count that could not be cut); the next writer that meets the mark repairs
    // again, and a write that follows this repair in the same Begin keeps it too.
    void LeaveMark() { m_leaveMark = true; }
    // Whether the last repair of this object left the mark and nobody has
    // changed the index since (the change counter is as that repair left it):
    // its tags are still exact, and only what made it leave the mark remains.
    bool MendedSinceMarkLeft() const { return m_markLeft && m_version == m_markLeftAt; }
    bool InWrite() const { return m_writeDepth > 0; }

    // ---- Writes cut off (see the top of this file)
    // Marks the file inside a write before the caller stores something of its
    // own that the keys follow (an edited record).
    bool MarkWriting(int& code, std::string& why);
    // Stores the changed pages now; the write goes on (the record count is
    // written after the keys, still under the lock, and EndWrite clears the mark).
    bool Store(int& code, std::string& why);
    // Whether the file carries the mark of a write that did not end.
    bool CutOff();
    // Makes every tag hold what the records give; runs inside a write with the
    // index held exclusively. True when it succeeded (the mark then goes).
    using Repair = std::function<bool(int& code, std::string& why)>;
    void SetRepair(Repair repair) { m_repair = std::move(repair); }
    // Repairs now when the file carries the mark (the open does this; in shared
    // use the first Begin would too). A repair that failed for a cause that may
    // pass (a store refused: a full disk, a file that may not grow, an I/O
    // error; a lock held elsewhere) is tried again at this object's next write,
    // or at a read a second or more after the last try; meanwhile, and after
    // any other failure for as long as the file stays open, the index is read
    // as it is and this object's writes keep the mark.
    bool RepairIfCutOff(int& code, std::string& why);
    // Inside a write (a repair): the free-node list made to hold only blank
    // free nodes that nothing uses. The pages every tag, its header and the tag
    // directory use are walked; the list keeps its pages up to the first one
    // that is used, not blank or met twice, and takes every other blank page
    // nothing uses. When a tree cannot be walked the list is emptied (its
    // pages stay unused).
    bool MendFreeList(int& code, std::string& why);
    // The pages the tag directory, the tag headers and every tag's nodes use
    // (flags by page number, the file header's two pages included); false
    // when a tree cannot be walked.
    bool PagesInUse(std::vector<char>& used, std::string& why);

    // The tags in name order. With `cutOff` (the file carries the mark and is
    // about to be repaired) a tag whose header names a root outside the file
    // (a root split cut off) is taken with root 0 for the repair to build again.
    bool ReadTags(std::vector<CdxTagHeader>& out, int& code, std::string& why, bool cutOff = false);
    // A node, decoded once and kept while the index is unchanged; the pointer stays
    // valid until the node is written or the operation ends.
    const CdxNode* Node(uint32_t offset, int keyLen, char trail, int& code, std::string& why);
    bool ReadNode(uint32_t offset, int keyLen, char trail, CdxNode& out, int& code, std::string& why);
    // Writes a node (inside a write); false when its entries do not fit one node.
    bool WriteNode(const CdxNode& n, int& code, std::string& why);
    // The same for a node already encoded into `page`; the node moves into the cache.
    void PutNode(CdxNode&& n, const uint8_t* page);
    // A cached node and its page to change in place (inside a write); MarkDirty then
    // writes the page at the end of the write. Null when the node is not cached.
    CdxNode* MutableNode(uint32_t offset, uint8_t** page);
    // The encoded page of a node decoded in this operation as it stands now
    // (changed in the cache, or on disk), null when it is not at hand.
    const uint8_t* NodePage(uint32_t offset);
    void MarkDirty(uint32_t offset) { m_dirty.push_back(offset); }
    // One free node (from the free list or the end of the file).
    bool AllocNode(uint32_t& offset, int& code, std::string& why);
    void FreeNode(uint32_t offset);
    // A new tag header (two pages at the end of the file), written from `h`; `h.header` is set.
    bool AddTag(CdxTagHeader& h, int& code, std::string& why);
    bool RemoveTag(const CdxTagHeader& h, int& code, std::string& why);
    bool SetTagRoot(uint32_t header, uint32_t root, int& code, std::string& why);
    bool ReadTagRoot(uint32_t header, uint32_t& root, int& code, std::string& why);
    int64_t Size() const { return m_size; }
    // The change counter as of the last Begin (cursors made under another value are stale).
    uint32_t Version() const { return m_version; }
    // Pages of the file that a traversal may visit at most (bounds loops over damaged trees).
    uint64_t PageBudget() const { return static_cast<uint64_t>(m_size / kCdxPage) + 4; }

private:
    bool ReadPage(uint32_t offset, uint8_t* out, int& code, std::string& why);
    const uint8_t* PageRef(uint32_t offset, int& code, std::string& why);
    void PutPage(uint32_t offset, const uint8_t* data);
    void DropCaches();
    void TrimCaches();
    bool CheckVersion(int& code, std::string& why);
    // Bytes of the file header (the change counter, the mark), through the map where there is one.
    bool HeaderRead(uint32_t at, uint8_t* out, size_t n, int& code, std::string& why);
    bool HeaderWrite(uint32_t at, const uint8_t* in, size_t n);
    // A cut the map guard has seen: the map goes and the length is taken anew.
    bool TakeCut(int& code, std::string& why);
    // False (error 6) when what was just read through the map is not in the file.
    bool Intact(int& code, std::string& why) const;
    bool BeginOutermost(bool write, int& code, std::string& why);
    // A write waits for the lock time-out (FoxSetLockTimeout), unless
    // `asLongAsItTakes` (a read that repairs: it must not fail for a lock).
    bool LockOutermost(bool write, int& code, std::string& why, bool asLongAsItTakes = false);
    void UnlockOutermost();
    // Sets or clears the mark of a write in progress.
    bool PutMark(bool on);
    // With the index held exclusively (or in exclusive use) and no write open:
    // runs the repair when the mark is there; the lock is let go in every case.
    bool RunRepair(int& code, std::string& why);
    bool ReadHeader(uint32_t offset, CdxTagHeader& h, bool cutOff, int& code, std::string& why);
    bool ReadTagLeaf(CdxNode& dir, int& code, std::string& why);

    CFoxFile m_file;
    bool m_shared = true;
    CCdxPageCache m_pages;
    std::vector<uint32_t> m_dirty;
    // Of this write's changed pages: those it took as new nodes, those it gave
    // back to the free list, and tag headers whose root it changed.
    std::vector<uint32_t> m_fresh, m_freed, m_rooted;
    uint8_t* m_map = nullptr;  // the file mapped for writing, m_mapLen bytes
    CMapGuard m_guard;
    size_t m_mapLen = 0;
    int64_t m_diskSize = 0;  // bytes the file has on disk (m_size counts nodes allocated but not yet written)
    bool Flush(int& code, std::string& why);
    // Puts the changed pages in the order they are stored in (see Flush);
    // the first m_newStores of them are new nodes that nothing names yet.
    void OrderStores();
    size_t m_newStores = 0;
    void ForgetChanges();
    void Unmap();
    // Maps the file when it is not mapped or has grown past the map; false without a map.
    bool Mapped();
    uint32_t m_version = 0;
    int m_readDepth = 0;
    int m_writeDepth = 0;
    bool m_locked = false;
    int64_t m_size = 0;
    bool m_marked = false;  // this write has set the mark
    bool m_stored = false;  // this write has stored pages
    Repair m_repair;
    bool m_repairing = false;
    bool m_repairFailed = false;  // failed for a cause that does not pass: not tried again
    bool m_repairAgain = false;   // failed for a cause that may pass: tried again (RepairDue)
    std::chrono::steady_clock::time_point m_repairAgainAt;
    // Whether a repair this object could not make is still owed: its writes keep the mark.
    bool RepairOwed() const { return m_repairFailed || m_repairAgain; }
    // Whether a Begin (a write, or a read) is to try again a repair that failed for a cause that may pass.
    bool RepairDue(bool write) const;
    // After stores that failed: nothing cached is trusted and the length is taken anew.
    void ForgetFailedStores();
    bool m_leaveMark = false;   // this write ends with the mark in place (LeaveMark)
    bool m_markStuck = false;   // the last write stored everything but could not clear the mark
    bool m_markLeft = false;    // the last repair left the mark, at change counter m_markLeftAt
    uint32_t m_markLeftAt = 0;
};

}  // namespace fox
