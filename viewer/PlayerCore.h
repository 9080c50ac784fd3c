// The player pane's logic without its window: the recording loaded (either
// header layout, read into the 340-byte image), the texts the pane shows, the
// conversion into a temporary 16-bit WAV file, and the playback through the
// recording reader thread (CPlayPukSound) and the sound-card player
// (CPlaySound): start, pause, stop, 30-second jumps, the slider and the
// position display. CPlayForm shows it.
//
// The temporary WAV file has a name of its own (made exclusively in the
// system's temporary folder) and is deleted with the next load or with the
// pane. "Конвертация" never writes over the recording itself and asks before it
// replaces another file.
#pragma once
#include <cstdint>
#include <string>

#include "engine/lines/PukHeader.h"

class CPlayPukSound;
class CPlaySound;

namespace viewer {

constexpr int kSliderMax = 10000;
constexpr int kJumpBytes = 720000;  // 30 s of 16-bit samples at 12000 a second

class CPlayerCore {
public:
    CPlayerCore(CPlayPukSound* reader, CPlaySound* player);
    ~CPlayerCore();
    CPlayerCore(const CPlayerCore&) = delete;
    CPlayerCore& operator=(const CPlayerCore&) = delete;

    // The pane's texts (control ids in brackets).
    struct Texts {
        std::string site;      // 1006
        std::string channel;   // 1007
        std::string start;     // 1009 start and length
        std::string type;      // 1011
        std::string note;      // 1026 interrupted recording, or "Файл не выбран"
        std::string begin;     // 1025 start time
        std::string position;  // 1023 current position time
        std::string end;       // 1024 end time
    };

    // Loads a recording (the document's path): stops what plays, deletes the
    // previous temporary file and reads the header; "Файл не найден !!!" and
    // false when the file does not open (the texts stay). Does not start playing.
    bool Load(const std::string& path);
    // "Старт"/"Пауза": converts first when a conversion is pending, then plays
    // from the saved position or pauses.
    void Start();
    // "Стоп" and the end of a playback; true when play-all wants the next record.
    bool Stop();
    void Back() { Jump(-kJumpBytes); }
    void Forward() { Jump(kJumpBytes); }
    // The 200-ms tick: false when nothing is to be shown now; else the slider
    // position and the position text are updated.
    bool UpdatePosition(bool sliderPressed);
    // The user let go of the slider at `pos` (0..kSliderMax).
    void SliderReleased(int pos);
    // Converts the loaded recording into a 16-bit WAV file; the error box when
    // the file cannot be created.
    bool ConvertPukToWave(const std::string& source, const std::string& wav);
    // "Конвертация" to `target` (the save dialog's choice): refuses the recording
    // itself, asks before replacing a file, converts, writes the description
    // and says where the two files went.
    bool SaveAs(const std::string& target);
    // The description file of a WAV target: its name up to the last "." + ".txt".
    static std::string DescriptionPath(const std::string& target);

    const Texts& GetTexts() const { return m_texts; }
    const PukHeader& Header() const { return m_Header; }
    size_t HeaderLength() const { return m_nHeaderLength; }
    bool IsLoaded() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }
    const std::string& TempWav() const { return m_strTempWav; }
    bool IsPlaying() const { return m_bPlaying; }
    int64_t SavedPos() const { return m_nSavedPos; }
    int64_t DataBytes() const { return m_nDataBytes; }
    int StartSec() const { return m_nStartSec; }
    int Slider() const { return m_nSlider; }
    bool StartEnabled() const { return m_bStartEnabled; }
    bool StopEnabled() const { return m_bStopEnabled; }
    bool ConvertEnabled() const { return m_bConvertEnabled; }
    // The caption of button 1014: "Старт" or "Пауза".
    const char* StartCaption() const { return m_bPlaying ? "Пауза" : "Старт"; }
    CPlayPukSound* Reader() const { return m_pReader; }

    static std::string Hms(long seconds);  // "%02d:%02d:%02d", hours not wrapped

private:
    void Jump(int bytes);
    void DeleteTempWav();
    bool MakeTempWav();

    CPlayPukSound* m_pReader;
    CPlaySound* m_pPlayer;
    Texts m_texts;
    PukHeader m_Header{};
    size_t m_nHeaderLength = 0;
    std::string m_strPath;
    std::string m_strTempWav;
    char m_szPlayPath[4096] = {};  // handed to the reader; valid while the pane lives
    bool m_bConvertPending = true;
    bool m_bPlaying = false;
    int64_t m_nSavedPos = 0;
    int64_t m_nDataBytes = 0;
    int m_nStartSec = 0;
    int m_nSlider = 0;
    bool m_bStartEnabled = false;
    bool m_bStopEnabled = false;
    bool m_bConvertEnabled = false;
};

}  // namespace viewer
