// The disk cleaning runs of a program: the command "Очистка диска" (asks,
// then only for a level that allows it), the scheduled run (no question, no
// rights test) and the run itself: g_CleaningActive is 1 while the progress
// dialog is shown (the registration window's timer rests, so nothing is written
// into the register meanwhile), the worker CThreadClean makes the pass on the
// program's `lines` and `speak` objects, and the flag goes back to 0 once the
// dialog has closed. A request that comes while a run is shown (the frame's
// schedule keeps ticking during the dialog) is dropped: the run in progress is
// that day's cleaning.
//
// Dovrel's frame and the console each own one, with their own texts.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "shell/cleaning/DlgCleanDisk.h"

class QWidget;
class CFoxTblLines;
class CFoxTblSpeak;
class CThreadClean;

class CDiskCleaning {
public:
    CDiskCleaning(CFoxTblLines& lines, CFoxTblSpeak& speak, CCleanTexts texts = {});
    ~CDiskCleaning();

    // "Очистка диска".
    void OnCleanDiskNow(QWidget* parent);
    // WM_START_CLEANING.
    void OnCleanDisk(QWidget* parent);
    // The run; false when one is already shown (the request is dropped).
    bool RunDiskCleaning(QWidget* parent);

    // The recordings folder (g_strZvukDir unless set).
    std::string m_strZvukDir;
    // How long the dialog shows the outcome.
    unsigned m_nCloseDelayMs = 2000;
    // Called with the worker before it starts (tests, the benchmark).
    std::function<void(CThreadClean&)> m_prepare;
    // Called with the open dialog once the worker has started (tests).
    std::function<void(CDlgCleanDisk&)> m_onShown;
    // What the last run removed.
    long LastRowsRemoved() const { return m_lastRows; }
    long LastFilesRemoved() const { return m_lastFiles; }
    // The outcome the dialog showed last.
    const std::string& LastOutcome() const { return m_lastOutcome; }

private:
    CFoxTblLines& m_lines;
    CFoxTblSpeak& m_speak;
    CCleanTexts m_texts;
    long m_lastRows = 0;
    long m_lastFiles = 0;
    std::string m_lastOutcome;
};
