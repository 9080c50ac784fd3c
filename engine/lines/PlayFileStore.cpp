/*
 * Keeps in-memory copies of the files the lines play, keyed by folder and name, so a line gets a
 * file's bytes without reading the disk. Want and Get add entries; Refresh, run every kRefreshMs
 * by Loop on the store's thread, compares each entry's stat stamp with the disk and reads changed
 * files again. Every file read runs with the mutex released, and its result is put in the map only
 * if the store still runs. The mutex guards the map and both flags; Start and Stop bracket the
 * thread.
 */
#include "engine/lines/PlayFileStore.h"

#include <pthread.h>
#include <sys/stat.h>

#include <chrono>
#include <utility>

#include "engine/lines/LineFileLayer.h"
#include "platform/DataRoot.h"
#include "platform/PathResolver.h"

CPlayFileStore::CPlayFileStore() = default;

// Stop joins the thread before the members Loop uses are destroyed; a still-joinable std::thread
// being destroyed would call std::terminate.
CPlayFileStore::~CPlayFileStore() { Stop(); }

void CPlayFileStore::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second Start while running does nothing, so there is at most one refresh thread.
    if (m_bRunning) return;
    m_bStop = false;
    m_bRunning = true;
    m_thread = std::thread(&CPlayFileStore::Loop, this);
}

void CPlayFileStore::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bRunning) return;
        // Set under the mutex so Loop's wait predicate cannot miss it between checking and
        // sleeping.
        m_bStop = true;
    }
    m_cv.notify_all();
    // Joined without the lock: Loop needs the mutex to leave its wait and inside Refresh.
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRunning = false;
}

bool CPlayFileStore::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRunning;
}

// The NUL keeps folder and name apart: ("a", "bc") and ("ab", "c") would otherwise both give
// "abc".
std::string CPlayFileStore::KeyOf(const std::string& folder, const std::string& name) {
    std::string key = folder;
    key.push_back('\0');
    key += name;
    return key;
}

CPlayFileStore::Stamp CPlayFileStore::StampOf(const std::string& path) {
    Stamp s;
    struct stat st;
    // A missing path or a non-regular file gives the default stamp (exists false), so a file that
    // appears or vanishes differs from its earlier stamp.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // Seconds × 1e9 plus nanoseconds: 2 s and 5 ns give 2000000005, so two writes within one
    // second can still give different stamps.
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

CPlayFileStore::FilePtr CPlayFileStore::Read(const std::string& folder, const std::string& name, Stamp& stamp) {
    auto file = std::make_shared<File>();
    std::string path;
    // Reset first, so an empty name or an unresolvable path yields a non-existing stamp and a File
    // with opens false, never null.
    stamp = Stamp();
    if (name.empty() || !path::ResolveInside(folder, name, path)) return file;
    // The stamp is taken before the read: a change during the read leaves a newer stamp on disk,
    // and the next Refresh reads again.
    stamp = StampOf(path);
    file->opens = LineFileLayer().Read(path, file->bytes, kMaxBytes);
    return file;
}

void CPlayFileStore::Want(const char* folder, const std::string& name) {
    if (name.empty()) return;
    const std::string dataFolder = g_strRootDir + folder;
    const std::string key = KeyOf(dataFolder, name);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A store that does not run reads at each use, so it keeps nothing.
        if (!m_bRunning || m_Files.count(key)) return;
    }
    Entry e{dataFolder, name, {}, nullptr};
    e.file = Read(dataFolder, name, e.stamp);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stop may have run during the read; the entry is then dropped. emplace never replaces an
    // entry another caller added meanwhile.
    if (m_bRunning) m_Files.emplace(key, std::move(e));
}

CPlayFileStore::FilePtr CPlayFileStore::Get(const char* folder, const std::string& name) {
    const std::string dataFolder = g_strRootDir + folder;
    const std::string key = KeyOf(dataFolder, name);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bRunning) {
            auto it = m_Files.find(key);
            if (it != m_Files.end()) return it->second.file;
        }
    }
    Stamp stamp;
    FilePtr file = Read(dataFolder, name, stamp);
    std::lock_guard<std::mutex> lock(m_mutex);
    // While not running, the read is returned but not kept.
    if (m_bRunning) m_Files.emplace(key, Entry{dataFolder, name, stamp, file});
    return file;
}

bool CPlayFileStore::Holds(const char* folder, const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Files.count(KeyOf(g_strRootDir + folder, name)) != 0;
}

void CPlayFileStore::Refresh() {
    std::vector<std::pair<std::string, Entry>> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copies without the file pointer: only folder, name and stamp are needed, and the stats
        // and reads below run unlocked.
        for (const auto& [key, e] : m_Files) kept.emplace_back(key, Entry{e.folder, e.name, e.stamp, nullptr});
    }
    for (auto& [key, e] : kept) {
        std::string path;
        const Stamp now = path::ResolveInside(e.folder, e.name, path) ? StampOf(path) : Stamp();
        if (now == e.stamp) continue;
        Stamp stamp;
        FilePtr file = Read(e.folder, e.name, stamp);
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_Files.find(key);
        if (it == m_Files.end()) continue;
        // Stores the stamp Read took, not `now`.
        it->second.stamp = stamp;
        it->second.file = std::move(file);
    }
}

void CPlayFileStore::Loop() {
    pthread_setname_np(pthread_self(), "lr-playfiles");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop) {
        // Wakes after kRefreshMs or at once when Stop notifies; the predicate covers spurious
        // wakeups.
        m_cv.wait_for(lock, std::chrono::milliseconds(kRefreshMs), [this] { return m_bStop; });
        if (m_bStop) break;
        // Unlocked because Refresh takes the non-recursive mutex itself, and Want, Get and Stop
        // must not wait through a refresh.
        lock.unlock();
        Refresh();
        lock.lock();
    }
}
