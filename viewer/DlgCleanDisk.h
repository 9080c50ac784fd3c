// CDlgCleanDisk: the export's progress dialog. It runs a CThreadMakeExport,
// shows how many records went into how many volumes, and its "Остановить" stops
// the export after the current record.
#pragma once
#include "viewer/DlgWorker.h"
#include "viewer/ThreadMakeExport.h"

namespace viewer {

class CDlgCleanDisk : public CDlgWorker {
    Q_OBJECT
public:
    // The worker is given before the dialog is shown and outlives it.
    explicit CDlgCleanDisk(CThreadMakeExport* worker, QWidget* parent = nullptr);
    ~CDlgCleanDisk() override;

    static std::string ProgressText(long exported, int volumes);

protected:
    std::string DoneText() const override;

private:
    CThreadMakeExport* m_pWorker;
};

}  // namespace viewer
