// usbrec-sim: simulated line recorders in the device layer's folder, running
// until it is stopped (Ctrl-C or SIGTERM), when it removes its device folders.
//
//   usbrec-sim [-n DEVICES] [-s SPEED] [-d FOLDER] [-S FIRST_SERIAL] [-l [DEV:]LINE=SCRIPT]...
//     -n  number of devices, 1 to 32 (default 1)
//     -s  speed factor of the device clock (default 1 = real time)
//     -d  the folder that holds the device sub-folders (default: LR_USBREC_DIR,
//         then the setting USBREC_DIR, then /run/usbrec/<class GUID>)
//     -S  serial number of the first device (default 1)
//     -l  puts a telephone line behind line LINE (1 to 4) of device DEV (from 0,
//         default 0) and runs the script file SCRIPT on it (the form is told in
//         sim/LineScript.h; end it with "repeat" to run it again and again).
//         The script may set up the exchange and the numbers the recorder
//         calls out to ("exchange", "number", "siren").
//         Lines without a script keep the plain ramp signal.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <memory>
#include <vector>

#include "platform/Text.h"
#include "sim/RecorderSim.h"
#include "sim/ExchangeLineModel.h"

namespace {
void Usage() {
    std::fprintf(stderr,
                 "usage: usbrec-sim [-n DEVICES] [-s SPEED] [-d FOLDER] [-S FIRST_SERIAL] [-l [DEV:]LINE=SCRIPT]...\n");
}

struct LineScriptOption {
    int device = 0;
    int line = 0;
    CLineScript script;
};

// "[DEV:]LINE=FILE"; false with a message.
bool ParseLineOption(const std::string& value, LineScriptOption& out) {
    const size_t eq = value.find('=');
    if (eq == std::string::npos) {
        std::fprintf(stderr, "usbrec-sim: -l wants [DEV:]LINE=SCRIPT\n");
        return false;
    }
    std::string where = value.substr(0, eq);
    const size_t colon = where.find(':');
    if (colon != std::string::npos) {
        out.device = txt::Atoi(where.substr(0, colon));
        where = where.substr(colon + 1);
    }
    out.line = txt::Atoi(where);
    if (out.line < 1 || out.line > 4 || out.device < 0) {
        std::fprintf(stderr, "usbrec-sim: the line must be 1 to 4 and the device 0 or more\n");
        return false;
    }
    std::string error;
    if (!CLineScript::LoadFile(value.substr(eq + 1), out.script, &error)) {
        std::fprintf(stderr, "usbrec-sim: %s: %s\n", value.substr(eq + 1).c_str(), error.c_str());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    CRecorderSim::Options options;
    std::vector<LineScriptOption> scripts;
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
        } else if (arg == "-l" || arg == "--line") {
            LineScriptOption option;
            if (!ParseLineOption(value, option)) return 2;
            scripts.push_back(std::move(option));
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
    for (const LineScriptOption& o : scripts) {
        if (o.device >= sim.DeviceCount()) {
            std::fprintf(stderr, "usbrec-sim: there is no device %d\n", o.device);
            return 2;
        }
        auto model = std::make_shared<CExchangeLineModel>(static_cast<uint32_t>(o.device * 4 + o.line));
        model->Run(o.script);
        sim.SetLineModel(o.device, o.line, model);
    }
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
