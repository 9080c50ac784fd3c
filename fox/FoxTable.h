// CFoxTable: a FoxPro-compatible table (".dbf" with its ".fpt" memo file and
// its structural ".cdx" index), the base of every table class of the programs.
// A table class declares a name, an open mode and a field-spec string
// ("uninum:N:6:0,..."; types C, N, L, D, T, I, M), and binds CFoxField,
// CFoxIndex and CFoxTag members. The table opens on first use (the declared
// name in the default folder, FoxSetDefault) or by Open.
//
// Writing follows one protocol: Edit (lock the current record), assignments,
// Write; Blank (a new record in the buffer), assignments, Append; Edit,
// Delete(1), Write to delete. Moving to another record while editing drops the
// edit. Guarantees: the record lock conflicts with every other table object on
// the file, in this process or another; Append writes the record, then the
// index keys, then the header's record count, so another process never sees a
// half-written row; the record count is read again so that rows other
// processes append become visible.
//
// Failures show the "LIBFOX" box (FoxErrors.h) and the call returns false (0, -1).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "fox/FoxDefs.h"
#include "fox/FoxLocate.h"
#include "fox/FoxRecord.h"

class CFoxField;
class CFoxTag;
class CFoxIndex;

namespace fox {
class CTableCore;
}

class CFoxTable : public CFoxLocate {
public:
    CFoxTable(const char* name, unsigned mode, const char* stru);
    ~CFoxTable() override;
    CFoxTable(const CFoxTable&) = delete;
    CFoxTable& operator=(const CFoxTable&) = delete;

    CFoxTable* GetTable() override { return this; }

    // Opens the table: `path` (".dbf" added when it has no extension; a name
    // without a folder is taken from the default folder), with `mode`. Without
    // arguments the declared name and mode. Positions on the first record.
    bool Open();
    bool Open(const std::string& path);
    bool Open(const std::string& path, unsigned mode);
    void Close();
    bool IsOpen() const;

    // Writes a new, empty table from the declared field-spec string, replacing a
    // file of that name (and its memo and index files); mode 0x602 (UM_CP866)
    // gives CP866 text. The table is left closed. Fails when the file is in use.
    bool Create(const std::string& path, unsigned mode = UM_EXCL | UM_RDWR | UM_CP866);

    long RecNo();
    long RecCount();
    bool Deleted();

    // wait: -1 retries for the lock time-out (FoxSetLockTimeout), 0 tries once,
    // n > 0 retries for n milliseconds.
    bool Edit(int wait = -1);
    bool Write();
    bool Blank(int count = 1);
    bool Append();
    bool Delete(int on = 1);
    // Drops an edit or a blank record without writing it.
    void Cancel();

    // An xBase condition that every order of the table obeys; empty removes it.
    bool SetFilter(const std::string& expr);
    std::string GetFilter() const;

    // Removes every record (exclusive use), or the deleted ones, and rebuilds the tags.
    bool Zap();
    bool Pack();
    // Flushes what has been written to the table's files (and its memo and
    // index files) to the disk, so that a power cut after it loses none of it.
    bool Flush();
    // Mends, in exclusive use, every tag whose keys are not the keys its records
    // give (one left behind by a program that makes keys differently): a few
    // wrong entries one by one, otherwise the tag is built again; returns how
    // many tags it mended, -1 on failure.
    int RepairIndex();

    int FieldCount();
    // Field number of a name (1-based), 0 when the table has no such field.
    int FieldNo(const std::string& name);
    CFoxRecord Field(int fieldNo) { return CFoxRecord(this, fieldNo); }

    const std::string& DeclaredName() const { return m_name; }
    unsigned DeclaredMode() const { return m_mode; }
    const std::string& Structure() const { return m_stru; }
    std::string Path() const;
    std::string Alias() const;
    unsigned Mode() const;  // of the open table

    // Opens the table with its declaration when it is not open (reports a failure).
    bool EnsureOpen(const char* operation);
    fox::CTableCore* Core() { return m_core.get(); }

private:
    friend class CFoxField;
    friend class CFoxTag;
    friend class CFoxIndex;
    friend class CFoxLocate;
    friend class CFoxRecord;
    friend class fox::CTableCore;

    std::string m_name;
    unsigned m_mode;
    std::string m_stru;
    std::vector<CFoxField*> m_fields;
    std::vector<CFoxTag*> m_tags;
    std::unique_ptr<fox::CTableCore> m_core;
};
