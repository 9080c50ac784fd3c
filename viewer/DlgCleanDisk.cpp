/*
 * Binds a CThreadMakeExport to the CDlgWorker progress dialog. The constructor routes the worker's
 * progress callback into PostText and hands CDlgWorker two actions: one runs the export and turns
 * a Failed outcome into its error text, the other sets m_bStop. DoneText then chooses the closing
 * message from the outcome.
 */
#include "viewer/DlgCleanDisk.h"

#include "platform/Text.h"

namespace viewer {

CDlgCleanDisk::CDlgCleanDisk(CThreadMakeExport* worker, QWidget* parent)
    : CDlgWorker(QString(), QString::fromUtf8("Остановить"), parent), m_pWorker(worker) {
    SetText("Дождитесь завершения экспорта!!!");
    // The lambda captures this, which is why the destructor clears the callback once the work has
    // ended.
    worker->m_onProgress = [this](long exported, int volumes) { PostText(ProgressText(exported, volumes)); };
    SetWork(
        [worker]() -> std::string {
            worker->Run();
            // An empty string means no error; a Stopped export also returns empty, and DoneText
            // tells it apart.
            return worker->m_outcome == CThreadMakeExport::Outcome::Failed ? worker->m_strError : std::string();
        },
        [worker] { worker->m_bStop = true; });
}

// Once the work has ended the worker no longer reports to the dialog.
CDlgCleanDisk::~CDlgCleanDisk() {
    if (StopAndWait()) m_pWorker->m_onProgress = nullptr;
}

std::string CDlgCleanDisk::ProgressText(long exported, int volumes) {
    // For 1234 records in 2 volumes this gives "Экспортировано 1234 записей." and, on the next
    // line, "Создано архивов 2".
    return txt::Format("Экспортировано %ld записей.\r\nСоздано архивов %d", exported, volumes);
}

std::string CDlgCleanDisk::DoneText() const {
    if (m_pWorker->m_outcome == CThreadMakeExport::Outcome::Stopped)
        return "Процесс прерван пользователем!\r\nОстановка экспортирования.";
    return "Экспортирование  успешно завершено";
}

}  // namespace viewer
