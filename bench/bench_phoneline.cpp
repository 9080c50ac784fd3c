// Cost of the whole per-sample path of a recording telephone line
// (CPhoneLine::OnSample with the recording, DTMF and an armed FSK receiver,
// and OnFrame once an input frame under the device's line locks): nanoseconds
// per sample for one line and for 128 lines fed as the 32 splitters feed them,
// and the share of one core that 128 lines at 12000 samples a second need
// (goal: under 5 %). The recordings write their files (in a temporary data
// root) as they do in service. Allocations while the lines run are counted
// through the global operator new and must be 0.
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/AllocCounter.h"
#include "bench/BenchAudio.h"
#include "engine/EngineApp.h"
#include "engine/lines/LineConfig.h"
#include "engine/lines/PhoneLine.h"
#include "platform/DataRoot.h"

namespace {

using bench::CoreShare;
using bench::kLines;
using bench::kRate;

constexpr int kRepeats = 5;
constexpr uint8_t kLifted = 137;  // off-hook line voltage byte

// A line of type 3 that records an outgoing conversation with DTMF digits
// going to its text, and keeps an FSK receiver armed.
std::unique_ptr<CPhoneLine> MakeRecordingLine(int number, CEngineApp& app) {
    auto line = std::make_unique<CPhoneLine>(number);
    line->SetApp(&app);
    LinesRecord r;
    r.name = "bench";
    r.type = LINE_TYPE_ALL;
    r.urab = 20;
    r.umin = 3;
    r.uring = 70;
    r.timotboj = "400";
    r.dettone = true;
    r.aon = true;
    r.aontype = 1;
    r.antictc = 0;
    line->Configure(MakeLineConfig(r));
    std::lock_guard<std::mutex> lock(line->Mutex());
    for (int f = 0; f < 30; ++f) {
        for (int i = 0; i < 50; ++i) line->OnSample(0x80, 0);
        line->OnFrame(std::abs(kLifted - 127), kLifted);  // lifted: an outgoing call after 11 frames
    }
    return line;
}

void KeepArmed(CPhoneLine& line) {
    if (line.m_Fsk.m_bActive && !line.m_Fsk.IsComplete()) return;
    line.m_Fsk.Reset();
    line.m_Fsk.m_bActive = true;
}

struct Input {
    std::vector<uint8_t> high;
    std::vector<uint8_t> low;
};

// One line, frame by frame under its lock as the splitter does.
double RunOneLine(CPhoneLine& line, const Input& in) {
    const size_t frames = in.high.size() / 2 / 50;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t f = 0; f < frames; ++f) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        const size_t base = f * 50;
        for (int i = 0; i < 50; ++i) line.OnSample(in.high[base + i], in.low[base + i]);
        line.OnFrame(std::abs(kLifted - 127), kLifted);
        KeepArmed(line);
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (frames * 50.0);
}

// 128 lines as 32 devices: a device's four lines are locked together and fed
// one sample of each in turn, then their line voltages.
// `in` holds the audio twice over, so that every line can hear it from its own place.
double RunAllLines(std::vector<std::unique_ptr<CPhoneLine>>& lines, const Input& in,
                   const std::vector<size_t>& offset) {
    const size_t frames = in.high.size() / 2 / 50;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t f = 0; f < frames; ++f) {
        for (size_t d = 0; d < lines.size() / 4; ++d) {
            std::array<CPhoneLine*, 4> dev = {lines[4 * d].get(), lines[4 * d + 1].get(), lines[4 * d + 2].get(),
                                              lines[4 * d + 3].get()};
            const uint8_t* high[4];
            const uint8_t* low[4];
            for (int k = 0; k < 4; ++k) {
                high[k] = in.high.data() + f * 50 + offset[4 * d + k];
                low[k] = in.low.data() + f * 50 + offset[4 * d + k];
            }
            CLinesLock lock(dev);
            for (int g = 0; g < 50; ++g) {
                // The splitter's order: one sample of each line in turn.
                dev[0]->OnSample(high[0][g], low[0][g]);
                dev[1]->OnSample(high[1][g], low[1][g]);
                dev[2]->OnSample(high[2][g], low[2][g]);
                dev[3]->OnSample(high[3][g], low[3][g]);
            }
            for (CPhoneLine* line : dev) {
                line->OnFrame(std::abs(kLifted - 127), kLifted);
                KeepArmed(*line);
            }
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (frames * 50.0 * lines.size());
}

}  // namespace

int main() {
    char folder[] = "/tmp/lrbench.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 2;
    }
    std::filesystem::create_directories(std::string(folder) + "/zvuk");
    SetDataRoot(std::string(folder) + "/");

    const std::vector<int> audio = bench::BusyLineAudio();
    Input in;
    for (int copy = 0; copy < 2; ++copy) {
        for (int s : audio) {
            const uint16_t v = bench::ToRecorder(s);
            in.high.push_back(static_cast<uint8_t>(v >> 2));
            in.low.push_back(static_cast<uint8_t>(v & 3));
        }
    }

    CEngineApp app;
    auto one = MakeRecordingLine(1, app);
    std::vector<std::unique_ptr<CPhoneLine>> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(MakeRecordingLine(i + 2, app));
    {
        std::lock_guard<std::mutex> lock(one->Mutex());
        if (one->m_nStatus != LINE_STATUS_OUTGOING || !one->IsRecording()) {
            std::fprintf(stderr, "the line is not recording an outgoing call\n");
            return 2;
        }
    }

    std::vector<size_t> offset(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) offset[k] = (k * 9973) % audio.size();

    // Warm up: the first buffers of every recording go to their files.
    RunOneLine(*one, in);
    RunAllLines(lines, in, offset);

    g_allocations = 0;
    g_counting = true;
    double bestOne = 1e30, bestAll = 1e30;
    for (int r = 0; r < kRepeats; ++r) {
        bestOne = std::min(bestOne, RunOneLine(*one, in));
        bestAll = std::min(bestAll, RunAllLines(lines, in, offset));
        for (auto* l : {one.get()}) {
            std::lock_guard<std::mutex> lock(l->Mutex());
            l->m_strText.clear();  // keeps its room
        }
        for (auto& l : lines) {
            std::lock_guard<std::mutex> lock(l->Mutex());
            l->m_strText.clear();
        }
    }
    g_counting = false;
    const long allocations = g_allocations.load();

    // Finish the recordings (their files, ~16 s a buffer, were written all along).
    uint64_t bytes = 0;
    for (auto& l : lines) {
        std::lock_guard<std::mutex> lock(l->Mutex());
        l->StopRecordingNow();
    }
    {
        std::lock_guard<std::mutex> lock(one->Mutex());
        one->StopRecordingNow();
    }
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) bytes += e.file_size();

    const double seconds = audio.size() / double(kRate);
    std::printf("line audio per run:                   %.1f s (%zu samples a line)\n", seconds, audio.size());
    std::printf("one recording line (DTMF, FSK armed): %6.2f ns/sample\n", bestOne);
    std::printf("128 recording lines, 32 devices:      %6.2f ns/sample\n", bestAll);
    std::printf("128 lines at 12000 samples/s:         %6.2f %% of one core (goal < 5 %%)\n", CoreShare(bestAll));
    std::printf("  (one line's figure for 128 lines:   %6.2f %%)\n", CoreShare(bestOne));
    std::printf("recording files written:              %.1f MB\n", bytes / 1e6);
    std::printf("allocations while running:            %ld (must be 0)\n", allocations);
    std::filesystem::remove_all(folder, ec);
    return allocations == 0 ? 0 : 1;
}
