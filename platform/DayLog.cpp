/*
 * Appends timestamped lines to day files in the root's LOG folder, one CDayLog for each kind of
 * log. The file name comes from the object's date format and suffix, and each line is built whole
 * before the file is opened. One mutex shared by all the logs serialises the writes.
 */
#include "platform/DayLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"

// Three logs share a year-first date; the console log puts the day first, so both it and the
// application log end in ".log" but never share a name.
const CDayLog g_AppLog("%Y%m%d", ".log");
const CDayLog g_OpvLog("%Y%m%d", "_OPV.log");
const CDayLog g_SmsLog("%Y%m%d", "_SMS.log");
const CDayLog g_ConsoleLog("%d%m%Y", ".log");

namespace {
std::mutex g_logMutex;
}

std::string CDayLog::FileNameFor(std::time_t t) const { return Clock::Format(m_dateFormat, t) + m_suffix; }

std::string CDayLog::LineBytes(std::time_t t, const std::string& text) {
    // The time format ends in a blank and another is added, so two blanks separate time and text;
    // the text is converted to CP1251 before the line ends are changed.
    std::string raw = Clock::Format("%H:%M:%S ", t) + " " + cp::Utf8ToCp1251(text) + "\n";
    std::string out;
    out.reserve(raw.size() + 4);
    // Every LF gets a CR before it: "a\nb" becomes "a\r\nb\r\n". A CR already in the text is kept,
    // so "\r\n" becomes "\r\r\n".
    for (char c : raw) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

bool CDayLog::Write(const std::string& rootDir, const std::string& text) const {
    if (rootDir.empty()) return false;
    std::time_t now = Clock::Now();
    std::string logDir = path::Resolve(path::WithTrailingSeparator(rootDir) + "LOG");
    if (!fsys::IsDirectory(logDir)) return false;
    std::string file = path::Resolve(path::Join(logDir, FileNameFor(now)));
    std::string line = LineBytes(now, text);

    // The lock spans the open, the write loop and the close, so a line written in several partial
    // writes is never split by another thread's line.
    std::lock_guard<std::mutex> lock(g_logMutex);
    int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t off = 0;
    bool ok = true;
    // write may take only part of the buffer; the loop continues from the offset and retries after
    // a signal.
    while (off < line.size()) {
        ssize_t w = write(fd, line.data() + off, line.size() - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        off += static_cast<size_t>(w);
    }
    close(fd);
    return ok;
}

void WriteAppLog(const std::string& text) { g_AppLog.Write(g_strRootDir, text); }
void WriteOpvLog(const std::string& text) { g_OpvLog.Write(g_strRootDir, text); }
void WriteSmsLog(const std::string& text) { g_SmsLog.Write(g_strRootDir, text); }
void WriteConsoleLog(const std::string& text) { g_ConsoleLog.Write(g_strRootDir, text); }
