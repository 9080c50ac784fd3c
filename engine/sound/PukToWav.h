// Recordings (".puk") converted to WAV files, and the fixed 58-byte WAV header
// written in front of every converted recording.
//
// The converted file is RIFF PCM mono at 12000 samples a second with 1 byte a
// sample (the high 8 bits of each 10-bit sample, 128 = silence) or 2 bytes a
// sample ((value − 512) × 64, signed, little-endian). Its header has a "fmt "
// chunk of 18 bytes and a "fact" chunk with the sample count:
//
//   0 "RIFF"   4 n×b+50   8 "WAVEfmt "   16 18   20 1 (PCM)   22 1 (mono)
//   24 12000   28 12000×b   32 b   34 8×b   36 0   38 "fact"   42 4   46 n
//   50 "data"   54 n×b   58 the samples
//
// ExportPukToWav is the application's converter (the programs' application
// objects forward to it); the viewer's converter is ConvertPukToWav with the
// header layout detected, since the viewer also reads the older 180-byte layout.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr size_t kWavHeaderSize = 58;
// Bytes read and written at a time by the converters (a multiple of 5, so a
// group never straddles two pieces, and of 8, so output pieces hold whole groups).
constexpr size_t kPukConvertPiece = 256000;

// The 58-byte header for `samples` samples of `bytesPerSample` (1 or 2) bytes.
void BuildWavHeader(uint8_t out[kWavHeaderSize], uint32_t samples, int bytesPerSample);
// Writes that header at the file's current position; false on a failed write.
bool WriteWavHeader(std::FILE* f, uint32_t samples, int bytesPerSample);

enum class PukLayout {
    Current,  // the 340-byte header, always
    Detect,   // 340 or 180 bytes by byte 7 of the file
};

struct PukConvertResult {
    enum Status {
        kOk = 0,
        kSourceNotOpened,   // the recording did not open: nothing was written
        kBadSampleSize,     // bytesPerSample not 1 or 2: nothing was written
        kCannotCreate,      // the WAV file could not be created
        kWriteFailed,       // a write to the WAV file failed
    };
    Status status = kOk;
    size_t headerLength = 0;  // header bytes skipped in the recording
    uint32_t samples = 0;     // samples written (and counted in the WAV header)
};

// Converts a recording into a WAV file with 1 or 2 bytes a sample (paths as
// given). The sample count is taken from the file length: whole 5-byte groups
// after the header, 0 for a file not longer than its header (the WAV file then
// has its header only). An existing destination is replaced. False, and nothing
// written, when the recording does not open or bytesPerSample is not 1 or 2;
// false when the destination cannot be created or a write fails. Should the
// recording give fewer bytes than its length promised, the header is rewritten
// with the samples actually written.
bool ConvertPukToWav(const std::string& source, const std::string& destination, int bytesPerSample,
                     PukLayout layout = PukLayout::Current, PukConvertResult* result = nullptr);

// The application's converter: a recording of the 340-byte layout into a WAV file
// with 1 or 2 bytes a sample. Paths are written as the programs write them
// (backslashes allowed) and resolved. Reports nothing; the result says whether
// the WAV file was written.
bool ExportPukToWav(int bytesPerSample, const std::string& source, const std::string& destination);
