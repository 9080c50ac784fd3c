// CExtBaseRows: an external notification base as the run engine's rows
// (INotifyRowStore). The base's own rules live here: the level walk over its
// queues (new rows first, then the retry queues 2, 3 and 4 in turn), the
// message of each row spoken from its script, the dial-symbol check at
// dispatch, the retry rule with the spare numbers of `dop_phone`, and the
// stop's "остановлено". The steps themselves are the engine's.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "notify/run/NotifyRowStore.h"
#include "notify/tables/FoxTblExtopv.h"

class CExtBaseRows : public INotifyRowStore {
public:
    CExtBaseRows();

    // Opens a base for a run: unfinished rows (queue below 9) start again from
    // the beginning, finished ones keep their results.
    bool OpenBase(const std::string& path);
    // Shows a base without touching its rows (the empty "zero.dbf").
    bool OpenShown(const std::string& path);
    void Close();
    CFoxTblExtopv& Table() { return m_base; }
    bool HasFirma() const { return m_bFirma; }
    int Level() const { return m_nLevel; }

    // ---- INotifyRowStore ----
    bool IsOpen() const override { return m_base.IsOpen(); }
    long RowCount() override { return m_base.RecCount(); }
    long NextRowToCall(const std::set<long>& skipped) override;
    bool AnyCalling() override;
    RowPrep PrepareCall(long record, OpovLine& line, INotifyLines& lines, RowCall& call) override;
    void CallRefused(long record) override;
    void MarkCalling(long record, const OpovLine& line) override;
    void ApplyOutcome(int code, long record, const RetryLimits& limits) override;
    void StopCalls() override;
    void FeedSms(CSmsHandOff& handOff) override;

    // Takes the first spare number as the row's number (bases with `firma`
    // only): false when there is none left. The table is on the row, in Edit.
    bool NextExtraNumber();

private:
    // The level walk: the next row to call, 0 none.
    long NextRow();
    // The row is done without a call (queue 9, `opv_st` `status`).
    void Finish(long record, int status);

    mutable CFoxTblExtopv m_base;
    bool m_bFirma = false;
    int m_nLevel = 0;
    // The message of each line's call, kept until the line calls again.
    std::map<int, std::vector<uint8_t>> m_play;
};
