#include "engine/sound/PukToWav.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/lines/PukHeader.h"
#include "engine/sound/ByteOrder.h"
#include "platform/PathResolver.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using le::Put16;
using le::Put32;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Bytes the vector code may read past the last group of a piece.
constexpr size_t kReadSlack = 16;

// Groups into 16-bit samples, as PukGroupTo16 does one group: the plain loop,
// and on x86-64 processors with SSSE3 two groups a step (the 16-bit conversion
// spends most of its own time here). `in` must have kReadSlack readable bytes
// after its last group.
void GroupsTo16Plain(const uint8_t* in, size_t groups, uint8_t* out) {
    for (size_t j = 0; j < groups; ++j) PukGroupTo16(in + j * kPukGroupBytes, out + j * 8);
}

#if defined(__x86_64__)
__attribute__((target("ssse3"))) void GroupsTo16Ssse3(const uint8_t* in, size_t groups, uint8_t* out) {
    // Two groups h0 h1 h2 h3 l | h4 h5 h6 h7 l' in 16-bit lanes: high byte h ^ 0x80,
    // low byte the lane's two bits of l at the top (l × 4^k keeps them at bits 7-6).
    const __m128i highBytes = _mm_setr_epi8(-1, 0, -1, 1, -1, 2, -1, 3, -1, 5, -1, 6, -1, 7, -1, 8);
    const __m128i lowBytes = _mm_setr_epi8(4, -1, 4, -1, 4, -1, 4, -1, 9, -1, 9, -1, 9, -1, 9, -1);
    const __m128i shifts = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
    const __m128i topBits = _mm_set1_epi16(0x00C0);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    size_t j = 0;
    for (; j + 2 <= groups; j += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j * kPukGroupBytes));
        const __m128i h = _mm_xor_si128(_mm_shuffle_epi8(v, highBytes), flip);
        const __m128i l = _mm_and_si128(_mm_mullo_epi16(_mm_shuffle_epi8(v, lowBytes), shifts), topBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * 8), _mm_or_si128(h, l));
    }
    GroupsTo16Plain(in + j * kPukGroupBytes, groups - j, out + j * 8);
}
#endif

void GroupsTo16(const uint8_t* in, size_t groups, uint8_t* out) {
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        GroupsTo16Ssse3(in, groups, out);
        return;
    }
#endif
    GroupsTo16Plain(in, groups, out);
}

static_assert(kPukConvertPiece % kPukGroupBytes == 0, "a piece holds whole groups");
static_assert(kPukConvertPiece % (kPukGroupSamples * 2) == 0, "an output piece holds whole groups");

}  // namespace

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
    PukConvertResult local;
    PukConvertResult& res = result ? *result : local;
    res = PukConvertResult();
    if (bytesPerSample != 1 && bytesPerSample != 2) {
        res.status = PukConvertResult::kBadSampleSize;
        return false;
    }
    FilePtr in(std::fopen(source.c_str(), "rb"));
    struct stat st;
    if (!in || fstat(fileno(in.get()), &st) != 0) {
        res.status = PukConvertResult::kSourceNotOpened;
        return false;
    }
    const int64_t length = st.st_size;

    size_t headerLength = kPukHeaderSize;
    if (layout == PukLayout::Detect) {
        char first[8] = {};
        size_t got = std::fread(first, 1, sizeof(first), in.get());
        headerLength = PukHeaderLength(first, got);
    }
    const uint32_t total = PukSampleCount(length, headerLength);

    res.headerLength = headerLength;
    FilePtr out(std::fopen(destination.c_str(), "wb"));
    if (!out) {
        res.status = PukConvertResult::kCannotCreate;
        return false;
    }
    bool ok = WriteWavHeader(out.get(), total, bytesPerSample);

    std::unique_ptr<uint8_t[]> inBuf(new uint8_t[kPukConvertPiece + kReadSlack]());
    std::unique_ptr<uint8_t[]> outBuf(new uint8_t[kPukConvertPiece]);
    size_t outFill = 0;
    uint32_t left = total;
    if (total > 0 && fseeko(in.get(), static_cast<off_t>(headerLength), SEEK_SET) != 0) left = 0;
    const size_t groupOut = kPukGroupSamples * static_cast<size_t>(bytesPerSample);
    while (ok && left > 0) {
        size_t got = std::fread(inBuf.get(), 1, kPukConvertPiece, in.get());
        size_t groups = got / kPukGroupBytes;
        if (groups == 0) break;
        if (groups > left / kPukGroupSamples) groups = left / kPukGroupSamples;
        const uint8_t* g = inBuf.get();
        for (size_t i = 0; ok && i < groups;) {
            // As many groups as the output buffer has room for, in one tight loop.
            size_t run = std::min(groups - i, (kPukConvertPiece - outFill) / groupOut);
            uint8_t* o = outBuf.get() + outFill;
            if (bytesPerSample == 1) {
                for (size_t j = 0; j < run; ++j, g += kPukGroupBytes, o += 4) PukGroupTo8(g, o);
            } else {
                GroupsTo16(g, run, o);
                g += run * kPukGroupBytes;
            }
            i += run;
            outFill += run * groupOut;
            if (outFill == kPukConvertPiece) {
                ok = std::fwrite(outBuf.get(), 1, outFill, out.get()) == outFill;
                outFill = 0;
            }
        }
        left -= static_cast<uint32_t>(groups * kPukGroupSamples);
        if (got < kPukConvertPiece) break;
    }
    if (ok && outFill > 0) ok = std::fwrite(outBuf.get(), 1, outFill, out.get()) == outFill;

    const uint32_t written = total - left;
    if (ok && written != total) {
        // The recording gave less than its length promised: the header tells what is there.
        ok = fseeko(out.get(), 0, SEEK_SET) == 0 && WriteWavHeader(out.get(), written, bytesPerSample);
    }
    ok = (std::fclose(out.release()) == 0) && ok;
    res.samples = written;
    if (!ok) res.status = PukConvertResult::kWriteFailed;
    return ok;
}

bool ExportPukToWav(int bytesPerSample, const std::string& source, const std::string& destination) {
    return ConvertPukToWav(path::Resolve(source), path::Resolve(destination), bytesPerSample, PukLayout::Current);
}
