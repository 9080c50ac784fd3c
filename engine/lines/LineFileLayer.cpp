#include "engine/lines/LineFileLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "engine/lines/LineFiles.h"

namespace {
ILineFileLayer g_DiskLayer;
std::atomic<ILineFileLayer*> g_pLayer{nullptr};
}  // namespace

int ILineFileLayer::CreateRecording(std::string& path, std::string& relPath) {
    return CreateRecordingFile(path, relPath);
}

int ILineFileLayer::CreateReplacing(const std::string& path) { return CreateReplacingFile(path); }

bool ILineFileLayer::Write(int fd, const void* data, size_t n, int64_t offset) { return WriteAll(fd, data, n, offset); }

bool ILineFileLayer::Sync(int fd) { return fd >= 0 && ::fdatasync(fd) == 0; }

void ILineFileLayer::Close(int fd) {
    if (fd >= 0) ::close(fd);
}

bool ILineFileLayer::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ILineFileLayer::Read(const std::string& path, std::vector<uint8_t>& out, int max) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Room for what the file holds (up to `max`) and no more: a missing or
    // short file costs no memory.
    struct stat st;
    size_t room = static_cast<size_t>(max);
    if (::fstat(fd, &st) == 0 && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) < room)
        room = static_cast<size_t>(st.st_size);
    out.resize(room);
    size_t total = 0;
    for (;;) {
        if (total == out.size()) {
            // The file grew since it was looked at: read on up to `max`.
            if (out.size() >= static_cast<size_t>(max)) break;
            out.resize(std::min(out.size() + 65536, static_cast<size_t>(max)));
        }
        const ssize_t n = ::read(fd, out.data() + total, out.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(total);
    return true;
}

ILineFileLayer& LineFileLayer() {
    ILineFileLayer* p = g_pLayer.load();
    return p ? *p : g_DiskLayer;
}

ILineFileLayer* SetLineFileLayer(ILineFileLayer* layer) { return g_pLayer.exchange(layer); }
