// Serial ports by their "COM%d" names: which device a name stands for, which
// ports the machine has, and the time scale every serial time-out is multiplied by.
//
// A port name "COMn" (n = 1..255) maps to a device path, first found wins:
//   1. the environment variable LR_COMn (e.g. LR_COM7=/dev/pts/5);
//   2. the setting "COMn" of the profile section (e.g. COM3=/dev/ttyUSB0);
//   3. the built-in numbering: COM1..COM100 = /dev/ttyS0..ttyS99,
//      COM101..COM200 = /dev/ttyUSB0..ttyUSB99, COM201..COM255 = /dev/ttyACM0..ttyACM54.
//
// The time scale is the setting "SerialTimeScale" (a decimal number, default 1):
// tests set it to a small fraction so that the units' time-outs of seconds pass in
// milliseconds without changing any dialogue.
#pragma once
#include <string>
#include <vector>

namespace serial {

constexpr int kMaxComPort = 255;

// The profile key of the time scale.
extern const char* const kTimeScaleKey;  // "SerialTimeScale"

// The port number of a "COMn" name (any letter case), or 0 when it is not one.
int ComPortNumber(const std::string& portName);
// The device path of a port number, or "" when the number is out of range.
std::string DevicePathFor(int port);
std::string DevicePathFor(const std::string& portName);

// The current time scale: the setting, clamped to 0.001 .. 100.
double TimeScale();
// `ms` multiplied by `scale`, at least 1.
int ScaleMs(long long ms, double scale);

// The port numbers whose device exists on this machine, rising: serial ports of
// the built-in numbering that have a driver behind them, USB serial adapters and
// modems, and every port mapped by a setting or an environment variable to an
// existing character device.
std::vector<int> PresentComPorts();

// The 256-character map of the given ports: position n is '1' for a present
// port n (1..255), '0' otherwise; position 0 is never set.
std::string ComPortMap(const std::vector<int>& ports);

}  // namespace serial

// The ports present on the machine for the settings pages: returns the
// 256-character map (see serial::ComPortMap) and, when `names` is given, fills it
// with "COM%d" of every present port in rising order.
std::string ListComPorts(std::vector<std::string>* names = nullptr);
