/*
 * Wraps POSIX file calls in the forms the rest of the program expects: Windows-style attributes
 * and drive types, wildcard folder listings sorted without regard to case, copies and moves that
 * refuse to overwrite, and writes that reach the target only through a rename. Two test hooks, a
 * drive-type classifier and a look-failure function, live in globals behind their own mutexes and,
 * when set, take the place of the real check. Drive types come from the mount table in /proc and
 * the removable flags in /sys/block; attributes and listings come from stat and lstat.
 */
#include "platform/FileSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace fsys {

namespace {

std::mutex g_classifierMutex;
// When set, GetDriveType returns this function's answer instead of reading the mount table.
std::function<int(const std::string&)> g_classifier;

// realpath resolves links, "." and ".." parts; an empty result means the path could not be
// resolved (for example, it does not exist).
std::string Canonical(const std::string& p) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf)) return buf;
    return {};
}

// Undo the octal escapes of /proc/self/mountinfo ("\040" for a blank).
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash followed by three octal digits becomes one byte: "\040" gives 4*8 + 0 = 32,
        // a blank, and i skips the digits. Any other backslash is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (size_t k = 1; k <= 3; ++k) {
                if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7') {
                    ok = false;
                    break;
                }
                v = v * 8 + (s[i + k] - '0');
            }
            if (ok) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

int RealDriveType(const std::string& p) {
    std::string canon = Canonical(p);
    // A path that does not resolve has no mount to classify.
    if (canon.empty()) return DRIVE_NO_ROOT_DIR;
    std::ifstream in("/proc/self/mountinfo");
    std::string line, bestMount, bestType, bestSource;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string id, parent, majmin, root, mountPoint;
        // The mount point is the fifth field. The type and source are read after the " - "
        // separator because the optional fields before it vary in number.
        ls >> id >> parent >> majmin >> root >> mountPoint;
        size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type, source;
        rest >> type >> source;
        mountPoint = Unescape(mountPoint);
        // The path must equal the mount point or continue after it with '/': "/mnt/a/x" lies under
        // "/mnt/a", but "/mnt/ab" does not.
        bool under = canon == mountPoint || mountPoint == "/" ||
                     (canon.compare(0, mountPoint.size(), mountPoint) == 0 && canon[mountPoint.size()] == '/');
        // ">=" keeps the longest matching mount point, and on equal length the later line of the
        // table wins.
        if (under && mountPoint.size() >= bestMount.size()) {
            bestMount = mountPoint;
            bestType = type;
            bestSource = source;
        }
    }
    static const std::set<std::string> kRemote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "smb2", "fuse.sshfs",
                                                  "sshfs", "afs", "ceph", "glusterfs", "fuse.glusterfs", "davfs",
                                                  "fuse.davfs2", "ncpfs", "coda", "fuse.rclone", "fuse.s3fs"};
    if (kRemote.count(bestType)) return DRIVE_REMOTE;
    if (bestType == "iso9660" || bestType == "udf") return DRIVE_CDROM;
    if (bestType == "ramfs") return DRIVE_RAMDISK;
    if (txt::StartsWith(bestSource, "/dev/")) {
        // Drops "/dev/" to get the block device's name under /sys/block.
        std::string dev = bestSource.substr(5);
        // Strip the partition number to find the whole disk's flag (sdb1 -> sdb).
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::ifstream rem("/sys/block/" + dev + "/removable");
            int flag = 0;
            if (rem >> flag) return flag ? DRIVE_REMOVABLE : DRIVE_FIXED;
            while (!dev.empty() && isdigit(static_cast<unsigned char>(dev.back()))) dev.pop_back();
            if (!dev.empty() && dev.back() == 'p' && dev.find("nvme") == 0) dev.pop_back();
        }
    }
    // A source outside /dev/ and any unlisted file system type both count as fixed.
    return DRIVE_FIXED;
}

}  // namespace

// Follows links. A name starting with '.' is hidden, and a missing owner write bit makes the entry
// read-only. Only a non-folder that is neither of these gets the archive bit, so ".profile" is
// hidden without being archive.
unsigned GetFileAttributes(const std::string& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    unsigned a = 0;
    std::string name = path::FileName(txt::TrimRight(p, "/"));
    if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (S_ISDIR(st.st_mode)) {
        a |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (!(a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN))) {
        a |= FILE_ATTRIBUTE_ARCHIVE;
    }
    return a;
}

bool SetReadOnly(const std::string& p, bool readOnly) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return false;
    mode_t m = st.st_mode & 07777;
    // Making an entry read-only clears the write bits of owner, group and others. Clearing it
    // restores only the owner's bit; the other mode bits are kept.
    m = readOnly ? (m & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
    return chmod(p.c_str(), m) == 0;
}

bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSize(const std::string& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::time_t ModifiedTime(const std::string& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return 0;
    return st.st_mtime;
}

// Compares decoded characters, so '?' takes one character rather than one UTF-8 byte, and letters
// compare without regard to case. star remembers the last '*'; on a mismatch the star takes one
// more character and matching resumes after it.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
    std::u32string p = txt::DecodeUtf8(pattern), n = txt::DecodeUtf8(name);
    size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || txt::ToLower(p[pi]) == txt::ToLower(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // "*.*" matches names without a dot too, as it always has.
    if (pi + 2 == p.size() && p[pi] == '.' && p[pi + 1] == '*') return true;
    return pi == p.size();
}

namespace {

std::mutex g_lookMutex;
// When set, ListEntries treats a non-zero result as the errno of looking at that entry.
std::function<int(const std::string&)> g_lookFailure;

// The errno a test makes the look at `full` fail with; 0 when none.
int LookFailure(const std::string& full) {
    std::lock_guard<std::mutex> lock(g_lookMutex);
    return g_lookFailure ? g_lookFailure(full) : 0;
}

// Whether the entries of a folder may be looked at (it may be entered).
bool Enterable(const std::string& folder) {
    struct stat st;
    // stat of "folder/." succeeds only when the folder may be searched, which a folder that can
    // only be listed cannot.
    return stat(path::Join(folder, ".").c_str(), &st) == 0;
}

// `error` (when given) takes the errno of the first failure: the folder does
// not open, its entries cannot be read, or an entry cannot be looked at (a
// folder that may be listed but not entered). An entry gone since it was read
// is no failure, nor is a link that leads nowhere when links are followed.
std::vector<DirEntry> ListEntries(const std::string& folder, const std::string& pattern, bool follow,
                                  int* error = nullptr) {
    std::vector<DirEntry> out;
    // Only the first failure is kept; later ones leave *error alone.
    auto fail = [error](int code) {
        if (error && *error == 0) *error = code;
    };
    if (error) *error = 0;
    DIR* d = opendir(folder.c_str());
    if (!d) {
        fail(errno);
        return out;
    }
    for (;;) {
        // errno is cleared first because readdir returns null both at the end and on failure, and
        // only errno tells them apart.
        errno = 0;
        dirent* e = readdir(d);
        if (!e) {
            if (errno != 0) fail(errno);
            break;
        }
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // The pattern is applied before stat, so entries that do not match are never looked at and
        // cannot fail.
        if (!WildcardMatch(pattern, n)) continue;
        std::string full = path::Join(folder, n);
        struct stat st;
        if (const int look = LookFailure(full); look != 0 || (follow ? stat(full.c_str(), &st) : lstat(full.c_str(), &st)) != 0) {
            const int why = look != 0 ? look : errno;
            // ENOENT means the entry vanished since readdir or, when links are followed, that a
            // link leads nowhere; either way it is skipped silently.
            if (why == ENOENT) continue;
            // Asked for the failures, an entry that cannot be looked at in a
            // folder that can be entered (a mount point whose disk went away,
            // another user's private mount) is listed with its reason; one the
            // folder itself keeps from being looked at is the folder's failure.
            if (error && Enterable(folder)) {
                DirEntry de;
                de.name = n;
                de.lookError = why;
                out.push_back(std::move(de));
            } else {
                fail(why);
            }
            continue;
        }
        DirEntry de;
        de.name = n;
        de.isLink = S_ISLNK(st.st_mode);
        de.isRegular = S_ISREG(st.st_mode);
        de.isDirectory = S_ISDIR(st.st_mode);
        // Only when links are not followed: isDirectory then describes the target, so a link to a
        // folder is shown as a folder, and linkError records why a target cannot be reached.
        if (de.isLink) {
            struct stat target;
            const bool leads = stat(full.c_str(), &target) == 0;
            de.linkError = leads ? 0 : errno;
            de.isDirectory = leads && S_ISDIR(target.st_mode);
        }
        de.size = static_cast<int64_t>(st.st_size);
        de.modified = st.st_mtime;
        // A link gets no attributes, because GetFileAttributes would describe its target.
        de.attributes = de.isLink ? 0u : GetFileAttributes(full);
        out.push_back(std::move(de));
    }
    closedir(d);
    // Ties of the case-blind order are broken by bytes, so "A" comes before "a" on every run.
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        int c = txt::CompareNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return out;
}

}  // namespace

std::vector<DirEntry> ListDir(const std::string& folder, const std::string& pattern) {
    return ListEntries(folder, pattern, true);
}

std::vector<DirEntry> ListDirNoFollow(const std::string& folder, const std::string& pattern) {
    return ListEntries(folder, pattern, false);
}

std::vector<DirEntry> ListDirNoFollow(const std::string& folder, const std::string& pattern, int& error) {
    return ListEntries(folder, pattern, false, &error);
}

// The hook is copied under the lock and called after it is released, so the mutex is not held
// while the hook runs.
int GetDriveType(const std::string& p) {
    std::function<int(const std::string&)> f;
    {
        std::lock_guard<std::mutex> lock(g_classifierMutex);
        f = g_classifier;
    }
    if (f) return f(p);
    return RealDriveType(p);
}

void SetLookFailure(std::function<int(const std::string&)> failure) {
    std::lock_guard<std::mutex> lock(g_lookMutex);
    g_lookFailure = std::move(failure);
}

void SetDriveTypeClassifier(std::function<int(const std::string&)> classifier) {
    std::lock_guard<std::mutex> lock(g_classifierMutex);
    g_classifier = std::move(classifier);
}

bool GetDiskFreeSpace(const std::string& p, uint64_t& freeBytes, uint64_t& totalBytes) {
    struct statvfs sv;
    if (statvfs(p.c_str(), &sv) != 0) return false;
    // f_bavail counts the blocks open to unprivileged users, so the free figure can be smaller
    // than the total's unused part; both are multiplied by the fragment size.
    freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    totalBytes = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
    return true;
}

bool CreateDirectory(const std::string& p) {
    if (mkdir(p.c_str(), 0777) == 0) return true;
    // A folder that already exists counts as made; a file of that name does not.
    return errno == EEXIST && IsDirectory(p);
}

// Builds the path one piece at a time, skipping empty pieces: "/a//b" makes "/a" and then "/a/b".
// The first piece that cannot be made ends it with false.
bool CreateDirectories(const std::string& p) {
    std::string cur;
    bool absolute = !p.empty() && p[0] == '/';
    for (const auto& c : txt::Split(p, '/')) {
        if (c.empty()) continue;
        cur = cur.empty() ? (absolute ? "/" + c : c) : path::Join(cur, c);
        if (!CreateDirectory(cur)) return false;
    }
    return true;
}

namespace {

bool CopyContents(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // O_EXCL refuses a target that exists, so contents are never written into another file. The
    // new file gets the source's permission bits.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        close(in);
        return false;
    }
    char buf[1 << 16];
    bool ok = true;
    while (true) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    close(in);
    // The output's close is checked because a write error can surface there; any failure removes
    // the partial target.
    if (close(out) != 0) ok = false;
    if (!ok) unlink(to.c_str());
    return ok;
}

}  // namespace

// An existing target is removed first only when it is a regular file; a folder or link there makes
// the copy fail.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    if (!IsRegularFile(from)) return false;
    if (Exists(to)) {
        if (failIfExists) return false;
        if (!DeleteRegularFile(to)) return false;
    }
    return CopyContents(from, to);
}

bool MoveFile(const std::string& from, const std::string& to) {
    // rename would replace an existing target silently, so any existing target is refused first.
    if (Exists(to)) return false;
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    // EXDEV means the two paths lie on different file systems: the file is copied and the source
    // is removed.
    if (errno != EXDEV) return false;
    if (!CopyContents(from, to)) return false;
    return unlink(from.c_str()) == 0;
}

bool DeleteRegularFile(const std::string& p) {
    struct stat st;
    // lstat keeps links and folders from being removed: only a regular file itself is unlinked.
    if (lstat(p.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    return unlink(p.c_str()) == 0;
}

bool WriteFileAtomic(const std::string& p, const std::string& data, bool durable) {
    // The process id in the temporary name keeps two processes writing the same file from sharing
    // one temporary.
    std::string tmp = p + ".tmp" + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < data.size()) {
        ssize_t w = write(fd, data.data() + off, data.size() - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            close(fd);
            unlink(tmp.c_str());
            return false;
        }
        off += static_cast<size_t>(w);
    }
    if ((durable && fsync(fd) != 0) || close(fd) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), p.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    // With durable set, the file's data is flushed before the rename and its folder after it, so
    // the new name survives a crash.
    if (durable) SyncFolder(path::DirName(p));
    return true;
}

bool WriteAll(int fd, const void* data, size_t n, int64_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        // A non-negative offset writes with pwrite at offset + done and leaves the file position
        // alone; a negative offset writes at the current position.
        const ssize_t w = offset >= 0 ? ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + done))
                                      : ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    // An empty folder means the current folder.
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool SyncFile(const std::string& p) {
    const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

bool ReadWholeFile(const std::string& p, std::string& data) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    return true;
}

bool ReadFileStart(const std::string& path, size_t max, std::vector<uint8_t>& out) {
    out.clear();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; fstat then rejects anything
    // but a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    size_t room = max;
    // The buffer starts at the smaller of the file's size and max, so a small file does not
    // allocate max bytes.
    if (st.st_size >= 0 && static_cast<uint64_t>(st.st_size) < room) room = static_cast<size_t>(st.st_size);
    out.resize(room);
    size_t total = 0;
    for (;;) {
        if (total == out.size()) {
            // The file grew since it was looked at: read on up to `max`.
            if (out.size() >= max) break;
            // Grows in 64 KiB steps, never past max: with max 100000 and a 10-byte file that grew,
            // the buffer becomes 65546 bytes.
            out.resize(std::min(out.size() + 65536, max));
        }
        const ssize_t n = ::read(fd, out.data() + total, out.size() - total);
        if (n < 0 && errno == EINTR) continue;
        // A read error after some data ends the loop like end of file, and what was read is still
        // returned with true.
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(total);
    return true;
}

}  // namespace fsys
