#include "shell/cleaning/ThreadClean.h"

#include <sys/stat.h>
#include <unistd.h>

#include "fox/Fox.h"
#include "platform/Clock.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblLines.h"
#include "shell/tables/FoxTblSpeak.h"

CThreadClean::~CThreadClean() = default;

int CThreadClean::Run() {
    Pass();
    if (m_pNotifyWnd) PostMessage(m_pNotifyWnd, WM_CLEANING_DONE, Outcome(), 0);
    return 0;
}

WPARAM CThreadClean::Outcome() const {
    if (m_bStop.load()) return kDoneStopped;
    return m_bFailed.load() ? kDoneFailed : kDoneComplete;
}

bool CThreadClean::RemoveRecording(const std::string& filename) {
    const std::string name = txt::Trim(filename);
    if (name.empty()) return false;
    std::string file;
    if (!path::ResolveInside(m_zvukFolder, name, file)) return false;
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return unlink(file.c_str()) == 0;
}

void CThreadClean::Pass() {
    // A failure of the table engine has been shown by the engine; the outcome says the pass is incomplete.
    m_bFailed = true;
    if (!m_pLines || !m_pSpeak) return;
    if (!m_pLines->EnsureOpen("CThreadClean") || !m_pSpeak->EnsureOpen("CThreadClean")) return;
    CFoxTblSpeak& speak = *m_pSpeak;
    CFoxTag& tag = speak.m_tagAutodel;
    if (!tag.Exists()) return;
    m_bFailed = false;
    m_zvukFolder = path::Resolve(m_strZvukDir);
    const std::time_t now = Clock::Now();
    for (bool on = m_pLines->Rewind(); on && !m_pLines->Eof(); on = m_pLines->Next()) {
        const long line = m_pLines->RecNo();
        const long days = m_pLines->m_Hranday.GetLng();
        if (days > 0) {
            const std::time_t limit = now - static_cast<std::time_t>(days) * 86400;
            for (tag.Seek(">=", line); !tag.Eof(); tag.Next()) {
                if (m_bStop.load()) break;
                if (speak.m_Channel.GetLng() != line) break;
                if (static_cast<std::time_t>(speak.m_Timestart.GetLng()) > limit) break;
                const std::string filename = speak.m_Filename.GetString();
                // The row goes first, then its file: an interrupted step leaves at
                // most a file without a row, never a row without its file.
                if (!speak.Edit(-1)) {  // the engine has told why; the row and its file stay
                    m_bFailed = true;
                    break;
                }
                speak.Delete(1);
                if (!speak.Write()) {
                    m_bFailed = true;
                    break;
                }
                ++m_nRows;
                if (RemoveRecording(filename)) ++m_nFiles;
                if (m_onRowRemoved) m_onRowRemoved(m_nRows.load());
            }
        }
        if (m_bStop.load()) break;
    }
}
