// Job folders, job tables and the job's text log.
#include "notify/job/NotificationJob.h"

#include <fstream>

#include "fox/FoxBuild.h"
#include "notify/tables/FoxTblAbonent.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/FoxTblReport.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"

// Set by CreateOpovJob to the folder it made, and read by Start for the table, message and log of
// the same job; nothing here clears it.
std::string g_strJobFolder;

namespace {

const char* const kTimeFormat = "%d.%m.%Y  %H:%M";

std::string DashLine(int n) { return std::string(static_cast<size_t>(n), '-'); }

// A negative span counts as zero; 125 seconds gives 2 minutes and 05 seconds, with the seconds
// padded to two digits.
std::string Duration(std::time_t start, std::time_t now) {
    long secs = static_cast<long>(now - start);
    if (secs < 0) secs = 0;
    return txt::Format("Продолжительность оповещения: %ld мин. %02ld сек\r\n", secs / 60, secs % 60);
}

}  // namespace

// The answer is trimmed and upper-cased, so " ok " passes without a question. An empty answer asks
// the operator whether to continue, and any other answer is quoted in that question. The result is
// true only when the operator presses OK.
bool ConfirmLinesOn(const std::string& answer) {
    const std::string up = txt::MakeUpper(txt::Trim(answer));
    if (up == "OK") return true;
    const std::string question = up.empty() ? std::string("\r\nПродолжить оповещение?")
                                            : "Непонятный ответ \"" + up + "\"\r\nПродолжить оповещение?";
    return AfxMessageBox(question, MB_OKCANCEL | MB_ICONSTOP) == IDOK;
}

// The folder name has minute resolution, so a second job started within the same minute maps to
// the existing folder, and CreateOpovJob refuses it.
std::string NotificationJob::FolderFor(std::time_t created) {
    return path::Resolve(g_strRootDir + "report\\" + Clock::Format("%y%m%d%H%M", created));
}
std::string NotificationJob::ReportTablePath(const std::string& folder) { return path::Join(folder, "report.dbf"); }
std::string NotificationJob::SoundPath(const std::string& folder) { return path::Join(folder, "sound.wav"); }
std::string NotificationJob::ReportTextPath(const std::string& folder) { return path::Join(folder, "report.txt"); }
std::string NotificationJob::ZvukFolder(const std::string& folder) { return path::Join(folder, "ZVUK"); }

bool NotificationJob::CreateOpovJob(bool smsOnly, const SwitchCommandFn& switchCommand) {
    const std::string folder = FolderFor(Clock::Now());
    // One level only: a missing "report" folder is a failure, as an existing job folder is.
    if (fsys::Exists(folder) || !fsys::IsDirectory(path::DirName(folder)) || !fsys::CreateDirectory(folder)) {
        AfxMessageBox("Оповещение уже создано !");
        return false;
    }
    // The global is set before the lines check, so a refused confirmation returns false with the
    // folder already created and recorded.
    g_strJobFolder = folder;
    // The setting is read as text and parsed with Atoi. Only a nonzero value outside SMS-only jobs
    // sends "lines on", and without a switch command the empty answer goes straight to the
    // operator's question.
    if (!smsOnly && txt::Atoi(GetProfileString(kSettingsSection, "Перехват_отбор", "0")) != 0) {
        const std::string answer = switchCommand ? switchCommand("lines on") : std::string();
        if (!ConfirmLinesOn(answer)) return false;
    }
    return true;
}

bool NotificationJob::IsNotifyDateReached(std::time_t date) {
    // A zero or negative date is treated as reached, so the subscriber is taken.
    if (date <= 0) return true;
    const LocalTime d = Clock::ToLocal(date);
    const LocalTime today = Clock::NowLocal();
    // Dates are compared by year, then month, then day, strictly: a date of today is not yet
    // reached, while yesterday's is.
    if (d.year != today.year) return d.year < today.year;
    if (d.month != today.month) return d.month < today.month;
    return d.day < today.day;
}

bool NotificationJob::CopySubscriber(const JobSettings& settings, CFoxTblAbonent& a, CFoxTblReport& r,
                                     bool vipFirst) {
    // Subscribers whose date is not reached are skipped, as is any row when no blank record can be
    // added; both return false, a result CreateReportTable does not check.
    if (!IsNotifyDateReached(static_cast<std::time_t>(a.m_No_opvdat.GetLng()))) return false;
    if (!r.Blank()) return false;
    r.m_Fam = a.m_Fam.GetString();
    r.m_Name = a.m_Name.GetString();
    r.m_Otch = a.m_Otch.GetString();
    r.m_Number1 = a.m_Number1.GetString();
    r.m_Number2 = a.m_Number2.GetString();
    // SMS fields are filled only when sending SMS is on and the trimmed number is non-empty; a
    // nonzero English flag picks the second text.
    if (settings.sendSms) {
        const std::string sms = txt::Trim(a.m_Sms_num.GetString());
        if (!sms.empty()) {
            r.m_Sms_num = sms;
            r.m_Sms_text = a.m_English.GetLng() ? settings.smsTextEng : settings.smsText;
        }
    }
    r.m_Adres = a.m_Adres.GetString();
    r.m_Otdel = a.m_Otdel.GetString();
    r.m_Doljn = a.m_Doljn.GetString();
    r.m_Kod_otv = a.m_Kod_otv.GetString();
    r.m_Prior = a.m_Prior.GetLng();
    r.m_Uniccod = a.m_Uniccod.GetLng();
    r.m_Bu_devs = a.m_Bu_devs.GetLng() != 0;
    r.m_Bu_capcod = a.m_Bu_capcod.GetLng();
    r.m_Bu_number = a.m_Bu_number.GetLng();
    r.m_Dis_lines1 = a.m_Dis_lines1.GetString();
    r.m_Dis_lines2 = a.m_Dis_lines2.GetString();
    r.m_Lastupdate = static_cast<long>(Clock::Now());
    r.m_Krit_opov = settings.kritOpov;
    r.m_Cnt_zan = 0;
    r.m_Cnt_na = 0;
    r.m_Cnt_nedo = 0;
    // VIP subscribers go to OPOV_QUEUE_FIRST with m_Vip set from vipFirst; every other subscriber
    // goes to OPOV_QUEUE_WAITING.
    if (a.m_Vip.GetLng()) {
        r.m_Vip = vipFirst;
        r.m_Ochered = static_cast<int>(OPOV_QUEUE_FIRST);
    } else {
        r.m_Ochered = static_cast<int>(OPOV_QUEUE_WAITING);
    }
    return r.Append();
}

int NotificationJob::CreateReportTable(const std::string& folder, const std::string& listName, bool vipFirst,
                                       const JobSettings& settings) {
    std::string listPath;
    std::string file = listName;
    // A list name with no dot in its file part gets ".dbf". The safety check uses the raw name,
    // and ResolveInside must succeed against the data root's "spisopov" folder; otherwise the call
    // logs the name and returns -1.
    if (path::FileName(file).find('.') == std::string::npos) file += ".dbf";
    if (!path::IsSafeName(listName) ||
        !path::ResolveInside(path::Resolve(g_strRootDir + "spisopov"), file, listPath)) {
        WriteAppLog("Недопустимое имя списка оповещения: " + listName);
        return -1;
    }
    CFoxTblReport report("report", UM_EXCL | UM_RDWR | UM_CP866);
    const std::string tablePath = ReportTablePath(folder);
    // The job's table is created, opened and given its tags before the list is read, and any
    // failure returns -1.
    if (!report.Create(tablePath, UM_EXCL | UM_RDWR | UM_CP866) ||
        !report.Open(tablePath, UM_EXCL | UM_RDWR | UM_CP866) || !report.CreateTags())
        return -1;
    CFoxTblObrspis list;
    if (!list.Open(listPath, UM_DELE | UM_RDWR)) return -1;
    CFoxTblAbonent abonent;
    // Errors left by earlier table work are cleared, so only the seeks in this loop count.
    FoxClearError();
    bool damaged = false;
    for (bool on = list.Rewind(); on; on = list.Next()) {
        // Each list member is looked up by its number in the subscriber index, and members that
        // are not found are skipped.
        const bool found = abonent.m_tagUniccod.Seek("==", list.m_Uninum.GetLng()) > 0;
        // A subscriber table that fails once fails for every member: no job is made of it.
        if (FoxLastError() != FOXERR_NONE) {
            damaged = true;
            break;
        }
        if (found) CopySubscriber(settings, abonent, report, vipFirst);
    }
    list.Close();
    if (damaged) {
        WriteAppLog("Таблица абонентов повреждена или недоступна: " + abonent.Path());
        report.Close();
        return -1;
    }
    // The count is taken from the table, so subscribers that CopySubscriber skipped are not
    // counted; 0 means an empty job and -1 a failure.
    const long count = report.RecCount();
    report.Close();
    return static_cast<int>(count);
}

bool NotificationJob::CopyMessage(const std::string& folder, const std::string& messageFile) {
    std::string from;
    if (!path::IsSafeName(messageFile) ||
        !path::ResolveInside(path::Resolve(g_strRootDir + "opovwave"), messageFile, from)) {
        WriteAppLog("Недопустимое имя файла оповещения: " + messageFile);
        return false;
    }
    return fsys::CopyFile(from, SoundPath(folder), false);
}

bool NotificationJob::AppendText(const std::string& folder, const std::string& utf8) {
    // Each call opens the log for appending and writes the text in CP1251; the result is whether
    // the flush succeeded.
    std::ofstream out(ReportTextPath(folder), std::ios::binary | std::ios::app);
    if (!out) return false;
    out << cp::Utf8ToCp1251(utf8);
    return static_cast<bool>(out.flush());
}

bool NotificationJob::WriteHead(const std::string& folder, const std::string& listName, bool smsOnly,
                                std::time_t now) {
    {
        // The inner scope truncates the log and closes it before AppendText reopens it for
        // appending, so a new head never follows an old log.
        std::ofstream create(ReportTextPath(folder), std::ios::binary | std::ios::trunc);
        if (!create) return false;
    }
    // The first line names the list, or is the SMS-only head that IsSmsOnly later looks for.
    const std::string first = smsOnly ? std::string(kSmsOnlyHead) : "Список оповещения: " + listName + "\r\n";
    return AppendText(folder, first + "Время запуска оповещения  : " + Clock::Format(kTimeFormat, now) + " \r\n");
}

const char* const NotificationJob::kSmsOnlyHead = "РАССЫЛКА СМС СООБЩЕНИЙ \r\n";

bool NotificationJob::IsSmsOnly(const std::string& folder) {
    std::ifstream in(ReportTextPath(folder), std::ios::binary);
    std::string first;
    // getline stops at the newline and keeps the carriage return. The test is a prefix match
    // against the right-trimmed head, and a missing or empty log is not SMS-only.
    if (!in || !std::getline(in, first)) return false;
    return cp::Cp1251ToUtf8(first + "\n").rfind(txt::TrimRight(kSmsOnlyHead), 0) == 0;
}

bool NotificationJob::AppendEndLines(const std::string& folder, std::time_t start, std::time_t now, long rows) {
    return AppendText(folder, "Время окончания оповещения: " + Clock::Format(kTimeFormat, now) + " \r\n" +
                                  Duration(start, now) + "\r\n" + DashLine(80) + "\r\n" +
                                  txt::Format("Количество абонентов: %ld \r\n", rows));
}

bool NotificationJob::AppendStopLines(const std::string& folder, std::time_t start, std::time_t now, long rows) {
    // The stop form follows the same end figures with the stop notice and a 73-dash line.
    return AppendText(folder, "Время окончания оповещения  : " + Clock::Format(kTimeFormat, now) + " \r\n" +
                                  Duration(start, now) + "\r\n" + DashLine(80) + "\r\n" +
                                  txt::Format("Количество абонентов: %ld \r\n", rows) +
                                  "ОПОВЕЩЕНИЕ ОСТАНОВЛЕНО \r\n" + DashLine(73) + "\r\n");
}

bool NotificationJob::AppendContinueLines(const std::string& folder, std::time_t now) {
    return AppendText(folder, "\r\nОПОВЕЩЕНИЕ ЗАПУЩЕНО ПОВТОРНО\r\nВремя запуска оповещения  : " +
                                  Clock::Format(kTimeFormat, now) + " \r\n");
}

NotificationJob::StartResult NotificationJob::Start(const StartRequest& req, const SwitchCommandFn& switchCommand) {
    // The message file is checked only for jobs that play one; SMS-only jobs need the list name
    // alone.
    if (!path::IsSafeName(req.dbfname) || (!req.settings.smsOnly && !path::IsSafeName(req.messageFile))) {
        WriteAppLog("Недопустимое имя в списке оповещения: " + req.spisname);
        return StartResult::BadList;
    }
    // The steps run in order: folder, table, message, log head. Once CreateOpovJob succeeds, a bad
    // or empty list returns with the job folder already made.
    if (!CreateOpovJob(req.settings.smsOnly, switchCommand)) return StartResult::Refused;
    const int rows = CreateReportTable(g_strJobFolder, req.dbfname, req.vipFirst, req.settings);
    if (rows < 0) return StartResult::BadList;
    if (rows == 0) {
        AfxMessageBox("Список оповещения пуст...\r\nОповещение невозможно...");
        return StartResult::Empty;
    }
    if (!req.settings.smsOnly) CopyMessage(g_strJobFolder, req.messageFile);  // a failed copy shows at the first call
    // The head is written last, after the table and the message, with the current time as the
    // start.
    WriteHead(g_strJobFolder, req.spisname, req.settings.smsOnly, Clock::Now());
    return StartResult::Started;
}
