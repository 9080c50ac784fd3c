// File-and-lock layer of the table engine (bottom layer, used only inside fox/).
//
// One CFoxFile is one open file description. Reads and writes are positional
// (pread/pwrite) and all-or-nothing: a short read or write is a failure, never a
// partial success. Locks are open-file-description byte-range locks
// (F_OFD_SETLK): they belong to this object, not to the process, so two table
// objects on one file conflict with each other exactly as two processes do, and
// closing one object never drops the locks of another.
//
// The lock offsets are those of the FoxPro family for tables with a compound
// index, so that other programs that lock the same way see our locks:
//   record n      1 byte at 0x7FFFFFFE - n        (.dbf)
//   table header  1 byte at 0x7FFFFFFE            (.dbf; held while appending)
//   whole table   0x7FFFFFFE - 0x07FFFFFF .. 0x7FFFFFFD (.dbf; covers every record lock)
//   index         1 byte at 0x7FFFFFFE            (.cdx; shared to read, exclusive to change)
// and, for our own sharing rules, bytes no FoxPro program touches:
//   open mode     1 byte at 0x7FFFFFFF (.dbf): shared by every shared opener,
//                 exclusive for UM_EXCL, so an exclusive open and any other open refuse each other
//   memo space    1 byte at 0x7FFFFFFE (.fpt): held while a memo block is allocated
//   read guard    1 byte at 0x100000000 + n (.dbf, n = record, 0 = header count):
//                 exclusive for the microseconds a record or the count is written,
//                 shared while one is read, so a reader never sees half a write.
//   turnstile     1 byte at 0x100000000 (.cdx): held by a writer while it waits for
//                 the index lock; a reader that finds it held queues there, so
//                 readers that come later wait behind the writer instead of keeping it out.
// Besides the byte locks, xBase engines on Linux mark how they opened a table
// with flock() on the whole file: LOCK_SH for shared use, LOCK_EX for exclusive
// use. ShareLock takes the same mark, so an exclusive opener of any kind and
// every other opener refuse each other.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fox/FileLease.h"

namespace fox {

constexpr int64_t kLockBase = 0x7FFFFFFE;
constexpr int64_t kFileLockSize = 0x07FFFFFF;
constexpr int64_t kOpenModeByte = 0x7FFFFFFF;
constexpr int64_t kReadGuardBase = 0x100000000LL;
constexpr int64_t kIndexTurnstile = 0x100000000LL;

enum class LockResult { Ok, Busy, Failed };

class CFoxFile {
public:
    CFoxFile() = default;
    ~CFoxFile();
    CFoxFile(const CFoxFile&) = delete;
    CFoxFile& operator=(const CFoxFile&) = delete;

    // Opens an existing file. `errnoOut` gets errno on failure.
    bool Open(const std::string& path, bool writable, int* errnoOut = nullptr);
    // Creates (or empties) a file for reading and writing.
    bool Create(const std::string& path, int* errnoOut = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    bool Writable() const { return m_writable; }
    int Fd() const { return m_fd; }

    bool ReadAt(int64_t offset, void* buf, size_t n) const;
    bool WriteAt(int64_t offset, const void* buf, size_t n);
    // The file's length; -1 on failure. Looked at with a system call, except
    // while this object holds the file alone (WatchAlone): then it is the length
    // its own writes left.
    int64_t Size() const;
    bool Truncate(int64_t size);
    // For a file open exclusively for writing: takes the lease that tells when
    // another opens or cuts the file (CFileLease). False without one.
    bool WatchAlone();

    // Byte-range locks of this open file description.
    LockResult TryLock(int64_t offset, int64_t length, bool exclusive);
    // Waits for the lock (only for locks that are held briefly).
    bool WaitLock(int64_t offset, int64_t length, bool exclusive);
    // Tries the lock every `pollMs` until `deadline`: Busy when it is still held
    // elsewhere then (no wait in the kernel, so the caller never waits longer).
    LockResult LockWithin(int64_t offset, int64_t length, bool exclusive,
                          std::chrono::steady_clock::time_point deadline, int pollMs);
    void Unlock(int64_t offset, int64_t length);
    // Whether somebody else holds a lock that a write lock on the range would
    // conflict with (one look, nothing taken).
    bool HeldElsewhere(int64_t offset, int64_t length);
    // The whole-file share mark (flock): shared or exclusive, never waiting.
    LockResult ShareLock(bool exclusive);
    void ShareUnlock();

private:
    int m_fd = -1;
    bool m_writable = false;
    std::string m_path;
    CFileLease m_alone;
    // The length, known while m_alone holds (-1: look at the file).
    mutable int64_t m_size = -1;
};

// Counts every look at a file's length that is a system call (for the
// benchmark's figures and the tests).
uint64_t LengthLooksCounter();

// Creates (or empties) `path` and writes `size` bytes of `data` at its start: a
// new table, memo or index file. On failure `code` is FOXERR_OPEN with "cannot
// create <what> (<reason>)" or FOXERR_WRITE with "cannot write <header>".
bool CreateFileWith(const std::string& path, const void* data, size_t size, const char* what, const char* header,
                    int& code, std::string& why);

// Holds a brief lock (WaitLock) for a scope; does nothing on a null file.
class CFoxLockGuard {
public:
    CFoxLockGuard(CFoxFile* file, int64_t offset, bool exclusive);
    ~CFoxLockGuard();
    bool Ok() const { return m_ok; }
    CFoxLockGuard(const CFoxLockGuard&) = delete;
    CFoxLockGuard& operator=(const CFoxLockGuard&) = delete;

private:
    CFoxFile* m_file;
    int64_t m_offset;
    bool m_ok = true;
};

}  // namespace fox
