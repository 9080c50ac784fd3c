// A key pressed on a telephone set as a file of 8-bit line samples gives it:
// what a caller's keys sound like to the tests that play them into a line.
#pragma once
#include <cmath>
#include <string>

namespace keytest {

// 100 ms of the key's tone pair and 100 ms of silence, as 8-bit line samples (12000 a second).
inline std::string KeySamples(char key) {
    static const char* kKeys = "123A456B789C*0#D";
    static const double kLow[4] = {697, 770, 852, 941};
    static const double kHigh[4] = {1209, 1336, 1477, 1633};
    const int at = static_cast<int>(std::string(kKeys).find(key));
    std::string s;
    for (int i = 0; i < 1200; ++i) {
        const double t = i / 12000.0;
        const double v = 127 + 40 * std::sin(2 * M_PI * kLow[at / 4] * t) + 40 * std::sin(2 * M_PI * kHigh[at % 4] * t);
        s.push_back(static_cast<char>(std::lround(v)));
    }
    return s + std::string(1200, static_cast<char>(127));
}

}  // namespace keytest
