// Widening numeric fields of an existing table: a table made by an earlier
// program with a number field too narrow for the values now written (a line
// number of three digits in a field of two) gets the wider field, and every
// row, deleted ones included, keeps its values.
//
// The table is held exclusively for the whole change, so nobody reads it half
// done. The new files are written beside the old ones and flushed, their tags
// checked against the rows, and only then put in place of the old ones by
// renames; the old files themselves stay, under the backup name, readable by
// any FoxPro program. A crash at any point leaves either the old table or the
// new one under the table's name, never a mixture that differs in its keys
// (the index of the new table is the old one's, checked), and the change is
// simply made again at the next try.
#pragma once
#include <string>
#include <vector>

struct FoxFieldWidth {
    std::string name;  // the field (any case)
    int width = 0;     // the width it must have at least
};

enum class FoxWiden {
    Unchanged,  // every field named is as wide already, or the table lacks it
    Widened,    // widened; the old files are kept under `backup`
    InUse,      // another program (or table object) has the table open: nothing changed
    Failed,     // nothing changed; `why` says what went wrong
};

struct FoxWidenOutcome {
    FoxWiden result = FoxWiden::Unchanged;
    std::string backup;  // the old ".dbf" (its ".cdx" and ".fpt" beside it, same name)
    std::string why;
};

// Widens the number fields (N, F) of the table at `path` (".dbf") that are
// narrower than asked; the decimals stay. The backup's name is the table's
// with "_n" and the old width of the first field widened ("speak_n2.dbf"),
// and "_1", "_2", ... after it when that is taken. Nothing is shown: a failure
// is in the outcome. A widening and a failure are written to the application
// log; a table in use is left to the caller.
FoxWidenOutcome FoxWidenFields(const std::string& path, const std::vector<FoxFieldWidth>& fields);
