// The .cdx file: page cache, change counter, index lock, free-node list and tag
// directory. Pages change only inside BeginWrite/EndWrite; EndWrite stores every
// changed page before it raises the change counter.
#include "fox/CdxFile.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "fox/Bytes.h"
#include "fox/FoxDefs.h"
#include "fox/FoxWriteStop.h"
#include "fox/TableCore.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"

namespace fox {

namespace {

constexpr uint32_t kNoNode = 0xFFFFFFFFu;
constexpr size_t kMaxCachedPages = 8192;
constexpr int kDirKeyLen = 10;
constexpr int kCollationAt = 0x44;  // where the name of a non-machine collation is kept
constexpr uint32_t kMarkAt = 0x20;  // the mark of a write in progress, in the file header
constexpr uint8_t kMark[4] = {'W', 'R', 'I', 'T'};

// A 1024-byte header: the file header when `tagName` is empty, else a tag header.
void BuildHeader(uint8_t* h, uint32_t root, int keyLen, uint8_t options, bool descending, bool russian,
                 const std::string& keyExpr, const std::string& forExpr) {
    std::memset(h, 0, kCdxHeader);
    PutLe32(h, root);
    PutLe32(h + 4, 0);
    PutLe32(h + 8, 0);
    PutLe16(h + 12, static_cast<uint32_t>(keyLen));
    h[14] = options;
    h[15] = 1;
    PutLe16(h + 16, kCdxHeader);  // header length
    PutLe16(h + 18, kCdxPage);    // node length
    if (russian) std::memcpy(h + kCollationAt, "RUSSIAN", 7);
    PutLe16(h + 502, descending ? 1 : 0);
    uint32_t keyLenPool = static_cast<uint32_t>(keyExpr.size()) + 1;
    PutLe16(h + 504, keyLenPool);  // FOR expression follows the key expression
    PutLe16(h + 506, static_cast<uint32_t>(forExpr.size()) + 1);
    PutLe16(h + 508, 0);
    PutLe16(h + 510, keyLenPool);
    std::memcpy(h + 512, keyExpr.data(), keyExpr.size());
    std::memcpy(h + 512 + keyLenPool, forExpr.data(), forExpr.size());
}
}  // namespace

bool CCdxFile::Open(const std::string& path, bool writable, bool shared, int& code, std::string& why) {
    int err = 0;
    if (!m_file.Open(path, writable, &err)) {
        code = err == ENOENT ? FOXERR_NOT_FOUND : FOXERR_OPEN;
        why = std::string("index: ") + (err == ENOENT ? "file not found" : sysreason::Text(err));
        return false;
    }
    m_shared = shared;
    DropCaches();
    ForgetChanges();
    m_readDepth = m_writeDepth = 0;
    m_size = m_file.Size();
    m_diskSize = m_size;
    if (m_size < kCdxHeader + kCdxPage) {
        m_file.Close();
        code = FOXERR_BAD_INDEX;
        why = "index file is too short";
        return false;
    }
    uint8_t h[16];
    if (!m_file.ReadAt(0, h, 16)) {
        m_file.Close();
        code = FOXERR_READ;
        why = "cannot read the index header";
        return false;
    }
    uint32_t root = Le32(h);
    if (Le16(h + 12) != kDirKeyLen || root % kCdxPage != 0 || root < kCdxHeader || root + kCdxPage > m_size) {
        m_file.Close();
        code = FOXERR_BAD_INDEX;
        why = "index header is not a compound index header";
        return false;
    }
    m_version = Le32(h + 8);
    return true;
}

bool CCdxFile::Create(const std::string& path, int& code, std::string& why) {
    std::vector<uint8_t> buf(kCdxHeader + kCdxPage, 0);
    BuildHeader(buf.data(), kCdxHeader, kDirKeyLen, 0xE0, false, false, std::string(), std::string());
    CdxNode dir;
    dir.offset = kCdxHeader;
    dir.attr = 3;
    dir.keyLen = kDirKeyLen;
    dir.trail = ' ';
    EncodeNode(dir, buf.data() + kCdxHeader);
    return CreateFileWith(path, buf.data(), buf.size(), "index file", "the index file", code, why);
}

// The map reserves room beyond the file so that it seldom has to be made again;
// only the part the file covers on disk (m_diskSize) is ever touched. Without a
// map (mmap failed) pages are read and written with pread and pwrite.
bool CCdxFile::Mapped() {
    if (static_cast<size_t>(m_diskSize) > m_mapLen) {
        Unmap();
        size_t len = std::max<size_t>(64u << 20, static_cast<size_t>(m_diskSize) * 2);
        int prot = PROT_READ | (m_file.Writable() ? PROT_WRITE : 0);
        void* p = mmap(nullptr, len, prot, MAP_SHARED, m_file.Fd(), 0);
        if (p != MAP_FAILED && m_guard.Watch(p, len)) {
            m_map = static_cast<uint8_t*>(p);
            m_mapLen = len;
        } else if (p != MAP_FAILED) {
            munmap(p, len);
        }
    }
    return m_map != nullptr;
}

void CCdxFile::Unmap() {
    m_guard.Forget();
    if (m_map) munmap(m_map, m_mapLen);
    m_map = nullptr;
    m_mapLen = 0;
}

void CCdxFile::Close() {
    Unmap();
    if (m_locked) m_file.Unlock(kLockBase, 1);
    m_locked = false;
    m_file.Close();
    DropCaches();
    ForgetChanges();
    m_readDepth = m_writeDepth = 0;
    // A repair that failed while the file was open is tried again by the next
    // open, not only once its retry is due.
    m_marked = m_stored = m_repairing = m_repairFailed = m_repairAgain = m_leaveMark = m_markLeft = false;
    m_repair = nullptr;
}

// Another program that ignores the share marks and the locks may cut the file
// while it is mapped: the guard then puts zeros where the pages went (CMapGuard),
// and whatever was just read through the map is not used (Intact). The next
// outermost operation lets the map go and takes the file's length anew, and
// what we hold of the file goes too: a page that went lies outside the file,
// and a tree that still leads there gives error 6.
bool CCdxFile::TakeCut(int& code, std::string& why) {
    if (m_guard.Cut()) {
        Unmap();
        DropCaches();
        m_size = m_diskSize = std::max<int64_t>(0, m_file.Size());
    }
    if (m_size < static_cast<int64_t>(kCdxHeader + kCdxPage)) {
        code = FOXERR_BAD_INDEX;
        why = txt::Format("index file is cut short (%lld bytes)", static_cast<long long>(m_size));
        return false;
    }
    return true;
}

bool CCdxFile::Intact(int& code, std::string& why) const {
    if (!m_guard.Cut()) return true;
    code = FOXERR_BAD_INDEX;
    why = "index file was cut short by another program";
    return false;
}

// Bytes of the file header, read where the file is mapped (the page cache
// other processes write), else with pread.
bool CCdxFile::HeaderRead(uint32_t at, uint8_t* out, size_t n, int& code, std::string& why) {
    if (Mapped() && m_diskSize >= static_cast<int64_t>(kCdxHeader)) {
        std::memcpy(out, m_map + at, n);
        return Intact(code, why);
    }
    if (m_file.ReadAt(at, out, n)) return true;
    code = FOXERR_READ;
    why = "cannot read the index header";
    return false;
}

// ... and written there. A copy of the header page held for a change takes them
// too, so that storing it does not put the old bytes back. Through the map a
// cut file shows afterwards (Intact), not here.
bool CCdxFile::HeaderWrite(uint32_t at, const uint8_t* in, size_t n) {
    bool ok = true;
    if (Mapped() && m_diskSize >= static_cast<int64_t>(kCdxHeader)) {
        if (!StoreAllowed(m_file.Path())) return false;
        std::memcpy(m_map + at, in, n);
        WriteStep(m_file.Path());
    } else {
        ok = m_file.WriteAt(at, in, n);
    }
    if (CdxCachedPage* header = m_pages.Find(0); header && header->held) std::memcpy(header->bytes.data() + at, in, n);
    return ok;
}

bool CCdxFile::CheckVersion(int& code, std::string& why) {
    uint8_t v[4];
    if (!HeaderRead(8, v, 4, code, why)) return false;
    uint32_t version = Le32(v);
    if (version != m_version) {
        // Another writer changed the index: what we hold of it is stale.
        DropCaches();
        m_version = version;
        m_size = m_diskSize = m_file.Size();
    } else {
        TrimCaches();
    }
    return true;
}

void CCdxFile::DropCaches() { m_pages.Clear(); }

// Keeps the caches within their bound between operations. Decoded leaves go
// first, in no particular order, down to three quarters of the bound: the
// interior nodes every descent passes stay, and a walk over a large index keeps
// most of what it has decoded (dropping everything at once would decode the top
// of every tree again).
void CCdxFile::TrimCaches() {
    assert(m_writeDepth == 0 && m_dirty.empty());
    // Held pages are copies of what is on disk now: they are read again when needed.
    if (m_pages.Held() > kMaxCachedPages) m_pages.DropCopies();
    if (m_pages.Decoded() <= kMaxCachedPages) return;
    const size_t target = kMaxCachedPages / 4 * 3;
    m_pages.DropLeaves(target);
    if (m_pages.Decoded() > target) DropCaches();  // a tree of more interior nodes than the bound
}

// The index lock is taken through a turnstile of our own (kIndexTurnstile):
// a writer holds it, exclusive, while it waits for the index lock, and a
// reader that finds it held queues there, shared. Linux grants a shared lock while a
// writer waits for an exclusive one, so without it readers that take the index
// again as soon as they let it go (a filter that walks the table at each call)
// would keep a writer out for as long as they read; with it, the readers that
// come after the writer wait behind it, and the writer waits only for the
// calls in progress. An object that holds the index lock already (a repair's
// way back to a read) changes its kind without the turnstile: a writer waiting
// there may be waiting for this very lock.
//
// A write waits for the index no longer than for the table's other locks (the
// lock time-out): another program that holds it, or whose readers keep it,
// makes the write fail ("locked by another user") and its caller try again,
// instead of stopping the caller's thread for as long as it lasts.
bool CCdxFile::LockOutermost(bool write, int& code, std::string& why, bool asLongAsItTakes) {
    const bool turnstile = !m_locked;
    const bool bounded = write && !asLongAsItTakes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockTimeoutMs());
    bool busy = false;
    auto take = [&](int64_t at) {
        if (!bounded) return m_file.WaitLock(at, 1, write);
        const LockResult r = m_file.LockWithin(at, 1, true, deadline, 1);
        busy = r == LockResult::Busy;
        return r == LockResult::Ok;
    };
    // A reader queues at the turnstile only when somebody holds it (a writer
    // waiting, or a reader queued behind one); otherwise one look suffices. A
    // writer that comes just after the look waits for this one call more.
    const bool queue = turnstile && (write || m_file.HeldElsewhere(kIndexTurnstile, 1));
    bool ok = !queue || take(kIndexTurnstile);
    ok = ok && take(kLockBase);
    if (queue) m_file.Unlock(kIndexTurnstile, 1);
    if (!ok) {
        code = FOXERR_LOCKED;
        why = busy ? "index is locked by another user" : "cannot lock the index";
        return false;
    }
    m_locked = true;
    if (!CheckVersion(code, why)) {
        UnlockOutermost();
        return false;
    }
    return true;
}

void CCdxFile::UnlockOutermost() {
    if (m_locked) m_file.Unlock(kLockBase, 1);
    m_locked = false;
}

// The outermost Begin: a private index trims its cache; a shared one is locked
// (shared for a read, exclusive for a write) and its caches dropped when another
// writer has changed it; either takes a cut the map guard has seen. A mark left by a writer that did not finish is
// repaired first, under the exclusive lock (a live writer clears its mark
// before it lets the lock go, so a mark seen under the lock is never one of a
// write still going on).
bool CCdxFile::BeginOutermost(bool write, int& code, std::string& why) {
    if (!TakeCut(code, why)) return false;
    if (!m_shared) TrimCaches();
    else if (!LockOutermost(write, code, why)) return false;
    if (!m_repair || m_repairing || m_repairFailed || !m_file.Writable()) return true;
    if (!CutOff()) {
        m_repairAgain = false;  // repaired by another opener meanwhile
        return true;
    }
    // A mark our own repair had to leave, with the tags still as exact as it
    // found them: a read goes on, and the next write repairs again.
    if (!write && MendedSinceMarkLeft()) return true;
    // After a repair that failed for a cause that may pass, a read goes on with
    // the index as it is until the next try is due; a write always tries.
    if (m_repairAgain && !RepairDue(write)) return true;
    // In exclusive use too: a write of this object that was refused left the
    // mark, and nothing but a repair that has compared the tags clears it.
    if (m_shared && !write) {
        UnlockOutermost();
        if (!LockOutermost(true, code, why, true)) return false;
    }
    // A repair that fails leaves the mark and the index as it found it: this
    // operation goes on with the index as it is, as a reader that may not
    // repair does (the repair's own function has said why).
    int c = 0;
    std::string w;
    const bool repaired = RunRepair(c, w);
    if (m_shared && !LockOutermost(write, code, why)) return false;
    // A repair that had to leave the mark leaves it to this operation too.
    if (repaired) m_leaveMark = m_markLeft && CutOff();
    return true;
}

bool CCdxFile::RepairDue(bool write) const {
    if (!m_repairAgain || m_repairing) return false;
    return write || std::chrono::steady_clock::now() >= m_repairAgainAt;
}

bool CCdxFile::CutOff() {
    uint8_t v[4];
    int code = 0;
    std::string why;
    return HeaderRead(kMarkAt, v, 4, code, why) && std::memcmp(v, kMark, 4) == 0;
}

bool CCdxFile::PutMark(bool on) {
    uint8_t v[4] = {0, 0, 0, 0};
    if (on) std::memcpy(v, kMark, 4);
    const bool ok = HeaderWrite(kMarkAt, v, 4) && !m_guard.Cut();
    if (ok) m_marked = on;
    return ok;
}

bool CCdxFile::MarkWriting(int& code, std::string& why) {
    assert(m_writeDepth > 0);
    if (m_marked || PutMark(true)) return true;
    code = FOXERR_WRITE;
    why = "cannot write the index file";
    return false;
}

bool CCdxFile::RunRepair(int& code, std::string& why) {
    assert(m_writeDepth == 0 && m_readDepth == 0);
    if (!CutOff()) {  // repaired by another opener meanwhile
        UnlockOutermost();
        return true;
    }
    // The writer that stopped may have stored nodes without raising the change
    // counter: nothing cached before can be trusted.
    DropCaches();
    m_size = m_diskSize = m_file.Size();
    // A store cut short (a full disk) may have left part of a page at the end,
    // which nothing can name: the file is whole pages again, as peers that
    // take their next page at the file's length need.
    if (m_size > 0 && m_size % kCdxPage != 0 && m_file.Truncate(m_size / kCdxPage * kCdxPage))
        m_size = m_diskSize = m_size / kCdxPage * kCdxPage;
    m_repairing = true;
    m_writeDepth = 1;
    m_marked = true;  // the mark is this write's to clear now
    bool ok = m_repair(code, why);
    m_repairing = false;
    m_markLeft = false;
    // A repair that failed leaves the mark for a later try. One that a full
    // disk, a file that may not grow, an I/O error or a lock held elsewhere
    // stopped is tried again by this object (at its next write, or at a read a
    // second later); any other is not, and this object reads the index as it is.
    const auto failed = [&] {
        const bool mayPass = code == FOXERR_WRITE || code == FOXERR_READ || code == FOXERR_LOCKED;
        m_repairAgain = mayPass;
        m_repairFailed = !mayPass;
        if (mayPass) m_repairAgainAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        return false;
    };
    if (!ok) {
        m_marked = false;
        m_stored = true;
        AbortWrite();
        return failed();
    }
    const bool leave = m_leaveMark;
    m_repairAgain = false;  // its end clears the mark
    if (!EndWrite(code, why)) return failed();  // its stores failed: as above, the mark stays
    if (m_markStuck) {
        // Mended, but the mark could not be cleared: tried again as a store refused is.
        code = FOXERR_WRITE;
        why = "cannot write the index file";
        return failed();
    }
    m_markLeft = leave;
    m_markLeftAt = m_version;
    return true;
}

bool CCdxFile::RepairIfCutOff(int& code, std::string& why) {
    if (!m_repair || !m_file.Writable() || m_repairFailed || m_repairAgain) return true;
    if (m_shared) {
        if (!BeginRead(code, why)) return false;
        EndRead();
        return true;
    }
    return !CutOff() || RunRepair(code, why);
}

bool CCdxFile::BeginRead(int& code, std::string& why) {
    if (m_readDepth > 0 || m_writeDepth > 0) {
        ++m_readDepth;
        return true;
    }
    if (!BeginOutermost(false, code, why)) return false;
    ++m_readDepth;
    return true;
}

void CCdxFile::EndRead() {
    assert(m_readDepth > 0);
    if (--m_readDepth == 0 && m_writeDepth == 0) {
        m_leaveMark = false;
        if (m_locked) m_file.Unlock(kLockBase, 1);
        m_locked = false;
    }
}

bool CCdxFile::BeginWrite(int& code, std::string& why) {
    assert(m_readDepth == 0 || m_writeDepth > 0);  // a read never turns into a write
    if (!m_file.Writable()) {
        code = FOXERR_READ_ONLY;
        why = "index is open read-only";
        return false;
    }
    if (m_writeDepth > 0) {
        ++m_writeDepth;
        return true;
    }
    if (!BeginOutermost(true, code, why)) return false;
    ++m_writeDepth;
    return true;
}

// The order of the stores: a page is stored before anything that names it, so
// that a write cut off at any store leaves no tag header, parent or neighbour
// link naming a page that is not yet in the file (or still a free node). New
// pages go first (those beyond the end extend the file), then the pages that
// were there (nodes that name new ones, the tag directory), then the tag
// headers whose root changed, then the pages given back to the free list
// (nothing names them any more), and the file header with the head of that
// list last.
void CCdxFile::OrderStores() {
    m_newStores = 0;
    if (m_fresh.empty() && m_freed.empty() && m_rooted.empty()) {
        // No node taken or given back and no root changed (most writes): only
        // existing nodes changed (the file header changes only with the free
        // list), and they go in file order.
        std::sort(m_dirty.begin(), m_dirty.end());
        m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
        return;
    }
    for (std::vector<uint32_t>* v : {&m_fresh, &m_freed, &m_rooted}) std::sort(v->begin(), v->end());
    const auto in = [](const std::vector<uint32_t>& v, uint32_t off) { return std::binary_search(v.begin(), v.end(), off); };
    // Each page once, ranked: (rank << 32) | offset sorts by rank, then by offset.
    std::vector<uint64_t> ranked;
    ranked.reserve(m_dirty.size());
    for (uint32_t off : m_dirty) {
        uint64_t rank = 1;
        if (off == 0) rank = 4;
        else if (in(m_rooted, off)) rank = 2;
        else if (static_cast<int64_t>(off) + kCdxPage > m_diskSize || in(m_fresh, off)) rank = 0;
        else if (in(m_freed, off)) rank = 3;
        ranked.push_back(rank << 32 | off);
    }
    std::sort(ranked.begin(), ranked.end());
    ranked.erase(std::unique(ranked.begin(), ranked.end()), ranked.end());
    m_dirty.clear();
    for (uint64_t r : ranked) {
        m_dirty.push_back(static_cast<uint32_t>(r));
        if (r >> 32 == 0) ++m_newStores;
    }
}

void CCdxFile::ForgetChanges() {
    m_dirty.clear();
    m_fresh.clear();
    m_freed.clear();
    m_rooted.clear();
}

bool CCdxFile::Flush(int& code, std::string& why) {
    OrderStores();
    // The mark goes first: whatever stops the stores below leaves it behind.
    if (!m_marked && !PutMark(true)) {
        code = FOXERR_WRITE;
        why = "cannot write the index file";
        return false;
    }
    m_stored = true;
    // Nodes on disk are stored through the map; nodes beyond the end of the file extend it with pwrite.
    Mapped();
    bool ok = true;
    const int64_t before = m_diskSize;
    size_t stored = 0;
    for (uint32_t off : m_dirty) {
        const CdxCachedPage* page = m_pages.Find(off);
        assert(page && page->held);
        if (m_map && static_cast<int64_t>(off) + kCdxPage <= m_diskSize) {
            if (WriteStopArmed()) {
                // In two halves, each a step of its own: a kill can leave a page
                // half stored, and the tests of what a kill leaves stop between them.
                constexpr size_t kHalf = kCdxPage / 2;
                if (!StoreAllowed(m_file.Path())) {
                    ok = false;
                    break;
                }
                std::memcpy(m_map + off, page->bytes.data(), kHalf);
                WriteStep(m_file.Path());
                if (!StoreAllowed(m_file.Path())) {
                    ok = false;
                    break;
                }
                std::memcpy(m_map + off + kHalf, page->bytes.data() + kHalf, kHalf);
                WriteStep(m_file.Path());
            } else {
                std::memcpy(m_map + off, page->bytes.data(), kCdxPage);
            }
        } else if (m_file.WriteAt(off, page->bytes.data(), kCdxPage)) {
            m_diskSize = std::max<int64_t>(m_diskSize, static_cast<int64_t>(off) + kCdxPage);
        } else {
            // A store refused (a full disk, a file that may not grow, an I/O
            // error) ends the stores: every page after it in the order may name
            // it, and the index stays as sound as it was before this write (its
            // mark set). New pages already stored are named by nothing yet.
            ok = false;
            break;
        }
        ++stored;
    }
    // Stopped among the new pages, before anything names them: the file is
    // cut back to its length before this write, so that neither a page cut
    // short nor new pages nobody names stay at its end.
    if (!ok && stored < m_newStores && m_file.Size() > before && m_file.Truncate(before)) m_diskSize = before;
    ForgetChanges();
    // The change counter goes last: a reader that sees it changed finds every node written.
    ++m_version;
    uint8_t v[4];
    PutLe32(v, m_version);
    if (!HeaderWrite(8, v, 4)) ok = false;
    if (!ok) {
        code = FOXERR_WRITE;
        why = "cannot write the index file";
    } else if (!Intact(code, why)) {
        ok = false;  // stored into pages the file no longer has
    }
    return ok;
}

bool CCdxFile::Store(int& code, std::string& why) {
    assert(m_writeDepth > 0);
    if (m_dirty.empty() || Flush(code, why)) return true;
    ForgetFailedStores();
    return false;
}

bool CCdxFile::EndWrite(int& code, std::string& why) {
    assert(m_writeDepth > 0);
    if (--m_writeDepth > 0) return true;
    bool ok = m_dirty.empty() || Flush(code, why);
    // Everything is stored: the mark goes. After a failed store it stays, and
    // so it does when the repair left something to do (LeaveMark) and after a
    // repair that failed: the mark is still that of the write it could not
    // mend, which this object's own writes cannot make good.
    // A mark that cannot be cleared does not fail a write whose stores all went
    // through (its caller would do it again): it stays, and the next Begin
    // repairs, finding every tag exact.
    m_markStuck = ok && m_marked && !m_leaveMark && !RepairOwed() && !PutMark(false);
    // A whole write after a repair that left the mark keeps the tags as exact
    // as that repair found them: the next Begin need not compare them again.
    if (m_leaveMark && m_markLeft) {
        if (ok) m_markLeftAt = m_version;
        else m_markLeft = false;
    }
    m_marked = m_stored = m_leaveMark = false;
    UnlockOutermost();
    if (!ok) ForgetFailedStores();
    return ok;
}

void CCdxFile::AbortWrite() {
    if (m_writeDepth == 0) return;
    if (m_marked && !m_stored && !m_leaveMark && !RepairOwed()) PutMark(false);
    if (m_leaveMark) m_markLeft = false;
    m_marked = m_stored = m_leaveMark = false;
    m_writeDepth = 0;
    m_readDepth = 0;
    ForgetChanges();
    ForgetFailedStores();
    UnlockOutermost();
}

void CCdxFile::ForgetFailedStores() {
    DropCaches();
    m_size = m_diskSize = m_file.Size();
    // The change counter as the file holds it (its store may have been
    // refused too): another writer that raises it next is then seen.
    uint8_t v[4];
    int code = 0;
    std::string why;
    if (HeaderRead(8, v, 4, code, why)) m_version = Le32(v);
}

const uint8_t* CCdxFile::PageRef(uint32_t offset, int& code, std::string& why) {
    assert(m_readDepth > 0 || m_writeDepth > 0 || !m_shared);
    if (const CdxCachedPage* held = m_pages.Find(offset); held && held->held) return held->bytes.data();
    if (offset % kCdxPage != 0 || static_cast<int64_t>(offset) + kCdxPage > m_size) {
        code = FOXERR_BAD_INDEX;
        why = txt::Format("index points to %u, outside the file", offset);
        return nullptr;
    }
    // A page on disk is read where it is mapped, without a copy (pages change
    // only in the cache, and on disk only while the index is locked exclusively).
    if (static_cast<int64_t>(offset) + kCdxPage <= m_diskSize && Mapped()) return m_map + offset;
    CdxCachedPage& page = m_pages.Get(offset);
    if (!m_file.ReadAt(offset, page.bytes.data(), kCdxPage)) {
        code = FOXERR_READ;
        why = "cannot read the index file";
        return nullptr;
    }
    m_pages.SetHeld(page, true);
    return page.bytes.data();
}

bool CCdxFile::ReadPage(uint32_t offset, uint8_t* out, int& code, std::string& why) {
    const uint8_t* p = PageRef(offset, code, why);
    if (!p) return false;
    std::memcpy(out, p, kCdxPage);
    return Intact(code, why);
}

void CCdxFile::PutPage(uint32_t offset, const uint8_t* data) {
    assert(m_writeDepth > 0);  // pages change only inside a write
    CdxCachedPage& page = m_pages.Get(offset);
    if (data != page.bytes.data()) std::memcpy(page.bytes.data(), data, kCdxPage);
    m_pages.SetHeld(page, true);
    m_pages.SetDecoded(page, false);
    m_dirty.push_back(offset);
}

const CdxNode* CCdxFile::Node(uint32_t offset, int keyLen, char trail, int& code, std::string& why) {
    if (CdxCachedPage* c = m_pages.Find(offset);
        c && c->decoded && c->node.keyLen == keyLen && c->node.trail == trail)
        return &c->node;
    if (offset < kCdxHeader) {
        code = FOXERR_BAD_INDEX;
        why = txt::Format("index points to %u, inside a header", offset);
        return nullptr;
    }
    const uint8_t* bytes = PageRef(offset, code, why);
    if (!bytes) return nullptr;
    // Decoded into the entry's node (an entry the cache let go of keeps its buffers).
    CdxCachedPage& page = m_pages.Get(offset);
    m_pages.SetDecoded(page, false);
    if (!DecodeNode(bytes, offset, keyLen, trail, m_size, page.node, why)) {
        code = FOXERR_BAD_INDEX;
        return nullptr;
    }
    if (!Intact(code, why)) return nullptr;
    m_pages.SetDecoded(page, true);
    return &page.node;
}

bool CCdxFile::ReadNode(uint32_t offset, int keyLen, char trail, CdxNode& out, int& code, std::string& why) {
    const CdxNode* n = Node(offset, keyLen, trail, code, why);
    if (!n) return false;
    out = *n;
    return true;
}

bool CCdxFile::WriteNode(const CdxNode& n, int& code, std::string& why) {
    uint8_t page[kCdxPage];
    if (!EncodeNode(n, page)) {
        code = FOXERR_BAD_INDEX;
        why = "index node overflow";
        return false;
    }
    PutPage(n.offset, page);
    CdxCachedPage& c = m_pages.Get(n.offset);
    c.node = n;
    m_pages.SetDecoded(c, true);
    return true;
}

const uint8_t* CCdxFile::NodePage(uint32_t offset) {
    const CdxCachedPage* c = m_pages.Find(offset);
    if (!c || !c->decoded) return nullptr;
    if (c->held) return c->bytes.data();
    return m_map && static_cast<int64_t>(offset) + kCdxPage <= m_diskSize ? m_map + offset : nullptr;
}

CdxNode* CCdxFile::MutableNode(uint32_t offset, uint8_t** page) {
    assert(m_writeDepth > 0);
    CdxCachedPage* c = m_pages.Find(offset);
    if (!c || !c->decoded) return nullptr;
    if (!c->held) {
        // The node was decoded where the file is mapped: its page is copied into
        // the cache, where it changes until the write ends.
        if (!m_map || static_cast<int64_t>(offset) + kCdxPage > m_diskSize) return nullptr;
        std::memcpy(c->bytes.data(), m_map + offset, kCdxPage);
        if (m_guard.Cut()) return nullptr;
        m_pages.SetHeld(*c, true);
    }
    *page = c->bytes.data();
    return &c->node;
}

void CCdxFile::PutNode(CdxNode&& n, const uint8_t* page) {
    uint32_t off = n.offset;
    PutPage(off, page);
    CdxCachedPage& c = m_pages.Get(off);
    c.node = std::move(n);
    m_pages.SetDecoded(c, true);
}

bool CCdxFile::AllocNode(uint32_t& offset, int& code, std::string& why) {
    // The pages this write gave back are not taken again before it ends: the
    // tag header still names the tree they belong to until its new root is
    // stored, and a write whose stores stop (a full disk) must leave that tree
    // whole. They lie at the head of the list, the first of them linking to the
    // older free pages, which are taken from there.
    const uint32_t holder = m_freed.empty() ? 0 : m_freed.front();
    const size_t linkAt = holder == 0 ? 4 : 0;
    uint8_t h[kCdxPage];
    if (!ReadPage(holder, h, code, why)) return false;
    uint32_t head = Le32(h + linkAt);
    if (head != 0 && head != kNoNode && head % kCdxPage == 0 && head >= kCdxHeader &&
        static_cast<int64_t>(head) + kCdxPage <= m_size) {
        uint8_t f[kCdxPage];
        if (!ReadPage(head, f, code, why)) return false;
        // A free node holds the next one's offset and zeros (FreeNode): a page
        // with anything else may be a node in use, and the list is cut before it.
        bool blank = std::all_of(f + 4, f + kCdxPage, [](uint8_t b) { return b == 0; });
        uint32_t next = Le32(f);
        if (next != 0 && (next % kCdxPage != 0 || next < kCdxHeader || static_cast<int64_t>(next) + kCdxPage > m_size))
            next = 0;  // a damaged list is cut here rather than followed
        PutLe32(h + linkAt, blank ? next : 0);
        PutPage(holder, h);
        if (blank) {
            offset = head;
            m_fresh.push_back(offset);
            return true;
        }
    }
    int64_t end = (m_size + kCdxPage - 1) / kCdxPage * kCdxPage;
    if (end + kCdxPage > 0xFFFFFE00LL) {
        code = FOXERR_WRITE;
        why = "index file is full";
        return false;
    }
    offset = static_cast<uint32_t>(end);
    m_size = end + kCdxPage;
    m_fresh.push_back(offset);
    return true;
}

void CCdxFile::FreeNode(uint32_t offset) {
    uint8_t h[kCdxPage];
    int code = 0;
    std::string why;
    if (!ReadPage(0, h, code, why)) return;
    uint8_t f[kCdxPage];
    std::memset(f, 0, kCdxPage);
    uint32_t head = Le32(h + 4);
    PutLe32(f, head == kNoNode ? 0 : head);
    PutPage(offset, f);
    m_freed.push_back(offset);
    PutLe32(h + 4, offset);
    PutPage(0, h);
}

bool CCdxFile::PagesInUse(std::vector<char>& used, std::string& why) {
    int code = 0;
    const size_t pages = static_cast<size_t>(m_size / kCdxPage);
    used.assign(pages, 0);
    const auto inFile = [&](uint32_t off) {
        return off % kCdxPage == 0 && off >= kCdxHeader && static_cast<int64_t>(off) + kCdxPage <= m_size;
    };
    const auto take = [&](uint32_t off) {
        char& u = used[off / kCdxPage];
        if (u) return false;
        u = 1;
        return true;
    };
    used[0] = used[1] = 1;  // the file header
    uint8_t h[kCdxPage];
    if (!ReadPage(0, h, code, why)) return false;
    // The tag directory, and through it the tag headers and the trees. Only
    // interior nodes are decoded (a leaf's fill byte depends on its tag's key
    // type, which the file does not say); a leaf is known by its attributes.
    std::vector<std::pair<uint32_t, int>> dirs{{Le32(h), 0}};
    std::vector<std::pair<uint32_t, int>> roots;  // root, key length
    while (!dirs.empty()) {
        auto [off, depth] = dirs.back();
        dirs.pop_back();
        if (depth > 16 || !inFile(off) || !take(off)) return why = txt::Format("tag directory node %u", off), false;
        CdxNode n;
        if (!ReadNode(off, kDirKeyLen, ' ', n, code, why)) return false;
        for (size_t i = 0; i < n.Count(); ++i) {
            if (!n.IsLeaf()) {
                dirs.push_back({n.childs[i], depth + 1});
                continue;
            }
            const uint32_t th = n.recs[i];
            if (!inFile(th) || !inFile(th + kCdxPage) || !take(th) || !take(th + kCdxPage))
                return why = txt::Format("tag header %u", th), false;
            const uint8_t* p = PageRef(th, code, why);
            if (!p) return false;
            roots.push_back({Le32(p), Le16(p + 12)});
        }
    }
    CdxNode n;
    for (auto [root, keyLen] : roots) {
        if (keyLen < 1 || keyLen > 240) return why = "tag key length", false;
        std::vector<uint32_t> stack{root};
        while (!stack.empty()) {
            const uint32_t off = stack.back();
            stack.pop_back();
            if (!inFile(off) || !take(off)) return why = txt::Format("tag node %u", off), false;
            const uint8_t* p = PageRef(off, code, why);
            if (!p) return false;
            if (Le16(p) & 2) continue;  // a leaf
            if (!DecodeNode(p, off, keyLen, ' ', m_size, n, why)) return false;
            stack.insert(stack.end(), n.childs.begin(), n.childs.end());
        }
    }
    return Intact(code, why);
}

bool CCdxFile::MendFreeList(int& code, std::string& why) {
    assert(m_writeDepth > 0);
    uint8_t h[kCdxPage];
    if (!ReadPage(0, h, code, why)) return false;
    const uint32_t head = Le32(h + 4);
    std::vector<char> used;
    std::string damage;
    std::vector<uint32_t> keep;
    const auto blankPage = [&](uint32_t off, uint32_t* link) {
        const uint8_t* p = PageRef(off, code, why);
        if (!p) return false;
        if (link) *link = Le32(p);
        return std::all_of(p + 4, p + kCdxPage, [](uint8_t b) { return b == 0; });
    };
    if (PagesInUse(used, damage)) {
        // The list as it stands while it holds blank pages nothing uses.
        for (uint32_t at = head; at != 0 && at != kNoNode && at % kCdxPage == 0 && at >= kCdxHeader &&
                                 static_cast<int64_t>(at) + kCdxPage <= m_size;) {
            uint32_t next = 0;
            if (used[at / kCdxPage] || !blankPage(at, &next)) break;
            used[at / kCdxPage] = 1;
            keep.push_back(at);
            at = next;
        }
        // Then every other page nothing uses (a list cut off above, pages a
        // write cut off or refused took and stored but never named), in file
        // order; the walk above has seen every page in use, so one that is not
        // blank is blanked as it joins the list.
        for (size_t i = 2; i < used.size(); ++i)
            if (!used[i]) keep.push_back(static_cast<uint32_t>(i * kCdxPage));
        if (!Intact(code, why)) return false;
    }
    // Each kept page names the next; a page whose link changes, or that is not
    // blank, is stored again.
    uint8_t f[kCdxPage];
    for (size_t i = 0; i < keep.size(); ++i) {
        const uint32_t next = i + 1 < keep.size() ? keep[i + 1] : 0;
        uint32_t link = 0;
        const bool isBlank = blankPage(keep[i], &link);
        if (!Intact(code, why)) return false;
        if (isBlank && link == next) continue;
        std::memset(f, 0, kCdxPage);
        PutLe32(f, next);
        PutPage(keep[i], f);
        m_freed.push_back(keep[i]);
    }
    const uint32_t newHead = keep.empty() ? 0 : keep[0];
    if (newHead != head && !(newHead == 0 && head == kNoNode)) {
        PutLe32(h + 4, newHead);
        PutPage(0, h);
    }
    return true;
}

bool CCdxFile::ReadHeader(uint32_t offset, CdxTagHeader& h, bool cutOff, int& code, std::string& why) {
    if (offset % kCdxPage != 0 || offset < kCdxHeader || static_cast<int64_t>(offset) + kCdxHeader > m_size) {
        code = FOXERR_BAD_INDEX;
        why = txt::Format("tag header at %u lies outside the index", offset);
        return false;
    }
    uint8_t p[kCdxHeader];
    if (!ReadPage(offset, p, code, why) || !ReadPage(offset + kCdxPage, p + kCdxPage, code, why)) return false;
    h.header = offset;
    h.root = Le32(p);
    h.keyLen = Le16(p + 12);
    h.options = p[14];
    h.descending = Le16(p + 502) != 0;
    h.russian = std::memcmp(p + kCollationAt, "RUSSIAN", 7) == 0;
    const bool rootInFile =
        h.root % kCdxPage == 0 && h.root >= kCdxHeader && static_cast<int64_t>(h.root) + kCdxPage <= m_size;
    if (h.keyLen < 1 || h.keyLen > 240 || (!rootInFile && !cutOff)) {
        code = FOXERR_BAD_INDEX;
        why = "tag \"" + h.name + "\" has a bad header";
        return false;
    }
    if (!rootInFile) h.root = 0;  // the repair builds the tag again
    const char* pool = reinterpret_cast<const char*>(p + kCdxPage);
    uint32_t keyPos = Le16(p + 508), forPos = Le16(p + 504), forLen = Le16(p + 506);
    if (keyPos >= kCdxPage) keyPos = 0;
    h.keyExpr = std::string(pool + keyPos, strnlen(pool + keyPos, kCdxPage - keyPos));
    h.forExpr.clear();
    if (forLen > 1) {
        if (forPos == 0 || forPos >= kCdxPage) forPos = keyPos + static_cast<uint32_t>(h.keyExpr.size()) + 1;
        if (forPos < kCdxPage) h.forExpr = std::string(pool + forPos, strnlen(pool + forPos, kCdxPage - forPos));
    }
    if (h.keyExpr.empty()) {
        code = FOXERR_BAD_INDEX;
        why = "tag \"" + h.name + "\" has no key expression";
        return false;
    }
    return true;
}

bool CCdxFile::ReadTags(std::vector<CdxTagHeader>& out, int& code, std::string& why, bool cutOff) {
    out.clear();
    uint8_t h[kCdxPage];
    if (!ReadPage(0, h, code, why)) return false;
    // The directory is walked from its root down to its leaves, in name order.
    std::vector<std::pair<uint32_t, int>> stack{{Le32(h), 0}};
    uint64_t budget = PageBudget();
    while (!stack.empty()) {
        auto [off, depth] = stack.back();
        stack.pop_back();
        if (depth > 16 || budget-- == 0) {
            code = FOXERR_BAD_INDEX;
            why = "tag directory loops";
            return false;
        }
        CdxNode n;
        if (!ReadNode(off, kDirKeyLen, ' ', n, code, why)) return false;
        if (n.IsLeaf()) {
            for (size_t i = 0; i < n.Count(); ++i) {
                CdxTagHeader t;
                std::string_view k = n.Key(i);
                t.name = txt::TrimRight(std::string(k.data(), strnlen(k.data(), k.size())));
                if (!ReadHeader(n.recs[i], t, cutOff, code, why)) return false;
                out.push_back(t);
            }
        } else {
            for (size_t i = n.Count(); i-- > 0;) stack.push_back({n.childs[i], depth + 1});
        }
    }
    return true;
}

// The tag directory to change: the node the file header points to. It must be a
// single leaf: the directory is kept to one node (AddTag refuses a tag that does
// not fit in it).
bool CCdxFile::ReadTagLeaf(CdxNode& dir, int& code, std::string& why) {
    uint8_t h[kCdxPage];
    if (!ReadPage(0, h, code, why)) return false;
    if (!ReadNode(Le32(h), kDirKeyLen, ' ', dir, code, why)) return false;
    if (!dir.IsLeaf()) {
        code = FOXERR_BAD_INDEX;
        why = "index has too many tags";
        return false;
    }
    return true;
}

bool CCdxFile::AddTag(CdxTagHeader& t, int& code, std::string& why) {
    assert(m_writeDepth > 0);
    CdxNode dir;
    if (!ReadTagLeaf(dir, code, why)) return false;
    // Tag header: two pages at the end of the file.
    int64_t end = (m_size + kCdxPage - 1) / kCdxPage * kCdxPage;
    t.header = static_cast<uint32_t>(end);
    m_size = end + kCdxHeader;
    uint8_t th[kCdxHeader];
    uint8_t options = 0x60 | (t.forExpr.empty() ? 0 : 0x08);
    t.options = options;
    BuildHeader(th, t.root, t.keyLen, options, t.descending, t.russian, t.keyExpr, t.forExpr);
    PutPage(t.header, th);
    PutPage(t.header + kCdxPage, th + kCdxPage);
    std::string key = txt::MakeUpper(t.name);
    key.resize(kDirKeyLen, ' ');
    size_t pos = 0;
    while (pos < dir.Count() && dir.Key(pos) < key) ++pos;
    dir.Insert(pos, key, t.header);
    if (!WriteNode(dir, code, why)) {
        code = FOXERR_BAD_INDEX;
        why = "index has too many tags";
        return false;
    }
    return true;
}

bool CCdxFile::RemoveTag(const CdxTagHeader& t, int& code, std::string& why) {
    assert(m_writeDepth > 0);
    CdxNode dir;
    if (!ReadTagLeaf(dir, code, why)) return false;
    for (size_t i = 0; i < dir.Count(); ++i) {
        if (dir.recs[i] == t.header) {
            dir.Erase(i);
            break;
        }
    }
    // The header's two pages are not reused (the free list holds single nodes).
    return WriteNode(dir, code, why);
}

bool CCdxFile::SetTagRoot(uint32_t header, uint32_t root, int& code, std::string& why) {
    uint8_t p[kCdxPage];
    if (!ReadPage(header, p, code, why)) return false;
    PutLe32(p, root);
    PutPage(header, p);
    m_rooted.push_back(header);
    return true;
}

bool CCdxFile::ReadTagRoot(uint32_t header, uint32_t& root, int& code, std::string& why) {
    const uint8_t* p = PageRef(header, code, why);
    if (!p) return false;
    root = Le32(p);
    if (!Intact(code, why)) return false;
    if (root % kCdxPage != 0 || root < kCdxHeader || static_cast<int64_t>(root) + kCdxPage > m_size) {
        code = FOXERR_BAD_INDEX;
        why = "tag root lies outside the index";
        return false;
    }
    return true;
}

}  // namespace fox
