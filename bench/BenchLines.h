// The notification benchmarks' own lines: every call started stays open until
// the benchmark ends them all, each with the next outcome of a given rotation.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "notify/run/NotifyLines.h"
#include "platform/Messages.h"
#include "platform/WindowMsg.h"

class CBenchLines : public INotifyLines {
public:
    // `n` lines (numbered from 1); the calls end with `outcomes` in turn.
    CBenchLines(int n, std::vector<int> outcomes)
        : m_busy(static_cast<size_t>(n) + 1, false), m_outcomes(std::move(outcomes)) {}

    OpovLine FindFreeOpovLine() override {
        // Every line below m_next is busy until the calls are ended.
        for (size_t i = m_next; i < m_busy.size(); ++i)
            if (!m_busy[i]) {
                m_next = i;
                OpovLine l;
                l.handle = reinterpret_cast<void*>(i);
                l.number = static_cast<int>(i);
                return l;
            }
        return OpovLine();
    }
    OpovLine FindFreeLine() override { return FindFreeOpovLine(); }
    bool StartOpovCall(const OpovLine& line, const std::string&, HWND window, int cookie, const uint8_t*, int, bool,
                       const std::string&) override {
        m_busy[static_cast<size_t>(line.number)] = true;
        m_open.push_back({line.number, window, cookie});
        return true;
    }
    void ResetLines() override {}
    std::vector<OpovLine> NotifyLines() override {
        std::vector<OpovLine> out;
        for (size_t i = 1; i < m_busy.size(); ++i) {
            OpovLine l;
            l.handle = reinterpret_cast<void*>(i);
            l.number = static_cast<int>(i);
            l.free = !m_busy[i];
            out.push_back(l);
        }
        return out;
    }

    // Ends every open call; the outcomes rotate on by `round`.
    void FinishAll(int round) {
        const int count = static_cast<int>(m_outcomes.size());
        int k = 0;
        for (const auto& c : m_open) {
            PostMessage(c.window, WM_CALL_RESULT, static_cast<WPARAM>(m_outcomes[static_cast<size_t>((k++ + round) % count)]),
                        c.cookie);
            m_busy[static_cast<size_t>(c.line)] = false;
        }
        m_open.clear();
        m_next = 1;
    }
    // How many calls are open.
    size_t Open() const { return m_open.size(); }

private:
    struct Call {
        int line;
        HWND window;
        int cookie;
    };
    std::vector<bool> m_busy;
    std::vector<int> m_outcomes;
    std::vector<Call> m_open;
    size_t m_next = 1;
};
