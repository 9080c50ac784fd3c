// Status texts, counts and the exported job report.
#include "notify/job/JobReport.h"

#include <fstream>

#include "notify/job/NotificationJob.h"
#include "notify/tables/FoxTblReport.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

// The removed text replaces only statuses 2, 3, 6 and 10 while the queue is OPOV_QUEUE_REMOVED; 4,
// 5, 7, 8 and 9 show their own text whatever the queue.
std::string OpovStatusText(int status, int ochered) {
    switch (status) {
        case 0: return " ";
        case 2: return ochered == OPOV_QUEUE_REMOVED ? "удалён" : "занято";
        case 3: return ochered == OPOV_QUEUE_REMOVED ? "удалён" : "нет ответа";
        case 4: return "нет КПВ";
        case 5: return "нет города";
        case 6: return ochered == OPOV_QUEUE_REMOVED ? "удалён" : "не дослушали";
        case 7: return "попытка";
        case 8: return "оповещен";
        case 9: return "остановлено";
        case 10: return ochered == OPOV_QUEUE_REMOVED ? "удалён" : "неверн. код";
        default: return "";
    }
}

// Status 9 is written as a blank, like 0, and unknown values as an empty string, which the
// report's %-8s field pads to eight spaces.
std::string OpovReportStatusText(int status) {
    switch (status) {
        case 0: return " ";
        case 2: return "занято";
        case 3: return "нет отв.";
        case 6: return "не досл.";
        case 7: return "попытка";
        case 8: return "оповещен";
        case 9: return " ";
        case 10: return "нев. код";
        default: return "";
    }
}

// Walks every record from the first. A row counts as notified only in queue OPOV_QUEUE_DONE with a
// nonzero opov_ok, and removed is counted on its own, so removed rows also add to total.
JobCounts CountJob(CFoxTblReport& report) {
    JobCounts c;
    for (bool on = report.Rewind(); on; on = report.Next()) {
        ++c.total;
        const long q = report.m_Ochered.GetLng();
        if (q == OPOV_QUEUE_DONE && report.m_Opov_ok.GetLng()) ++c.notified;
        if (q == OPOV_QUEUE_REMOVED) ++c.removed;
    }
    return c;
}

std::string GetCounts(CFoxTblReport& report, bool forReport) { return CountsText(CountJob(report), forReport); }

// The not-notified figure is total minus notified, so it includes removed rows: 10 rows with 7
// notified give 3. Only the report form uses the notNotified label.
std::string CountsText(const JobCounts& c, bool forReport, const char* notNotified) {
    if (forReport)
        return txt::Format("Оповещено :          %ld\r\n%s          %ld\r\n", c.notified, notNotified, c.total - c.notified);
    return txt::Format("Всего %ld.   Оповещено %ld.   Не оповещено %ld.", c.total, c.notified, c.total - c.notified);
}

namespace {

// CP1251 bytes of a UTF-8 text cut to `n` characters.
std::string Cut(const std::string& utf8, size_t n) {
    // Cutting after conversion counts one CP1251 byte per character, which a UTF-8 string would
    // not; the result stays in CP1251.
    std::string b = cp::Utf8ToCp1251(utf8);
    if (b.size() > n) b.resize(n);
    return b;
}

// The first character is taken from the CP1251 bytes, where a Cyrillic letter is one byte. It is
// upper-cased through a UTF-8 round trip and returned in CP1251, and an empty or blank name gives
// an empty string.
std::string FirstLetter(const std::string& utf8) {
    const std::string b = cp::Utf8ToCp1251(txt::Trim(utf8));
    return b.empty() ? std::string() : cp::Utf8ToCp1251(txt::MakeUpper(cp::Cp1251ToUtf8(b.substr(0, 1))));
}

}  // namespace

std::string OnMakeReportFile(CFoxTblReport& report, const std::string& jobFolder, std::time_t now,
                             const char* notNotified) {
    // The file name carries the time down to the second, and the text file is truncated, so a
    // second report made in the same second replaces the first.
    const std::string folder = path::Resolve(g_strRootDir + "EXPOPOV");
    fsys::CreateDirectories(folder);
    const std::string base = path::Join(folder, "REP_" + Clock::Format("%Y%m%d_%H%M%S", now));
    std::ofstream out(base + ".txt", std::ios::binary | std::ios::trunc);
    // Only a text file that cannot be opened makes the call fail, and it returns before any table
    // is made.
    if (!out) return std::string();

    CFoxTblReport exported("report", UM_EXCL | UM_RDWR | UM_CP866);
    // A table that fails to be created or opened does not stop the text report; tableOk is then
    // false and every row copy is skipped.
    const bool tableOk = exported.Create(base + ".dbf", UM_EXCL | UM_RDWR | UM_CP866) &&
                         exported.Open(base + ".dbf", UM_EXCL | UM_RDWR | UM_CP866);

    // The job's own text log heads the report, at most its first 4096 bytes; gcount trims the
    // buffer to what was read, and a missing log is skipped.
    std::ifstream head(NotificationJob::ReportTextPath(jobFolder), std::ios::binary);
    if (head) {
        std::string bytes(4096, '\0');
        head.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(head.gcount()));
        out << bytes;
    }
    const std::string dashes(80, '-');
    out << cp::Utf8ToCp1251(CountsText(CountJob(report), true, notNotified)) << "\r\n" << dashes << "\r\n"
        << cp::Utf8ToCp1251("|  Ф И. О.             | статус |   Отдел   |   Должность  | Телефон    |Время|S")
        << "\r\n" << dashes;
    // Rows follow the surname index order rather than record order.
    for (bool on = report.m_tagFam.Rewind(); on; on = report.m_tagFam.Next()) {
        // Surname plus initials, cut to 22 CP1251 characters to fill the %-22s column.
        // FirstLetter's CP1251 result goes back to UTF-8 because Cut converts the whole text
        // again.
        const std::string name = Cut(report.m_Fam.GetString() + " " + cp::Cp1251ToUtf8(FirstLetter(report.m_Name.GetString())) +
                                         " " + cp::Cp1251ToUtf8(FirstLetter(report.m_Otch.GetString())),
                                     22);
        const std::string opovTime = report.m_Opov_time.GetString();
        // Five characters from index 11 of a time string at least 16 long fill the time column; a
        // shorter string leaves it blank.
        const std::string hhmm = opovTime.size() >= 16 ? opovTime.substr(11, 5) : std::string();
        out << txt::Format("\r\n|%-22s|%-8s|%-11s|%-14s|%-12s|%5s|%s", name.c_str(),
                           cp::Utf8ToCp1251(OpovReportStatusText(static_cast<int>(report.m_Status.GetLng()))).c_str(),
                           Cut(txt::Trim(report.m_Otdel.GetString()), 11).c_str(),
                           Cut(txt::Trim(report.m_Doljn.GetString()), 14).c_str(),
                           cp::Utf8ToCp1251(report.m_Number1.GetString()).c_str(), hhmm.c_str(),
                           report.m_Sms_time.GetLng() ? "+" : " ");
        // Each row is copied into the exported table only when a blank record can be added there.
        if (tableOk && exported.Blank()) {
            exported.m_Fam = report.m_Fam;
            exported.m_Name = report.m_Name;
            exported.m_Otch = report.m_Otch;
            exported.m_Uniccod = report.m_Uniccod;
            exported.m_Ochered = report.m_Ochered;
            exported.m_Filcreate = report.m_Filcreate;
            exported.m_Cnt_nedo = report.m_Cnt_nedo;
            exported.m_Cnt_zan = report.m_Cnt_zan;
            exported.m_Cnt_na = report.m_Cnt_na;
            exported.m_Opov_time = report.m_Opov_time;
            exported.m_Last_num = report.m_Last_num;
            exported.m_Last_chan = report.m_Last_chan;
            exported.m_Krit_opov = report.m_Krit_opov;
            exported.m_Opov_ok = report.m_Opov_ok;
            exported.m_Status = report.m_Status;
            exported.Append();
        }
    }
    out << "\r\n" << dashes;
    out.close();
    exported.Close();
    const std::string sound = NotificationJob::SoundPath(jobFolder);
    // The job's message is copied beside the report as "<base>.wav" only when it exists; the
    // return value is the base path without extension.
    if (fsys::Exists(sound)) fsys::CopyFile(sound, base + ".wav", false);
    return base;
}

bool OfferReport(const std::string& name) {
    // True only for IDOK; any other answer gives false.
    return AfxMessageBox("Отчёт успешно сформирован\r\n\r\n" + name + "\r\nОткрыть в текстовом редакторе для печати?",
                         MB_OKCANCEL) == IDOK;
}
