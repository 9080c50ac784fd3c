/*
 * Turns a row of the register into a prepared job folder and passes the job's name to the
 * remote-start mailbox. Prepare reads the row's names, lets NotificationJob create the folder and
 * fill its job table, then writes the console's head of "report.txt" and copies the message, all
 * in the folder g_strJobFolder names once the job is created. HandOver is called separately with a
 * folder name. It only writes that name into the mailbox; setting the start request is left to the
 * monitor.
 */
#include "console/ConsoleJob.h"

#include <filesystem>
#include <fstream>

#include "notify/remote/RemoteStartExecutor.h"
#include "notify/tables/FoxTblExtstart.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "platform/Clock.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "shell/tables/FoxErrorCatcher.h"

const char* const CConsoleJob::kBusy =
    "Дистанционный запуск занят или не готов.\r\nЗадание подготовлено, но не передано.";
const char* const CConsoleJob::kCopyFailed = "Не удалось скопировать звуковой файл оповещения.\r\nЗадание не передано.";
const char* const CConsoleJob::kNoMailbox = "База extstart.dbf отсутствует или недоступна.";
const char* const CConsoleJob::kDamagedTable =
    "Задание не подготовлено:\r\nтаблица повреждена или нет доступа!!!\r\n";

CConsoleJob::Result CConsoleJob::Prepare(long record, const StartChoice& choice, const SwitchCommandFn& switchCommand,
                                         std::time_t now) {
    // Cleared first so that a failed preparation never leaves an earlier job's name in JobName().
    m_jobName.clear();
    CFoxTblOpovesh reg;
    // A missing register and a record number it cannot reach both give BadList before anything is
    // created on disk.
    if (!reg.Open(m_root + "dbfs/opovesh.dbf", UM_DELE | UM_RDONLY) || !reg.Goto(record)) return Result::BadList;
    const std::string spisname = txt::Trim(reg.m_Spisname.GetString());
    const std::string dbfname = txt::Trim(reg.m_Dbfname.GetString());
    const std::string message = txt::Trim(reg.m_Filename.GetString());
    const bool vipFirst = reg.m_Vip_first.GetLng() != 0;
    // The register is closed before the job is created, so it is not held open while the folder
    // and table are written.
    reg.Close();
    // Both names become parts of paths, so a name that is not plain is refused here, before any
    // job folder exists.
    if (!path::IsSafeName(dbfname) || !path::IsSafeName(message)) {
        WriteConsoleLog("Недопустимое имя в списке оповещения: " + spisname);
        return Result::BadList;
    }
    // From here on every step works in the folder g_strJobFolder names.
    if (!NotificationJob::CreateOpovJob(false, switchCommand)) return Result::Refused;
    JobSettings settings;
    settings.sendSms = choice.sendSms;
    settings.kritOpov = choice.kritOpov;
    settings.smsText = choice.smsText;
    settings.smsTextEng = choice.smsText;
    // A list with no rows is handed over like any other; a subscriber table the
    // table engine fails on gives no job, with one message naming the table.
    int rows = 0;
    std::string failedTable;
    {
        // The catcher collects the table engine's errors raised inside this block. The first error
        // names the failed table: by its file when one can be found, else by the error's own text.
        CFoxErrorCatcher catcher;
        rows = NotificationJob::CreateReportTable(g_strJobFolder, dbfname, vipFirst, settings);
        if (catcher.Any()) failedTable = CFoxErrorCatcher::FileOf(catcher.Errors().front());
        if (catcher.Any() && failedTable.empty()) failedTable = catcher.Errors().front();
    }
    // Only a negative count fails; zero rows go on like any list. The operator is told only when
    // an error named the table.
    if (rows < 0) {
        // Nothing of the job is kept: the minute stays free for a start once the table is mended.
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be deleted is left
        // without notice.
        std::filesystem::remove_all(g_strJobFolder, ec);
        if (!failedTable.empty()) {
            WriteConsoleLog("Задание не подготовлено: таблица повреждена или недоступна: " + failedTable);
            AfxMessageBox(std::string(kDamagedTable) + failedTable, MB_OK | MB_ICONSTOP);
        }
        return Result::BadList;
    }
    // The job's name is the last part of the folder path, the same name HandOver later writes into
    // the mailbox.
    m_jobName = std::filesystem::path(g_strJobFolder).filename().string();
    // The head's result is not checked. It empties "report.txt" first, so it has to come before
    // any other text is appended.
    WriteConsoleHead(g_strJobFolder, spisname, message, now);
    // On CopyFailed the folder, its table and JobName() all stay in place; only the message is
    // missing.
    if (!NotificationJob::CopyMessage(g_strJobFolder, message)) {
        WriteConsoleLog("Не скопирован файл оповещения " + message + " в " + g_strJobFolder);
        AfxMessageBox(kCopyFailed, MB_OK | MB_ICONSTOP);
        return Result::CopyFailed;
    }
    return Result::Prepared;
}

bool CConsoleJob::WriteConsoleHead(const std::string& folder, const std::string& listName,
                                   const std::string& messageFile, std::time_t now) {
    {
        // The stream lives only in this scope. It creates or empties the file and is closed before
        // AppendText writes the head.
        std::ofstream create(NotificationJob::ReportTextPath(folder), std::ios::binary | std::ios::trunc);
        if (!create) return false;
    }
    return NotificationJob::AppendText(folder, "--------- ДИСТАНЦИОННЫЙ ЗАПУСК ОПОВЕЩЕНИЯ --------\r\n"
                                               "Список оповещения: " + listName + "\r\n" +
                                                   "Звуковой файл: " + messageFile + " \r\n" +
                                                   "Время запуска оповещения: " +
                                                   Clock::Format("%d.%m.%Y  %H:%M", now) + " \r\n");
}

bool CConsoleJob::HandOver(const std::string& jobName) {
    // The name goes into a shared table, so only a plain name is written.
    if (!path::IsSafeName(jobName)) return false;
    CFoxTblExtstart box;
    // The mailbox is record 1. Failing to open it or reach that record is told to the operator; a
    // failed lock below is not.
    if (!box.Open(CRemoteStartExecutor::MailboxPath(), UM_DELE | UM_RDWR) || !box.Goto(1)) {
        AfxMessageBox(kNoMailbox, MB_OK | MB_ICONSTOP);
        return false;
    }
    if (!box.Edit()) return false;
    // Free() is tested after Edit, so the test and the write happen under the same lock. A busy
    // mailbox is released unchanged with Cancel.
    if (!box.Values().Free()) {
        box.Cancel();
        WriteConsoleLog("Задание " + jobName + " не передано: дистанционный запуск занят");
        AfxMessageBox(kBusy, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    box.m_Name_opv = jobName;
    // The hand-over succeeds exactly when this write does.
    return box.Write();
}
