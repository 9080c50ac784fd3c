// CDlgStopReport: the report's progress dialog ("Формирование файла отчёта",
// "Прекратить"), and the report command of the grid's menu: administrators
// only, the kind of report asked by CDlgTypFileGet, the rows of the last search.
#pragma once
#include "viewer/DlgWorker.h"
#include "viewer/ThreadMakeReport.h"

namespace viewer {

class CDlgStopReport : public CDlgWorker {
    Q_OBJECT
public:
    // The worker is given before the dialog is shown and outlives it.
    explicit CDlgStopReport(CThreadMakeReport* worker, QWidget* parent = nullptr);

    // "Отчет по текущей выборке"; its end says where the report went.
    static void RunReport(QWidget* parent);
    // That message for a report that was written (or stopped).
    static std::string DoneText(const CThreadMakeReport& worker);
};

}  // namespace viewer
