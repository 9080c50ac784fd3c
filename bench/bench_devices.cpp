// bench_devices: 32 simulated recorders (128 lines) served by the real device
// threads at the device's own pace, with lines that do nothing but check that
// their samples come whole and in order.
//
// Prints: CPU used by the device threads (readers, splitters, writers) in
// percent of one core, the peak occupancy of the frame rings, and the input
// frames lost or out of order (both must be 0).
//
//   bench_devices [seconds (default 20)] [devices (default 32)]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/EngineApp.h"
#include "engine/devices/ReadThread.h"
#include "engine/devices/Registrator.h"
#include "engine/devices/UsbIF.h"
#include "engine/devices/WriteThread.h"
#include "engine/lines/PhoneLine.h"
#include "sim/RecorderSim.h"

namespace {

// A line that does nothing with its samples but check that each follows the one before.
class CCountingLine : public CPhoneLine {
public:
    using CPhoneLine::CPhoneLine;
    void OnSample(uint8_t high, uint8_t low) override {
        const int value = (high << 2) | low;
        if (m_last >= 0 && value != ((m_last + 1) & 1023)) ++breaks;
        m_last = value;
        ++samples;
    }
    void OnFrame(int, uint8_t) override { ++frames; }
    uint64_t samples = 0;
    uint64_t frames = 0;
    uint64_t breaks = 0;

private:
    int m_last = -1;
};

// CPU ticks used so far by each thread of this process, by thread name.
std::map<std::string, long long> ThreadTicks() {
    std::map<std::string, long long> ticks;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream statFile(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        auto open = stat.find('(');
        auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string name = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        ticks[name + "#" + e.path().filename().string()] = utime + stime;
    }
    return ticks;
}

// Ticks of the threads whose names start with `prefix`, between two readings.
double TicksOf(const std::map<std::string, long long>& before, const std::map<std::string, long long>& after,
               const std::string& prefix) {
    long long sum = 0;
    for (const auto& [key, value] : after) {
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        auto it = before.find(key);
        sum += value - (it == before.end() ? 0 : it->second);
    }
    return static_cast<double>(sum);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int devices = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 32) : 32;

    char tmpl[] = "/tmp/bench_devices.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = std::string(tmpl) + "/usbrec";

    CEngineApp app;
    CEngineAppScope scope(app);
    DeviceTiming timing;  // the recorder's own waits
    timing.startDelayMs = 0;
    app.SetDeviceTiming(timing);
    app.SetLineFactory([](int number) { return std::make_unique<CCountingLine>(number); });

    CRecorderSim::Options options;
    options.folder = folder;
    options.devices = devices;
    options.speed = 1.0;
    CRecorderSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "bench_devices: %s\n", error.c_str());
        return 1;
    }
    CUsbIF usb;
    usb.SetFolder(folder);
    usb.FindDevices();
    for (int slot = 0; slot < usb.DeviceCount(); ++slot) {
        PipeHandle in = usb.OpenPipe(kReadPipeName, slot);
        PipeHandle out = usb.OpenPipe(kWritePipeName, slot);
        if (!app.StartDevice(slot, slot, in, out)) {
            std::fprintf(stderr, "bench_devices: device %d did not start\n", slot);
            return 1;
        }
    }

    std::this_thread::sleep_for(std::chrono::seconds(1));  // settle
    auto before = ThreadTicks();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto after = ThreadTicks();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // Let the devices fall silent, the rings drain, then count what arrived.
    for (int d = 0; d < devices; ++d) sim.StopInput(d, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 100; ++i) {
        bool drained = true;
        for (int d = 0; d < devices; ++d)
            if (app.Registrator(d)->ReadThread()->Ring().Count() != 0) drained = false;
        if (drained) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    app.StopAllDevices();
    sim.Stop();

    uint64_t sent = 0, simLost = 0, outTaken = 0, received = 0, breaks = 0, ringDropped = 0, written = 0;
    int peak = 0;
    for (int d = 0; d < devices; ++d) {
        const SimDeviceStats s = sim.Stats(d);
        sent += s.inputFrames;
        simLost += s.inputLost;
        outTaken += s.outputFrames;
        CRegistrator* device = app.Registrator(d);
        peak = std::max(peak, device->ReadThread()->Ring().Peak());
        ringDropped += device->ReadThread()->Ring().Dropped();
        written += device->WriteThread()->FramesWritten();
        for (int n = 1; n <= 4; ++n) {
            auto* line = static_cast<CCountingLine*>(device->Line(n));
            breaks += line->breaks;
            if (n == 1) received += line->frames;
        }
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto percent = [&](const std::string& prefix) { return TicksOf(before, after, prefix) / tick / wall * 100.0; };
    const double readers = percent("lr-rd"), splitters = percent("lr-sp"), writers = percent("lr-wr");

    std::printf("bench_devices: %d devices (%d lines), real-time pace, %.1f s measured\n", devices, devices * 4, wall);
    std::printf("  device threads CPU: %.2f %% of one core (readers %.2f, splitters %.2f, writers %.2f)\n",
                readers + splitters + writers, readers, splitters, writers);
    std::printf("  simulator thread CPU: %.2f %% of one core (not counted above)\n", percent("usbrec-sim"));
    std::printf("  peak ring occupancy: %d of %d frames\n", peak, CFrameRing::kSlots);
    std::printf("  input frames: %llu sent by the devices, %llu split to the lines\n",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(received));
    std::printf("  lost frames: %llu (device %llu, ring %llu, unaccounted %lld)\n",
                static_cast<unsigned long long>(simLost + ringDropped + (sent > received ? sent - received : 0)),
                static_cast<unsigned long long>(simLost), static_cast<unsigned long long>(ringDropped),
                static_cast<long long>(sent) - static_cast<long long>(received));
    std::printf("  reordered or broken sample runs: %llu\n", static_cast<unsigned long long>(breaks));
    std::printf("  output frames: %llu written, %llu taken by the devices\n", static_cast<unsigned long long>(written),
                static_cast<unsigned long long>(outTaken));
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return (simLost + ringDropped + breaks == 0 && sent == received) ? 0 : 3;
}
