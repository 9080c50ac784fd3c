// CThreadClean: the disk cleaning pass on a worker thread. For every channel of
// `lines` with a storage time (`hranday` > 0 days) it walks the register's tag
// "Autodel" (the rows that are not protected, by channel) from the channel's
// first row and deletes the recordings that started at or before now less the
// storage time: the row (marked deleted; the register is not packed), then its
// recording file. The walk of a channel ends at its first row inside the
// storage time.
//
// Only a regular file under the recordings folder whose relative name passes
// the safe-name check is deleted; a row with an empty `filename` (a missed call)
// deletes no file; a file that is already gone does not stop the pass, its row
// is deleted all the same.
//
// A stop request (m_bStop, set from another thread) is seen between rows: the
// row in work is finished, so every deleted row has lost its file and no file
// is gone whose row stays. At the end the notify window gets WM_CLEANING_DONE
// (first parameter kDoneStopped when stopped, kDoneFailed when a table could
// not be read or a row not deleted, which the table engine has reported, else
// kDoneComplete) and the thread ends.
//
// Threads: the table objects are used by this thread alone while it runs (the
// user-interface thread waits in the progress dialog meanwhile).
#pragma once
#include <atomic>
#include <ctime>
#include <functional>
#include <string>

#include "platform/WindowMsg.h"
#include "platform/WorkerThread.h"

class CFoxTblLines;
class CFoxTblSpeak;

class CThreadClean : public CWorkerThread {
public:
    static constexpr WPARAM kDoneComplete = 0;
    static constexpr WPARAM kDoneStopped = 1;
    static constexpr WPARAM kDoneFailed = 2;

    CThreadClean() = default;
    ~CThreadClean() override;

    HWND m_pNotifyWnd = 0;               // receives WM_CLEANING_DONE
    CFoxTblLines* m_pLines = nullptr;
    CFoxTblSpeak* m_pSpeak = nullptr;
    std::atomic<int> m_bStop{0};
    std::string m_strZvukDir;            // the recordings folder

    // The pass itself (the thread's run; tests call it directly too).
    void Pass();

    // What the pass did.
    long RowsRemoved() const { return m_nRows.load(); }
    long FilesRemoved() const { return m_nFiles.load(); }
    bool Failed() const { return m_bFailed.load(); }
    // The report's first parameter.
    WPARAM Outcome() const;
    // Called after each deleted row (tests, the benchmark).
    std::function<void(long rowsRemoved)> m_onRowRemoved;

protected:
    int Run() override;

private:
    // Deletes the recording file of a row; false when there was none to delete.
    bool RemoveRecording(const std::string& filename);

    std::string m_zvukFolder;  // m_strZvukDir as a path of this system
    std::atomic<long> m_nRows{0};
    std::atomic<long> m_nFiles{0};
    std::atomic<bool> m_bFailed{false};
};
