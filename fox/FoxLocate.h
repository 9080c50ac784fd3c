// CFoxLocate: one order of a table's records, the table's natural (record
// number) order or one of its tags, and the positioning calls the programs use.
// The table (CFoxTable) is itself the natural order; a CFoxTag is a tag order.
// Every order of a table moves the table's one current record.
//
// Positions follow the xBase rules: Eof() is true after moving past the last
// record (RecNo() is then RecCount() + 1), Bof() after trying to move before the
// first (the first record stays current); an empty order is at both. Records
// that the open mode hides (deleted ones under UM_DELE), that fail the table's
// filter, or that another process has not finished appending are stepped over.
#pragma once
#include <string>

#include "fox/FoxValue.h"

class CFoxTable;

class CFoxLocate {
public:
    virtual ~CFoxLocate() = default;

    // The table this order belongs to.
    virtual CFoxTable* GetTable() = 0;

    // Positions on record `recno` (also a deleted one); false when out of range.
    bool Goto(long recno);
    bool Rewind();  // first record of the order
    bool Unwind();  // last record of the order
    // Moves n records in the order (negative: back). True when it ends on a record.
    bool Skip(long n = 1);
    bool Next() { return Skip(1); }
    bool Prev() { return Skip(-1); }
    bool Eof();
    bool Bof();
    long RecNo();
    // Whether this order still shows its current record: the record passes the
    // table's filter and, on a tag, the tag's FOR condition (and is not a
    // deleted record hidden by UM_DELE). The record is judged as the last
    // positioning call read it (Goto reads it afresh from the file; an edit in
    // progress is judged with its new values). False past the end.
    bool CurrentPasses();

    // Position in the order, 0 (first record) to 100 (last record, or past the end).
    // On a tag it comes from the shape of the tree, without counting records.
    double Percent();
    // Reads the order backwards (and forwards again with false).
    void SetDescending(bool descending = true);
    bool IsDescending() const { return m_descending; }

    // Seeks a key: relation ">=", ">", "=", "==", "<=", "<" on a tag, or "%" with a
    // percent (0..100) on any order. "=" matches keys that begin with the text,
    // "==" needs the whole key; ">=" finds the first key not below. Relations
    // follow the order's direction. Non-zero when a record was found; otherwise
    // the order is at its end.
    int Seek(const char* relation, long key);
    int Seek(const char* relation, int key) { return Seek(relation, static_cast<long>(key)); }
    int Seek(const char* relation, double key);
    int Seek(const char* relation, const char* key);
    int Seek(const char* relation, const std::string& key) { return Seek(relation, key.c_str()); }
    int Seek(const char* relation, const CFoxValue& key);

    // The key of the current record in this order (the record number in natural order).
    CFoxValue KeyValue();

    // A tag order limited to the keys from `low` to `high` (both included; a text
    // bound is a prefix, so "89" to "89" takes every key that begins with "89").
    // The order then shows only those records: its first and last record, its
    // steps, seeks and percent positions stay inside, and a step out of the
    // range ends the order without reading the records beyond. Kept until
    // ClearScope or until the table is closed. False on the natural order.
    bool SetScope(const CFoxValue& low, const CFoxValue& high);
    void ClearScope();

    // Copies records of this order into another open table, field by field by
    // name: all records from the first when `scope` is 0, else at most `scope`
    // records from the current one; only those for which `forExpr` holds; stops
    // at the first for which `whileExpr` fails. Returns the count copied, -1 on error.
    long Copy(CFoxTable& target, long scope = 0, const std::string& forExpr = std::string(),
              const std::string& whileExpr = std::string());

protected:
    friend class CFoxTable;
    // The order in the open table: -1 the natural order, a tag's slot, or -2
    // for a tag the index lacks.
    virtual int OrderSlot() { return -1; }
    virtual std::string OrderName() const { return std::string(); }
    // Opens the table when needed and finds the order; reports what fails.
    bool Prepare(const char* operation, int& slot, bool& descending);
    bool m_descending = false;
};
