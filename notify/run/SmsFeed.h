// The SMS feed of a running job: once a tick, for modem 1 and then modem 2,
// each only when its thread exists and waits (IsIdle), it writes the outcome
// of the modem's last message into that message's row and hands the modem the
// next row of the `Sms_send` order (non-blank `sms_num`, not sent yet, oldest
// `lastupdate` first), never the row the other modem is sending.
//
// The hand-off state of each modem (the row it is sending, -1 idle) is shared
// by every run front end of the program: SmsHandOff(). It remembers the job
// the row belongs to, so an outcome is written only into the job table of the
// job the message was sent for, even when another job has been opened since.
//
// A modem with nothing to send is handed an empty message on the eleventh such
// tick (idle countdown of 10), which makes it read its received messages (the
// executor's form: on the tenth, see pollOnReachingZero).
#pragma once
#include <functional>
#include <string>

class CFoxTblExtopv;
class CFoxTblReport;
class CThreadSmsOpov;

struct SmsHandOffState {
    long record = -1;      // the row whose message the modem is sending, -1 idle
    std::string job;       // the job folder of that row
    bool smsOnly = false;  // that job sends SMS only
    int idleCountdown = 10;
};

class CSmsHandOff {
public:
    // The modem threads (1 or 2), null when the modem is not configured.
    using ModemFn = std::function<CThreadSmsOpov*(int modem)>;
    void SetModems(ModemFn modems) { m_modems = std::move(modems); }
    CThreadSmsOpov* Modem(int modem) const { return m_modems ? m_modems(modem) : nullptr; }

    SmsHandOffState& State(int modem) { return m_state[modem == 2 ? 1 : 0]; }
    // Both modems idle (-1).
    bool Idle() const { return m_state[0].record < 0 && m_state[1].record < 0; }
    // Both states := idle (run view construction, continue).
    void SetIdle();

private:
    ModemFn m_modems;
    SmsHandOffState m_state[2];
};

// The program's one hand-off (user-interface thread).
CSmsHandOff& SmsHandOff();

// How a front end feeds (the remote-start executor feeds only modem 1).
struct SmsFeedOptions {
    bool modem1 = true;
    bool modem2 = true;
    bool stepOverOther = true;  // a row the other modem sends is stepped over
    // The idle countdown is counted down only from above 0 and the empty message
    // goes on the tick it reaches 0; a countdown of 0 then polls no more until
    // the next hand-over sets it again (the remote-start executor).
    bool pollOnReachingZero = false;
};

// One feed step over the job table of the job in `jobFolder` (`report` open on
// it). In an SMS-only job a row whose message was sent counts as notified
// (queue 9, status 8); one whose send failed is removed (queue 8) and not
// counted. Leaves the table on the last row it touched.
void FeedSmsFromReport(CFoxTblReport& report, const std::string& jobFolder, bool smsOnly,
                       const SmsFeedOptions& options = SmsFeedOptions(), CSmsHandOff& handOff = SmsHandOff());
// The same over an external base (`basePath` its file): the outcome goes only
// into the row's SMS fields.
void FeedSmsFromExtBase(CFoxTblExtopv& base, const std::string& basePath,
                        const SmsFeedOptions& options = SmsFeedOptions(), CSmsHandOff& handOff = SmsHandOff());
