/*
 * Runs a disk cleaning as a CThreadClean worker shown by a modal CDlgCleanDisk, and keeps its
 * counts and outcome. g_CleaningActive blocks overlapping runs until the dialog has closed.
 */
#include "shell/cleaning/DiskCleaning.h"

#include <QTimer>

#include "platform/AccessCheck.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/ShellGlobals.h"
#include "shell/cleaning/ThreadClean.h"

CDiskCleaning::CDiskCleaning(CFoxTblLines& lines, CFoxTblSpeak& speak, CCleanTexts texts)
    : m_lines(lines), m_speak(speak), m_texts(std::move(texts)) {}

CDiskCleaning::~CDiskCleaning() = default;

void CDiskCleaning::OnCleanDiskNow(QWidget* parent) {
    // The question comes first and the rights test after it; either one can cancel the run.
    if (AfxMessageBox(m_texts.question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (!rights::CheckAdmin()) return;
    RunDiskCleaning(parent);
}

void CDiskCleaning::OnCleanDisk(QWidget* parent) { RunDiskCleaning(parent); }

bool CDiskCleaning::RunDiskCleaning(QWidget* parent) {
    if (g_CleaningActive) return false;
    g_CleaningActive = 1;
    auto worker = std::make_unique<CThreadClean>();
    worker->m_pLines = &m_lines;
    worker->m_pSpeak = &m_speak;
    worker->m_strZvukDir = m_strZvukDir.empty() ? g_strZvukDir : m_strZvukDir;
    if (m_prepare) m_prepare(*worker);
    {
        CDlgCleanDisk dlg(worker.get(), m_texts, parent);
        dlg.m_nCloseDelayMs = m_nCloseDelayMs;
        // The zero-delay timer fires once the dialog's loop is running, and it is bound to dlg, so
        // it is dropped if dlg goes first.
        if (m_onShown) QTimer::singleShot(0, &dlg, [this, &dlg] { m_onShown(dlg); });
        dlg.Run();
        m_lastOutcome = dlg.Text();
    }
    m_lastRows = worker->RowsRemoved();
    m_lastFiles = worker->FilesRemoved();
    // The worker has reported, so it is ending; it is never destroyed while it runs.
    if (!worker->WaitForExit(10000)) CWorkerThread::Abandon(worker.release());
    g_CleaningActive = 0;
    return true;
}
