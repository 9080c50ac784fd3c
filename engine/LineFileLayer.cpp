/*
 * Routes a line's file operations through a replaceable layer: LineFileLayer() gives the layer
 * last installed by SetLineFileLayer, or a built-in layer that goes straight to the disk helpers,
 * close and std::rename.
 */
#include "engine/LineFileLayer.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "engine/LineFiles.h"

namespace {
ILineFileLayer g_DiskLayer;
// Atomic, so a layer can be swapped while other threads look it up; nullptr selects the disk
// layer.
std::atomic<ILineFileLayer*> g_pLayer{nullptr};
}  // namespace

int ILineFileLayer::CreateRecording(std::string& path, std::string& relPath) {
    return CreateRecordingFile(path, relPath);
}

int ILineFileLayer::CreateReplacing(const std::string& path) { return CreateReplacingFile(path); }

bool ILineFileLayer::Write(int fd, const void* data, size_t n, int64_t offset) { return WriteAll(fd, data, n, offset); }

void ILineFileLayer::Close(int fd) {
    if (fd >= 0) ::close(fd);
}

bool ILineFileLayer::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// On a failed read out is left empty; otherwise it is trimmed to the bytes actually read.
bool ILineFileLayer::Read(const std::string& path, std::vector<uint8_t>& out, int max) {
    out.resize(static_cast<size_t>(max));
    const int n = ReadFileBytes(path, out.data(), max);
    if (n < 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(n));
    out.shrink_to_fit();
    return true;
}

ILineFileLayer& LineFileLayer() {
    ILineFileLayer* p = g_pLayer.load();
    return p ? *p : g_DiskLayer;
}

ILineFileLayer* SetLineFileLayer(ILineFileLayer* layer) { return g_pLayer.exchange(layer); }
