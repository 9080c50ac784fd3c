/*
 * Keeps the player's state without a window. Load reads a recording's header and formats the pane
 * texts from it. The first Start converts the recording into a temporary WAV file. Playback is
 * steered only by messages posted to the reader thread: set player, seek, file and stop. Positions
 * are byte offsets into the 16-bit sample data: m_nDataBytes, set by the conversion, scales them
 * to the 0..kSliderMax slider, and m_nStartSec turns them into clock times. SaveAs converts into a
 * file of the user's choice and writes a CP1251 description beside it.
 */
#include "viewer/PlayerCore.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/PukToWav.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

namespace {

// The attribute lets the compiler check the arguments against the format.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char b[1024];
    va_list ap;
    va_start(ap, fmt);
    // The output is cut to 1023 characters and is always zero-terminated.
    std::vsnprintf(b, sizeof b, fmt, ap);
    va_end(ap);
    return b;
}

std::tm Local(std::time_t t) {
    std::tm tm{};
    // localtime_r writes into the local tm rather than into shared static storage.
    localtime_r(&t, &tm);
    return tm;
}

std::string Strf(const char* fmt, std::time_t t) {
    std::tm tm = Local(t);
    char b[64];
    std::strftime(b, sizeof b, fmt, &tm);
    return b;
}

// Only types 1 and 2 show the number; any other code, including 3, falls to the default text with
// its value.
std::string TypeText(int type, const std::string& number) {
    switch (type) {
        case 1: return "Входящий звонок. АОН : " + number + " ";
        case 2: return "Исходящий звонок. Набрано : " + number + " ";
        case 4: return "Записано оператором";
        case 5: return "Запись по уровню сигнала";
        case 6: return "Микрофон(уровень)";
        case 7: return "Микрофон(опер.)";
        case 8: return "Автоответчик";
        default: return Format("Тип не определен %d", type);
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    // Used when equivalent fails, for instance when the target does not exist yet; both overloads
    // report errors through ec rather than by throwing.
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace

const char* const kNoFileText = "Файл не выбран";

CPlayerCore::CPlayerCore(CPlayPukSound* reader, CPlaySound* player) : m_pReader(reader), m_pPlayer(player) {
    // The note shows the no-file text until the first load.
    m_texts.note = kNoFileText;
}

CPlayerCore::~CPlayerCore() {
    // The reader is told to stop before the temporary file it may be playing is deleted.
    if (m_pReader) m_pReader->PostThreadMessage(WM_PLAY_STOP);
    DeleteTempWav();
}

// Example: 3725 gives "01:02:05"; 90000 gives "25:00:00", because hours are not wrapped.
std::string CPlayerCore::Hms(long s) { return Format("%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60); }

void CPlayerCore::DeleteTempWav() {
    if (!m_strTempWav.empty()) fsys::DeleteRegularFile(m_strTempWav);
    // The name is forgotten whether or not the deletion succeeded.
    m_strTempWav.clear();
}

bool CPlayerCore::Load(const std::string& path) {
    if (m_pReader) {
        m_pReader->PostThreadMessage(WM_PLAY_STOP);
        // The pause gives the reader thread time to act on the stop before the temporary file is
        // deleted below.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    DeleteTempWav();
    // The state is reset before the file is opened, so a failed load leaves every button disabled
    // while the texts and path from before stay.
    m_nSavedPos = 0;
    m_bPlaying = false;
    m_bStartEnabled = m_bStopEnabled = m_bConvertEnabled = false;
    m_nSlider = 0;

    std::FILE* f = fsys::IsRegularFile(path) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!f) {
        AfxMessageBox("Файл не найден !!!");
        return false;
    }
    PukHeader h{};
    const size_t headerLength = ReadAnyPukHeader(f, h);
    std::fseek(f, 0, SEEK_END);
    const int64_t fileLength = std::ftell(f);
    std::fclose(f);
    m_Header = h;
    // A zero length from ReadAnyPukHeader falls back to kPukHeaderSize.
    m_nHeaderLength = headerLength ? headerLength : kPukHeaderSize;
    m_strPath = path;

    m_texts.site = Format("Место записи : \"%s\"", h.SiteName().c_str());
    m_texts.channel = Format("Канал  № %2d:\"%s\"", h.line, h.ChannelName().c_str());
    const std::tm start = Local(h.startTime);
    // Seconds since midnight of the start; they are added to offset-derived seconds to give clock
    // times.
    m_nStartSec = start.tm_hour * 3600 + start.tm_min * 60 + start.tm_sec;
    m_texts.begin = m_texts.position = Strf("%H:%M:%S", h.startTime);
    // A zero duration marks an interrupted recording; the length is then estimated from the bytes
    // after the header, scaled by 0.8 and divided by kPukSampleRate, and the result is rounded
    // down to whole seconds.
    if (h.duration != 0) {
        m_texts.note.clear();
    } else {
        m_texts.note = "Запись разговора прервана по причине сбоя системы   (см. инструкцию)";
        const int64_t body = fileLength > static_cast<int64_t>(m_nHeaderLength) ? fileLength - m_nHeaderLength : 0;
        m_Header.duration = static_cast<int32_t>(static_cast<int64_t>(body * 0.8) / kPukSampleRate);
    }
    const long len = m_Header.duration;
    m_texts.start = Format("Начало записи : %s             Продолжительность %02ld:%02ld:%02ld",
                           Strf("%d.%m.%Y %H:%M:%S", h.startTime).c_str(), len / 3600, len / 60 % 60, len % 60);
    m_texts.end = Strf("%H:%M:%S", static_cast<std::time_t>(h.startTime) + len);
    // The type is read as a signed byte, so a value above 127 lands in the default text.
    m_texts.type = TypeText(static_cast<int8_t>(h.callType), h.Number());

    m_bStartEnabled = m_bConvertEnabled = true;
    // The next Start converts afresh into a new temporary file.
    m_bConvertPending = true;
    return true;
}

bool CPlayerCore::MakeTempWav() {
    // When the path has no slash, npos + 1 wraps to 0 and the whole path is taken.
    std::string name = m_strPath.substr(m_strPath.find_last_of("/\\") + 1);
    if (name.size() > 100) name.resize(100);
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    std::string tmpl = (std::filesystem::temp_directory_path() / (name + ".XXXXXX.wav")).string();
    // mkstemps fills in the XXXXXX while keeping the 4-character ".wav" suffix and creates the
    // file exclusively. The descriptor is closed at once; only the name is kept for the converter.
    const int fd = mkstemps(tmpl.data(), 4);
    if (fd < 0) return false;
    close(fd);
    m_strTempWav = tmpl;
    return true;
}

bool CPlayerCore::ConvertPukToWave(const std::string& source, const std::string& wav) {
    PukConvertResult r;
    ConvertPukToWav(source, wav, 2, PukLayout::Detect, &r);
    if (r.status == PukConvertResult::kSourceNotOpened) return false;
    // Two bytes per 16-bit sample. This is set whenever the source opened, even when the write
    // failed.
    m_nDataBytes = static_cast<int64_t>(r.samples) * 2;
    if (r.status == PukConvertResult::kCannotCreate || r.status == PukConvertResult::kWriteFailed) {
        AfxMessageBox("Ошибка доступа к файлу " + wav + "\r\nВозможно файл захвачен друним приложением.\r\n",
                      MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CPlayerCore::Start() {
    if (!IsLoaded()) return;
    if (m_bConvertPending) {
        // If no temporary file can be made, the conversion is skipped, and the play path below
        // becomes the empty name.
        if (MakeTempWav()) ConvertPukToWave(m_strPath, m_strTempWav);
        // The buffer's address is posted to the reader, so it must stay valid after this call
        // returns.
        std::snprintf(m_szPlayPath, sizeof m_szPlayPath, "%s", m_strTempWav.c_str());
        m_bConvertPending = false;
    }
    // Pausing stores the reader's current byte offset, so the next Start resumes from there.
    if (m_bPlaying) {
        int64_t pos = 0;
        if (m_pReader && m_pReader->GetFilePosition(pos)) m_nSavedPos = pos;
        if (m_pReader) m_pReader->PostThreadMessage(WM_PLAY_STOP);
    } else if (m_pReader) {
        // The resume point goes first: the reader applies a pending seek before the
        // first block of the file it opens next, so no block from the beginning
        // plays before it (after the file it would come only once some blocks
        // were on their way). It also replaces a jump asked for while paused.
        m_pReader->PostThreadMessage(WM_PLAY_SET_PLAYER, 0, reinterpret_cast<LPARAM>(m_pPlayer));
        m_pReader->PostThreadMessage(WM_PLAY_SEEK, CPlayPukSound::kSeekFromStart, static_cast<LPARAM>(m_nSavedPos));
        m_pReader->PostThreadMessage(WM_PLAY_FILE, 0, reinterpret_cast<LPARAM>(m_szPlayPath));
    }
    m_bStopEnabled = true;
    // Each call toggles between playing and paused.
    m_bPlaying = !m_bPlaying;
}

bool CPlayerCore::Stop() {
    if (m_pReader) m_pReader->PostThreadMessage(WM_PLAY_STOP);
    // Stop, unlike pause, forgets the resume point and shows the start time again.
    m_nSavedPos = 0;
    m_bPlaying = false;
    m_bStopEnabled = false;
    m_nSlider = 0;
    m_texts.position = m_texts.begin;
    return g_bPlayAll;
}

void CPlayerCore::Jump(int bytes) {
    if (m_pReader)
        m_pReader->PostThreadMessage(WM_PLAY_SEEK, CPlayPukSound::kSeekFromCurrent, static_cast<LPARAM>(bytes));
}

bool CPlayerCore::UpdatePosition(bool sliderPressed) {
    if (!m_pReader || !m_pReader->HasPlayer()) return false;
    // Nothing is shown while the conversion has produced no data, while a seek is pending and the
    // position is stale, or while the user holds the slider.
    if (m_nDataBytes == 0 || m_pReader->IsSeekPending() || sliderPressed) return false;
    int64_t p = 0;
    if (!m_pReader->GetFilePosition(p)) return false;
    // Bytes divided by 2 give samples, and samples divided by kPukSampleRate give seconds. With
    // 12000 samples a second, p = 720000 is 30 s, so a start at 10:00:00 shows 10:00:30.
    m_texts.position = Hms(static_cast<long>(p / kPukSampleRate / 2 + m_nStartSec));
    // Example: p at half of m_nDataBytes gives 5000.
    m_nSlider = static_cast<int>(static_cast<double>(p) / static_cast<double>(m_nDataBytes) * kSliderMax);
    return true;
}

void CPlayerCore::SliderReleased(int pos) {
    if (m_nDataBytes == 0) return;
    m_nSlider = pos;
    // The division comes first and the result is rounded down to even, so the offset falls on a
    // sample boundary. Example: 1440000 data bytes and pos 5000 give 144 × 5000 = 720000.
    const int64_t offset = (m_nDataBytes / kSliderMax * pos) & ~static_cast<int64_t>(1);
    // When not playing, the offset becomes the resume point; when playing, the reader is sent an
    // absolute seek.
    if (!m_bPlaying)
        m_nSavedPos = offset;
    else if (m_pReader)
        m_pReader->PostThreadMessage(WM_PLAY_SEEK, CPlayPukSound::kSeekFromStart, static_cast<LPARAM>(offset));
    // The time comes from the slider fraction of the duration: pos 5000 of a 60 s recording shows
    // the start time plus 30 s.
    m_texts.position = Hms(static_cast<long>(static_cast<int64_t>(pos) * m_Header.duration / kSliderMax + m_nStartSec));
}

std::string CPlayerCore::DescriptionPath(const std::string& target) {
    const size_t slash = target.find_last_of('/');
    const size_t dot = target.rfind('.');
    // Only a dot after the last slash counts: "a/b.wav" gives "a/b.txt", and "a.d/f" gives
    // "a.d/f.txt".
    std::string txt = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                          ? target.substr(0, dot) + ".txt"
                          : target + ".txt";
    // A target named ".txt" keeps its samples: the description goes beside it.
    if (txt == target) txt = target + ".txt";
    return txt;
}

bool CPlayerCore::SaveAs(const std::string& target) {
    if (!IsLoaded() || target.empty()) return false;
    if (SameFile(target, m_strPath)) {
        AfxMessageBox("Нельзя записать WAV-файл на место самой записи:\r\n" + target, MB_OK | MB_ICONSTOP);
        return false;
    }
    // The question is asked only when the target exists, and "No" is the default button.
    if (fsys::Exists(target) &&
        AfxMessageBox("Файл " + target + " уже существует.\r\nЗаменить его?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
        return false;
    // This conversion also resets m_nDataBytes, which the slider scale uses.
    if (!ConvertPukToWave(m_strPath, target)) return false;

    const long len = m_Header.duration;
    std::string d;
    if (!m_texts.note.empty()) d += m_texts.note + "\r\n\r\n";
    d += Format("Место записи      : \"%s\"\r\n", m_Header.SiteName().c_str());
    d += Format("Канал  № %2d       : \"%s\"\r\n", m_Header.line, m_Header.ChannelName().c_str());
    d += "Начало записи     : " + Strf("%d.%m.%Y %H:%M:%S", m_Header.startTime) + "\r\n";
    d += "Окончание записи  : " + m_texts.end + "\r\n";
    d += Format("Продолжительность : %02ld:%02ld:%02ld\r\n", len / 3600, len / 60 % 60, len % 60);
    d += m_texts.type + "\r\n";
    // The CRLF lines are re-encoded from UTF-8 to CP1251 before they are written.
    const std::string bytes = cp::Utf8ToCp1251(d);
    const std::string description = DescriptionPath(target);
    bool described = false;
    if (std::FILE* f = std::fopen(description.c_str(), "wb")) {
        described = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // The description counts as written only if every byte was written and the close
        // succeeded. Its failure does not fail SaveAs, which returns true once the WAV is written.
        described = std::fclose(f) == 0 && described;
    }
    // The operator learns where the two files went.
    AfxMessageBox("Запись сохранена в файл \"" + target + "\".\r\n" +
                  (described ? "Описание записи: \"" + description + "\"." : std::string("Описание записи не записано.")));
    return true;
}

}  // namespace viewer
