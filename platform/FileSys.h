// Files and folders as the programs see them: Windows-style attributes mapped
// onto Linux, folder listings sorted by name without regard to case, the drive
// type and free space of the data root, and copies, moves and deletions that
// never overwrite or remove more than asked.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace fsys {

constexpr unsigned FILE_ATTRIBUTE_READONLY = 0x01;
constexpr unsigned FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr unsigned FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr unsigned FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr unsigned INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Read-only: the owner-write bit is clear. Hidden: the name starts with ".".
// Directory: a folder. Archive: a regular file that is neither read-only nor hidden.
unsigned GetFileAttributes(const std::string& path);
bool SetReadOnly(const std::string& path, bool readOnly);

bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
int64_t FileSize(const std::string& path);  // -1 when missing
std::time_t ModifiedTime(const std::string& path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;
    int64_t size = 0;
    std::time_t modified = 0;
    unsigned attributes = 0;
    bool isRegular = false;  // a regular file (never a link with ListDirNoFollow)
    bool isLink = false;     // ListDirNoFollow only: a symbolic link, whether or not it leads anywhere
    // ListDirNoFollow only: for a link, why it cannot be followed (the errno:
    // ENOENT leads nowhere, ELOOP loops); 0 when it leads to something.
    int linkError = 0;
    // ListDirNoFollow with `error` only: the entry could not be looked at (its
    // lstat failed with this errno, in a folder that can be entered), so no
    // flag but its name tells anything; 0 when it was.
    int lookError = 0;
};

// The entries of a folder ("." and ".." left out) whose names match the wildcard
// pattern ("*", "?", case-insensitive), sorted by name without regard to case.
// Links are followed: an entry describes what it leads to, and a link that
// leads nowhere is left out.
std::vector<DirEntry> ListDir(const std::string& folder, const std::string& pattern = "*");
// The same entries, each describing itself: a link (also one leading nowhere)
// is listed with isLink set, isDirectory telling whether it leads to a folder,
// isRegular clear; pipes, sockets and devices have neither flag.
std::vector<DirEntry> ListDirNoFollow(const std::string& folder, const std::string& pattern = "*");
// The same, telling whether the listing is whole: `error` is 0 when every
// entry was read, otherwise the errno of the first failure of the folder (it
// does not open, its entries cannot be read, or it may be listed but not
// entered). The entries that could be read are returned all the same. An
// entry that cannot be looked at in a folder that can be entered (a mount
// point whose disk went away) is no failure of the folder: it is listed with
// lookError set.
std::vector<DirEntry> ListDirNoFollow(const std::string& folder, const std::string& pattern, int& error);
// Makes the look at an entry of a listing fail (tests): for a path for which
// `failure` gives an errno, the entry is taken as one whose lstat failed so;
// 0 looks as usual. An empty function ends it.
void SetLookFailure(std::function<int(const std::string&)> failure);
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Drive types as the programs know them.
constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_NO_ROOT_DIR = 1;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

// Network file systems are remote, iso9660 and udf are CD-ROMs, ramfs is a RAM
// disk, a block device with its removable flag is removable, everything else
// (tmpfs included) is fixed; a path that does not exist has no root.
int GetDriveType(const std::string& path);
// Replaces the classification (tests); an empty function restores the real one.
void SetDriveTypeClassifier(std::function<int(const std::string&)> classifier);

// Free bytes available to the caller and total bytes of the file system of `path`.
bool GetDiskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes);

bool CreateDirectory(const std::string& path);        // one level; true when it exists afterwards
bool CreateDirectories(const std::string& path);      // all levels
// A copy that must not overwrite fails when the target exists; one that may
// replaces the target (removed first).
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
// Rename, falling back to copy-and-remove across file systems; never overwrites.
bool MoveFile(const std::string& from, const std::string& to);
// Removes a regular file only (never a folder or a link's target).
bool DeleteRegularFile(const std::string& path);
// Writes the whole file under a temporary name, flushed to the disk, and
// renames it into place (the folder flushed too, so the new name survives a
// power cut). Without `durable` nothing is flushed: a reader still never sees
// half of it (state files rewritten many times a second).
bool WriteFileAtomic(const std::string& path, const std::string& data, bool durable = true);
// Writes all `n` bytes to an open file at its position (or at `offset` when
// it is not negative), again after an interrupted call; false on a short or
// failed write.
bool WriteAll(int fd, const void* data, size_t n, int64_t offset = -1);
// Flushes a folder's entries to the disk (a file created, renamed or removed
// in it survives a power cut); false when that fails.
bool SyncFolder(const std::string& folder);
// Flushes a file's data to the disk; false when it cannot be opened or flushed.
bool SyncFile(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string& data);
// At most `max` bytes from the start of a regular file (never a pipe or a
// device, which could block the caller); false when it does not open or is
// not a regular file. Costs no more memory than the file holds.
bool ReadFileStart(const std::string& path, size_t max, std::vector<uint8_t>& out);

}  // namespace fsys
