// How the table engine reports failures: one box captioned "LIBFOX" through the
// platform's message service, with the text
//   "%s %d: %s: %s\n" (ERROR or WARNING, code, operation, message)
// followed, for an open table, by "TABLE: %s", " ALIAS: %s", " RECNO: %d\n".
// After a warning the call goes on; after an error the call gives up and returns
// its failure value, and the code stays readable through FoxLastError() on that
// thread. A worker thread that wants to end at the first error installs a
// CFoxThrowScope: errors then also throw CFoxException after the box.
#pragma once
#include <stdexcept>
#include <string>

#include "fox/FoxDefs.h"

class CFoxException : public std::runtime_error {
public:
    CFoxException(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

// The code of the last error on this thread (FOXERR_NONE after FoxClearError()).
int FoxLastError();
void FoxClearError();

// While an object lives, errors on this thread throw CFoxException after their box.
class CFoxThrowScope {
public:
    CFoxThrowScope();
    ~CFoxThrowScope();
    CFoxThrowScope(const CFoxThrowScope&) = delete;
    CFoxThrowScope& operator=(const CFoxThrowScope&) = delete;

private:
    bool m_prev;
};

namespace fox {

// Where the failure happened: the table's path and alias and the record number,
// empty for failures outside an open table.
struct ErrorContext {
    std::string table;
    std::string alias;
    long recno = 0;
    bool hasTable = false;
};

// Shows the error box and records the code. Returns false so that callers can
// write `return fox::Error(...)`. Throws when a CFoxThrowScope is active.
bool Error(int code, const std::string& operation, const std::string& message,
           const ErrorContext* where = nullptr);
// Shows a warning box; the caller goes on.
void Warning(int code, const std::string& operation, const std::string& message,
             const ErrorContext* where = nullptr);
// A line for the log about something the engine found in a file and mended on
// its own (no box: the call goes on as if nothing had been wrong). It goes to
// the application's day log unless SetNoteWriter installed another writer.
void Note(const std::string& text);
using NoteWriter = void (*)(const std::string& text);
// Installs `w` (null: the day log again) and returns the writer it replaces.
NoteWriter SetNoteWriter(NoteWriter w);
// The text of the box (exposed for tests).
std::string FormatMessage(bool error, int code, const std::string& operation, const std::string& message,
                          const ErrorContext* where);

}  // namespace fox
