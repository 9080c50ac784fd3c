// Conversion rate of ExportPukToWav for a one-hour recording, next to the rate of
// a plain file copy of the same file in the same run.
//
// The recording is one hour of packed samples (12000 a second, 5 bytes for 4:
// 54 MB) behind its 340-byte header, written to a temporary folder. Each
// measurement is the best of a few runs; rates are megabytes of the recording
// read a second (1 MB = 10^6 bytes). The plain copy reads and writes the file in
// pieces of the converters' size (256000 bytes); the kernel's own copy is shown
// for reference. Every run writes a new file.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "engine/sound/PukToWav.h"

namespace {

double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One timing of `fn` after `target` is removed, so that every run writes a new
// file (replacing one by truncation makes the file system flush it at the close,
// which would time the disk rather than the program).
double TimeNewFile(const std::string& target, const std::function<void()>& fn) {
    std::filesystem::remove(target);
    return Seconds(fn);
}

bool PlainCopy(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in && out;
    std::vector<char> buf(kPukConvertPiece);
    while (ok) {
        size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0) break;
        ok = std::fwrite(buf.data(), 1, n, out) == n;
    }
    if (in) std::fclose(in);
    if (out) ok = std::fclose(out) == 0 && ok;
    return ok;
}

}  // namespace

int main() {
    testutil::TempDir dir;
    const std::string src = dir / "hour.puk";
    const size_t bodyBytes = 3600u * 12000u / 4u * 5u;  // one hour of packed samples
    {
        std::FILE* f = std::fopen(src.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", src.c_str());
            return 1;
        }
        PukHeader h = PukHeader::MakeNew();
        h.duration = 3600;
        WritePukHeader(f, h);
        std::mt19937 rng(1);
        std::vector<uint8_t> piece(kPukConvertPiece);
        for (auto& b : piece) b = static_cast<uint8_t>(rng());
        for (size_t done = 0; done < bodyBytes; done += piece.size())
            std::fwrite(piece.data(), 1, std::min(piece.size(), bodyBytes - done), f);
        std::fclose(f);
    }
    const double mb = static_cast<double>(kPukHeaderSize + bodyBytes) / 1e6;
    const int runs = 9;
    bool ok = PlainCopy(src, dir / "warm.bin");  // brings the recording into the page cache

    const std::string copyDst = dir / "copy.bin", wav1 = dir / "out8.wav", wav2 = dir / "out16.wav";
    const std::string kernelDst = dir / "kcopy.bin";
    // The measurements take turns, so that a change in the machine's load meets all
    // of them alike; each keeps its best time.
    double tCopy = 1e30, tKernel = 1e30, t8 = 1e30, t16 = 1e30;
    for (int r = 0; r < runs; ++r) {
        tCopy = std::min(tCopy, TimeNewFile(copyDst, [&] { ok = PlainCopy(src, copyDst) && ok; }));
        tKernel = std::min(tKernel, TimeNewFile(kernelDst, [&] { std::filesystem::copy_file(src, kernelDst); }));
        t8 = std::min(t8, TimeNewFile(wav1, [&] { ok = ExportPukToWav(1, src, wav1) && ok; }));
        t16 = std::min(t16, TimeNewFile(wav2, [&] { ok = ExportPukToWav(2, src, wav2) && ok; }));
    }
    const double copyRate = mb / tCopy;
    std::printf("one-hour recording: %.1f MB (%zu samples)\n", mb, static_cast<size_t>(bodyBytes / 5 * 4));
    std::printf("plain file copy (256000-byte pieces): %8.1f MB/s\n", copyRate);
    std::printf("kernel file copy (reference):         %8.1f MB/s\n", mb / tKernel);
    std::printf("ExportPukToWav, 1 byte a sample:      %8.1f MB/s  (%.2f of the copy rate, %.0f ms)\n", mb / t8,
                (mb / t8) / copyRate, t8 * 1000);
    std::printf("ExportPukToWav, 2 bytes a sample:     %8.1f MB/s  (%.2f of the copy rate, %.0f ms)\n", mb / t16,
                (mb / t16) / copyRate, t16 * 1000);
    std::printf("goal: at least 0.50 of the copy rate -> %s\n",
                (mb / t8 >= copyRate / 2 && mb / t16 >= copyRate / 2) ? "met" : "NOT met");
    if (!ok) {
        std::fprintf(stderr, "a conversion or copy failed\n");
        return 1;
    }
    return 0;
}
