// RIFF WAVE files with plain file I/O: a reader that walks the chunks the way
// the file players need them, a writer for the sound-card recorder, and the
// loader of 8-bit voice messages.
//
// A WAV file is "RIFF" <size> "WAVE" followed by chunks, each a 4-byte id, a
// 32-bit little-endian size and its data, padded to an even length. The reader
// needs a "fmt " chunk and, after it, a "data" chunk; other chunks are skipped.
// Positions are byte positions in the file; reads never leave the data chunk.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/sound/SoundDevice.h"

class CWavReader {
public:
    // What went wrong in Open; each has the players' English message.
    enum Error { kOk = 0, kCannotOpen, kNoRiff, kNoFmt, kBadChunk, kNoData };
    static const char* ErrorText(Error e);

    CWavReader() = default;
    ~CWavReader() { Close(); }
    CWavReader(const CWavReader&) = delete;
    CWavReader& operator=(const CWavReader&) = delete;

    // Opens the file (the path as given) and finds its format and data chunk;
    // on an error the file is closed again.
    Error Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    const WaveFormat& Format() const { return m_format; }
    // Where the samples start, how many bytes they take (cut to what the file holds).
    int64_t DataStart() const { return m_dataStart; }
    int64_t DataSize() const { return m_dataSize; }
    int64_t DataEnd() const { return m_dataStart + m_dataSize; }

    // The current position in the file.
    int64_t Tell() const { return m_pos; }
    // Reads up to `n` bytes of the data chunk at the current position: the bytes
    // read, 0 at the end of the data, -1 on a read error.
    long Read(uint8_t* buffer, size_t n);
    // Moves to a file position, kept inside the data chunk (a position before it
    // goes to its start, one after it to its end) and on a sample boundary.
    void SeekTo(int64_t position);

private:
    std::FILE* m_file = nullptr;
    WaveFormat m_format;
    int64_t m_dataStart = 0;
    int64_t m_dataSize = 0;
    int64_t m_pos = 0;
};

// Writes a WAV file whose sizes are known only at the end: the header with a
// "fmt " chunk of 18 + extra-size bytes, then the data; Close writes the sizes
// (and the pad byte of an odd data length).
class CWavWriter {
public:
    CWavWriter() = default;
    ~CWavWriter() { Close(); }
    CWavWriter(const CWavWriter&) = delete;
    CWavWriter& operator=(const CWavWriter&) = delete;

    // Creates (replaces) the file and writes the header; false when it cannot be created.
    bool Create(const std::string& path, const WaveFormat& format);
    // Appends sample bytes; false on a failed write (what was written is kept).
    bool Write(const uint8_t* data, size_t n);
    // Writes the final sizes and closes; false when that failed.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    uint32_t DataBytes() const { return m_dataBytes; }

private:
    std::FILE* m_file = nullptr;
    int64_t m_dataSizePos = 0;  // where the data chunk's size goes
    uint32_t m_dataBytes = 0;
};

// Reads the samples of a voice message: a PCM mono WAV file of 8 bits a sample.
// On failure `error` (when given) says why in English and `samples` is empty.
bool ReadVoiceMessage(const std::string& path, std::vector<uint8_t>& samples, std::string* error = nullptr);
