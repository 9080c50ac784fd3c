// The lines a run dials on, as the run engine sees them: the free-line lookups,
// the start of a call and the stop of every notification call. The program's
// lines are those of the line engine (CEngineLines over EngineApp()); a
// benchmark may give lines of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WindowMsg.h"

class CPhoneLine;

struct OpovLine {
    void* handle = nullptr;  // the line engine's CPhoneLine
    int number = 0;
    bool net8 = false;       // may not dial numbers beginning with "8"
    bool enmini = false;     // behind a mini exchange
    bool free = false;       // free for a call now (NotifyLines)
    explicit operator bool() const { return handle != nullptr; }
};

class INotifyLines {
public:
    virtual ~INotifyLines() = default;
    virtual OpovLine FindFreeOpovLine() = 0;
    // The same among the lines that may dial numbers beginning with "8".
    virtual OpovLine FindFreeLine() = 0;
    // Starts a call that later posts exactly one WM_CALL_RESULT (code, cookie) to `window`.
    virtual bool StartOpovCall(const OpovLine& line, const std::string& number, HWND window, int cookie,
                               const uint8_t* samples, int count, bool record, const std::string& code) = 0;
    // Stops every notification call in progress.
    virtual void ResetLines() = 0;
    // Every notification line, busy or free, with `free` set on the free ones:
    // which lines could ever take a number.
    virtual std::vector<OpovLine> NotifyLines() = 0;
};

// The line engine's lines (EngineApp()).
class CEngineLines : public INotifyLines {
public:
    OpovLine FindFreeOpovLine() override;
    OpovLine FindFreeLine() override;
    bool StartOpovCall(const OpovLine& line, const std::string& number, HWND window, int cookie,
                       const uint8_t* samples, int count, bool record, const std::string& code) override;
    void ResetLines() override;
    std::vector<OpovLine> NotifyLines() override;
};
