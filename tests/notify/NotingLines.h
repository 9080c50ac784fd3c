// The line engine's lines, noting what each call they start was given (nothing
// else changed). `Note` makes one note of a started call.
#pragma once
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "notify/run/NotifyLines.h"

namespace jobtest {

template <class Note>
class CNotingLines : public CEngineLines {
public:
    using Entry = decltype(Note{}(std::declval<const OpovLine&>(), std::string(), nullptr, 0));

    bool StartOpovCall(const OpovLine& line, const std::string& number, HWND window, int cookie,
                       const uint8_t* samples, int count, bool record, const std::string& code) override {
        const bool ok = CEngineLines::StartOpovCall(line, number, window, cookie, samples, count, record, code);
        if (ok) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dialled.push_back(Note{}(line, number, samples, count));
        }
        return ok;
    }
    // The notes of the calls started so far, in order.
    std::vector<Entry> Dialled() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dialled;
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_dialled;
};

}  // namespace jobtest
