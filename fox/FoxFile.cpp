// Positional I/O that never accepts a short read or write, and OFD byte locks.
#include "fox/FoxFile.h"

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <thread>
#include <cstring>

#include "fox/FoxDefs.h"
#include "fox/FoxWriteStop.h"
#include "platform/SystemReason.h"

namespace fox {

CFoxFile::~CFoxFile() { Close(); }

bool CFoxFile::Open(const std::string& path, bool writable, int* errnoOut) {
    Close();
    ArmWriteStopFromEnvironment();
    m_fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (m_fd < 0) {
        if (errnoOut) *errnoOut = errno;
        return false;
    }
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (errnoOut) *errnoOut = EISDIR;
        Close();
        return false;
    }
    m_writable = writable;
    m_path = path;
    return true;
}

bool CFoxFile::Create(const std::string& path, int* errnoOut) {
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        if (errnoOut) *errnoOut = errno;
        return false;
    }
    m_writable = true;
    m_path = path;
    return true;
}

void CFoxFile::Close() {
    m_alone.Release();
    m_size = -1;
    if (m_fd >= 0) ::close(m_fd);  // closing the description drops its OFD locks
    m_fd = -1;
    m_writable = false;
}

bool CFoxFile::ReadAt(int64_t offset, void* buf, size_t n) const {
    if (m_fd < 0 || offset < 0) return false;
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(m_fd, p, n, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;  // error or end of file: a short read is a failure
        p += r;
        n -= static_cast<size_t>(r);
        offset += r;
    }
    return true;
}

bool CFoxFile::WriteAt(int64_t offset, const void* buf, size_t n) {
    if (m_fd < 0 || !m_writable || offset < 0) return false;
    const char* p = static_cast<const char*>(buf);
    if (!StoreAllowed(m_path)) {
        // The tests' refused store: one that makes the file longer stops half way, as a disk filling up does.
        const off_t end = ::lseek(m_fd, 0, SEEK_END);
        if (end >= 0 && offset + static_cast<int64_t>(n) > end && n / 2 > 0) {
            const ssize_t r = ::pwrite(m_fd, p, n / 2, offset);
            (void)r;
        }
        m_size = -1;
        errno = ENOSPC;
        return false;
    }
    if (m_size >= 0 && offset + static_cast<int64_t>(n) > m_size) m_size = offset + static_cast<int64_t>(n);
    while (n > 0) {
        ssize_t r = ::pwrite(m_fd, p, n, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            m_size = -1;  // how far a write that failed got is not known
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
        offset += r;
    }
    WriteStep(m_path);
    return true;
}

namespace {
std::atomic<uint64_t> g_lengthLooks{0};
}

uint64_t LengthLooksCounter() { return g_lengthLooks.load(); }

// The file's end, which is its length: cheaper than fstat (no attributes are
// gathered), and the file offset it moves is used by nothing here (every read
// and write is positional). While the lease holds, the length seen last and
// moved by our own writes since is the length: nobody else has had the file
// open. The lease is looked at before the file: a length seen after a break
// is not kept.
int64_t CFoxFile::Size() const {
    if (m_fd < 0) return -1;
    const bool alone = m_alone.Holds();
    if (alone && m_size >= 0) return m_size;
    g_lengthLooks.fetch_add(1, std::memory_order_relaxed);
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    m_size = alone && end >= 0 ? static_cast<int64_t>(end) : -1;
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

bool CFoxFile::Truncate(int64_t size) {
    const bool ok = m_fd >= 0 && m_writable && ::ftruncate(m_fd, size) == 0;
    m_size = ok && m_size >= 0 ? size : -1;
    return ok;
}

bool CFoxFile::WatchAlone() {
    m_size = -1;
    return m_fd >= 0 && m_writable && m_alone.Take(m_fd);
}

namespace {
int SetLock(int fd, int cmd, short type, int64_t offset, int64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;  // required for OFD locks
    int r;
    do {
        r = ::fcntl(fd, cmd, &fl);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? errno : 0;
}
}  // namespace

LockResult CFoxFile::TryLock(int64_t offset, int64_t length, bool exclusive) {
    assert(length > 0);
    if (m_fd < 0) return LockResult::Failed;
    // A write lock needs a file opened for writing; a read-only opener takes a read lock instead.
    short type = (exclusive && m_writable) ? F_WRLCK : F_RDLCK;
    int e = SetLock(m_fd, F_OFD_SETLK, type, offset, length);
    if (e == 0) return LockResult::Ok;
    if (e == EAGAIN || e == EACCES) return LockResult::Busy;
    return LockResult::Failed;
}

bool CFoxFile::WaitLock(int64_t offset, int64_t length, bool exclusive) {
    if (m_fd < 0) return false;
    short type = (exclusive && m_writable) ? F_WRLCK : F_RDLCK;
    return SetLock(m_fd, F_OFD_SETLKW, type, offset, length) == 0;
}

LockResult CFoxFile::LockWithin(int64_t offset, int64_t length, bool exclusive,
                               std::chrono::steady_clock::time_point deadline, int pollMs) {
    for (;;) {
        const LockResult r = TryLock(offset, length, exclusive);
        if (r != LockResult::Busy || std::chrono::steady_clock::now() >= deadline) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

void CFoxFile::Unlock(int64_t offset, int64_t length) {
    if (m_fd >= 0) SetLock(m_fd, F_OFD_SETLK, F_UNLCK, offset, length);
}

bool CFoxFile::HeldElsewhere(int64_t offset, int64_t length) {
    if (m_fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;
    return ::fcntl(m_fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

LockResult CFoxFile::ShareLock(bool exclusive) {
    if (m_fd < 0) return LockResult::Failed;
    int r;
    do {
        r = ::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return LockResult::Ok;
    return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
}

void CFoxFile::ShareUnlock() {
    if (m_fd >= 0) ::flock(m_fd, LOCK_UN);
}

bool CreateFileWith(const std::string& path, const void* data, size_t size, const char* what, const char* header,
                    int& code, std::string& why) {
    CFoxFile f;
    int err = 0;
    if (!f.Create(path, &err)) {
        code = FOXERR_OPEN;
        why = std::string("cannot create ") + what + " (" + sysreason::Text(err) + ")";
        return false;
    }
    if (!f.WriteAt(0, data, size)) {
        code = FOXERR_WRITE;
        why = std::string("cannot write ") + header;
        return false;
    }
    return true;
}

CFoxLockGuard::CFoxLockGuard(CFoxFile* file, int64_t offset, bool exclusive) : m_file(file), m_offset(offset) {
    if (m_file) m_ok = m_file->WaitLock(offset, 1, exclusive);
}

CFoxLockGuard::~CFoxLockGuard() {
    if (m_file && m_ok) m_file->Unlock(m_offset, 1);
}

}  // namespace fox
