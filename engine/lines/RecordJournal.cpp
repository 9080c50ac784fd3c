/*
 * Keeps an append-only text journal of registered recordings, so that the next start can find
 * files that were still being written and rows that had not yet left the queue. Each entry is one
 * line, synced by fdatasync: "open\t<relPath>" before a file is created, or a row of ten
 * tab-separated fields when a recording finishes. FileOpening, FileOpened and Finished keep
 * m_open, a count for each name, and append entries. When an append fails, EnterLocked rewrites
 * the whole file from m_open and a snapshot of the queue; Settle and Close rewrite it the same
 * way. Load reads the journal back, and CloseCutRecording closes a recording file that a kill left
 * unfinished.
 */
#include "engine/lines/RecordJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

#include "engine/lines/PukHeader.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace {

// A row's first field must parse as a number, so a line with this prefix is never read as a row.
constexpr const char* kOpenMark = "open\t";
// Six numbers and four texts, in the order RowText writes them.
constexpr int kRowFields = 10;

// A tab or line break inside a text field would add fields or lines, so each becomes a space.
std::string Clean(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // Every tab ends a field, so "a\t\tb" gives three parts with an empty middle one, and a
        // trailing tab gives an empty last part.
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

bool ToLong(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    // Rejects trailing characters and values out of range: "12x" and "" fail, while "-5" passes.
    return end && *end == '\0' && errno == 0;
}

}  // namespace

CRecordJournal::~CRecordJournal() {
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseFdLocked();
}

// ---------------------------------------------------------------- text form

std::string CRecordJournal::RowText(const CBaseRec& r) {
    // The numbers come first, then the four texts without separators; an empty fileName leaves an
    // empty ninth field.
    return txt::Format("%d\t%d\t%d\t%d\t%d\t%d\t", r.startTime, r.endTime, r.duration, r.lineNumber, r.callType,
                       r.noAutoDel) +
           Clean(r.channelName) + "\t" + Clean(r.siteName) + "\t" + Clean(r.fileName) + "\t" + Clean(r.number);
}

std::string CRecordJournal::OpenText(const std::string& relPath) { return kOpenMark + Clean(relPath); }

bool CRecordJournal::ParseRow(const std::string& line, CBaseRec& r) {
    const std::vector<std::string> p = SplitTabs(line);
    // Any other field count is skipped, so a last line cut short before its final field is dropped
    // rather than misread.
    if (p.size() != kRowFields) return false;
    long long n[6];
    for (int i = 0; i < 6; ++i)
        if (!ToLong(p[static_cast<size_t>(i)], n[i])) return false;
    // Line number and call type must fit in a byte; 300 rejects the row instead of wrapping to 44.
    if (n[3] < 0 || n[3] > 255 || n[4] < 0 || n[4] > 255) return false;
    r.startTime = static_cast<int32_t>(n[0]);
    r.endTime = static_cast<int32_t>(n[1]);
    r.duration = static_cast<int>(n[2]);
    r.lineNumber = static_cast<uint8_t>(n[3]);
    r.callType = static_cast<uint8_t>(n[4]);
    r.noAutoDel = n[5] != 0 ? 1 : 0;
    r.channelName = p[6];
    r.siteName = p[7];
    r.fileName = p[8];
    r.number = p[9];
    return true;
}

CRecordJournal::Contents CRecordJournal::Load(const std::string& path) {
    Contents c;
    std::string data;
    // A missing or unreadable journal gives empty contents.
    if (!fsys::ReadWholeFile(path, data)) return c;
    std::vector<std::string> opened;
    std::set<std::string> seen;
    std::istringstream in(data);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(kOpenMark, 0) == 0) {
            const std::string name = line.substr(std::string(kOpenMark).size());
            // Each name is kept once, in the order first seen, however often it was opened.
            if (!name.empty() && seen.insert(name).second) opened.push_back(name);
            continue;
        }
        CBaseRec rec;
        // A line that is neither an opening entry nor a valid row is ignored.
        if (ParseRow(line, rec)) c.rows.push_back(rec);
    }
    for (const std::string& name : opened) {
        // A name counts as finished when any row names it; every other opened name is reported as
        // unfinished.
        const bool finished = std::any_of(c.rows.begin(), c.rows.end(),
                                          [&name](const CBaseRec& r) { return r.fileName == name; });
        if (!finished) c.unfinished.push_back(name);
    }
    return c;
}

// ---------------------------------------------------------------- the file

void CRecordJournal::SetFiles(std::vector<std::string> paths) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Closes the old file and forgets which file was in use, so the next entry opens the first of
    // the new paths.
    CloseFdLocked();
    m_paths = std::move(paths);
    m_strFile.clear();
    m_bFailLogged = false;
    // A rewrite owed on the old files is dropped along with them.
    m_bRewriteOwed = false;
}

bool CRecordJournal::HasFiles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_paths.empty();
}

std::string CRecordJournal::File() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strFile;
}

void CRecordJournal::CloseFdLocked() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool CRecordJournal::OpenLocked() {
    if (m_fd >= 0) return true;
    std::vector<std::string> order = m_paths;
    // The file last used is tried first, so entries stay in one file while it can be opened;
    // otherwise the paths are tried in order.
    if (!m_strFile.empty()) order.insert(order.begin(), m_strFile);
    for (const std::string& path : order) {
        const bool existed = fsys::Exists(path);
        m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) continue;
        m_strFile = path;
        // A newly created file has its directory entry synced, or a power cut could lose the whole
        // journal.
        if (!existed) fsys::SyncFolder(path::DirName(path));
        return true;
    }
    // Shared with write failures, and logged once until SetFiles resets it.
    if (!m_bFailLogged) {
        m_bFailLogged = true;
        WriteAppLog("Не удаётся вести журнал записей реестра " + (m_paths.empty() ? std::string() : m_paths.front()));
    }
    return false;
}

bool CRecordJournal::AppendLocked(const std::string& line) {
    if (m_paths.empty() || !OpenLocked()) return false;
    const std::string text = line + "\n";
    // An entry counts only once it has been synced.
    if (fsys::WriteAll(m_fd, text.data(), text.size()) && ::fdatasync(m_fd) == 0) return true;
    if (!m_bFailLogged) {
        m_bFailLogged = true;
        WriteAppLog("Ошибка записи в журнал записей реестра " + m_strFile);
    }
    return false;
}

std::string CRecordJournal::WaitingTextLocked(const CLockedQueue<CBaseRec>& queue) const {
    std::string text;
    for (const auto& [name, count] : m_open)
        if (count > 0) text += OpenText(name) + "\n";
    // Rows still in the queue are written again, so a rewrite drops the rows already taken out.
    for (const CBaseRec& rec : queue.Snapshot()) text += RowText(rec) + "\n";
    return text;
}

bool CRecordJournal::RewriteLocked(const std::string& text, bool remove) {
    // With no paths configured, only an empty text counts as success.
    if (m_paths.empty()) return text.empty();
    if (text.empty()) {
        // When nothing waits, the open file is truncated in place. When removing, or when that
        // fails, every journal file is deleted instead.
        if (m_fd >= 0 && !remove) {
            const bool ok = ::ftruncate(m_fd, 0) == 0 && ::fdatasync(m_fd) == 0;
            if (ok) return true;
        }
        CloseFdLocked();
        for (const std::string& path : m_paths)
            if (fsys::Exists(path) && fsys::DeleteRegularFile(path)) fsys::SyncFolder(path::DirName(path));
        return true;
    }
    CloseFdLocked();
    std::vector<std::string> order = m_paths;
    if (!m_strFile.empty()) order.insert(order.begin(), m_strFile);
    for (const std::string& path : order) {
        // Each place is tried in turn until one takes the whole text.
        if (!fsys::WriteFileAtomic(path, text)) continue;
        m_strFile = path;
        // A journal left in another place from before holds nothing more.
        for (const std::string& other : m_paths)
            if (other != path && fsys::Exists(other)) fsys::DeleteRegularFile(other);
        // With remove set, as from Close, the file is left written but not reopened.
        if (!remove) OpenLocked();
        return true;
    }
    if (!m_bFailLogged) {
        m_bFailLogged = true;
        WriteAppLog("Ошибка записи в журнал записей реестра " + m_paths.front());
    }
    return false;
}

// ---------------------------------------------------------------- entries

void CRecordJournal::FileOpening(const std::string& relPath) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted per name, so two recordings with the same intended name each need a take-back before
    // the name leaves m_open.
    ++m_open[relPath];
    EnterLocked(OpenText(relPath), nullptr);
}

void CRecordJournal::FileOpened(const std::string& relPath, const std::string& created) {
    // When the file got the intended name, the opening entry already stands, and nothing changes.
    if (created == relPath) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // If "x" was created as "x_1", the count for "x" is taken back and "x_1" is entered. An empty
    // created name only takes back the count.
    if (auto it = m_open.find(relPath); it != m_open.end() && --it->second <= 0) m_open.erase(it);
    if (created.empty()) return;
    ++m_open[created];
    EnterLocked(OpenText(created), nullptr);
}

void CRecordJournal::Finished(CBaseRec row, CLockedQueue<CBaseRec>& queue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keeps the queue so that a later failed append can rewrite the journal from it.
    m_pQueue = &queue;
    if (!row.fileName.empty())
        if (auto it = m_open.find(row.fileName); it != m_open.end() && --it->second <= 0) m_open.erase(it);
    // The row is entered before it is pushed, and it is pushed even when the entry failed.
    EnterLocked(RowText(row), &row);
    queue.Push(std::move(row));
}

void CRecordJournal::EnterLocked(const std::string& line, const CBaseRec* row) {
    // While a rewrite is owed, no append is made, because the file may end in a part line that the
    // next append would run on from.
    if (!m_bRewriteOwed && AppendLocked(line)) return;
    // The file in use refused the entry (a full disk), or an earlier one: the
    // file may end with a line cut short, and whatever waits is on disk only
    // once the whole of it is written where a file is taken. Without the queue
    // (nothing settled yet) the entry waits for the next one.
    if (!m_pQueue) {
        // No queue is known yet, so there is nothing to rebuild from. Opening entries stay counted
        // in m_open, so the next rewrite includes them.
        m_bRewriteOwed = true;
        return;
    }
    std::string text = WaitingTextLocked(*m_pQueue);
    // Finished pushes the row only after this call, so the row is not in the snapshot and is added
    // here.
    if (row) text += RowText(*row) + "\n";
    // A failed rewrite leaves the flag set, so each later entry tries a full rewrite again.
    m_bRewriteOwed = !RewriteLocked(text, false);
}

bool CRecordJournal::Settle(const CLockedQueue<CBaseRec>& queue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pQueue = &queue;
    // Makes the file match the queue and the open files, dropping rows already taken from the
    // queue.
    m_bRewriteOwed = !RewriteLocked(WaitingTextLocked(queue), false);
    return !m_bRewriteOwed;
}

bool CRecordJournal::Close(const CLockedQueue<CBaseRec>& queue) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // remove true: an empty journal is deleted rather than truncated, and a non-empty one is left
    // closed.
    const bool ok = RewriteLocked(WaitingTextLocked(queue), true);
    CloseFdLocked();
    // Without a queue, later failed entries cannot rewrite until Settle or Finished gives one
    // again.
    m_pQueue = nullptr;
    m_bRewriteOwed = !ok;
    return ok;
}

// ---------------------------------------------------------------- cut recordings

bool CRecordJournal::CloseCutRecording(const std::string& zvukFolder, const std::string& relPath, CBaseRec& row) {
    std::string full;
    // An empty relPath, or one that ResolveInside refuses, touches nothing.
    if (relPath.empty() || !path::ResolveInside(zvukFolder, relPath, full)) return false;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(full.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int64_t size = st.st_size;
    if (size < static_cast<int64_t>(kPukHeaderSize)) {
        // Created, and killed before its header was written: it holds nothing.
        ::close(fd);
        ::unlink(full.c_str());
        return false;
    }
    PukHeader h;
    // A file without the magic, or in another header layout, is left as it is.
    if (::pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) || !h.HasMagic() || !h.IsCurrentLayout()) {
        ::close(fd);
        return false;
    }
    // A header already marked closed keeps its duration, and only the row is built from it.
    if (!h.IsClosed()) {
        // The samples written: whole groups, and the high bytes of a last one.
        const int64_t data = size - static_cast<int64_t>(kPukHeaderSize);
        // With groups of G bytes holding S samples, 2G+k data bytes give 2S samples plus min(k,
        // S).
        const int64_t samples = data / static_cast<int64_t>(kPukGroupBytes) * static_cast<int64_t>(kPukGroupSamples) +
                                std::min<int64_t>(data % static_cast<int64_t>(kPukGroupBytes), kPukGroupSamples);
        // Whole seconds only; any fraction is dropped.
        h.duration = static_cast<int32_t>(samples / kPukSampleRate);
        h.closedMark = static_cast<uint8_t>(kPukClosedMark);
        // The closed header must reach the disk, or no row is returned.
        const bool written =
            ::pwrite(fd, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && ::fdatasync(fd) == 0;
        if (!written) {
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    row = CBaseRec();
    row.startTime = h.startTime;
    // The end time is the start plus the rounded-down duration.
    row.endTime = h.startTime + h.duration;
    row.channelName = h.ChannelName();
    row.siteName = h.SiteName();
    row.lineNumber = h.line;
    row.callType = h.callType;
    row.noAutoDel = h.noAutoDel != 0 ? 1 : 0;
    row.duration = h.duration;
    row.number = h.Number();
    // The relative name as given, which matches the journal's opening entry.
    row.fileName = relPath;
    return true;
}
