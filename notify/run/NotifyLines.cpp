// The run engine's lines over the line engine.
#include "notify/run/NotifyLines.h"

#include "engine/EngineApp.h"
#include "engine/lines/PhoneLine.h"

#include <mutex>

namespace {
OpovLine Describe(CPhoneLine* line) {
    OpovLine l;
    // A null line gives an empty OpovLine, which converts to false.
    if (!line) return l;
    l.handle = line;
    l.number = line->LineNumber();
    // The number is read before the lock; the configuration flags are read under the line's lock.
    std::lock_guard<std::mutex> lock(line->Mutex());
    l.net8 = line->Config().noTrunk8;
    l.enmini = line->Config().localExchange;
    return l;
}
}  // namespace

// Both lookups go through Describe, so "no free line" comes back as a false OpovLine.
OpovLine CEngineLines::FindFreeOpovLine() { return Describe(EngineApp().FindFreeOpovLine()); }
OpovLine CEngineLines::FindFreeLine() { return Describe(EngineApp().FindFreeLine()); }

bool CEngineLines::StartOpovCall(const OpovLine& line, const std::string& number, HWND window, int cookie,
                                 const uint8_t* samples, int count, bool record, const std::string& code) {
    // The handle is cast back to a CPhoneLine, so only OpovLines produced by this class are valid
    // here.
    return EngineApp().StartOpovCall(static_cast<CPhoneLine*>(line.handle), number, window, cookie, samples, count,
                                     record, code);
}

void CEngineLines::ResetLines() { EngineApp().ResetLines(); }

std::vector<OpovLine> CEngineLines::NotifyLines() {
    std::vector<CPhoneLine*> lines;
    EngineApp().GetNotifyLines(lines);
    std::vector<OpovLine> out;
    for (CPhoneLine* line : lines) {
        OpovLine l = Describe(line);
        // The lock taken in Describe has been released on return, so taking it again here does not
        // deadlock. A line whose device failed is never reported as free.
        std::lock_guard<std::mutex> lock(line->Mutex());
        l.free = line->IsFreeForNotification() && !line->m_bDeviceFailed;
        out.push_back(l);
    }
    return out;
}
