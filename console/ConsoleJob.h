// CConsoleJob: the console's job preparation without a window. A list of the
// register `opovesh` and the start dialog's choice become a job folder under
// "report" (NotificationJob: the folder, "lines on", the job table, the
// message "sound.wav"), the console's head of "report.txt", and the job's name
// in the remote-start mailbox "dbfs\extstart.dbf". The start request itself is
// the monitor's (CConsoleMonitor::MarkRemoteStart).
//
// A job is handed over only while the mailbox is free: the executor's dialog
// is open (`ready`), it is idle (`status` 0) and nothing is requested or taken
// (`start`, `start_ok` false). Otherwise the operator is told and the job
// stays prepared on disk. A job whose message could not be copied is not
// handed over either.
#pragma once
#include <ctime>
#include <string>

#include "notify/job/NotificationJob.h"
#include "notify/views/OpovStartCore.h"

class CConsoleJob {
public:
    enum class Result {
        Prepared,      // folder, table, message and head written
        Refused,       // the folder of this minute exists (or the operator declined at the line-selection unit)
        BadList,       // the list's names are not plain names, or its tables cannot be read (told once)
        CopyFailed,    // the message could not be copied: told, not handed over
    };
    static const char* const kBusy;        // the mailbox is not free
    static const char* const kCopyFailed;  // the message file could not be copied
    static const char* const kNoMailbox;   // the mailbox cannot be opened
    static const char* const kDamagedTable;  // a table of the job failed (its path follows)

    explicit CConsoleJob(std::string dataRoot) : m_root(std::move(dataRoot)) {}

    // Prepares a job of the `opovesh` row at `record` with the dialog's choice.
    // On success g_strJobFolder names the job and JobName() its folder name.
    Result Prepare(long record, const StartChoice& choice, const SwitchCommandFn& switchCommand, std::time_t now);

    // The head of "report.txt" as the console writes it.
    static bool WriteConsoleHead(const std::string& folder, const std::string& listName, const std::string& messageFile,
                                 std::time_t now);

    // Writes the job's name into the mailbox when it is free (checked again
    // under the record's lock); otherwise tells the operator and returns false.
    static bool HandOver(const std::string& jobName);

    const std::string& JobName() const { return m_jobName; }

private:
    std::string m_root;
    std::string m_jobName;
};
