// CPleerCore: the sound recorder and player dialog without its window: the
// modes, the state (idle, recording, playing), the counts, the texts and
// enable states of the buttons, the one-second tick, and the saves that move
// the recording into "opovwave". It only posts messages to the program's sound
// threads (engine), which record into the recording file and play files.
//
// Saving never removes a message before its replacement is complete: the
// recording is copied next to the target under a temporary name and renamed
// over it; every step is checked and a failure leaves the old file and the
// recording as they were.
#pragma once
#include <string>

class CRecordSound;
class CPlaySound;
class CPlayNormSound;
class CWriteSoundFile;

// The file the recorder dialog works on: set by the caller before the dialog
// (the path to play, or "sound.wav" in record mode), set by the saves to the
// name saved under (without folder and extension).
extern std::string g_strPleerFile;

class CPleerCore {
public:
    static constexpr int kLimitSeconds = 120;
    static constexpr const char* kTempMessage = "vrem_opov";
    static const char* const kTooLong;       // "Превышение лимита времени !!!"
    static const char* const kSaveFailed;    // "Файл отсутствует ,поврежден или нет доступа!!! +"
    static const char* const kAskOverwrite;  // "Переписать уже существующий файл: %s \r\n"
    static const char* const kLocked;        // "Файл захвачен другим приложением..."
    static const char* const kBadName;

    // The sound threads (any may be null: that part does nothing).
    CRecordSound* m_pRecorder = nullptr;
    CPlaySound* m_pCardPlayer = nullptr;
    CPlayNormSound* m_pFilePlayer = nullptr;
    // When set, a save first waits (a few seconds at most) until the writer has closed the recording.
    CWriteSoundFile* m_pWriter = nullptr;

    // The data root and the recording the recorder writes ("sound.wav" in the program's folder).
    std::string m_strRoot;
    std::string m_strRecordFile = "sound.wav";
    // Modes: record mode (else play mode); saving in place under m_strSaveName.
    bool m_bRecordMode = false;
    bool m_bSaveInPlace = false;
    std::string m_strSaveName;
    // The pause after a recording stops (500 ms; tests set 0).
    int m_nStopWaitMs = 500;

    // What the window shows.
    bool m_bRecording = false;
    bool m_bPlaying = false;
    int m_nCount = 0;    // seconds recorded, or the length of the file played
    int m_nSeconds = 0;  // seconds so far
    bool m_bTimer = false;
    std::string m_strTime;
    std::string m_strRecordText = "ЗАПИСЬ";
    std::string m_strPlayText = "Прослушать";
    bool m_bRecordEnabled = true, m_bPlayEnabled = true, m_bSaveAsEnabled = true, m_bSaveEnabled = true;

    // The program's sound threads, set once at start-up by the application;
    // UseProgramThreads copies them into a dialog's core.
    static void SetProgramThreads(CRecordSound* recorder, CPlaySound* cardPlayer, CPlayNormSound* filePlayer,
                                  CWriteSoundFile* writer);
    void UseProgramThreads();

    // OnInitDialog: the buttons of the mode; play mode starts playing.
    void Open();
    void OnRecord();
    void OnPlay();
    // Timer 1, every second.
    void OnTick();
    // "Сохранить как" with the typed name: true when saved (the dialog closes
    // with OK); otherwise what went wrong was shown, or the question was
    // answered Cancel, and the dialog stays open.
    bool SaveAs(const std::string& name);
    // "Сохранить" under m_strSaveName.
    bool Save();
    // The close box and the dialog's end.
    void Close();

    // Replaces `target` by a copy of `source` (temporary name, then rename);
    // false when any step fails, leaving `target` as it was.
    static bool ReplaceFile(const std::string& source, const std::string& target);

private:
    void StopRecording(bool limit);
    void StopPlaying(bool naturalEnd);
    void EnableSaveOfMode();
    void WaitForRecording();
};
