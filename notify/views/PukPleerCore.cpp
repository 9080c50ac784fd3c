// The answer player's state: finding a row's recordings, converting and playing them.
#include "notify/views/PukPleerCore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/lines/PukHeader.h"
#include "engine/sound/PukToWav.h"
#include "engine/sound/RecordSound.h"
#include "platform/FileSys.h"
#include "platform/KeptText.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "platform/WindowMsg.h"

const char* const CPukPleerCore::kNoFile = "Файл отсутствует!";
const char* const CPukPleerCore::kNotNotified = "Абонент не оповещен!\r\nПрослушивание невозможно";

namespace {
// Turns a pointer into a message parameter for PostThreadMessage.
LPARAM L(const void* p) { return reinterpret_cast<LPARAM>(p); }

std::string Zvuk(const std::string& jobFolder) { return path::Join(jobFolder, "ZVUK"); }

// A recording name inside the job's "ZVUK": a plain name that stays inside it.
std::string ResolveRecording(const std::string& jobFolder, const std::string& name) {
    // A name that is not plain is rejected before ResolveInside checks that the resolved path
    // stays inside "ZVUK".
    if (!path::IsSafeName(name)) return std::string();
    std::string out;
    if (!path::ResolveInside(Zvuk(jobFolder), name, out)) return std::string();
    return out;
}

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}
}  // namespace

std::vector<std::string> CPukPleerCore::FindRecordings(const std::string& jobFolder, long record) {
    std::vector<std::string> names;
    // Record 42 gives "000042"; records above 999999 give a longer prefix, and the length test
    // below follows it.
    const std::string prefix = txt::Format("%06ld", record);
    for (const fsys::DirEntry& e : fsys::ListDir(Zvuk(jobFolder), "*.puk")) {
        if (e.isDirectory || !path::IsSafeName(e.name)) continue;
        const std::string& n = e.name;
        // Prefix, six digits and ".puk", e.g. "000042103015.puk", 16 characters.
        if (n.size() != prefix.size() + 6 + 4 || n.compare(0, prefix.size(), prefix) != 0) continue;
        if (!AllDigits(n.substr(prefix.size(), 6)) || txt::MakeLower(n.substr(n.size() - 4)) != ".puk") continue;
        if (ResolveRecording(jobFolder, n).empty()) continue;  // a link that leads out of the folder
        names.push_back(n);
    }
    // Names of one record differ only in their six time digits, so after sorting the last one is
    // the latest call.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CPukPleerCore::ChooseRecording(const std::string& jobFolder, long record) {
    const std::vector<std::string> found = FindRecordings(jobFolder, record);
    // Without a matching name it falls back to the unpadded "<record>.puk", e.g. "42.puk"; a path
    // is returned only if the file opens for reading.
    const std::string name = found.empty() ? txt::Format("%ld.puk", record) : found.back();
    const std::string file = ResolveRecording(jobFolder, name);
    if (file.empty()) return std::string();
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return std::string();
    std::fclose(f);
    return file;
}

int CPukPleerCore::CountSeconds(long long fileLength) {
    const long long bytes = fileLength - static_cast<long long>(kPukHeaderSize);
    // Integer steps: 12000 data bytes → 1*4/5+2 = 2 seconds; 120000 → 10*4/5+2 = 10.
    return static_cast<int>((bytes / 12000) * 4 / 5 + 2);
}

std::string CPukPleerCore::CallTimeText(const std::string& name) {
    // "000042103015.puk" → "10:30:15".
    if (name.size() < 12) return std::string();
    const std::string t = name.substr(6, 6);
    return t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
}

std::string CPukPleerCore::ConvertedPath(const std::string& jobFolder) {
    // One converted file per job, overwritten by each conversion.
    return path::Join(Zvuk(jobFolder), "sound.wav");
}

bool CPukPleerCore::UseFile(const std::string& file) {
    if (file.empty()) return false;
    const int64_t length = fsys::FileSize(file);
    // A negative size means the file could not be measured; the current file and count change only
    // on success.
    if (length < 0) return false;
    m_strFile = file;
    m_nCount = CountSeconds(length);
    return true;
}

bool CPukPleerCore::Open(const std::string& jobFolder, long record) {
    m_strJob = jobFolder;
    m_nRecord = record;
    m_strWav = ConvertedPath(jobFolder);
    m_arrCalls = FindRecordings(jobFolder, record);
    // Points at the latest call, or -1 when none matches even though the fallback name may still
    // play.
    m_nCurCall = m_arrCalls.empty() ? -1 : static_cast<int>(m_arrCalls.size()) - 1;
    if (!UseFile(ChooseRecording(jobFolder, record))) {
        AfxMessageBox(kNoFile, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (!PlayAnswer(1)) return false;
    OnPlay();
    return true;
}

bool CPukPleerCore::SelectCall(int index) {
    // Stopping first makes OnPlay below start playback instead of toggling it off.
    if (m_bPlaying) StopPlaying();
    if (index < 0 || index >= static_cast<int>(m_arrCalls.size()) ||
        !UseFile(ResolveRecording(m_strJob, m_arrCalls[static_cast<size_t>(index)]))) {
        AfxMessageBox(kNoFile, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_nCurCall = index;
    if (!PlayAnswer(1)) return false;
    OnPlay();
    return true;
}

bool CPukPleerCore::PlayAnswer(int bytesPerSample) {
    m_strStatus.clear();
    PukHeader head{};
    if (std::FILE* f = std::fopen(m_strFile.c_str(), "rb")) {
        // The status is set only when a whole header could be read; the result depends on the
        // conversion alone.
        if (std::fread(&head, 1, sizeof head, f) == sizeof head) m_strStatus = "СТАТУС: " + head.Number();
        std::fclose(f);
    }
    return ConvertPukToWav(m_strFile, m_strWav, bytesPerSample);
}

void CPukPleerCore::OnPlay() {
    if (!m_pFilePlayer) return;
    // Acts as a toggle: a second call while playing stops.
    if (m_bPlaying) {
        StopPlaying();
        return;
    }
    // The card player is handed over before the file so the file plays on it.
    m_pFilePlayer->PostThreadMessage(WM_PLAY_SET_PLAYER, 0, L(m_pCardPlayer));
    m_pFilePlayer->PostThreadMessage(WM_PLAY_FILE, 0, L(KeptText(m_strWav)));
    m_bPlaying = true;
    m_strPlayText = "CTOП";
    m_nSeconds = 0;
    m_bTimer = true;
}

void CPukPleerCore::StopPlaying() {
    m_bTimer = false;
    if (m_pFilePlayer) m_pFilePlayer->PostThreadMessage(WM_PLAY_STOP);
    m_bPlaying = false;
    m_strPlayText = "Прослушать";
    // Saving is offered once something has been played and stopped.
    m_bSaveAsEnabled = true;
}

void CPukPleerCore::OnTick() {
    if (!m_bPlaying) return;
    ++m_nSeconds;
    // Each call counts one second; reaching m_nCount stops playback and clears the progress text.
    if (m_nSeconds < m_nCount) {
        m_strTime = txt::Format("Воспроизведено %d  из %d секунд", m_nSeconds, m_nCount);
        return;
    }
    StopPlaying();
    m_strTime.clear();
}

void CPukPleerCore::OnClose() {
    if (m_pFilePlayer) m_pFilePlayer->PostThreadMessage(WM_PLAY_STOP);
    // Stops both the player and the recorder, then drops the playing and timer flags.
    if (m_pRecorder) m_pRecorder->PostThreadMessage(WM_REC_STOP);
    m_bPlaying = false;
    m_bTimer = false;
}
