// A small disk of its own (tmpfs) mounted on a folder while it lives, with the
// folder's files copied onto it; the super-user's only, and not everywhere
// (Why() says why not). Fill() takes its free space, Free() gives it back, as
// a disk that fills for a while does.
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "TestUtil.h"

namespace testutil {

class SmallDisk {
public:
    SmallDisk(const std::string& folder, size_t bytes) : m_folder(folder) {
        if (::geteuid() != 0) {
            m_why = "only the super-user mounts the small disk this needs";
            return;
        }
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path());
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    ("size=" + std::to_string(bytes) + ",mode=0755").c_str()) != 0) {
            m_why = std::string("no small disk can be mounted here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        for (const auto& [name, data] : files) WriteFile(folder + "/" + name, data);
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Empty when the disk is mounted; otherwise why a test cannot have it.
    const std::string& Why() const { return m_why; }
    const std::string& Folder() const { return m_folder; }
    uint64_t Free() const {
        struct statvfs sv;
        return ::statvfs(m_folder.c_str(), &sv) == 0 ? static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize : 0;
    }
    // Takes all free space but `left` bytes (a file "filler" holds it, made
    // anew); false when the disk has less than that free or the filler could
    // not be written. A program writing on the disk meanwhile may take or give
    // back a page: the filler follows what is free until the disk refuses it
    // (left 0) or `left` bytes or fewer are free.
    bool Fill(uint64_t left = 0) {
        Release();
        if (Free() < left) return false;
        const int fd = ::open((m_folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, '\0');
        bool ok = true;
        for (uint64_t free = Free(); ok && free > left; free = Free()) {
            const size_t part = static_cast<size_t>(std::min<uint64_t>(free - left, block.size()));
            const ssize_t w = ::write(fd, block.data(), part);
            if (w < 0 && errno == ENOSPC && left == 0) break;  // full
            ok = w == static_cast<ssize_t>(part);
        }
        ::close(fd);
        return ok;
    }
    // Gives back what Fill took.
    void Release() { ::unlink((m_folder + "/filler").c_str()); }

private:
    std::string m_folder;
    std::string m_why;
    bool m_mounted = false;
};

}  // namespace testutil
