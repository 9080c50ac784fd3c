/*
 * Converts a recording of packed sample groups into a mono 12000-samples-a-second PCM WAV file of
 * 8- or 16-bit samples. The sample count comes from the file length less the header, and a WAV
 * header for it is written first. The samples are then read piece by piece, each whole group
 * unpacked into an output piece that is written whenever it fills. When fewer samples arrive than
 * promised, the header is rewritten with the count converted.
 */
#include "engine/PukToWav.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "engine/PukHeader.h"
#include "platform/PathResolver.h"

namespace {

// Little-endian, as WAV fields are stored.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// With these, a read piece holds whole groups and a full output piece is reached by exact equality
// for either sample width.
static_assert(kPukConvertPiece % kPukGroupBytes == 0, "a piece holds whole groups");
static_assert(kPukConvertPiece % (kPukGroupSamples * 2) == 0, "an output piece holds whole groups");

}  // namespace

// Fills bytes 0 to 57: an 18-byte fmt chunk, a fact chunk with the sample count and the data chunk
// header; the RIFF size adds 50 to the data bytes, so 1000 two-byte samples give 2000 data bytes
// and a RIFF size of 2050.
void BuildWavHeader(uint8_t out[kWavHeaderSize], uint32_t samples, int bytesPerSample) {
    const uint32_t b = static_cast<uint32_t>(bytesPerSample);
    const uint32_t dataBytes = samples * b;
    std::memcpy(out + 0, "RIFF", 4);
    Put32(out + 4, dataBytes + 50);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    Put32(out + 16, 18);
    Put16(out + 20, 1);                // PCM
    Put16(out + 22, 1);                // mono
    Put32(out + 24, 12000);            // samples a second
    Put32(out + 28, 12000 * b);        // bytes a second
    Put16(out + 32, static_cast<uint16_t>(b));      // block align
    Put16(out + 34, static_cast<uint16_t>(8 * b));  // bits a sample
    Put16(out + 36, 0);                // extra size
    std::memcpy(out + 38, "fact", 4);
    Put32(out + 42, 4);
    Put32(out + 46, samples);
    std::memcpy(out + 50, "data", 4);
    Put32(out + 54, dataBytes);
}

bool WriteWavHeader(std::FILE* f, uint32_t samples, int bytesPerSample) {
    uint8_t hdr[kWavHeaderSize];
    BuildWavHeader(hdr, samples, bytesPerSample);
    return f && std::fwrite(hdr, 1, sizeof(hdr), f) == sizeof(hdr);
}

bool ConvertPukToWav(const std::string& source, const std::string& destination, int bytesPerSample,
                     PukLayout layout, PukConvertResult* result) {
    if (result) *result = PukConvertResult();
    if (bytesPerSample != 1 && bytesPerSample != 2) return false;
    FilePtr in(std::fopen(source.c_str(), "rb"));
    if (!in) return false;
    struct stat st;
    if (fstat(fileno(in.get()), &st) != 0) return false;
    const int64_t length = st.st_size;

    size_t headerLength = kPukHeaderSize;
    // Detect lets the first 8 bytes choose the header length; otherwise the current header size is
    // used.
    if (layout == PukLayout::Detect) {
        char first[8] = {};
        size_t got = std::fread(first, 1, sizeof(first), in.get());
        headerLength = PukHeaderLength(first, got);
    }
    const uint32_t total = PukSampleCount(length, headerLength);

    FilePtr out(std::fopen(destination.c_str(), "wb"));
    if (!out) return false;
    bool ok = WriteWavHeader(out.get(), total, bytesPerSample);

    std::unique_ptr<uint8_t[]> inBuf(new uint8_t[kPukConvertPiece]);
    std::unique_ptr<uint8_t[]> outBuf(new uint8_t[kPukConvertPiece]);
    size_t outFill = 0;
    uint32_t left = total;
    if (total > 0 && fseeko(in.get(), static_cast<off_t>(headerLength), SEEK_SET) != 0) left = 0;
    const size_t groupOut = kPukGroupSamples * static_cast<size_t>(bytesPerSample);
    while (ok && left > 0) {
        size_t got = std::fread(inBuf.get(), 1, kPukConvertPiece, in.get());
        size_t groups = got / kPukGroupBytes;
        if (groups == 0) break;
        // Caps the groups at what is left of the promised count, so no samples past it are
        // written.
        if (groups > left / kPukGroupSamples) groups = left / kPukGroupSamples;
        const uint8_t* g = inBuf.get();
        for (size_t i = 0; i < groups; ++i, g += kPukGroupBytes) {
            if (bytesPerSample == 1)
                PukGroupTo8(g, outBuf.get() + outFill);
            else
                PukGroupTo16(g, outBuf.get() + outFill);
            outFill += groupOut;
            if (outFill == kPukConvertPiece) {
                ok = std::fwrite(outBuf.get(), 1, outFill, out.get()) == outFill;
                outFill = 0;
                if (!ok) break;
            }
        }
        left -= static_cast<uint32_t>(groups * kPukGroupSamples);
        // A short read means end of file: its groups are converted, then the loop stops.
        if (got < kPukConvertPiece) break;
    }
    if (ok && outFill > 0) ok = std::fwrite(outBuf.get(), 1, outFill, out.get()) == outFill;

    // Total 12000 with 8000 converted leaves left at 4000 and written at 8000, and the header is
    // rewritten for 8000.
    const uint32_t written = total - left;
    if (ok && written != total) {
        // The recording gave less than its length promised: the header tells what is there.
        ok = fseeko(out.get(), 0, SEEK_SET) == 0 && WriteWavHeader(out.get(), written, bytesPerSample);
    }
    // The file is closed even after a failure, and a failing fclose also fails the conversion,
    // since buffered data is flushed there.
    ok = (std::fclose(out.release()) == 0) && ok;
    if (result) {
        result->headerLength = headerLength;
        result->samples = written;
    }
    return ok;
}

bool ExportPukToWav(int bytesPerSample, const std::string& source, const std::string& destination) {
    return ConvertPukToWav(path::Resolve(source), path::Resolve(destination), bytesPerSample, PukLayout::Current);
}
