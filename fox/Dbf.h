// Record layer, part 1: the ".dbf" table file (used only inside fox/).
//
// Layout (Visual FoxPro table): a 32-byte header (type 0x30, date of the last
// update, record count, header length, record length, flags: 0x01 structural
// .cdx, 0x02 memo; code-page mark), 32-byte field descriptors (name, type,
// offset in the record, width, decimals, flags), 0x0D, 263 zero bytes; then
// fixed-length records, each a delete flag (' ' or '*') and the fields; 0x1A
// after the last record. Older FoxPro/dBase headers are read too.
//
// Write order and visibility: a new record's bytes are written first and the
// header count last, so a reader in another process that reads the count and
// then the records never meets a record that is not completely written. Every
// record write and every count write holds the record's (or the header's)
// read-guard byte exclusively for the one pwrite; readers of shared tables take
// the same byte shared for their pread. So no reader ever sees half a record or
// half a count, even where a record crosses a page of the file cache.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fox/FoxFile.h"
#include "fox/MapGuard.h"

namespace fox {

struct DbfField {
    std::string name;  // as stored, upper case in files we write
    char type = 'C';
    uint32_t offset = 0;  // in the record; 1 is the first byte after the delete flag
    uint32_t width = 0;
    uint8_t decimals = 0;
    uint8_t flags = 0;
};

// One field of a field-spec string "name:T:w:d,...".
struct FieldSpec {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// Parses and checks a field-spec string (types C, N, F, L, D, T, I, M; names of
// 1 to 10 letters, digits and "_" starting with a letter, unique; widths within the
// type's limits). On failure `why` says what is wrong.
bool ParseFieldSpec(const std::string& stru, std::vector<FieldSpec>& out, std::string& why);

// Field descriptor flags (byte 18): 0x04 marks a field whose bytes are binary
// and never translated between code pages.
constexpr uint8_t kFieldBinary = 0x04;
// The descriptor flags other FoxPro writers give a new field of `type`: binary
// for the types stored as binary numbers or raw bytes (I, B, Y, T, G, W, Q, P),
// none for text and the types stored as text (C, V, M, N, F, L, D).
uint8_t NewFieldFlags(char type);

constexpr uint8_t kCpMark1251 = 0xC9;
constexpr uint8_t kCpMark866 = 0x65;
constexpr uint8_t kFlagCdx = 0x01;
constexpr uint8_t kFlagMemo = 0x02;

class CDbfFile {
public:
    // Opens and checks the header. On failure `code` and `why` tell what is wrong.
    bool Open(const std::string& path, bool writable, int& code, std::string& why);
    void Close();
    ~CDbfFile() { Close(); }
    bool IsOpen() const { return m_file.IsOpen(); }

    // Writes a new empty table (header, descriptors, 0x1A); the file is left closed.
    static bool Create(const std::string& path, const std::vector<FieldSpec>& fields, uint8_t cpMark,
                       int& code, std::string& why);

    CFoxFile& File() { return m_file; }
    const std::vector<DbfField>& Fields() const { return m_fields; }
    uint32_t HeaderLength() const { return m_headerLen; }
    uint32_t RecordLength() const { return m_recLen; }
    uint8_t Version() const { return m_version; }
    uint8_t Flags() const { return m_flags; }
    uint8_t CodePageMark() const { return m_cpMark; }
    bool HasMemoFields() const;

    // The record count as last read.
    uint32_t Count() const { return m_count; }
    // Reads the count from the header again (guarded when `shared`). Checks that
    // the file holds that many records.
    bool RefreshCount(bool shared, int& code, std::string& why);
    bool ReadRecord(uint32_t recno, uint8_t* buf, bool shared);
    // Reads `n` records from `first` on in one read, without read guards (for
    // exclusive use, or where the index lock keeps the keys' fields steady).
    bool ReadRecords(uint32_t first, uint32_t n, uint8_t* buf);
    // Reads only the delete flag of a record: one byte, never half written, so
    // no read guard is needed (and no record is counted as read).
    bool ReadDeleteFlag(uint32_t recno, bool& deleted);
    // Writes record `recno` (1-based); with `atEnd` also the 0x1A end mark after it.
    bool WriteRecord(uint32_t recno, const uint8_t* buf, bool atEnd, bool shared);
    // Writes the record count and today's date into the header.
    bool WriteCount(uint32_t count, bool shared);
    bool WriteFlags(uint8_t flags);
    // Cuts the file to `count` records and writes the count (exclusive use only).
    bool Truncate(uint32_t count);
    // Whether the file holds `count` records; else error 5, the file is cut short.
    // With `beyond`: whether it holds more than those records and their end
    // mark (RecordsBeyond), from the same look at the file's length.
    bool HoldsRecords(uint32_t count, int& code, std::string& why, bool* beyond = nullptr);
    // Whether the file holds more than `count` records and their end mark:
    // bytes of an append that never wrote its count.
    bool RecordsBeyond(uint32_t count);
    // Cuts the file after record `count` and its end mark (the count is left
    // as it is; the caller holds the header lock or the table exclusively).
    bool CutAfter(uint32_t count);

    int64_t RecordOffset(uint32_t recno) const {
        return static_cast<int64_t>(m_headerLen) + static_cast<int64_t>(recno - 1) * m_recLen;
    }

private:
    CFoxFile m_file;
    // The first page of the file, mapped shared: the record count is read there
    // at every positioning of a shared table, and written there by every
    // append, without a system call. Guarded against a cut of the file.
    uint8_t* m_head = nullptr;
    CMapGuard m_headGuard;
    // The map let go after a cut, and the call failed as the file's length says.
    bool HeadCut(int& code, std::string& why);
    bool CutShort(int& code, std::string& why);
    std::vector<DbfField> m_fields;
    uint32_t m_headerLen = 0;
    uint32_t m_recLen = 0;
    uint32_t m_count = 0;
    uint8_t m_version = 0;
    uint8_t m_flags = 0;
    uint8_t m_cpMark = 0;
};

// Counts every record read from a table file (for the benchmark's figures).
uint64_t RecordsReadCounter();
void ResetRecordsReadCounter();

}  // namespace fox
