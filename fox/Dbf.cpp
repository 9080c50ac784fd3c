// The .dbf file: header checks, field list, record and count reads and writes
// with their read guards.
#include "fox/Dbf.h"

#include <sys/mman.h>

#include <atomic>
#include <cassert>
#include <cstring>
#include <set>

#include "fox/Bytes.h"
#include "fox/FoxDefs.h"
#include "fox/FoxWriteStop.h"
#include "platform/Clock.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"

namespace fox {

namespace {
// Counts the records read by ReadRecord and ReadRecords across every table and thread; relaxed
// order is enough because the value only feeds RecordsReadCounter and orders no other memory.
std::atomic<uint64_t> g_recordsRead{0};


// Only these first bytes are accepted; Open reports any other first byte as not a table.
bool KnownVersion(uint8_t v) {
    switch (v) {
        case 0x02: case 0x03: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
        case 0x83: case 0x8B: case 0xCB: case 0xF5: case 0xFB:
            return true;
        default:
            return false;
    }
}

// These three versions decide two rules: the header-length check in Open and the 254-byte limit on
// C fields in WidthFitsType.
bool IsVisualFoxPro(uint8_t version) { return version == 0x30 || version == 0x31 || version == 0x32; }

// The database link after the field list's end mark; Create always writes it as zeros, and Open
// accepts a Visual FoxPro header with or without it.
constexpr uint32_t kBacklinkLength = 263;
// Open rejects a header shorter than 65 bytes or longer than the file, and only bytes 1 to 7 of
// the map are ever touched, so every byte used lies inside the file.
constexpr size_t kHeadMap = 4096;  // the header's first page (a table file is never shorter than 66 bytes)

// The widths FoxPro gives each type: fixed for the binary and date types, memo
// pointers 4 bytes (10 digits in older tables), text and numbers within their
// limits. Types this engine does not know are read as text of any width.
bool WidthFitsType(char type, uint32_t width, bool visualFoxPro) {
    // For example, a C field 300 wide fails in a Visual FoxPro table but passes in an older one,
    // where Open builds that width from bytes 16 and 17.
    switch (type) {
        case 'C': return !visualFoxPro || width <= 254;  // Clipper tables have longer text
        case 'N': case 'F': return width <= 20;
        case 'L': return width == 1;
        case 'D': case 'T': case 'B': case 'Y': return width == 8;
        case 'I': return width == 4;
        case 'M': case 'G': case 'P': return width == 4 || width == 10;
        case 'W': return width == 4;
        case 'V': case 'Q': return width <= 254;
        default: return true;
    }
}

// Fills the header's last-update bytes 1 to 3 with the year modulo 100, the month and the day of
// the local clock.
void PutToday(uint8_t* hdr) {
    LocalTime lt = Clock::NowLocal();
    hdr[1] = static_cast<uint8_t>(lt.year % 100);
    hdr[2] = static_cast<uint8_t>(lt.month);
    hdr[3] = static_cast<uint8_t>(lt.day);
}
}  // namespace

uint64_t RecordsReadCounter() { return g_recordsRead.load(); }
void ResetRecordsReadCounter() { g_recordsRead = 0; }

// Each comma-separated item is "name:type", with an optional width and decimals; for example
// "id:n:5, name:c:20" gives ID as N 5.0 and NAME as C 20, a record of 26 bytes.
bool ParseFieldSpec(const std::string& stru, std::vector<FieldSpec>& out, std::string& why) {
    out.clear();
    std::set<std::string> names;
    // Starts at 1 for the delete flag, so the limit checked after the loop covers the whole
    // record.
    int total = 1;
    for (const std::string& item : txt::Split(stru, ',')) {
        std::vector<std::string> parts = txt::Split(txt::Trim(item), ':');
        if (parts.size() < 2 || parts.size() > 4) {
            why = "bad field spec \"" + item + "\"";
            return false;
        }
        FieldSpec f;
        f.name = txt::MakeUpper(txt::Trim(parts[0]));
        std::string type = txt::MakeUpper(txt::Trim(parts[1]));
        f.width = parts.size() > 2 ? txt::Atoi(parts[2]) : 0;
        f.decimals = parts.size() > 3 ? txt::Atoi(parts[3]) : 0;
        // At most 10 characters, because a descriptor keeps the name in 11 bytes and the last of
        // them stays zero.
        if (f.name.empty() || f.name.size() > 10 || !txt::IsAsciiAlpha(f.name[0])) {
            why = "bad field name \"" + parts[0] + "\"";
            return false;
        }
        for (char c : f.name)
            if (!txt::IsAsciiAlnum(c) && c != '_') {
                why = "bad field name \"" + parts[0] + "\"";
                return false;
            }
        // Names are compared after upper-casing, so "id" and "ID" count as the same field.
        if (!names.insert(f.name).second) {
            why = "field \"" + f.name + "\" given twice";
            return false;
        }
        if (type.size() != 1) {
            why = "bad field type \"" + parts[1] + "\"";
            return false;
        }
        f.type = type[0];
        switch (f.type) {
            case 'C': if (f.width < 1 || f.width > 254) why = "bad width"; f.decimals = 0; break;
            case 'N':
            case 'F':
                // The decimals must leave room for the point and one digit: width 5 allows up to 3
                // decimals, and 4 fails.
                if (f.width < 1 || f.width > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2))
                    why = "bad width";
                break;
            case 'L': f.width = 1; f.decimals = 0; break;
            case 'D':
            case 'T': f.width = 8; f.decimals = 0; break;
            case 'I':
            case 'M': f.width = 4; f.decimals = 0; break;
            default: why = "unknown field type \"" + type + "\""; break;
        }
        // Every error found in the switch ends up here; the "bad width" marker is replaced by a
        // message naming the field.
        if (!why.empty()) {
            if (why == "bad width") why = "bad width of field \"" + f.name + "\"";
            return false;
        }
        total += f.width;
        out.push_back(f);
    }
    if (out.empty()) {
        why = "no fields";
        return false;
    }
    // A total of 65500 keeps the record length within the 16-bit field that Create writes into the
    // header.
    if (out.size() > 255 || total > 65500) {
        why = "too many fields or record too long";
        return false;
    }
    return true;
}

// The same three memo types that IsMemo uses when fields are decoded.
bool CDbfFile::HasMemoFields() const {
    for (const DbfField& f : m_fields)
        if (f.type == 'M' || f.type == 'G' || f.type == 'W') return true;
    return false;
}

// Closes any earlier file first, so a failed Open leaves the object closed; a missing file is
// reported with its own code.
bool CDbfFile::Open(const std::string& path, bool writable, int& code, std::string& why) {
    Close();
    int err = 0;
    if (!m_file.Open(path, writable, &err)) {
        code = err == ENOENT ? FOXERR_NOT_FOUND : FOXERR_OPEN;
        why = std::string(err == ENOENT ? "file not found" : "cannot open file") + " (" + sysreason::Text(err) + ")";
        return false;
    }
    // Closes the file on every failure after the open and returns false, so each check can simply
    // return its result.
    auto fail = [&](int c, const std::string& w) {
        code = c;
        why = w;
        m_file.Close();
        return false;
    };
    int64_t size = m_file.Size();
    uint8_t hdr[32];
    if (size < 32 || !m_file.ReadAt(0, hdr, 32)) return fail(FOXERR_NOT_TABLE, "file too short for a table header");
    m_version = hdr[0];
    if (!KnownVersion(m_version)) return fail(FOXERR_NOT_TABLE, txt::Format("unknown table type 0x%02X", m_version));
    m_count = Le32(hdr + 4);
    m_headerLen = Le16(hdr + 8);
    m_recLen = Le16(hdr + 10);
    m_flags = hdr[28];
    m_cpMark = hdr[29];
    // The header must hold the 32 fixed bytes, at least one descriptor and the end mark (65
    // bytes), and no more than the file; a record needs its delete flag and at least one byte.
    if (m_headerLen < 32 + 32 + 1 || m_headerLen > size || m_recLen < 2)
        return fail(FOXERR_NOT_TABLE, "table header has bad lengths");
    // Everything after the fixed 32 bytes, scanned in 32-byte descriptors until the 0x0D end mark.
    std::vector<uint8_t> desc(m_headerLen - 32);
    if (!m_file.ReadAt(32, desc.data(), desc.size())) return fail(FOXERR_NOT_TABLE, "table header is cut short");
    m_fields.clear();
    uint32_t offset = 1;
    size_t pos = 0;
    bool terminated = false;
    while (pos < desc.size()) {
        if (desc[pos] == 0x0D) {
            terminated = true;
            break;
        }
        // A descriptor cut off by the header's end stops the scan with `terminated` false, so the
        // check after the loop fails.
        if (pos + 32 > desc.size()) break;
        const uint8_t* d = desc.data() + pos;
        DbfField f;
        size_t n = 0;
        while (n < 11 && d[n]) ++n;
        f.name.assign(reinterpret_cast<const char*>(d), n);
        f.type = txt::AsciiUpper(static_cast<char>(d[11]));
        f.width = d[16];
        f.decimals = d[17];
        f.flags = d[18];
        // Outside Visual FoxPro, a C field takes the high byte of its width from the decimals
        // byte: 0x2C in byte 16 and 0x01 in byte 17 give a width of 300.
        if (f.type == 'C' && (m_version & 0xF0) != 0x30) f.width |= static_cast<uint32_t>(d[17]) << 8;  // Clipper long text
        if (f.name.empty() || f.width == 0) return fail(FOXERR_NOT_TABLE, "table header has a bad field descriptor");
        // Offsets are summed from the widths, starting after the delete flag; the offset stored in
        // descriptor bytes 12 to 15 is not read.
        f.offset = offset;
        offset += f.width;
        m_fields.push_back(f);
        pos += 32;
    }
    if (!terminated || m_fields.empty()) return fail(FOXERR_NOT_TABLE, "table header has no field list end");
    // The records start where the header says. A Visual FoxPro header is the
    // descriptors, the end mark and the 263-byte database link (some writers
    // leave the link out); older tables may have more after the end mark.
    const uint32_t fieldsEnd = 32 + 32 * static_cast<uint32_t>(m_fields.size()) + 1;
    // With 3 fields, fieldsEnd is 32 + 96 + 1 = 129, so a Visual FoxPro header must be 392 or 129
    // bytes long and any other header at least 129.
    if (IsVisualFoxPro(m_version) ? m_headerLen != fieldsEnd + kBacklinkLength && m_headerLen != fieldsEnd
                                  : m_headerLen < fieldsEnd)
        return fail(FOXERR_NOT_TABLE, txt::Format("table header length %u does not match its %zu fields", m_headerLen,
                                                  m_fields.size()));
    // After the loop the offset is 1 plus the sum of the widths, which must equal the record
    // length stated in the header.
    if (offset != m_recLen) return fail(FOXERR_NOT_TABLE, "record length does not match the fields");
    for (const DbfField& f : m_fields)
        if (!WidthFitsType(f.type, f.width, IsVisualFoxPro(m_version)))
            return fail(FOXERR_NOT_TABLE, "field \"" + f.name + "\" has a bad width for its type");
    if (!HoldsRecords(m_count, code, why)) return fail(code, why);
    // A failed map or guard is not an error: with m_head null, RefreshCount and WriteCount read
    // and write the header through the file instead.
    void* head = mmap(nullptr, kHeadMap, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, m_file.Fd(), 0);
    m_head = head == MAP_FAILED ? nullptr : static_cast<uint8_t*>(head);
    if (m_head && !m_headGuard.Watch(m_head, kHeadMap)) {
        munmap(m_head, kHeadMap);
        m_head = nullptr;
    }
    return true;
}

// The guard stops watching before the range is unmapped.
void CDbfFile::Close() {
    m_headGuard.Forget();
    if (m_head) munmap(m_head, kHeadMap);
    m_head = nullptr;
    m_file.Close();
}

uint8_t NewFieldFlags(char type) {
    switch (type) {
        case 'I': case 'B': case 'Y': case 'T': case 'G': case 'W': case 'Q': case 'P': return kFieldBinary;
        default: return 0;
    }
}

// Always writes a Visual FoxPro (0x30) header with zero records; the buffer starts zero-filled,
// which leaves the database link and unused descriptor bytes at zero.
bool CDbfFile::Create(const std::string& path, const std::vector<FieldSpec>& fields, uint8_t cpMark, int& code,
                      std::string& why) {
    assert(!fields.empty());
    // Two fields give 32 + 64 + 1 + 263 = 360 bytes; the buffer is one byte longer, for the 0x1A
    // end mark at offset 360.
    uint32_t headerLen = 32 + 32 * static_cast<uint32_t>(fields.size()) + 1 + kBacklinkLength;
    uint32_t recLen = 1;
    bool memo = false;
    for (const FieldSpec& f : fields) {
        recLen += static_cast<uint32_t>(f.width);
        if (f.type == 'M') memo = true;
    }
    std::vector<uint8_t> buf(headerLen + 1, 0);
    buf[0] = 0x30;
    PutToday(buf.data());
    PutLe32(&buf[4], 0);
    PutLe16(&buf[8], headerLen);
    PutLe16(&buf[10], recLen);
    buf[28] = memo ? kFlagMemo : 0;
    buf[29] = cpMark;
    uint32_t offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = &buf[32 + 32 * i];
        // Names longer than 10 characters are cut to 10, and the 11th byte stays zero as the
        // name's end.
        std::memcpy(d, fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
        d[11] = static_cast<uint8_t>(fields[i].type);
        PutLe32(d + 12, offset);
        d[16] = static_cast<uint8_t>(fields[i].width);
        d[17] = static_cast<uint8_t>(fields[i].decimals);
        d[18] = NewFieldFlags(fields[i].type);
        offset += static_cast<uint32_t>(fields[i].width);
    }
    buf[32 + 32 * fields.size()] = 0x0D;
    buf[headerLen] = 0x1A;
    return CreateFileWith(path, buf.data(), buf.size(), "file", "the table header", code, why);
}

// The header page is mapped under a guard (CMapGuard): a program that ignores
// the share marks may cut the file, and the map would then end the program. A
// cut seen by the guard lets the map go (the header is read with pread from
// then on) and fails the call; a file that no longer holds its header, or the
// records the count says, is cut short.
bool CDbfFile::HeadCut(int& code, std::string& why) {
    // With m_head null, later count reads and writes go through the file; the call then fails as
    // CutShort reports it.
    munmap(m_head, kHeadMap);
    m_headGuard.Forget();
    m_head = nullptr;
    return CutShort(code, why);
}

bool CDbfFile::CutShort(int& code, std::string& why) {
    const int64_t size = m_file.Size();
    // A size that cannot be read gives a read error; any other size means the file no longer holds
    // its header.
    code = size < 0 ? FOXERR_READ : FOXERR_NOT_TABLE;
    why = size < 0 ? "cannot read the table header"
                   : txt::Format("file is cut short: %lld bytes, less than its header", static_cast<long long>(size));
    return false;
}

bool CDbfFile::RefreshCount(bool shared, int& code, std::string& why) {
    uint8_t b[4];
    bool ok = true;
    bool cut = false;
    {
        // For shared tables the header's read-guard byte is held shared around the copy, so a
        // concurrent WriteCount is never seen half done.
        CFoxLockGuard guard(shared ? &m_file : nullptr, kReadGuardBase, false);
        if (m_head) {
            std::memcpy(b, m_head + 4, 4);
            // Asked after the copy: if the file was cut meanwhile, the copied bytes are not used.
            cut = m_headGuard.Cut();
        } else {
            ok = m_file.ReadAt(4, b, 4);
        }
    }
    if (cut) return HeadCut(code, why);
    if (!ok) {
        // A failed read of a file shorter than its header is reported as cut short, not as a read
        // error.
        if (m_file.Size() < static_cast<int64_t>(m_headerLen)) return CutShort(code, why);
        code = FOXERR_READ;
        why = "cannot read the table header";
        return false;
    }
    uint32_t n = Le32(b);
    // The file's length is checked only when the count has changed; a count the file cannot hold
    // fails and leaves m_count as it was.
    if (n != m_count) {
        if (!HoldsRecords(n, code, why)) return false;
        m_count = n;
    }
    return true;
}

bool CDbfFile::HoldsRecords(uint32_t count, int& code, std::string& why, bool* beyond) {
    const int64_t size = m_file.Size();
    if (size < 0) {
        code = FOXERR_READ;
        why = "cannot read the table file";
        return false;
    }
    // RecordOffset(count + 1) is the byte after the last record, where the end mark goes: with a
    // 360-byte header, 26-byte records and 10 records that is 620, so the file needs 620 bytes,
    // and `beyond` is set when it has more than 621.
    if (beyond) *beyond = size > RecordOffset(count + 1) + 1;
    if (RecordOffset(count + 1) <= size) return true;
    code = FOXERR_NOT_TABLE;
    why = txt::Format("file is cut short: the header counts %u records", count);
    return false;
}

bool CDbfFile::CutAfter(uint32_t count) {
    uint8_t eof = 0x1A;
    // The file keeps exactly `count` records and their end mark, and nothing after them.
    const int64_t end = RecordOffset(count + 1);
    return m_file.WriteAt(end, &eof, 1) && m_file.Truncate(end + 1);
}

bool CDbfFile::RecordsBeyond(uint32_t count) {
    return m_file.Size() > RecordOffset(count + 1) + 1;
}

bool CDbfFile::ReadRecord(uint32_t recno, uint8_t* buf, bool shared) {
    assert(recno >= 1);
    g_recordsRead.fetch_add(1, std::memory_order_relaxed);
    // Each record has its own read-guard byte at kReadGuardBase + recno; the header uses
    // kReadGuardBase itself, and writers take the same bytes exclusively.
    CFoxLockGuard guard(shared ? &m_file : nullptr, kReadGuardBase + recno, false);
    return m_file.ReadAt(RecordOffset(recno), buf, m_recLen);
}

bool CDbfFile::ReadRecords(uint32_t first, uint32_t n, uint8_t* buf) {
    assert(first >= 1);
    // All `n` records are counted, even when the read fails.
    g_recordsRead.fetch_add(n, std::memory_order_relaxed);
    return m_file.ReadAt(RecordOffset(first), buf, static_cast<size_t>(n) * m_recLen);
}

bool CDbfFile::ReadDeleteFlag(uint32_t recno, bool& deleted) {
    assert(recno >= 1);
    uint8_t flag = ' ';
    if (!m_file.ReadAt(RecordOffset(recno), &flag, 1)) return false;
    deleted = flag == '*';
    return true;
}

bool CDbfFile::WriteRecord(uint32_t recno, const uint8_t* buf, bool atEnd, bool shared) {
    assert(recno >= 1);
    if (atEnd) {
        // A copy with 0x1A added, so the record and its end mark go out in one write under one
        // guard.
        std::vector<uint8_t> b(buf, buf + m_recLen);
        b.push_back(0x1A);
        CFoxLockGuard guard(shared ? &m_file : nullptr, kReadGuardBase + recno, true);
        return m_file.WriteAt(RecordOffset(recno), b.data(), b.size());
    }
    CFoxLockGuard guard(shared ? &m_file : nullptr, kReadGuardBase + recno, true);
    return m_file.WriteAt(RecordOffset(recno), buf, m_recLen);
}

bool CDbfFile::WriteCount(uint32_t count, bool shared) {
    uint8_t b[8];
    PutToday(b);
    // Bytes 1 to 3 get the date and bytes 4 to 7 the count, written as one 7-byte block; b[0] is
    // never stored.
    PutLe32(b + 4, count);
    CFoxLockGuard guard(shared ? &m_file : nullptr, kReadGuardBase, true);
    if (m_head) {
        if (!StoreAllowed(m_file.Path())) return false;
        std::memcpy(m_head + 1, b + 1, 7);  // the page cache, as a write would
        // A cut found after the store fails the call; WriteCount returns only a bool, so HeadCut's
        // code and reason are dropped, and m_count keeps its old value.
        if (m_headGuard.Cut()) {
            int code = 0;
            std::string why;
            return HeadCut(code, why);
        }
        WriteStep(m_file.Path());
    } else if (!m_file.WriteAt(1, b + 1, 7)) {
        return false;
    }
    // Updated only after the store or write has succeeded.
    m_count = count;
    return true;
}

bool CDbfFile::WriteFlags(uint8_t flags) {
    // Byte 28 holds the table flags (kFlagCdx, kFlagMemo).
    if (!m_file.WriteAt(28, &flags, 1)) return false;
    m_flags = flags;
    return true;
}

// The count first: stopped in between, the file holds records beyond the
// count (which the repair of a write cut off cuts away), never fewer records
// than it counts.
bool CDbfFile::Truncate(uint32_t count) { return WriteCount(count, false) && CutAfter(count); }

}  // namespace fox
