// NotificationJob: one run of one list of subscribers, in a folder of its own
// under the data root's "report" folder named by the minute it was created
// ("%y%m%d%H%M"; at most one job a minute). The folder holds the job table
// "report.dbf" (CFoxTblReport), the message "sound.wav" (the list's message
// file copied; the run plays what follows its first 340 bytes), the text log
// "report.txt" (CP1251, CR LF) and, when answers are recorded, "ZVUK".
//
// Every start path goes through the same order: the job settings (criterion,
// SMS), CreateOpovJob (folder, "lines on" to the line-selection unit),
// CreateReportTable (rows from a list file and `abonent`), CopyMessage,
// WriteHead; then a run engine (NotifyRunEngine.h) dials it. Start() does all
// of it for a list of `opovesh`.
//
// Names taken from tables that become paths (a list's `dbfname`, its message
// file) must be plain names inside their folders; others are refused.
#pragma once
#include <ctime>
#include <functional>
#include <string>

class CFoxTblAbonent;
class CFoxTblReport;

// The folder of the job in hand (no trailing separator); empty before the first job.
extern std::string g_strJobFolder;

// What a start path sets before the job table is filled.
struct JobSettings {
    bool sendSms = false;     // rows get the subscriber's SMS number and text
    int kritOpov = 0;         // OpovCriterion
    std::string smsText;      // for subscribers without `english`
    std::string smsTextEng;   // for subscribers with `english`
    bool smsOnly = false;     // no calls, SMS only
};

// Sends a command to the line-selection unit and returns its one-line answer ("" none).
using SwitchCommandFn = std::function<std::string(const std::string&)>;

// The answer of the line-selection unit to "lines on", asked about as the start
// paths ask: true to go on ("OK", or the operator chose to go on).
bool ConfirmLinesOn(const std::string& answer);

class NotificationJob {
public:
    // The job folder for a creation time: "<root>report/%y%m%d%H%M".
    static std::string FolderFor(std::time_t created);
    static std::string ReportTablePath(const std::string& folder);
    static std::string SoundPath(const std::string& folder);
    static std::string ReportTextPath(const std::string& folder);
    static std::string ZvukFolder(const std::string& folder);

    // Makes the folder of this minute and makes it g_strJobFolder; unless the job
    // sends SMS only and when "Перехват_отбор" is not 0, sends "lines on" and asks
    // about an answer that is not "OK". False with "Оповещение уже создано !"
    // when the folder cannot be made (g_strJobFolder then stays), or when the
    // operator declines (the folder stays, so the minute is used).
    static bool CreateOpovJob(bool smsOnly, const SwitchCommandFn& switchCommand);

    // Creates "report.dbf" in `folder` with its seven tags from the list file
    // `listName` of "spisopov" (a plain name; ".dbf" added) and `abonent`; returns
    // the rows written, 0 when none (or when the list cannot be read: -1 for an
    // unsafe name or a table failure).
    static int CreateReportTable(const std::string& folder, const std::string& listName, bool vipFirst,
                                 const JobSettings& settings);
    // Appends the row of the subscriber `abonent` stands on, unless its date test fails.
    static bool CopySubscriber(const JobSettings& settings, CFoxTblAbonent& abonent, CFoxTblReport& report,
                               bool vipFirst);
    // A "do not notify before" date (local time, 0 or -1 empty) lets the subscriber
    // in only when it lies before today.
    static bool IsNotifyDateReached(std::time_t date);

    // Copies "opovwave/<messageFile>" to the job's "sound.wav", replacing it;
    // false for a name that is not a plain file name or a failed copy.
    static bool CopyMessage(const std::string& folder, const std::string& messageFile);

    // ---- "report.txt" ----
    // The first line of the head of a job that only sends SMS.
    static const char* const kSmsOnlyHead;  // "РАССЫЛКА СМС СООБЩЕНИЙ \r\n"
    // Whether the job in `folder` only sends SMS (its head says so).
    static bool IsSmsOnly(const std::string& folder);
    // The head of a start from a list: the list's name (or the SMS mailing line) and the start time.
    static bool WriteHead(const std::string& folder, const std::string& listName, bool smsOnly, std::time_t now);
    // The end of a job: end time, duration since `start`, the dash line, the row count.
    static bool AppendEndLines(const std::string& folder, std::time_t start, std::time_t now, long rows);
    // The stop of a job: as the end (with "  :" in the time line), then the stop lines.
    static bool AppendStopLines(const std::string& folder, std::time_t start, std::time_t now, long rows);
    // The continue of a job.
    static bool AppendContinueLines(const std::string& folder, std::time_t now);
    // Appends CP1251 bytes of UTF-8 text at the end of "report.txt" (created when missing).
    static bool AppendText(const std::string& folder, const std::string& utf8);

    // ---- A whole start of a list ----
    enum class StartResult { Started, Refused, Empty, BadList };
    struct StartRequest {
        std::string spisname;     // the list's name
        std::string dbfname;      // the list file in "spisopov"
        std::string messageFile;  // the message in "opovwave"
        bool vipFirst = false;
        JobSettings settings;
    };
    // CreateOpovJob, CreateReportTable, CopyMessage and WriteHead in that order.
    // Empty: "Список оповещения пуст...\r\nОповещение невозможно..." was shown.
    static StartResult Start(const StartRequest& request, const SwitchCommandFn& switchCommand);
};
