// CThreadMakeReport: writes every register row that passes a filter, in the
// register's natural order, into a report in the folder "EXP" of the folder
// Palomir was started in, named by the time of the report ("REP_%Y%m%d_%H%M%S"):
// a table in the layout of the registers Palomir creates, or a text file with
// one line a recording (CP1251, CR LF). The grid's sort and marks play no part.
//
// A plain class: Run() works on the calling thread (the report's progress
// dialog runs it on a worker thread) and reads the stop flag after every row;
// a stopped report keeps the rows written so far. The worker reads the
// register through a table object of its own.
#pragma once
#include <atomic>
#include <ctime>
#include <string>

namespace viewer {

class CThreadMakeReport {
public:
    // ---- parameters ----
    std::string m_strRegister;  // the register's file ("dbfs/speak.dbf" of the data root)
    std::string m_strFilter;    // the filter of the last search; empty: every row
    std::string m_strCurDir;    // the folder "EXP" goes into
    bool m_bDbf = false;        // a table, else a text file
    std::time_t m_tNow = 0;     // the report's time (0: now)
    std::atomic<bool> m_bStop{false};

    // ---- results ----
    std::string m_strName;  // "EXP/REP_..." relative to m_strCurDir
    std::string m_strPath;  // the file written
    long m_nRows = 0;
    std::string m_strError;  // empty when the report was written (or stopped)

    // The report's name for a time: "REP_" and "%Y%m%d_%H%M%S".
    static std::string ReportName(std::time_t t);
    // One line of the text report (UTF-8; the caller converts), ended by CR LF;
    // the line number takes three places.
    static std::string TextLine(int channel, const std::string& channame, const std::string& timestart, long dlit,
                                const std::string& number, int type);

    void Run();
};

}  // namespace viewer
