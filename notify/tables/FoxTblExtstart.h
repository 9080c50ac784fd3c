// CFoxTblExtstart: the remote-start mailbox "dbfs\extstart.dbf", one record
// shared by Dovrel's remote-start executor and the console Brenvik. Neither
// program makes the file or appends to it; both read and edit only its first
// record, every change one Edit (which reads the record again under its lock)
// and one Write.
//
//   name_opv  C 254  the job's folder name under "REPORT" (the console)
//   start     L      start request (the console sets it, clears it to stop)
//   start_ok  L      the executor has taken the job
//   status    N 1    ExtstartStatus
//   opv_cnt   I      notified rows of the running job
//   trn_num   I      heartbeat 0 .. 10000, then 0 again
//   ready     L      the executor's dialog is open
#pragma once
#include <string>

#include "fox/Fox.h"

extern const char* const kExtstartStru;

enum ExtstartStatus {
    EXTSTART_IDLE = 0,
    EXTSTART_RUNNING = 1,
    EXTSTART_FINISHED = 2,
};

// The heartbeat's largest value: one more gives 0.
constexpr long kExtstartHeartbeatMax = 10000;

// The mailbox record's values at one moment.
struct ExtstartRecord {
    bool opened = false;  // the record could be read
    std::string name;     // name_opv, trimmed
    bool start = false, startOk = false, ready = false;
    long status = EXTSTART_IDLE, opvCnt = 0, trnNum = 0;
    // No job is requested, taken, running or waiting for its end to be acknowledged.
    bool Idle() const { return status == EXTSTART_IDLE && !start && !startOk; }
    // Free for a new job: idle, and the executor waits for one.
    bool Free() const { return opened && ready && Idle(); }
};

class CFoxTblExtstart : public CFoxTable {
public:
    explicit CFoxTblExtstart(const char* name = "extstart", unsigned mode = UM_DELE | UM_RDWR,
                             const char* stru = kExtstartStru);

    // Makes the mailbox with its one record (an empty one: idle, not ready).
    // Only setting-up code (tests, the demo root) makes it; the programs never do.
    static bool CreateMailbox(const std::string& path);
    // The first record of the mailbox at `path`, read without a lock (opened
    // false when it cannot be read).
    static ExtstartRecord Read(const std::string& path);
    // The values of the record the table stands on.
    ExtstartRecord Values();

    CFoxField m_Name_opv{this, "Name_opv"};
    CFoxField m_Start{this, "Start"};
    CFoxField m_Start_ok{this, "Start_ok"};
    CFoxField m_Status{this, "Status"};
    CFoxField m_Opv_cnt{this, "Opv_cnt"};
    CFoxField m_Trn_num{this, "Trn_num"};
    CFoxField m_Ready{this, "Ready"};
};

// The heartbeat after `value`: +1, or 0 above kExtstartHeartbeatMax.
long NextHeartbeat(long value);
