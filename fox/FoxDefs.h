// Constants of the table engine's public interface: open modes, error codes and
// the limits of the file formats. Shared by every layer of fox/ and by callers.
#pragma once

// Open modes (bit sets). A table class declares one; Open and Create take one.
constexpr unsigned UM_RDONLY = 0x0000;  // read only, shared
constexpr unsigned UM_CP866 = 0x0002;   // text of the table is CP866 (otherwise the workplace's code page)
constexpr unsigned UM_EXCL = 0x0200;    // nobody else (no other process, no other table object) may open the file
constexpr unsigned UM_RDWR = 0x0400;    // read and write
constexpr unsigned UM_DELE = 0x2000;    // records marked deleted are skipped by every order
// Only for reading: the table file (and its memo file) without its structural
// index, in natural order, for a table whose index cannot be used (damaged,
// cut short, missing). No tag is bound; with UM_RDWR the open is refused, as
// writes would leave the index behind.
constexpr unsigned UM_NOINDEX = 0x4000;

// Error codes shown in the "LIBFOX" box and returned by FoxLastError().
enum FoxError {
    FOXERR_NONE = 0,
    FOXERR_NOT_FOUND = 1,        // file not found
    FOXERR_OPEN = 2,             // file cannot be opened or created
    FOXERR_READ = 3,             // read failed or came back short
    FOXERR_WRITE = 4,            // write failed
    FOXERR_NOT_TABLE = 5,        // header of the .dbf is not a table header
    FOXERR_BAD_INDEX = 6,        // the .cdx is damaged
    FOXERR_BAD_MEMO = 7,         // the .fpt is damaged or a memo pointer leads outside it
    FOXERR_LOCKED = 8,           // record or table locked by someone else
    FOXERR_IN_USE = 9,           // file is open elsewhere (exclusive use refused or held)
    FOXERR_SYNTAX = 10,          // expression cannot be parsed
    FOXERR_UNKNOWN_NAME = 11,    // unknown function or field in an expression
    FOXERR_TYPE = 12,            // operand type mismatch in an expression
    FOXERR_FIELD = 13,           // field spec or field number not valid
    FOXERR_RANGE = 14,           // record number out of range / no current record
    FOXERR_NOT_LOCKED = 15,      // Write/Append without Edit/Blank
    FOXERR_READ_ONLY = 16,       // write to a table opened read-only
    FOXERR_NO_TAG = 17,          // tag missing from the index
    FOXERR_NOT_OPEN = 18,        // table is not open
    FOXERR_OVERFLOW = 19,        // numeric value does not fit its field
    FOXERR_EXCLUSIVE = 20,       // operation needs the table opened exclusively
    FOXERR_KEY = 21,             // index key cannot be built (length, type)
};
