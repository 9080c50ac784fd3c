// A second program for the sharing tests that locks a table the way other xBase
// programs on Linux do: flock() on the whole file for its share mode, and
// process-owned fcntl() byte locks at the record and table-lock offsets.
//
// Usage: fox_lock_helper <action> <file> [record]
//   hold-sh, hold-ex   take flock(LOCK_SH / LOCK_EX) and keep it
//   hold-table         take the whole-table lock (0x77FFFFFF..0x7FFFFFFD) and keep it
//   hold-header        take the header lock (0x7FFFFFFE) an append holds and keep it
//   hold-read          take 0x7FFFFFFE shared (a reader's lock of an index) and keep it
//   hold-rec n         lock record n's byte (0x7FFFFFFE - n) and keep it
//   try-sh, try-ex     try flock(LOCK_SH / LOCK_EX) once
//   try-rec n          try record n's byte lock once
//   write-rec n off hex  under record n's lock, write the bytes `hex` at file
//                      offset `off` (a row changed by a program whose keys differ)
// A "hold" action prints "ready" once it holds the lock and keeps it until its
// standard input ends. Exit status: 0 taken, 10 busy, 2 usage, 3 other failure.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long long kLockBase = 0x7FFFFFFE;
constexpr long long kTableLockSize = 0x07FFFFFF;

int ByteLock(int fd, long long offset, long long length, short type = F_WRLCK) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    if (fcntl(fd, F_SETLK, &fl) == 0) return 0;
    return errno == EAGAIN || errno == EACCES ? 10 : 3;
}

int ShareLock(int fd, bool exclusive) {
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? 10 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s action file [record]\n", argv[0]);
        return 2;
    }
    std::string action = argv[1];
    long long rec = argc > 3 ? std::atoll(argv[3]) : 0;
    int fd = open(argv[2], O_RDWR);
    if (fd < 0) return 3;
    int r;
    if (action == "hold-sh" || action == "try-sh") r = ShareLock(fd, false);
    else if (action == "hold-ex" || action == "try-ex") r = ShareLock(fd, true);
    else if (action == "hold-table") r = ByteLock(fd, kLockBase - kTableLockSize, kTableLockSize);
    else if (action == "hold-header") r = ByteLock(fd, kLockBase, 1);
    else if (action == "hold-read") r = ByteLock(fd, kLockBase, 1, F_RDLCK);
    else if (action == "hold-rec" || action == "try-rec") r = ByteLock(fd, kLockBase - rec, 1);
    else if (action == "write-rec" && argc == 6) {
        r = ByteLock(fd, kLockBase - rec, 1);
        if (r != 0) return r;
        std::string hex = argv[5], bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return pwrite(fd, bytes.data(), bytes.size(), std::atoll(argv[4])) == static_cast<ssize_t>(bytes.size()) ? 0 : 3;
    } else return 2;
    if (r != 0 || action.compare(0, 4, "hold") != 0) return r;
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
