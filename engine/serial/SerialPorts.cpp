/*
 * Resolves "COMn" names to device paths and finds which ports exist. DevicePathFor tries the
 * override (environment, then profile) before the built-in ranges. PresentComPorts runs every
 * number 1..255 through the same lookup and tests each path with stat. TimeScale and ScaleMs give
 * the time-out factor and the scaled milliseconds.
 */
#include "engine/serial/SerialPorts.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/Settings.h"
#include "platform/Text.h"

namespace serial {

const char* const kTimeScaleKey = "SerialTimeScale";

namespace {

struct DeviceRange {
    int firstPort;
    int count;
    const char* prefix;  // device path without its number
};

// The built-in numbering of the devices.
const DeviceRange kRanges[] = {
    {1, 100, "/dev/ttyS"},
    {101, 100, "/dev/ttyUSB"},
    {201, 55, "/dev/ttyACM"},
};

// An environment value wins only when it is non-empty; a blank profile value trims to "", so the
// caller falls back to the built-in numbering.
std::string OverrideFor(int port) {
    std::string key = txt::Format("COM%d", port);
    if (const char* e = std::getenv(("LR_" + key).c_str()); e && *e) return e;
    return txt::Trim(GetProfileString(kSettingsSection, key, ""));
}

bool IsCharDevice(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A built-in serial port (ttyS) exists as a node on most machines whether or not
// a UART is behind it; the kernel tells the port type, 0 meaning none.
bool HasUart(const std::string& ttyName) {
    std::string sys = "/sys/class/tty/" + ttyName;
    struct stat st {};
    // With no driver link, no hardware is bound; when the type file cannot be parsed, the port is
    // kept.
    if (stat((sys + "/device/driver").c_str(), &st) != 0) return false;
    std::ifstream type(sys + "/type");
    int t = -1;
    if (type >> t) return t != 0;
    return true;
}

}  // namespace

int ComPortNumber(const std::string& portName) {
    if (portName.size() <= 3 || !txt::EqualsNoCase(portName.substr(0, 3), "COM")) return 0;
    std::string digits = portName.substr(3);
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    // Four or more digits give 0 even when they are leading zeros, as in "COM0007".
    if (digits.size() > 3) return 0;
    int n = txt::Atoi(digits);
    return (n >= 1 && n <= kMaxComPort) ? n : 0;
}

std::string DevicePathFor(int port) {
    if (port < 1 || port > kMaxComPort) return "";
    std::string over = OverrideFor(port);
    if (!over.empty()) return over;
    // Example: port 150 falls in the second range (101..200) and gives "/dev/ttyUSB49".
    for (const DeviceRange& r : kRanges)
        if (port >= r.firstPort && port < r.firstPort + r.count)
            return txt::Format("%s%d", r.prefix, port - r.firstPort);
    return "";
}

std::string DevicePathFor(const std::string& portName) { return DevicePathFor(ComPortNumber(portName)); }

double TimeScale() {
    std::string v = txt::Trim(GetProfileString(kSettingsSection, kTimeScaleKey, ""));
    if (v.empty()) return 1.0;
    double s = txt::Atof(v);
    // The negated test also sends NaN to the default, not just zero and negative values.
    if (!(s > 0.0)) return 1.0;
    if (s < 0.001) return 0.001;
    if (s > 100.0) return 100.0;
    return s;
}

int ScaleMs(long long ms, double scale) {
    // Rounding up keeps a small time-out above zero: 10 ms at scale 0.001 is 0.01, ceiled to 1.
    // The upper clamp keeps the cast within int.
    double v = std::ceil(static_cast<double>(ms) * scale);
    if (v < 1.0) return 1;
    if (v > 2000000000.0) return 2000000000;
    return static_cast<int>(v);
}

std::vector<int> PresentComPorts() {
    std::vector<int> ports;
    for (int n = 1; n <= kMaxComPort; ++n) {
        std::string over = OverrideFor(n);
        // A mapped port is judged only by its mapped path and never gets the UART test.
        if (!over.empty()) {
            if (IsCharDevice(over)) ports.push_back(n);
            continue;
        }
        std::string path = DevicePathFor(n);
        if (!IsCharDevice(path)) continue;
        // substr(5) drops "/dev/", leaving the sysfs name such as "ttyS0".
        if (txt::StartsWith(path, "/dev/ttyS") && !HasUart(path.substr(5))) continue;
        ports.push_back(n);
    }
    return ports;
}

std::string ComPortMap(const std::vector<int>& ports) {
    std::string map(256, '0');
    for (int n : ports)
        if (n >= 1 && n <= kMaxComPort) map[static_cast<size_t>(n)] = '1';
    return map;
}

}  // namespace serial

std::string ListComPorts(std::vector<std::string>* names) {
    std::vector<int> ports = serial::PresentComPorts();
    if (names) {
        names->clear();
        for (int n : ports) names->push_back(txt::Format("COM%d", n));
    }
    return serial::ComPortMap(ports);
}
