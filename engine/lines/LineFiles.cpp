/*
 * Finds names inside folders of the data root, reads prompt and greeting files through read-only
 * descriptors, and creates recording files without overwriting. CreateRecordingFile tries the name
 * first and then numbered variants until it finds a new one. ReadGreetingFile does a bounded read
 * and then uses the packed-sample helpers to produce 8-bit play samples.
 */
#include "engine/lines/LineFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/lines/PukHeader.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace {
constexpr int kMaxSuffix = 99;
constexpr int kMaxGreetingBytes = 1940000;
constexpr mode_t kFileMode = 0644;

// "name.puk" with "_n" before its extension.
std::string WithSuffix(const std::string& name, int n) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    const std::string suffix = txt::Format("_%d", n);
    // Only a dot after the last separator counts as an extension: "20240315\10203001.puk" with 2
    // gives "20240315\10203001_2.puk", while "a.b/name" gives "a.b/name_2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}
}  // namespace

bool ResolveDataFile(const char* folder, const std::string& name, std::string& out) {
    if (name.empty()) return false;
    return path::ResolveInside(g_strRootDir + folder, name, out);
}

std::string NamedRecordingPath(const std::string& name) {
    return path::Resolve(g_strRootDir + "ZVUK") + "/" + name + ".puk";
}

bool FileOpensForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int ReadFileBytes(const std::string& path, uint8_t* buffer, int max) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int total = 0;
    while (total < max) {
        const ssize_t n = ::read(fd, buffer + total, static_cast<size_t>(max - total));
        // A read cut short by a signal is retried; end of file or any other error ends the loop
        // with the bytes read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int>(n);
    }
    ::close(fd);
    return total;
}

void ReadGreetingFile(const std::string& name, std::vector<uint8_t>& out) {
    out.clear();
    std::string path;
    if (!ResolveDataFile(kOpovWaveFolder, name, path)) return;
    // The buffer size caps what is read, so a longer file is cut off after the header plus
    // 1,940,000 bytes.
    std::vector<uint8_t> bytes(kPukHeaderSize + kMaxGreetingBytes);
    const int n = ReadFileBytes(path, bytes.data(), static_cast<int>(bytes.size()));
    if (n <= 0) return;
    // The greeting is a recording: its samples are packed four to a group of five
    // bytes, and only their high bytes are played (the low-bits byte is not sound).
    const size_t header = PukHeaderLength(bytes.data(), static_cast<size_t>(n));
    const uint32_t samples = PukSampleCount(n, header);
    out.resize(samples);
    const uint8_t* group = bytes.data() + header;
    for (uint32_t i = 0; i < samples; i += kPukGroupSamples, group += kPukGroupBytes) PukGroupTo8(group, &out[i]);
}

int CreateRecordingFile(std::string& path, std::string& relPath) {
    for (int n = 0; n <= kMaxSuffix; ++n) {
        const std::string candidate = n == 0 ? path : WithSuffix(path, n);
        // O_EXCL makes creation fail instead of opening an existing file, and O_NOFOLLOW refuses a
        // symbolic link as the last component.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode);
        if (fd >= 0) {
            if (n > 0) {
                path = candidate;
                // The same suffix number goes on the relative name, so both names point to the one
                // file.
                if (!relPath.empty()) relPath = WithSuffix(relPath, n);
            }
            return fd;
        }
        // Only a taken name moves on to the next suffix; any other error gives up at once, as does
        // running past _99.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int CreateReplacingFile(const std::string& path) {
    // Unlike recording creation, O_TRUNC empties a file that already exists; O_NOFOLLOW still
    // refuses a link.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kFileMode);
}

bool WriteAll(int fd, const void* data, size_t n, int64_t offset) { return fsys::WriteAll(fd, data, n, offset); }
