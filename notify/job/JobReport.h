// What a job table shows and exports without a window: the status texts of
// the run view's status column, the counts of the caption and of the exported
// report, and the exported report itself ("EXPOPOV/REP_<time>.txt", the table
// "EXPOPOV/REP_<time>" and its ".wav" copy of the message).
#pragma once
#include <ctime>
#include <string>

class CFoxTblReport;

// The status column's text of a row: by `status`, "удалён" for 2, 3, 6 and 10
// while the row is removed (queue 8); nothing for unknown values.
std::string OpovStatusText(int status, int ochered);
// The status as the text report writes it (8 characters at most).
std::string OpovReportStatusText(int status);

struct JobCounts {
    long total = 0;
    long notified = 0;  // queue 9 and `opov_ok`
    long removed = 0;   // queue 8
};
JobCounts CountJob(CFoxTblReport& report);

// The label of the not-notified count in the exported report: Dovrel's, and
// the console's.
constexpr const char* kNotNotifiedLabel = "Не оповещено:";
constexpr const char* kNotNotifiedLabelConsole = "Неповещено:";

// The counts as text (the same two forms as GetCounts; `notNotified` labels
// the report's second line).
std::string CountsText(const JobCounts& counts, bool forReport, const char* notNotified = kNotNotifiedLabel);

// flag clear: "Всего %d.   Оповещено %d.   Не оповещено %d." (the caption);
// flag set: the two lines of the exported report.
std::string GetCounts(CFoxTblReport& report, bool forReport);

// Writes the exported report of the job in `jobFolder` (its table `report`
// open) at `now`: the text report, the exported table and the message copy in
// the data root's "EXPOPOV" folder. Returns the exported table's path without
// extension ("" when the text file cannot be written). `notNotified` labels
// the second line of its counts.
std::string OnMakeReportFile(CFoxTblReport& report, const std::string& jobFolder, std::time_t now,
                             const char* notNotified = kNotNotifiedLabel);

// Says the report was made and offers to open it for printing; true when the
// operator said OK (the caller then opens "<name>.txt" in a text editor).
bool OfferReport(const std::string& name);
