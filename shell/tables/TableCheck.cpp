/*
 * Checks at start-up that a table's files open and that the table engine opens the table, and
 * turns the first failure into a Result with an operator message. Check first probes the .dbf, and
 * whichever of its .cdx and .fpt exist, with a plain open(); it maps errno to Missing, NoAccess or
 * Damaged, and the first failing file ends the check. Only when all the files open does it open
 * the table through the engine, while a CFoxErrorCatcher collects engine errors. The first caught
 * error gives the file and reason of a Damaged result.
 */
#include "shell/tables/TableCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fox/Fox.h"
#include "platform/FileSys.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"
#include "shell/tables/FoxErrorCatcher.h"

namespace {

// Added to the end of every message.
const char* const kEnd = "\r\nРабота невозможна.";

// The text after the last dot is replaced only when that dot lies after the last slash. For
// example, "/d/speak.dbf" gives "/d/speak.cdx", and "/d.x/speak" gives "/d.x/speak.cdx".
std::string Sibling(const std::string& dbf, const char* extension) {
    const size_t dot = dbf.rfind('.');
    const size_t slash = dbf.rfind('/');
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dbf.substr(0, dot) : dbf;
    return base + extension;
}

// Opens the file as the engine will (read and write, or read only) and says why
// that fails; the check is made on the open file, so it also holds for root
// (a read-only file system refuses it as it refuses the engine).
bool OpenProbe(const std::string& file, bool writable, int& err) {
    const int fd = open(file.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

CTableCheck::Result CTableCheck::Check(CFoxTable& table, const std::string& path, bool writable) {
    Result r;
    auto fail = [&r](Problem problem, const std::string& file, const std::string& reason) {
        r.problem = problem;
        r.file = file;
        r.reason = reason;
        switch (problem) {
        case Problem::Missing: r.message = txt::Format("Отсутствует таблица %s", file.c_str()); break;
        case Problem::NoAccess:
            r.message = txt::Format("Нет доступа на запись к таблице %s: %s", file.c_str(), reason.c_str());
            break;
        default: r.message = txt::Format("Таблица %s повреждена: %s", file.c_str(), reason.c_str()); break;
        }
        // Only a Missing message adds its reason in parentheses; the other problems already carry
        // it after the colon.
        if (problem == Problem::Missing && !reason.empty()) r.message += " (" + reason + ")";
        r.message += kEnd;
        return r;
    };

    std::vector<std::string> files{path};
    for (const char* extension : {".cdx", ".fpt"})
        if (std::string sibling = Sibling(path, extension); fsys::Exists(sibling)) files.push_back(sibling);
    for (const std::string& file : files) {
        int err = 0;
        if (OpenProbe(file, writable, err)) continue;
        // ENOENT and ENOTDIR mean the file, or a folder in its path, is absent. Permission,
        // read-only file system and busy-file errors count as no access, and any other errno
        // counts as damage.
        if (err == ENOENT || err == ENOTDIR) return fail(Problem::Missing, file, sysreason::Text(err));
        if (err == EACCES || err == EROFS || err == EPERM || err == ETXTBSY)
            return fail(Problem::NoAccess, file, sysreason::Text(err));
        return fail(Problem::Damaged, file, sysreason::Text(err));
    }

    CFoxErrorCatcher catcher;
    // The engine open keeps the table's declared mode but sets or clears UM_RDWR by `writable`.
    // The table is closed again at once, because only the outcome of the open is needed.
    const bool opened = table.Open(path, writable ? (table.DeclaredMode() | UM_RDWR) : (table.DeclaredMode() & ~UM_RDWR));
    table.Close();
    // A table that opened but still raised an engine error fails the check.
    if (opened && !catcher.Any()) return r;
    const std::string box = catcher.Any() ? catcher.Errors().front() : std::string();
    std::string file = CFoxErrorCatcher::FileOf(box);
    // When no box was caught, or the box names no file, the .dbf path is named instead.
    if (file.empty()) file = path;
    return fail(Problem::Damaged, file, catcher.Any() ? CFoxErrorCatcher::ReasonOf(box) : "cannot be opened");
}
