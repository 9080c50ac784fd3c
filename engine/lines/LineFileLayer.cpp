/*
 * The default layer does its disk work by passing calls on to the LineFiles functions and POSIX
 * calls. An atomic pointer holds an installed override, and a static disk layer serves while that
 * pointer is null.
 */
#include "engine/lines/LineFileLayer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "engine/lines/LineFiles.h"
#include "platform/FileSys.h"

namespace {
ILineFileLayer g_DiskLayer;
std::atomic<ILineFileLayer*> g_pLayer{nullptr};
}  // namespace

int ILineFileLayer::CreateRecording(std::string& path, std::string& relPath) {
    return CreateRecordingFile(path, relPath);
}

int ILineFileLayer::CreateReplacing(const std::string& path) { return CreateReplacingFile(path); }

bool ILineFileLayer::Write(int fd, const void* data, size_t n, int64_t offset) { return WriteAll(fd, data, n, offset); }

// A negative descriptor fails here without a system call.
bool ILineFileLayer::Sync(int fd) { return fd >= 0 && ::fdatasync(fd) == 0; }

void ILineFileLayer::Close(int fd) {
    if (fd >= 0) ::close(fd);
}

bool ILineFileLayer::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ILineFileLayer::Read(const std::string& path, std::vector<uint8_t>& out, int max) {
    // A negative max reads nothing.
    return fsys::ReadFileStart(path, static_cast<size_t>(std::max(max, 0)), out);
}

ILineFileLayer& LineFileLayer() {
    ILineFileLayer* p = g_pLayer.load();
    return p ? *p : g_DiskLayer;
}

// The exchange hands back the previous layer, so a test can reinstall it when it is done.
ILineFileLayer* SetLineFileLayer(ILineFileLayer* layer) { return g_pLayer.exchange(layer); }
