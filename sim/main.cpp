// usbrec-sim: simulated line recorders in the device layer's folder, running
// until it is stopped (Ctrl-C or SIGTERM), when it removes its device folders.
//
//   usbrec-sim [-n DEVICES] [-s SPEED] [-d FOLDER] [-S FIRST_SERIAL]
//     -n  number of devices, 1 to 32 (default 1)
//     -s  speed factor of the device clock (default 1 = real time)
//     -d  the folder that holds the device sub-folders (default: LR_USBREC_DIR,
//         then the setting USBREC_DIR, then /run/usbrec/<class GUID>)
//     -S  serial number of the first device (default 1)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Text.h"
#include "sim/RecorderSim.h"

namespace {
void Usage() {
    std::fprintf(stderr, "usage: usbrec-sim [-n DEVICES] [-s SPEED] [-d FOLDER] [-S FIRST_SERIAL]\n");
}
}  // namespace

int main(int argc, char** argv) {
    CRecorderSim::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        std::string value = argv[++i];
        if (arg == "-n" || arg == "--devices") {
            options.devices = txt::Atoi(value);
            if (options.devices < 1 || options.devices > CRecorderSim::kMaxDevices) {
                std::fprintf(stderr, "usbrec-sim: the device count must be 1 to %d\n", CRecorderSim::kMaxDevices);
                return 2;
            }
        } else if (arg == "-s" || arg == "--speed") {
            options.speed = txt::Atof(value);
            if (options.speed <= 0) {
                std::fprintf(stderr, "usbrec-sim: the speed must be above 0\n");
                return 2;
            }
        } else if (arg == "-d" || arg == "--dir") {
            options.folder = value;
        } else if (arg == "-S" || arg == "--serial") {
            options.firstSerial = txt::Atoi(value);
        } else {
            Usage();
            return 2;
        }
    }

    // The signals are taken by sigwait below, so they never interrupt the device clock.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    CRecorderSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "usbrec-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("usbrec-sim: %d device(s) in %s, speed %g\n", sim.DeviceCount(), sim.Folder().c_str(), options.speed);
    for (int d = 0; d < sim.DeviceCount(); ++d) std::printf("  %s\n", sim.DeviceName(d).c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&signals, &sig);
    sim.Stop();
    std::printf("usbrec-sim: stopped\n");
    return 0;
}
