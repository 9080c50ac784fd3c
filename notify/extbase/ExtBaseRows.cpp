// The external base's rows for the run engine.
#include "notify/extbase/ExtBaseRows.h"

#include "engine/calls/CallResult.h"
#include "engine/lines/PhoneLine.h"
#include "notify/extbase/ExtBasePaths.h"
#include "notify/run/NotifyRunEngine.h"
#include "notify/run/SmsFeed.h"
#include "notify/scripts/MessageAssembler.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

namespace {

constexpr size_t kScriptMax = 2000;  // bytes of a row's script that make its message
constexpr long kCounterMax = 99;
constexpr long kQueueNew = 0;
constexpr long kQueueCalling = 1;
constexpr long kQueueDone = 9;

long Now() { return static_cast<long>(Clock::Now()); }

// A number from the base, fit for a log line: control characters shown as "?".
std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out;
}

}  // namespace

CExtBaseRows::CExtBaseRows() : m_base("extopv", UM_DELE | UM_RDWR) {}

bool CExtBaseRows::OpenShown(const std::string& path) {
    m_base.Close();
    m_nLevel = 0;
    if (!m_base.Open(path, UM_DELE | UM_RDWR)) {
        m_bFirma = false;
        return false;
    }
    m_bFirma = m_base.HasFirma();
    return true;
}

bool CExtBaseRows::OpenBase(const std::string& path) {
    if (!OpenShown(path)) return false;
    for (bool on = m_base.Rewind(); on; on = m_base.Next()) {
        if (m_base.Deleted() || m_base.m_Opv_och.GetLng() >= kQueueDone) continue;
        if (!m_base.Edit()) continue;
        m_base.m_Opv_st = 0;
        m_base.m_Opv_och = 0;
        m_base.Write();
    }
    m_base.Rewind();
    return true;
}

void CExtBaseRows::Close() {
    m_base.Close();
    m_bFirma = false;
    m_nLevel = 0;
}

long CExtBaseRows::NextRowToCall(const std::set<long>& skipped) {
    if (!m_base.IsOpen()) return 0;
    // Every row of the base can be dialled on any line, so a pass skips none;
    // a row the pass could not take ends the pass all the same.
    const long record = NextRow();
    return skipped.count(record) ? 0 : record;
}

long CExtBaseRows::NextRow() {
    CFoxTag& order = m_base.m_tagOchered;
    // New rows first, in the order, one after another.
    if (order.Seek("=", "0")) {
        m_nLevel = 0;
        return m_base.RecNo();
    }
    // Then the retry queues: a level takes the rows whose queue is at most the
    // level; a level with none moves on (2, 3, 4, 2 ...). The order holds only
    // the unfinished rows (queue below 8), lowest queue first.
    if (m_nLevel == 0) m_nLevel = 2;
    for (int tries = 0; tries < 3; ++tries) {
        if (order.Seek(">=", "2")) {
            const long q = m_base.m_Opv_och.GetLng();
            if (q <= m_nLevel) return m_base.RecNo();
        } else {
            return 0;  // no row waits for a retry
        }
        m_nLevel = m_nLevel >= 4 ? 2 : m_nLevel + 1;
    }
    return 0;
}

bool CExtBaseRows::AnyCalling() { return m_base.IsOpen() && m_base.m_tagOchered.Seek("=", "1") != 0; }

void CExtBaseRows::Finish(long record, int status) {
    if (!m_base.Goto(record) || !m_base.Edit()) return;
    m_base.m_Opv_st = status;
    m_base.m_Opv_tim = Now();
    m_base.m_Opv_och = static_cast<int>(kQueueDone);
    m_base.Write();
}

RowPrep CExtBaseRows::PrepareCall(long record, OpovLine& line, INotifyLines&, RowCall& call) {
    if (!m_base.Goto(record)) return RowPrep::EndPass;
    const std::string number = txt::Trim(m_base.m_Opv_phone.GetString());
    if (number.empty()) {
        Finish(record, EXT_STATUS_NONE);
        return RowPrep::Finished;
    }
    // The base comes from outside: a number with anything but dial symbols is never dialled.
    if (!extbase::IsDialNumber(number)) {
        WriteOpvLog("Внешняя база: номер \"" + Printable(number) + "\" не набран (недопустимые символы)\r\n");
        Finish(record, EXT_STATUS_NONE);
        return RowPrep::Finished;
    }
    std::string script = m_base.m_Opv_script.GetString();
    if (script.size() > kScriptMax) script.resize(kScriptMax);
    std::vector<uint8_t>& play = m_play[line.number];
    play.resize(CPhoneLine::kPlayBufferBytes);
    const int length = AssembleScriptMessage(script, play.data(), static_cast<int>(play.size()));
    if (length <= 0) {
        // Nothing to say (no fragment of the script exists yet): not a call. The
        // row is finished for this run as "остановлено", which "Дооповестить"
        // takes again once its phrases are there.
        WriteOpvLog("Внешняя база: для номера \"" + number + "\" нет сообщения\r\n");
        Finish(record, EXT_STATUS_STOPPED);
        return RowPrep::Finished;
    }
    // Recorded answers go below the day's recordings folder.
    g_strJobFolder = g_strZvukDir + Clock::Format("%Y%m%d", Clock::Now());
    call.number = number;
    call.samples = play.data();
    call.count = length;
    call.record = true;
    return RowPrep::Call;
}

void CExtBaseRows::CallRefused(long record) {
    if (m_base.Goto(record) && m_base.Edit()) {
        m_base.m_Opv_lst = Now();
        m_base.Write();
    }
}

void CExtBaseRows::MarkCalling(long record, const OpovLine&) {
    if (!m_base.Goto(record) || !m_base.Edit()) return;
    m_base.m_Opv_och = static_cast<int>(kQueueCalling);
    m_base.m_Opv_st = static_cast<int>(EXT_STATUS_CALLING);
    m_base.m_Opv_lst = Now();
    m_base.Write();
}

bool CExtBaseRows::NextExtraNumber() {
    if (!m_bFirma) return false;
    const std::string spares = txt::Trim(m_base.m_Dop_phone.GetString());
    if (spares.empty()) return false;
    const size_t blank = spares.find(' ');
    m_base.m_Opv_phone = spares.substr(0, blank);
    m_base.m_Dop_phone = blank == std::string::npos ? std::string() : txt::Trim(spares.substr(blank + 1));
    m_base.m_Opv_zan = 0;
    m_base.m_Opv_na = 0;
    return true;
}

void CExtBaseRows::ApplyOutcome(int code, long record, const RetryLimits& limits) {
    CFoxTblExtopv& r = m_base;
    if (record <= 0 || !r.Goto(record) || r.Deleted() || !r.Edit()) return;
    r.m_Opv_st = 0;
    // Busy and no answer: retried while the limit is at least the attempt count,
    // then the next spare number, then finished.
    auto retry = [&](CFoxField& counter, int limit, int queue) {
        const long count = counter.GetLng() + 1;
        if (limit == 0) {
            if (count <= kCounterMax) counter = count;
            r.m_Opv_och = queue;
        } else if (limit >= count) {
            r.m_Opv_och = queue;
            if (count <= kCounterMax) counter = count;
        } else if (NextExtraNumber()) {
            r.m_Opv_och = queue;
        } else {
            r.m_Opv_tim = Now();
            r.m_Opv_och = static_cast<int>(kQueueDone);
        }
    };
    switch (code) {
        case CALL_RESULT_NOTIFIED:
            r.m_Opv_tim = Now();
            r.m_Opv_ok = true;
            r.m_Opv_och = static_cast<int>(kQueueDone);
            r.m_Opv_st = static_cast<int>(EXT_STATUS_NOTIFIED);
            break;
        case CALL_RESULT_BUSY:
            r.m_Opv_st = static_cast<int>(EXT_STATUS_BUSY);
            retry(r.m_Opv_zan, limits.busy, 3);
            break;
        case CALL_RESULT_NO_ANSWER:
            r.m_Opv_st = static_cast<int>(EXT_STATUS_NO_ANSWER);
            retry(r.m_Opv_na, limits.noAnswer, 4);
            break;
        case CALL_RESULT_NO_DIAL_TONE:
        case CALL_RESULT_NO_EXCHANGE: r.m_Opv_och = 2; break;
        case CALL_RESULT_HUNG_UP: {
            const long count = r.m_Opv_ned.GetLng() + 1;
            if (limits.hungUp == 0) {
                if (count <= kCounterMax) r.m_Opv_ned = count;
                r.m_Opv_och = 4;
            } else if (count >= limits.hungUp) {
                r.m_Opv_st = static_cast<int>(EXT_STATUS_HUNG_UP);
                r.m_Opv_tim = Now();
                r.m_Opv_och = static_cast<int>(kQueueDone);
            } else {
                r.m_Opv_ned = count;
                r.m_Opv_st = static_cast<int>(EXT_STATUS_HUNG_UP);
                r.m_Opv_tim = Now();
                r.m_Opv_och = 4;
            }
            break;
        }
        case CALL_RESULT_INTERRUPTED:
            // The line's device failed, not the number: the call waits again.
            if (r.m_Opv_och.GetLng() == kQueueCalling) r.m_Opv_och = 2;
            break;
        default:
            // No verdict (the end of the dial string, an unknown code): counted as a
            // call nobody answered, so a cause that stays ends the row and the run.
            if (r.m_Opv_och.GetLng() == kQueueCalling) {
                r.m_Opv_st = static_cast<int>(EXT_STATUS_NO_ANSWER);
                retry(r.m_Opv_na, limits.noAnswer, 4);
            }
            break;
    }
    r.Write();
}

void CExtBaseRows::StopCalls() {
    CFoxTag& order = m_base.m_tagOchered;
    while (m_base.IsOpen() && order.Seek("=", "1")) {
        if (!m_base.Edit()) break;
        m_base.m_Opv_st = static_cast<int>(EXT_STATUS_STOPPED);
        m_base.m_Opv_och = 2;
        if (!m_base.Write()) break;
    }
}

void CExtBaseRows::FeedSms(CSmsHandOff& handOff) {
    if (m_base.IsOpen()) FeedSmsFromExtBase(m_base, m_base.Path(), SmsFeedOptions(), handOff);
}
