// The file operations behind a line's recording and play files, one interface
// so that a test can put a slow or stuck disk under them. The installed layer
// is the real disk unless a test installs another; the recording writer and
// the play-file store are its only users, and neither calls it while a line's
// lock is held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ILineFileLayer {
public:
    virtual ~ILineFileLayer() = default;

    // Creates a recording file exclusively ("_1".."_99" before the extension when
    // taken; `path` and `relPath` get the name created). The descriptor, or -1.
    virtual int CreateRecording(std::string& path, std::string& relPath);
    // Creates (or empties) the file a replacing recording is written to first.
    virtual int CreateReplacing(const std::string& path);
    // Writes all bytes at the position (or at `offset` when not negative).
    virtual bool Write(int fd, const void* data, size_t n, int64_t offset = -1);
    // Flushes the file's data to the disk; false when that fails.
    virtual bool Sync(int fd);
    virtual void Close(int fd);
    virtual bool Rename(const std::string& from, const std::string& to);
    // Reads at most `max` bytes of a file opened for reading only; false when it does not open.
    virtual bool Read(const std::string& path, std::vector<uint8_t>& out, int max);
};

// The installed layer (the real disk while none is installed).
ILineFileLayer& LineFileLayer();
// Installs `layer` (null returns to the real disk); returns the one installed before.
ILineFileLayer* SetLineFileLayer(ILineFileLayer* layer);
