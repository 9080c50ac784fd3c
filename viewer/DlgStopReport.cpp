/*
 * Runs the grid's report command. It turns away limited rights, asks for the report kind through
 * CDlgTypFileGet, fills a CThreadMakeReport from the viewer's globals, and runs it under a
 * CDlgStopReport, whose stop button sets the worker's m_bStop. The worker lives on RunReport's
 * stack and is declared before the dialog, so the dialog's destructor, which waits for the work,
 * runs first. After a run without error, DoneText builds the closing message from the worker's
 * path and row count.
 */
#include "viewer/DlgStopReport.h"

#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "viewer/DlgTypFileGet.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

CDlgStopReport::CDlgStopReport(CThreadMakeReport* worker, QWidget* parent)
    : CDlgWorker(QString(), QString::fromUtf8("Прекратить"), parent) {
    SetText("Формирование файла отчёта");
    SetWork(
        [worker]() -> std::string {
            worker->Run();
            return worker->m_strError;
        },
        [worker] { worker->m_bStop = true; });
}

void CDlgStopReport::RunReport(QWidget* parent) {
    if (g_nRights == RIGHTS_LIMITED) {
        AfxMessageBox("Доступно только для администратора !!!!");
        return;
    }
    CDlgTypFileGet type(parent);
    // Cancel leaves m_nChoice at 0, and so does any other close, which ends the command.
    if (RunModal(type) != IDOK || type.m_nChoice == 0) return;
    CThreadMakeReport worker;
    worker.m_strRegister = path::Resolve(g_strDataRoot + "\\dbfs\\speak.dbf");
    worker.m_strFilter = g_strFilter;
    worker.m_strCurDir = g_strCurDir;
    // Choice 1 asks for a DBF table; choice 2 asks for a text report.
    worker.m_bDbf = type.m_nChoice == 1;
    CDlgStopReport progress(&worker, parent);
    RunModal(progress);
    // An error was told by the progress dialog; otherwise the operator learns where the report went.
    if (!progress.Error().empty() || worker.m_strPath.empty()) return;
    AfxMessageBox(DoneText(worker));
}

std::string CDlgStopReport::DoneText(const CThreadMakeReport& worker) {
    // A stopped run still names its file, with the rows written before the stop.
    if (worker.m_bStop.load())
        return txt::Format("Формирование отчёта прервано.\r\nЗаписано %ld записей в файл \"%s\".", worker.m_nRows,
                           worker.m_strPath.c_str());
    return txt::Format("Отчёт записан в файл \"%s\".\r\nЗаписей в отчёте: %ld", worker.m_strPath.c_str(),
                       worker.m_nRows);
}

}  // namespace viewer
