// The recorder and player dialog's state, its posts to the sound threads and its saves.
#include "notify/voice/PleerCore.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/RecordSound.h"
#include "engine/sound/WriteSoundFile.h"
#include "notify/tables/ListFiles.h"
#include "platform/FileSys.h"
#include "platform/KeptText.h"
#include "platform/MessageService.h"
#include "platform/Text.h"
#include "platform/WindowMsg.h"

// The file played in play mode. After a successful Save or SaveAs it holds the saved message's
// name without ".wav".
std::string g_strPleerFile;

const char* const CPleerCore::kTooLong = "Превышение лимита времени !!!";
const char* const CPleerCore::kSaveFailed = "Файл отсутствует ,поврежден или нет доступа!!! +";
const char* const CPleerCore::kAskOverwrite = "Переписать уже существующий файл: %s \r\n";
const char* const CPleerCore::kLocked = "Файл захвачен другим приложением...";
const char* const CPleerCore::kBadName = "Недопустимое имя файла: ";

namespace {
// Packs a pointer into the LPARAM of a thread message.
LPARAM L(const void* p) { return reinterpret_cast<LPARAM>(p); }
}  // namespace

namespace {
// The program's sound threads, set by SetProgramThreads. They stay null until then, and a core
// holding nulls skips the posts to them.
CRecordSound* s_recorder = nullptr;
CPlaySound* s_cardPlayer = nullptr;
CPlayNormSound* s_filePlayer = nullptr;
CWriteSoundFile* s_writer = nullptr;
}  // namespace

void CPleerCore::SetProgramThreads(CRecordSound* recorder, CPlaySound* cardPlayer, CPlayNormSound* filePlayer,
                                   CWriteSoundFile* writer) {
    s_recorder = recorder;
    s_cardPlayer = cardPlayer;
    s_filePlayer = filePlayer;
    s_writer = writer;
}

// The pointers are copied at the time of the call, so a later SetProgramThreads does not reach a
// core already set up.
void CPleerCore::UseProgramThreads() {
    m_pRecorder = s_recorder;
    m_pCardPlayer = s_cardPlayer;
    m_pFilePlayer = s_filePlayer;
    m_pWriter = s_writer;
}

void CPleerCore::EnableSaveOfMode() {
    if (m_bSaveInPlace)
        m_bSaveEnabled = true;
    else
        m_bSaveAsEnabled = true;
}

// In record mode only Record starts enabled. In play mode Save is disabled and playback starts at
// once, which also disables Record and Save as.
void CPleerCore::Open() {
    m_bRecording = m_bPlaying = m_bTimer = false;
    m_bRecordEnabled = m_bPlayEnabled = m_bSaveAsEnabled = m_bSaveEnabled = true;
    if (m_bRecordMode) {
        m_bPlayEnabled = m_bSaveAsEnabled = m_bSaveEnabled = false;
    } else {
        m_bSaveEnabled = false;
        OnPlay();
    }
}

void CPleerCore::OnRecord() {
    if (m_bRecording) {
        StopRecording(false);
        return;
    }
    // Any playback is stopped first. Without a recorder the state still switches to recording and
    // the seconds are still counted.
    if (m_bPlaying) StopPlaying(false);
    m_strTime.clear();
    m_strRecordText = "СТОП";
    if (m_pRecorder) {
        m_pRecorder->SetFilePath(m_strRecordFile);
        m_pRecorder->PostThreadMessage(WM_REC_SET_MONITOR, 0, 0);
        m_pRecorder->PostThreadMessage(WM_REC_START);
    }
    m_bRecording = true;
    m_bPlayEnabled = m_bSaveAsEnabled = m_bSaveEnabled = false;
    // While recording, m_nCount counts up the seconds and is checked against kLimitSeconds in
    // OnTick.
    m_nCount = m_nSeconds = 0;
    m_bTimer = true;
}

void CPleerCore::StopRecording(bool limit) {
    m_bTimer = false;
    m_strRecordText = "ЗАПИСЬ";
    if (m_pRecorder) m_pRecorder->PostThreadMessage(WM_REC_STOP);
    m_bRecording = false;
    // A stop at the limit shows the message and clears the time. A stop by the operator waits
    // m_nStopWaitMs before Play is enabled again.
    if (limit) {
        AfxMessageBox(kTooLong, MB_OK | MB_ICONSTOP);
        m_strTime.clear();
    } else if (m_nStopWaitMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_nStopWaitMs));
    }
    m_bPlayEnabled = true;
    EnableSaveOfMode();
}

void CPleerCore::OnPlay() {
    if (m_bPlaying) {
        StopPlaying(false);
        return;
    }
    if (!m_pFilePlayer) return;
    m_nSeconds = 0;
    const std::string path = m_bRecordMode ? m_strRecordFile : g_strPleerFile;
    if (!m_bRecordMode) {
        const int64_t size = fsys::FileSize(path);
        // In play mode the length is (size - 100) / 12000 seconds: a file of 240100 bytes gives
        // 20. An unknown size gives 220. A file under 12100 bytes gives 0 and stops at the first
        // tick. In record mode m_nCount keeps the seconds counted during recording.
        m_nCount = size >= 0 ? static_cast<int>((size - 100) / 12000) : 220;
    }
    // The card player is posted before the file, so the file thread has its output before it
    // starts.
    m_pFilePlayer->PostThreadMessage(WM_PLAY_SET_PLAYER, 0, L(m_pCardPlayer));
    m_pFilePlayer->PostThreadMessage(WM_PLAY_FILE, 0, L(KeptText(path)));
    m_bPlaying = true;
    m_strPlayText = "CTOП";
    m_bSaveAsEnabled = false;
    m_bRecordEnabled = false;
    m_bTimer = true;
}

void CPleerCore::StopPlaying(bool naturalEnd) {
    m_bTimer = false;
    if (m_pFilePlayer) m_pFilePlayer->PostThreadMessage(WM_PLAY_STOP);
    m_bPlaying = false;
    m_strPlayText = "Проиграть";
    if (m_bRecordMode) {
        EnableSaveOfMode();
        // In record mode, Record comes back only after playback has run to its end outside
        // save-in-place mode; a stop by the operator leaves it disabled.
        if (naturalEnd && !m_bSaveInPlace) m_bRecordEnabled = true;
    }
    m_strTime.clear();
}

void CPleerCore::OnTick() {
    if (!m_bTimer) return;
    if (m_bRecording) {
        ++m_nCount;
        ++m_nSeconds;
        // The count is raised before the test, so recording stops on tick kLimitSeconds + 1.
        if (m_nCount > kLimitSeconds) {
            StopRecording(true);
            return;
        }
        m_strTime = txt::Format("%d секунд(%d)", m_nSeconds, m_nCount);
    } else if (m_bPlaying) {
        ++m_nSeconds;
        // Playback stops when the played seconds reach the count; until then the text reads, for
        // example, "5 секунд(20)".
        if (m_nSeconds >= m_nCount) {
            StopPlaying(true);
            return;
        }
        m_strTime = txt::Format("%d секунд(%d)", m_nSeconds, m_nCount);
    }
}

void CPleerCore::WaitForRecording() {
    if (!m_pWriter) return;
    // Waits at most 500 × 10 ms = 5 s for the writer to close its file, and goes on after that
    // either way.
    for (int i = 0; i < 500 && m_pWriter->IsFileOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The source is copied to "<target>.part", the sizes are compared, and the part file is renamed
// onto the target. On any failure the part file is removed and the source is kept; the source is
// deleted only after a successful rename.
bool CPleerCore::ReplaceFile(const std::string& source, const std::string& target) {
    if (!fsys::IsRegularFile(source)) return false;
    const std::string temp = target + ".part";
    if (fsys::Exists(temp) && !fsys::DeleteRegularFile(temp)) return false;
    if (!fsys::CopyFile(source, temp, true) || fsys::FileSize(temp) != fsys::FileSize(source)) {
        if (fsys::IsRegularFile(temp)) fsys::DeleteRegularFile(temp);
        return false;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        fsys::DeleteRegularFile(temp);
        return false;
    }
    // The recording has its place now; a copy left behind only wastes room.
    fsys::DeleteRegularFile(source);
    return true;
}

bool CPleerCore::SaveAs(const std::string& typed) {
    const std::string name = txt::Trim(typed);
    std::string target;
    // The trimmed name must pass the typed-name check and, with ".wav" added, resolve inside the
    // messages folder.
    if (!listfiles::IsTypedNameSafe(name) || !listfiles::MessageFilePath(m_strRoot, name + ".wav", target)) {
        AfxMessageBox(kBadName + name, MB_OK | MB_ICONSTOP);
        return false;
    }
    WaitForRecording();
    fsys::CreateDirectories(listfiles::MessageFolder(m_strRoot));
    if (fsys::Exists(target)) {
        if (AfxMessageBox(txt::Format(kAskOverwrite, target.c_str()), MB_OKCANCEL) != IDOK) return false;
        // An existing target that is not a regular file is reported as locked and is not replaced.
        if (!fsys::IsRegularFile(target)) {
            AfxMessageBox(kLocked, MB_OK);
            return false;
        }
    }
    if (!ReplaceFile(m_strRecordFile, target)) {
        // After a failed replace, a target that exists is reported as locked, otherwise the save
        // failure is shown with the path.
        AfxMessageBox(fsys::Exists(target) ? std::string(kLocked) : std::string(kSaveFailed) + target, MB_OK);
        return false;
    }
    g_strPleerFile = name;
    return true;
}

bool CPleerCore::Save() {
    // The temporary message is matched before trimming, and only that exact name may be saved
    // without an existing file.
    const bool temp = m_strSaveName == kTempMessage;
    const std::string name = temp ? std::string(kTempMessage) : txt::Trim(m_strSaveName);
    std::string target;
    const bool safe = listfiles::IsTypedNameSafe(name) && listfiles::MessageFilePath(m_strRoot, name + ".wav", target);
    WaitForRecording();
    // A message saved in place must exist already (the one-off message need not).
    if (!safe || (!temp && !fsys::IsRegularFile(target)) || !ReplaceFile(m_strRecordFile, target)) {
        AfxMessageBox(std::string(kSaveFailed) + (safe ? target : name), MB_OK);
        return false;
    }
    g_strPleerFile = name;
    return true;
}

void CPleerCore::Close() {
    m_bTimer = false;
    // The file player is always told to stop, the recorder only while recording; the button texts
    // are left as they are.
    if (m_pFilePlayer) m_pFilePlayer->PostThreadMessage(WM_PLAY_STOP);
    if (m_bRecording && m_pRecorder) m_pRecorder->PostThreadMessage(WM_REC_STOP);
    m_bRecording = m_bPlaying = false;
}
