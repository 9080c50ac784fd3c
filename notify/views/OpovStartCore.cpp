// The start form's lists, job folders and start.
#include "notify/views/OpovStartCore.h"

#include <algorithm>
#include <cstdlib>

#include "fox/Fox.h"
#include "notify/tables/FoxTblObrspis.h"
#include "notify/tables/ListFiles.h"
#include "notify/tables/SubscriberTables.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"

namespace {
constexpr const char* CStartOpovOneOffMessage = "vrem_opov.wav";
}  // namespace

const char* const COpovStartCore::kSeekFailed = "Ошибка позиционирования";

COpovStartCore::COpovStartCore(std::string dataRoot) : m_root(std::move(dataRoot)) {}

// Every method that reads the register calls this first and gives up when it returns false, so the
// register is opened on first use and then reused.
bool COpovStartCore::EnsureRegister() {
    return m_register.EnsureOpen("Open");
}

// Buttons and both vectors are reset before the register is opened, so a failed open leaves an
// empty form rather than the previous lists.
void COpovStartCore::FillLists() {
    m_buttons = {};
    m_lists.clear();
    m_listRecords.clear();
    if (!EnsureRegister()) return;
    CFoxTblOpovesh& r = m_register;
    // Walks the register in hot-number tag order; when two records share a number, the later one
    // in that order overwrites the button.
    for (bool on = r.m_tagHotnum.Rewind(); on; on = r.m_tagHotnum.Next()) {
        const long n = r.m_Hot_num.GetLng();
        if (n < 1 || n > kHotButtons) continue;  // only 1..36 have a button
        HotButton& b = m_buttons[static_cast<size_t>(n - 1)];
        b.text = txt::Trim(r.m_Spisname.GetString());
        b.enabled = true;
        b.record = r.RecNo();
    }
    // Second pass in record order: m_lists and m_listRecords grow together, so a combo index is
    // also an index into ListRecords().
    for (bool on = r.Rewind(); on; on = r.Next()) {
        m_lists.push_back(txt::Trim(r.m_Spisname.GetString()));
        m_listRecords.push_back(r.RecNo());
    }
}

// Reads a name of the form yymmddhhmm, e.g. "2403151030" → " 15.03.2024  10:30"; characters past
// the tenth are ignored, and a name shorter than ten is only given the leading space.
std::string COpovStartCore::EntryOfFolder(const std::string& f) {
    if (f.size() < 10) return " " + f;
    return " " + f.substr(4, 2) + "." + f.substr(2, 2) + ".20" + f.substr(0, 2) + "  " + f.substr(6, 2) + ":" +
           f.substr(8, 2);
}

// Inverse of EntryOfFolder: "15.03.2024  10:30" (17 characters after trimming) →
// "24"+"03"+"15"+"10"+"30" = "2403151030". A result that path::IsSafeName rejects becomes "" so
// OpenOldJob refuses it.
std::string COpovStartCore::FolderOfEntry(const std::string& entry) {
    const std::string t = txt::Trim(entry);
    if (t.size() < 17) return std::string();
    const std::string name = t.substr(8, 2) + t.substr(3, 2) + t.substr(0, 2) + t.substr(12, 2) + t.substr(15, 2);
    return path::IsSafeName(name) ? name : std::string();
}

std::vector<std::string> COpovStartCore::JobEntries() const {
    std::vector<std::string> names;
    for (const fsys::DirEntry& e : fsys::ListDir(path::Resolve(m_root + "report"), "*"))
        if (e.isDirectory) names.push_back(e.name);
    // The largest number first; names that are not numbers count as 0; of equal values the first found.
    auto value = [](const std::string& s) {
        // For names in EntryOfFolder's form a larger number is a later time within 20yy, e.g.
        // "2403151030" sorts before "2312011200".
        return std::all_of(s.begin(), s.end(), ::isdigit) && !s.empty() ? std::strtoll(s.c_str(), nullptr, 10) : 0LL;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return value(a) > value(b); });
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(EntryOfFolder(n));
    return out;
}

// Positioning alone is not trusted: the record reached must also carry number n. A number outside
// 1..36 or an unopenable register also ends in the message and 0.
long COpovStartCore::HotListRecord(int n) {
    if (EnsureRegister() && n >= 1 && n <= kHotButtons && m_register.m_tagHotnum.Seek("=", n) > 0 &&
        m_register.m_Hot_num.GetLng() == n)
        return m_register.RecNo();
    AfxMessageBox(kSeekFailed);
    return 0;
}

// Even when the list file cannot be found or opened, "tempSP" is still written, then with no
// members; the return value reflects only that write.
bool COpovStartCore::PrepareTempList(long record) {
    if (!EnsureRegister() || !m_register.Goto(record)) return false;
    std::vector<long> ids;
    std::string listPath;
    if (listfiles::ListFilePath(m_root, m_register.m_Dbfname.GetString(), listPath)) {
        CFoxTblObrspis list;
        if (list.Open(listPath)) {
            for (bool on = list.Rewind(); on; on = list.Next()) ids.push_back(list.m_Uninum.GetLng());
            list.Close();
        }
    }
    return CreateListFile(path::Join(listfiles::ListFolder(m_root), kTempList), ids);
}

NotificationJob::StartResult COpovStartCore::Start(long record, const StartChoice& choice,
                                                   const SwitchCommandFn& switchCommand) {
    // BadList covers both an unopenable register and a record that cannot be reached.
    if (!EnsureRegister() || !m_register.Goto(record)) return NotificationJob::StartResult::BadList;
    NotificationJob::StartRequest req;
    req.spisname = txt::Trim(m_register.m_Spisname.GetString());
    // The job runs on the copy in "tempSP", not on the list's own file, so PrepareTempList or
    // WriteTempList must come first.
    req.dbfname = kTempList;
    req.messageFile = txt::Trim(m_register.m_Filename.GetString());
    req.vipFirst = m_register.m_Vip_first.GetLng() != 0;
    req.settings.kritOpov = choice.kritOpov;
    req.settings.sendSms = choice.sendSms;
    req.settings.smsText = choice.smsText;
    // The dialog gives one SMS text, used for both languages.
    req.settings.smsTextEng = choice.smsText;
    req.settings.smsOnly = choice.smsOnly;
    // Set before the start whatever its outcome; the run view's first tick reads it to begin the
    // engine in SMS-only mode.
    g_bSmsOnly = choice.smsOnly ? 1 : 0;
    const NotificationJob::StartResult result = NotificationJob::Start(req, switchCommand);
    // Only a started job raises the run flag, which the run view's first tick uses to begin the
    // run.
    if (result == NotificationJob::StartResult::Started) g_bOpovRunning = 1;
    return result;
}

bool COpovStartCore::WriteTempList(const std::vector<long>& ids) {
    return CreateListFile(path::Join(listfiles::ListFolder(m_root), kTempList), ids);
}

NotificationJob::StartResult COpovStartCore::StartOneOff(const StartChoice& choice, const std::string& messageName,
                                                        const SwitchCommandFn& switchCommand) {
    using Result = NotificationJob::StartResult;
    JobSettings js;
    js.kritOpov = choice.kritOpov;
    js.sendSms = choice.sendSms;
    js.smsText = choice.smsText;
    js.smsTextEng = choice.smsText;
    js.smsOnly = choice.smsOnly;
    g_bSmsOnly = choice.smsOnly ? 1 : 0;
    // The new job's folder is read from g_strJobFolder once CreateOpovJob has returned true.
    if (!NotificationJob::CreateOpovJob(js.smsOnly, switchCommand)) return Result::Refused;
    const std::string folder = g_strJobFolder;
    const int rows = NotificationJob::CreateReportTable(folder, kTempList, false, js);
    if (rows < 0) return Result::BadList;
    // The run flag is raised only with at least one row; a negative count means the table could
    // not be built.
    if (rows == 0) {
        AfxMessageBox("Список оповещения пуст...\r\n Оповещение невозможно...");
        return Result::Empty;
    }
    g_bOpovRunning = 1;
    // The report text is removed first so the header lines below begin a fresh file.
    fsys::DeleteRegularFile(NotificationJob::ReportTextPath(folder));
    // Same shape as an EntryOfFolder entry, e.g. "15.03.2024  10:30".
    const std::string when = Clock::Format("%d.%m.%Y  %H:%M", Clock::Now());
    // An SMS-only run gets no sound file and only the SMS header.
    if (js.smsOnly) {
        NotificationJob::AppendText(folder, NotificationJob::kSmsOnlyHead);
    } else {
        NotificationJob::CopyMessage(folder, CStartOpovOneOffMessage);
        NotificationJob::AppendText(folder, std::string("Список оповещения: ") + kOneOffTitle + "\r\n");
        NotificationJob::AppendText(folder, "Звуковой файл: " + messageName + "\r\n");
    }
    NotificationJob::AppendText(folder, "Время запуска оповещения  : " + when + " \r\n");
    return Result::Started;
}

// A malformed entry returns false with the globals untouched; otherwise the run flag is cleared so
// the run view only shows the old job.
bool COpovStartCore::OpenOldJob(const std::string& entry) {
    const std::string name = FolderOfEntry(entry);
    if (name.empty()) return false;
    g_strJobFolder = path::Resolve(m_root + "report/" + name);
    g_bOpovRunning = 0;
    return true;
}
