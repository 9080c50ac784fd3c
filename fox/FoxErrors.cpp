// The "LIBFOX" box, the last error of a thread and the optional throw.
#include "fox/FoxErrors.h"

#include <atomic>

#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {
// Per thread, so an error on one worker never changes what FoxLastError() reports on another
// thread.
thread_local int t_lastError = FOXERR_NONE;
thread_local bool t_throw = false;
// Atomic, so SetNoteWriter and Note may run on different threads; null means the day log.
std::atomic<fox::NoteWriter> g_noteWriter{nullptr};
}  // namespace

int FoxLastError() { return t_lastError; }
void FoxClearError() { t_lastError = FOXERR_NONE; }

// The previous flag is saved and restored, so nested scopes end with the outer scope's setting.
CFoxThrowScope::CFoxThrowScope() : m_prev(t_throw) { t_throw = true; }
CFoxThrowScope::~CFoxThrowScope() { t_throw = m_prev; }

namespace fox {

std::string FormatMessage(bool error, int code, const std::string& operation, const std::string& message,
                          const ErrorContext* where) {
    std::string text = txt::Format("%s %d: %s: %s\n", error ? "ERROR" : "WARNING", code, operation.c_str(),
                                   message.c_str());
    if (where && where->hasTable) {
        text += txt::Format("TABLE: %s", where->table.c_str());
        text += txt::Format(" ALIAS: %s", where->alias.c_str());
        text += txt::Format(" RECNO: %ld\n", where->recno);
    }
    return text;
}

bool Error(int code, const std::string& operation, const std::string& message, const ErrorContext* where) {
    // The code is stored before the box and before any throw, so FoxLastError() shows it either
    // way.
    t_lastError = code;
    std::string text = FormatMessage(true, code, operation, message, where);
    AfxMessageBox(text, MB_OK | MB_ICONERROR, "LIBFOX");
    if (t_throw) throw CFoxException(code, text);
    return false;
}

void Warning(int code, const std::string& operation, const std::string& message, const ErrorContext* where) {
    // Unlike Error, a warning leaves the thread's last error code unchanged.
    AfxMessageBox(FormatMessage(false, code, operation, message, where), MB_OK | MB_ICONWARNING, "LIBFOX");
}

void Note(const std::string& text) {
    // A single load: the writer installed at this moment is the one called.
    NoteWriter w = g_noteWriter.load();
    if (w) w(text);
    else WriteAppLog("LIBFOX: " + text);
}

NoteWriter SetNoteWriter(NoteWriter w) { return g_noteWriter.exchange(w); }

}  // namespace fox
