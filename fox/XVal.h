// The engine's inner value: what the expression evaluator computes and the field
// codec reads and writes (used only inside fox/). Text is in the table's code
// page, one byte a character, so that keys are the file's own bytes.
#pragma once
#include <cstdint>
#include <string>

namespace fox {

struct XVal {
    char type = 'U';  // 'C', 'N', 'L', 'D', 'T'; 'U' no value
    std::string s;    // 'C': code-page bytes
    double n = 0;     // 'N'
    bool b = false;   // 'L'
    int64_t jms = 0;  // 'D', 'T': milliseconds from Julian day 0, 0 = empty

    static XVal Str(std::string v) {
        XVal x;
        x.type = 'C';
        x.s = std::move(v);
        return x;
    }
    static XVal Num(double v) {
        XVal x;
        x.type = 'N';
        x.n = v;
        return x;
    }
    static XVal Bool(bool v) {
        XVal x;
        x.type = 'L';
        x.b = v;
        return x;
    }
    static XVal Time(char type, int64_t jms) {
        XVal x;
        x.type = type;
        x.jms = jms < 0 ? 0 : jms;
        return x;
    }
};

}  // namespace fox
