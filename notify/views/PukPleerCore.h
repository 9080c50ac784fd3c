// CPukPleerCore: the answer player without its window. Finds the recordings a
// job row left in the job's "ZVUK" folder ("%06d" record number + "%H%M%S" +
// ".puk", or the older "%d.puk"), converts the chosen one into
// "ZVUK/sound.wav" (8-bit samples) and plays it through the program's sound
// threads, counting the seconds once a tick.
//
// Recording names come from the folder listing, so they are checked as plain
// names and resolved inside "ZVUK" before they are opened; a name that leaves
// the folder is never used. A row without a recording plays nothing and says so.
#pragma once
#include <string>
#include <vector>

class CPlaySound;
class CPlayNormSound;
class CRecordSound;

class CPukPleerCore {
public:
    static const char* const kNoFile;       // "Файл отсутствует!"
    static const char* const kNotNotified;  // "Абонент не оповещен!\r\nПрослушивание невозможно"

    // The row's recordings in "<jobFolder>/ZVUK", by name order (the call times):
    // only plain names of the form "%06d" + six digits + ".puk" that stay inside the folder.
    static std::vector<std::string> FindRecordings(const std::string& jobFolder, long record);
    // The recording to open from the run view: the last of FindRecordings, else
    // "%d.puk"; the resolved path, "" when there is none or it does not open.
    static std::string ChooseRecording(const std::string& jobFolder, long record);
    // ((length - 340) / 12000) * 4 / 5 + 2 seconds, in whole numbers in that order.
    static int CountSeconds(long long fileLength);
    // "12:34:56" of a recording name (the six characters after the record number).
    static std::string CallTimeText(const std::string& name);
    // The converted file: "<jobFolder>/ZVUK/sound.wav".
    static std::string ConvertedPath(const std::string& jobFolder);

    // ---- The dialog's state ----
    std::string m_strJob;       // the job folder
    long m_nRecord = 0;         // the job row's record number
    std::string m_strFile;      // the recording being played
    std::string m_strWav;       // the converted file
    std::vector<std::string> m_arrCalls;  // the row's recordings (the combo)
    int m_nCurCall = -1;
    int m_nCount = 0;           // seconds to play
    int m_nSeconds = 0;         // seconds played
    bool m_bPlaying = false;
    bool m_bTimer = false;
    std::string m_strStatus;    // "СТАТУС: <number text>"
    std::string m_strTime;
    std::string m_strPlayText = "Прослушать";
    bool m_bSaveAsEnabled = false;

    CRecordSound* m_pRecorder = nullptr;
    CPlaySound* m_pCardPlayer = nullptr;
    CPlayNormSound* m_pFilePlayer = nullptr;

    // Opens the answers of `record` in `jobFolder`: the calls listed, the last one
    // (or the old-named file) converted and playing. False, with kNoFile shown,
    // when there is nothing to play.
    bool Open(const std::string& jobFolder, long record);
    // Another call of the combo: stops, converts and plays it; false (kNoFile shown) when it does not open.
    bool SelectCall(int index);
    // Converts m_strFile into m_strWav (1 byte a sample) and reads the status text.
    bool PlayAnswer(int bytesPerSample = 1);
    void OnPlay();   // start or stop
    void OnTick();   // one second
    void OnClose();  // stops the file player and the recorder

private:
    bool UseFile(const std::string& path);
    void StopPlaying();
};
