// INotifyRowStore: the rows a run dials, as the run engine reads and writes them.
// The engine keeps the steps (the tick, the outcomes' queue, the stop, the end);
// a store keeps the table: which row is next, what a call of a row needs, and
// what an outcome does to the row. The job table's store is the engine's own
// (OpenJob); the external base brings one over its base table (ExtBaseRows.h).
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "notify/run/NotifyLines.h"

class CSmsHandOff;
struct RetryLimits;

// What a call of a row needs.
struct RowCall {
    std::string number;
    std::string code;                  // the code the called party keys ("" none)
    const uint8_t* samples = nullptr;  // the message (kept alive until the call ends)
    int count = 0;
    bool record = false;               // the answer is recorded
};

// What a pass does with the row it reached (PrepareCall).
enum class RowPrep {
    Call,      // the call is ready
    Skip,      // no free line can take the row now, one may later: the pass goes on without it
    Finished,  // the store finished the row without a call (the reason is in the row): the pass goes on
    EndPass,   // the pass ends here (the message is missing: told)
};

class INotifyRowStore {
public:
    virtual ~INotifyRowStore() = default;
    virtual bool IsOpen() const = 0;
    virtual long RowCount() = 0;
    // The next row to call that is not in `skipped` (the rows this pass could
    // not dial), or 0 when none waits for a call.
    virtual long NextRowToCall(const std::set<long>& skipped) = 0;
    // Whether a row is in a call.
    virtual bool AnyCalling() = 0;
    // Readies the call of `record` on `line` (a store may take another free
    // line of `lines` for it). Anything but Call: the row is not called on this
    // pass, and the store has written why into the row.
    virtual RowPrep PrepareCall(long record, OpovLine& line, INotifyLines& lines, RowCall& call) = 0;
    // The line refused the call: the row waits for a later pass.
    virtual void CallRefused(long record) = 0;
    // The call started: the row is in progress.
    virtual void MarkCalling(long record, const OpovLine& line) = 0;
    // One outcome (a WM_CALL_RESULT code) of the row's call.
    virtual void ApplyOutcome(int code, long record, const RetryLimits& limits) = 0;
    // After a stop: the rows still in progress.
    virtual void StopCalls() = 0;
    // One step of the SMS feed.
    virtual void FeedSms(CSmsHandOff& handOff) = 0;
};
