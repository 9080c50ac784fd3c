/*
 * Widens number fields (N and F) of a ".dbf" to at least the wanted widths by writing a new table
 * beside the old one, where each widened value gets blanks in front and every other field is
 * copied unchanged. FoxWidenFields first opens the table read-only to find any field that is too
 * narrow, and only then opens it exclusively, keeping that hold until the new files are in place.
 * Under the stem "<stem>.widen" it writes the new table and byte copies of its memo and index
 * files, then rebuilds on that copy the keys the wider fields change. The old files are then
 * linked under a backup name, and the new memo, index and table are renamed over them in that
 * order. Any failure before the renames removes the temporary files, logs the reason and returns
 * Failed, or InUse when the file is held elsewhere.
 */
#include "fox/FoxWiden.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fox/Bytes.h"
#include "fox/FoxTable.h"
#include "fox/TableCore.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"

namespace {

constexpr size_t kHeaderFixed = 32;      // the table header before the field descriptors
constexpr size_t kDescriptorBytes = 32;  // one field descriptor
constexpr size_t kBytesAtOnce = 1 << 20;  // records read and written in one go (at least one)
// Written once after the last record.
constexpr uint8_t kEndOfFile = 0x1A;

// A file open for the change; closed when it goes.
class CFd {
public:
    // Owns one descriptor and closes it without a sync when it goes, so every early return leaves
    // nothing open.
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Flushes and closes; false when either fails.
    bool Finish() {
        // Both steps run even when fsync fails. Setting m_fd to -1 keeps the destructor from
        // closing the descriptor again.
        const bool ok = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return ok && closed;
    }

private:
    int m_fd;
};

// Reads until all n bytes are in, retrying on EINTR. An end of file before that (r == 0) is a
// failure, so a file shorter than its header claims fails.
bool ReadAt(int fd, void* buf, size_t n, off_t at) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        at += r;
    }
    return true;
}

using fox::Le32;
using fox::PutLe16;
using fox::PutLe32;

// A byte copy of a file, flushed.
bool CopyFlushed(const std::string& from, const std::string& to, std::string& why) {
    // The copy counts only once it is flushed. `why` is set only on failure.
    if (fsys::CopyFile(from, to, false) && fsys::SyncFile(to)) return true;
    why = "cannot copy " + from + " to " + to;
    return false;
}

// One entry for each field in file order, including the ones left as they are (newWidth == width).
struct FieldChange {
    uint32_t offset = 0;  // in the old record
    uint32_t width = 0;
    uint32_t newWidth = 0;
    bool number = false;  // N or F: right-aligned, blanks added in front
};

// The new ".dbf" at `to`: the old header with the new widths and offsets and
// every counted record rewritten field by field.
bool WriteWiderTable(int from, const std::string& to, const std::vector<FieldChange>& fields, uint32_t headerLen,
                     uint32_t recLen, uint32_t newRecLen, std::string& why) {
    std::vector<uint8_t> header(headerLen);
    // The whole header is read: the fixed part, every descriptor and the bytes after them, which
    // are copied unchanged.
    if (!ReadAt(from, header.data(), headerLen, 0)) return why = "cannot read the table header", false;
    // Only the records the header counts are copied; bytes after them are dropped, and the end
    // marker is written anew.
    const uint32_t count = Le32(header.data() + 4);
    // Only the record length changes. The header keeps its length because the count of descriptors
    // stays the same.
    PutLe16(header.data() + 10, newRecLen);
    // Byte 0 of each record is the delete flag, so the first field starts at offset 1.
    uint32_t offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        // The i-th descriptor belongs to the i-th field, and byte 16 of each descriptor holds its
        // width.
        uint8_t* d = header.data() + kHeaderFixed + i * kDescriptorBytes;
        // Writers that keep the field offsets in the descriptor get the new ones.
        if (Le32(d + 12) != 0) PutLe32(d + 12, offset);
        d[16] = static_cast<uint8_t>(fields[i].newWidth);
        offset += fields[i].newWidth;
    }
    CFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.Get() < 0) return why = "cannot create " + to + " (" + sysreason::Text(errno) + ")", false;
    if (!fsys::WriteAll(out.Get(), header.data(), header.size())) return why = "cannot write " + to, false;
    // Whole records per batch from the 1 MiB budget, for example 5242 records when a new record is
    // 200 bytes. A record longer than the budget still goes one at a time.
    const uint32_t atOnce = std::max<uint32_t>(1, static_cast<uint32_t>(kBytesAtOnce / newRecLen));
    std::vector<uint8_t> in(static_cast<size_t>(atOnce) * recLen);
    std::vector<uint8_t> wide(static_cast<size_t>(atOnce) * newRecLen);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min<uint32_t>(atOnce, count - done);
        // The file offset is built in off_t so that many records do not overflow 32 bits.
        if (!ReadAt(from, in.data(), static_cast<size_t>(n) * recLen,
                    static_cast<off_t>(headerLen) + static_cast<off_t>(done) * recLen))
            return why = "cannot read the records", false;
        for (uint32_t r = 0; r < n; ++r) {
            const uint8_t* src = in.data() + static_cast<size_t>(r) * recLen;
            uint8_t* dst = wide.data() + static_cast<size_t>(r) * newRecLen;
            *dst++ = src[0];  // the delete flag
            for (const FieldChange& f : fields) {
                // Only number fields are ever widened, so `extra` is 0 in the other branch. Blanks
                // in front keep a number right-aligned: "  42" in width 4 becomes "    42" in
                // width 6.
                const uint32_t extra = f.newWidth - f.width;
                if (f.number) {
                    std::memset(dst, ' ', extra);
                    std::memcpy(dst + extra, src + f.offset, f.width);
                } else {
                    std::memcpy(dst, src + f.offset, f.width);
                }
                dst += f.newWidth;
            }
        }
        if (!fsys::WriteAll(out.Get(), wide.data(), static_cast<size_t>(n) * newRecLen))
            return why = "cannot write " + to, false;
        done += n;
    }
    // The end marker goes after the last record, and Finish then flushes and closes the new file.
    if (!fsys::WriteAll(out.Get(), &kEndOfFile, 1) || !out.Finish()) return why = "cannot write " + to, false;
    return true;
}

// Both helpers use only the file name and its last dot: "a.b.dbf" gives "a.b" and ".dbf". A name
// without a dot is the whole stem and has no extension.
std::string Stem(const std::string& file) {
    const std::string name = path::FileName(file);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
std::string Extension(const std::string& file) {
    const std::string name = path::FileName(file);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

FoxWidenOutcome FoxWidenFields(const std::string& path, const std::vector<FoxFieldWidth>& wanted) {
    FoxWidenOutcome out;
    // Every failure is logged and returns with `out` marked Failed.
    auto failed = [&](const std::string& why) {
        out.result = FoxWiden::Failed;
        out.why = why;
        WriteAppLog("LIBFOX: table " + path + " could not be widened: " + why);
        return out;
    };
    // Only a file in use by others gives InUse, and that is not logged; every other open error is
    // a logged failure.
    auto notOpened = [&](const fox::CTableCore& core) {
        if (core.FailureCode() != FOXERR_IN_USE) return failed(core.FailureText());
        out.result = FoxWiden::InUse;
        out.why = core.FailureText();
        return out;
    };
    // A look first, shared: a table wide enough is never held exclusively.
    {
        // Field names match without regard to case, and only N and F fields are compared. The
        // read-only open is closed when the block ends, before the exclusive open.
        CFoxTable look("widen", UM_RDONLY, "");
        fox::CTableCore& core = *look.Core();
        if (!core.Open(path, UM_RDONLY)) return notOpened(core);
        bool narrow = false;
        for (int n = 1; n <= core.FieldCount(); ++n) {
            const fox::DbfField* f = core.FieldInfo(n);
            for (const FoxFieldWidth& w : wanted)
                if ((f->type == 'N' || f->type == 'F') && txt::EqualsNoCase(f->name, w.name) &&
                    static_cast<int>(f->width) < w.width)
                    narrow = true;
        }
        // When no field is too narrow, `out` is returned as constructed, without an exclusive
        // open.
        if (!narrow) return out;
    }
    // Held exclusively until the new files are in place.
    CFoxTable old("widen", UM_EXCL | UM_RDWR, "");
    fox::CTableCore& core = *old.Core();
    // The fields are read again on the exclusive open rather than taken from the read-only look.
    if (!core.Open(path, UM_EXCL | UM_RDWR)) return notOpened(core);
    std::vector<FieldChange> fields;
    std::vector<std::string> changedNames;
    // Both lengths count the delete flag and are summed from the field widths, not taken from the
    // header.
    uint32_t recLen = 1, newRecLen = 1;
    int firstOldWidth = 0;
    for (int n = 1; n <= core.FieldCount(); ++n) {
        const fox::DbfField* f = core.FieldInfo(n);
        FieldChange c;
        c.offset = f->offset;
        c.width = f->width;
        c.newWidth = f->width;
        c.number = f->type == 'N' || f->type == 'F';
        for (const FoxFieldWidth& w : wanted)
            if (c.number && txt::EqualsNoCase(f->name, w.name) && static_cast<int>(c.newWidth) < w.width) {
                // The old width of the first widened field in file order goes into the backup
                // name; a 6-wide field gives "_n6".
                if (firstOldWidth == 0) firstOldWidth = static_cast<int>(c.width);
                c.newWidth = static_cast<uint32_t>(w.width);
            }
        recLen += c.width;
        newRecLen += c.newWidth;
        fields.push_back(c);
        // Holds every field's name, so it stays in step with `fields` for the log line.
        changedNames.push_back(f->name);
    }
    if (newRecLen == recLen) return out;  // nothing to widen
    // The record length has to fit the header's 16-bit field, with this upper bound.
    if (newRecLen > 65500) return failed("the wider records would be too long");

    const std::string dbf = core.Path();
    // The index or memo path is empty when the table has no such file, and every later step then
    // skips it.
    const std::string cdx = core.IndexFilePath();
    const std::string fpt = core.MemoFilePath();
    const std::string dir = path::DirName(dbf);
    const std::string stem = Stem(dbf);
    // Puts a file in the table's folder under another stem with its own extension: stem "sales"
    // gives "sales.widen.cdx".
    auto beside = [&](const std::string& base, const std::string& file) {
        return path::Join(dir, base + Extension(file));
    };
    const std::string tempStem = stem + ".widen";
    std::vector<std::string> temps;
    auto removeTemps = [&temps] {
        for (const std::string& t : temps) ::unlink(t.c_str());
    };

    // The new files beside the old ones.
    std::string why;
    uint32_t headerLen;
    {
        // The old ".dbf" is read through a descriptor of its own while the core keeps the
        // exclusive open.
        CFd in(::open(dbf.c_str(), O_RDONLY | O_CLOEXEC));
        uint8_t fixed[kHeaderFixed];
        if (in.Get() < 0 || !ReadAt(in.Get(), fixed, sizeof fixed, 0)) return failed("cannot read " + dbf);
        // The header length is stored little-endian in bytes 8 and 9.
        headerLen = static_cast<uint32_t>(fixed[8]) | static_cast<uint32_t>(fixed[9]) << 8;
        // The header must have room for every descriptor and at least one byte after them.
        if (kHeaderFixed + fields.size() * kDescriptorBytes >= headerLen) return failed("bad table header: " + dbf);
        // The new table is always the first temporary file; temps.front() relies on this later.
        temps.push_back(beside(tempStem, dbf));
        if (!WriteWiderTable(in.Get(), temps.back(), fields, headerLen, recLen, newRecLen, why)) {
            removeTemps();
            return failed(why);
        }
    }
    // The memo and index files are copied byte for byte, so the index copy still holds keys built
    // from the old widths.
    for (const std::string& file : {cdx, fpt}) {
        if (file.empty()) continue;
        temps.push_back(beside(tempStem, file));
        if (!CopyFlushed(file, temps.back(), why)) {
            removeTemps();
            return failed(why);
        }
    }
    // Keys that depend on a field's width (STR() of it without a length) are built again.
    {
        CFoxTable wider("widen", UM_EXCL | UM_RDWR, "");
        fox::CTableCore& w = *wider.Core();
        int mended = 0;
        // The new table opens with the copies named under the same temporary stem. RepairIndex
        // then rebuilds every tag whose keys no longer match its records. The failure text is read
        // before the close.
        const bool ok = w.Open(temps.front(), UM_EXCL | UM_RDWR) && (cdx.empty() || w.RepairIndex(mended));
        const std::string text = w.FailureText();
        w.Close();
        if (!ok) {
            removeTemps();
            return failed("the widened table does not open: " + text);
        }
        // The index copy is flushed again only when a tag was mended.
        if (!cdx.empty() && mended > 0 && !fsys::SyncFile(beside(tempStem, cdx))) {
            removeTemps();
            return failed("cannot write " + beside(tempStem, cdx));
        }
    }

    // The old files stay under the backup name (the same files, not copies).
    std::string backupStem;
    // Up to 100 names are tried: "sales_n6", then "sales_n6_1" to "sales_n6_99". A name is free
    // only when none of its backup files exists.
    for (int k = 0; k < 100 && backupStem.empty(); ++k) {
        const std::string candidate = stem + txt::Format("_n%d", firstOldWidth) + (k ? txt::Format("_%d", k) : "");
        bool free = true;
        for (const std::string& file : {dbf, cdx, fpt})
            if (!file.empty() && fsys::Exists(beside(candidate, file))) free = false;
        if (free) backupStem = candidate;
    }
    if (backupStem.empty()) {
        removeTemps();
        return failed("no free backup name for " + dbf);
    }
    for (const std::string& file : {dbf, cdx, fpt}) {
        if (file.empty()) continue;
        const std::string backup = beside(backupStem, file);
        // A hard link keeps the very same files under the backup name, and a flushed copy is the
        // fallback. On failure the backup names made for the other files are removed.
        if (::link(file.c_str(), backup.c_str()) != 0 && !CopyFlushed(file, backup, why)) {
            for (const std::string& f : {dbf, cdx, fpt})
                if (!f.empty() && f != file) ::unlink(beside(backupStem, f).c_str());
            removeTemps();
            return failed("cannot keep the old table: " + why);
        }
    }
    // The folder is flushed so that the backup names are on disk before any file is replaced.
    fsys::SyncFolder(dir);
    // The memo and index files first, the table last: until the table itself is
    // replaced the old one stands with copies of its own memo and index files
    // (with keys of its own unless a tag had to be built again).
    const std::string targets[] = {fpt, cdx, dbf};
    for (const std::string& file : targets) {
        if (file.empty()) continue;
        // Each rename replaces its file in one step. A failure removes the temporary names that
        // have not been renamed yet.
        if (::rename(beside(tempStem, file).c_str(), file.c_str()) != 0) {
            removeTemps();
            return failed("cannot put the widened table in place: " + file + " (" + sysreason::Text(errno) + ")");
        }
    }
    fsys::SyncFolder(dir);
    // The exclusive open is given up only after the new files stand under the table's own names.
    old.Close();
    out.result = FoxWiden::Widened;
    out.backup = beside(backupStem, dbf);
    std::string widened;
    // The log line lists each widened field as "<name> <old> to <new>", separated by commas.
    for (int n = 1; n <= static_cast<int>(fields.size()); ++n)
        if (fields[n - 1].newWidth != fields[n - 1].width)
            widened += txt::Format("%s%s %u to %u", widened.empty() ? "" : ", ", changedNames[n - 1].c_str(),
                                   fields[n - 1].width, fields[n - 1].newWidth);
    WriteAppLog("LIBFOX: table " + dbf + ": " + widened + " characters wide; the old table is kept as " + out.backup);
    return out;
}
