// The SMS feed over a job table.
#include "notify/run/SmsFeed.h"

#include "engine/serial/ThreadSmsOpov.h"
#include <type_traits>

#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblExtopv.h"
#include "notify/tables/FoxTblReport.h"
#include "platform/Clock.h"
#include "platform/DayLog.h"
#include "platform/Text.h"

// Clears each modem's row and job but keeps its idle countdown and smsOnly flag, so Idle() reports
// both modems idle afterwards.
void CSmsHandOff::SetIdle() {
    for (auto& s : m_state) {
        s.record = -1;
        s.job.clear();
    }
}

// A function-local static, so every front end shares this one hand-off, built on first use.
CSmsHandOff& SmsHandOff() {
    static CSmsHandOff handOff;
    return handOff;
}

namespace {

// Writes a modem's outcome into its row.
void WriteOutcome(CFoxTblReport& r, long record, bool sent, bool smsOnly) {
    // When the row cannot be reached or put into edit, nothing is written, yet FeedSms still
    // clears the modem's state afterwards, so that outcome is not recorded.
    if (!r.Goto(record) || !r.Edit()) return;
    const long now = static_cast<long>(Clock::Now());
    if (sent) r.m_Sms_time = now;
    // Sms_send is set for a failed message too, so the row is marked handled either way; only a
    // sent message gets an Sms_time.
    r.m_Sms_send = true;
    if (smsOnly) {
        if (sent) {
            r.m_Opov_time = now;
            r.m_Opov_ok = true;
            r.m_Ochered = static_cast<int>(OPOV_QUEUE_DONE);
            r.m_Status = static_cast<int>(OPOV_STATUS_NOTIFIED);
        } else {
            // A message that did not go out notified nobody.
            r.m_Opov_ok = false;
            r.m_Ochered = static_cast<int>(OPOV_QUEUE_REMOVED);
            r.m_Status = static_cast<int>(OPOV_STATUS_NONE);
        }
    }
    r.Write();
}

// An external base's row: only its SMS fields.
void WriteOutcome(CFoxTblExtopv& r, long record, bool sent, bool) {
    if (!r.Goto(record) || !r.Edit()) return;
    if (sent) r.m_Sms_time = static_cast<long>(Clock::Now());
    r.m_Sms_send = true;
    r.Write();
}

// The table a hand-off belongs to, opened again for a late outcome.
bool OpenOwn(CFoxTblReport& t, const std::string& job) {
    return t.Open(NotificationJob::ReportTablePath(job), UM_DELE | UM_RDWR | UM_CP866);
}
bool OpenOwn(CFoxTblExtopv& t, const std::string& base) { return t.Open(base, UM_DELE | UM_RDWR); }

// One feed step over a table with the SMS fields and the tag "Sms_send"; `source`
// names the table (a job folder, a base's path) for the hand-off states.
template <class Table>
void FeedSms(Table& report, const std::string& jobFolder, bool smsOnly, const SmsFeedOptions& options,
             CSmsHandOff& handOff) {
    // Modem 1 is served before modem 2, so when both wait, modem 1 takes the first row of the
    // order and modem 2, stepping over it, takes the next.
    for (int modem = 1; modem <= 2; ++modem) {
        if ((modem == 1 && !options.modem1) || (modem == 2 && !options.modem2)) continue;
        CThreadSmsOpov* thread = handOff.Modem(modem);
        // A missing or busy modem is skipped entirely; its outcome is read on a later tick once it
        // waits again.
        if (!thread || !thread->IsIdle()) continue;
        SmsHandOffState& st = handOff.State(modem);
        SmsHandOffState& other = handOff.State(modem == 1 ? 2 : 1);
        if (st.record >= 0) {
            const bool sent = thread->NotSent() == 0;
            // The job folder decides the table: the current one when it matches, otherwise the
            // table of the job the message was sent for, reopened with that job's own smsOnly.
            if (st.job == jobFolder) {
                WriteOutcome(report, st.record, sent, smsOnly);
            } else {
                // The message belongs to an earlier job: its own table gets the outcome.
                Table own;
                if (OpenOwn(own, st.job))
                    WriteOutcome(own, st.record, sent, st.smsOnly);
                else
                    WriteSmsLog(txt::Format("Итог SMS строки %ld не записан: нет задания %s", st.record, st.job.c_str()));
            }
            st.record = -1;
            st.job.clear();
        }
        // Rewind puts the table on the first row of the Sms_send order; false means no row to
        // send.
        bool on = report.m_tagSms_send.Rewind();
        if (!on) {
            if (options.pollOnReachingZero) {
                // With the countdown at 10, this form decrements it on ten idle ticks and polls on
                // the tenth; the other branch decrements on ten ticks and polls on the eleventh,
                // when it finds 0.
                if (st.idleCountdown > 0 && --st.idleCountdown == 0) {
                    st.idleCountdown = 10;
                    thread->HandOver("", "");
                }
            } else if (st.idleCountdown > 0) {
                --st.idleCountdown;
            } else {
                st.idleCountdown = 10;
                thread->HandOver("", "");
            }
            continue;
        }
        // Only the row the other modem holds from this same table is stepped over; if no row
        // follows it, this modem stays idle.
        if (options.stepOverOther && other.record >= 0 && other.job == jobFolder && report.RecNo() == other.record)
            on = report.m_tagSms_send.Next();
        if (!on) {
            st.record = -1;
            continue;
        }
        const long record = report.RecNo();
        const std::string number = report.m_Sms_num.GetString();
        const std::string text = report.m_Sms_text.GetString();
        // A refused hand-over leaves the state idle, so the same row is offered again on the next
        // tick.
        if (!thread->HandOver(number, text)) continue;
        st.record = record;
        st.job = jobFolder;
        st.smsOnly = smsOnly;
        // Only a job table has lastupdate; in an SMS-only job the row's lastupdate is set to the
        // hand-over time.
        if constexpr (std::is_same_v<Table, CFoxTblReport>) {
            if (smsOnly && report.Goto(record) && report.Edit()) {
                report.m_Lastupdate = static_cast<long>(Clock::Now());
                report.Write();
            }
        }
        // A modem that just took a message starts a full idle count again before any empty-message
        // poll.
        st.idleCountdown = 10;
    }
}

}  // namespace

void FeedSmsFromReport(CFoxTblReport& report, const std::string& jobFolder, bool smsOnly,
                       const SmsFeedOptions& options, CSmsHandOff& handOff) {
    FeedSms(report, jobFolder, smsOnly, options, handOff);
}

void FeedSmsFromExtBase(CFoxTblExtopv& base, const std::string& basePath, const SmsFeedOptions& options,
                        CSmsHandOff& handOff) {
    // An external base is never SMS-only, and its path stands in the hand-off state where a job
    // folder would.
    FeedSms(base, basePath, false, options, handOff);
}
