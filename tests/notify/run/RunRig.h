// The run engine over lines of the test's own: each call is remembered and
// ends when the test says so, posting its WM_CALL_RESULT to the job's window as
// the line engine does. Used for the rules of outcomes, queues and limits; the
// end-to-end tests dial through the simulator instead.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/calls/CallResult.h"
#include "notify/JobRig.h"
#include "notify/run/NotifyRunEngine.h"

namespace runtest {
using namespace jobtest;

class CFakeLines : public INotifyLines {
public:
    struct Call {
        int line = 0;
        std::string number;
        HWND window = 0;
        int cookie = 0;
        std::string code;
        int count = 0;
    };
    explicit CFakeLines(int lines) : m_busy(static_cast<size_t>(lines) + 1, false) {}

    OpovLine FindFreeOpovLine() override { return Free(false); }
    OpovLine FindFreeLine() override { return Free(true); }
    bool StartOpovCall(const OpovLine& line, const std::string& number, HWND window, int cookie,
                       const uint8_t* samples, int count, bool, const std::string& code) override {
        if (!samples || count <= 0) return false;
        m_busy[static_cast<size_t>(line.number - firstLine + 1)] = true;
        calls.push_back({line.number, number, window, cookie, code, count});
        open.push_back(calls.back());
        return true;
    }
    void ResetLines() override {
        ++resets;
        for (const Call& c : open) m_busy[static_cast<size_t>(c.line - firstLine + 1)] = false;
        open.clear();
    }
    std::vector<OpovLine> NotifyLines() override {
        std::vector<OpovLine> out;
        for (size_t i = 1; i < m_busy.size(); ++i) out.push_back(Describe(i));
        return out;
    }
    // Ends the open call of row `record` with `code`; false when there is none.
    bool Finish(long record, int code) {
        for (size_t i = 0; i < open.size(); ++i) {
            if (open[i].cookie != record) continue;
            PostMessage(open[i].window, WM_CALL_RESULT, static_cast<WPARAM>(static_cast<LPARAM>(code)), open[i].cookie);
            m_busy[static_cast<size_t>(open[i].line - firstLine + 1)] = false;
            open.erase(open.begin() + static_cast<long>(i));
            return true;
        }
        return false;
    }
    std::vector<std::string> Numbers() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.number);
        return out;
    }

    std::vector<Call> calls;
    std::vector<Call> open;
    int resets = 0;
    bool net8 = false;   // every line may not dial "8..." but `trunkLine`
    int trunkLine = 0;   // with net8: the one line that may (0 none)
    bool enmini = false; // every line is behind a mini exchange
    int miniLine = 0;    // this line is behind one (0 none)
    int firstLine = 1;   // the number of the first line

private:
    OpovLine Describe(size_t i) const {
        OpovLine l;
        l.handle = reinterpret_cast<void*>(i);
        l.number = static_cast<int>(i) - 1 + firstLine;
        l.net8 = net8 && l.number != trunkLine;
        l.enmini = enmini || l.number == miniLine;
        l.free = !m_busy[i];
        return l;
    }
    OpovLine Free(bool trunk) {
        for (size_t i = 1; i < m_busy.size(); ++i) {
            if (m_busy[i]) continue;
            const OpovLine l = Describe(i);
            if (trunk && l.net8) continue;
            return l;
        }
        return OpovLine();
    }
    std::vector<bool> m_busy;
};

class RunTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        engine = std::make_unique<CNotifyRunEngine>(RunPolicy::RunView(), &lines, [this](const std::string& c) {
            switchCommands.push_back(c);
            return switchAnswer;
        });
    }
    void TearDown() override {
        engine.reset();
        JobTest::TearDown();
    }
    // Starts a job of `subs` and its run.
    std::string Run(const std::vector<Sub>& subs, const JobSettings& js = JobSettings(), bool vipFirst = false) {
        const std::string folder = StartJob(subs, js, vipFirst);
        EXPECT_FALSE(folder.empty());
        EXPECT_TRUE(engine->OpenJob(folder));
        EXPECT_TRUE(engine->Begin(js.smsOnly));
        return folder;
    }
    // One tick a second.
    void Tick() {
        Clock::Advance(1000);
        engine->DispatchCalls();
    }
    // Ticks until the job ends, each call ended by `outcome`(record, attempt of that row); at most `maxTicks`.
    int RunToEnd(const std::function<int(long record, int attempt)>& outcome, int maxTicks = 400) {
        std::map<long, int> attempts;
        int ticks = 0;
        while (engine->Running() && ticks++ < maxTicks) {
            Tick();
            const auto open = lines.open;
            for (const auto& c : open) lines.Finish(c.cookie, outcome(c.cookie, ++attempts[c.cookie]));
        }
        return ticks;
    }
    Row RowOf(long record) {
        CFoxTblReport& r = engine->Table();
        EXPECT_TRUE(r.Goto(record));
        return ReadRow(r);
    }

    CFakeLines lines{4};
    std::unique_ptr<CNotifyRunEngine> engine;
};

}  // namespace runtest
