// CTableCheck: the start-up check of a table the program writes. The table's
// files (".dbf" and, when present, its ".fpt" and ".cdx") must open for reading
// and writing, and the table engine must open the table: its header consistent
// with the file, its memo file and index readable. A failure is told in one
// message naming the file and what is wrong, and ends the start.
#pragma once
#include <string>

class CFoxTable;

class CTableCheck {
public:
    enum class Problem {
        None,
        Missing,   // the table (or its folder) is not there
        NoAccess,  // a file of the table cannot be opened for writing
        Damaged,   // the table engine refuses the table
    };
    struct Result {
        Problem problem = Problem::None;
        std::string file;     // the file that failed
        std::string reason;   // what is wrong
        std::string message;  // the operator's message
    };

    // Checks `table` at `path` (a ".dbf" file); with `writable` false (view-only
    // mode) it must only be readable. Engine errors are not shown as boxes here:
    // they become the result.
    static Result Check(CFoxTable& table, const std::string& path, bool writable);
};
