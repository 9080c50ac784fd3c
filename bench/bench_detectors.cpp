// Cost of the signal detectors of one telephone line: nanoseconds per sample with all four
// detectors armed (DTMF, MF caller number, FSK caller number, call-progress tones), each also
// alone, and the share of one core that 128 lines at 12000 samples a second need (goal: under
// 4 %). Allocations while the detectors run are counted through the global operator new and
// must be 0.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/AllocCounter.h"
#include "bench/BenchAudio.h"
#include "engine/detectors/AonDetector.h"
#include "engine/detectors/DtmfDetector.h"
#include "engine/detectors/FskDetector.h"
#include "engine/detectors/KpvDetector.h"

namespace {

using bench::CoreShare;
using bench::kRate;

constexpr int kRepeats = 9;

// One line's detectors, armed as during a ring (FSK), a number request (MF), keyed digits (DTMF)
// and a call in progress (call-progress tones).
struct LineDetectors {
    CDtmfDetector dtmf;
    CAonDetector aon;
    CFskDetector fsk;
    CKpvDetector kpv;

    void Arm() {
        dtmf.Reset();
        aon.Reset();
        fsk.Reset();
        fsk.m_bActive = true;
        kpv.Reset();
        kpv.m_nGapLimit = 5 * CKpvDetector::kBlocksPerSecond;
        kpv.m_bArmed = 1;
    }
};

enum class Which { All, Dtmf, Aon, Fsk, Kpv };

long RunOnce(LineDetectors& d, const std::vector<uint16_t>& samples, Which which) {
    long sink = 0;
    int sampleOfFrame = 0;
    for (uint16_t v : samples) {
        const int high = v >> 2;
        const int low = v & 3;
        if (which == Which::All || which == Which::Dtmf) {
            d.dtmf.AddSample(static_cast<int8_t>(high - 128));
            sink += d.dtmf.Detect();
        }
        if (which == Which::All || which == Which::Aon) {
            d.aon.AddSample(static_cast<int8_t>(high - 128));
            d.aon.AppendSymbol(d.aon.Detect());
        }
        if ((which == Which::All || which == Which::Fsk) && d.fsk.m_bActive) {
            d.fsk.AddSample(((high << 8) | (low << 6)) - 32768);
        }
        if (which == Which::All || which == Which::Kpv) d.kpv.AddSample(high - 127);
        // Once an input frame (50 samples) the dialler asks for the dial tone and the busy cadence.
        if (++sampleOfFrame == 50) {
            sampleOfFrame = 0;
            if (which == Which::All || which == Which::Kpv) sink += d.kpv.CheckTone() + d.kpv.IsBusy();
            // The line looks for a caller number; the receiver is armed again to stay busy.
            if ((which == Which::All || which == Which::Fsk) && d.fsk.IsComplete()) {
                d.fsk.Reset();
                d.fsk.m_bActive = true;
            }
        }
    }
    return sink + static_cast<long>(d.aon.m_strSymbols.size()) + d.fsk.BitCount();
}

// Best of kRepeats runs, in nanoseconds per sample.
double Measure(LineDetectors& d, const std::vector<uint16_t>& samples, Which which, long& sink) {
    double best = 1e30;
    for (int r = 0; r < kRepeats; ++r) {
        d.Arm();
        const auto t0 = std::chrono::steady_clock::now();
        sink += RunOnce(d, samples, which);
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / samples.size();
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main() {
    const std::vector<int> audio = bench::BusyLineAudio();
    std::vector<uint16_t> samples;
    for (int s : audio) samples.push_back(bench::ToRecorder(s));

    const std::vector<uint16_t> silence(samples.size(), 512);  // digital silence: the filters decay
    auto* line = new LineDetectors;
    long sink = 0;
    Measure(*line, samples, Which::All, sink);  // warm up

    g_allocations = 0;
    g_counting = true;
    const double all = Measure(*line, samples, Which::All, sink);
    const double dtmf = Measure(*line, samples, Which::Dtmf, sink);
    const double aon = Measure(*line, samples, Which::Aon, sink);
    const double fsk = Measure(*line, samples, Which::Fsk, sink);
    const double kpv = Measure(*line, samples, Which::Kpv, sink);
    const double allSilent = Measure(*line, silence, Which::All, sink);
    g_counting = false;
    const long allocations = g_allocations.load();

    std::printf("FSK filters with AVX2 vectors:   %s\n", CFskDetector::WideVectorsAvailable() ? "yes" : "no");
    std::printf("samples per run:                 %zu (%.1f s of line audio)\n", samples.size(),
                samples.size() / double(kRate));
    std::printf("one line, all four detectors:    %6.2f ns/sample\n", all);
    std::printf("  DTMF alone:                    %6.2f ns/sample\n", dtmf);
    std::printf("  MF caller number alone:        %6.2f ns/sample\n", aon);
    std::printf("  FSK caller number alone:       %6.2f ns/sample\n", fsk);
    std::printf("  call-progress tones alone:     %6.2f ns/sample\n", kpv);
    std::printf("one line, all four, silent line: %6.2f ns/sample\n", allSilent);
    std::printf("128 lines at 12000 samples/s:    %6.2f %% of one core (goal < 4 %%)\n", CoreShare(all));
    std::printf("allocations while running:       %ld (must be 0)\n", allocations);
    std::printf("(checksum %ld)\n", sink);
    delete line;
    return allocations == 0 ? 0 : 1;
}
