// CSoundThreads: the five sound threads of Dovrel and Brenvik, started at
// start-up and ended at exit by one routine for both programs. The first file
// player is Dovrel's `CPlayPukSound` or Brenvik's `CPlayMMSound`; then come
// `CPlayNormSound`, the sound-card player `CPlaySound`, the recorder
// `CRecordSound` and the WAV writer `CWriteSoundFile`. The recorder is told its
// monitor (the sound-card player) and its writer, and the voice-message
// recorder of the lists and the start form gets the threads it works through.
// Stop tells both file players to stop, then asks the threads to quit in the
// program's order, each with its own bounded wait; their objects go only when
// all have ended (they post to one another), otherwise all are left alone.
#pragma once
#include <vector>

class CPlayNormSound;
class CPlaySound;
class CRecordSound;
class CSoundThread;
class CWriteSoundFile;

class CSoundThreads {
public:
    enum class Thread { FilePlayer, NormPlayer, CardPlayer, Writer, Recorder };
    struct Quit {
        Thread thread;
        int waitMs;
    };
    enum class FilePlayer { Puk, MM };

    // Dovrel: the sound-card player 5000 ms, the writer, the recorder and both file players 1000 ms each.
    static std::vector<Quit> DovrelQuitOrder();
    // Brenvik: `CPlayMMSound` 5000, the sound-card player 5000, the writer 1000, the recorder 1000 ms;
    // then `CPlayNormSound` 1000 ms, so that no thread outlives the program's exit.
    static std::vector<Quit> ConsoleQuitOrder();

    ~CSoundThreads() { Stop(DovrelQuitOrder()); }
    void Start(FilePlayer kind, int settleMs);
    // True when every thread ended in its time (or none was running).
    bool Stop(const std::vector<Quit>& order);
    bool Started() const { return m_pFilePlayer != nullptr; }

    CSoundThread* FilePlayerThread() const { return m_pFilePlayer; }
    CPlayNormSound* NormPlayer() const { return m_pPlayNorm; }
    CPlaySound* CardPlayer() const { return m_pPlaySound; }
    CRecordSound* Recorder() const { return m_pRecordSound; }
    CWriteSoundFile* Writer() const { return m_pWriteSoundFile; }

private:
    CSoundThread* Get(Thread t) const;
    CSoundThread* m_pFilePlayer = nullptr;
    CPlayNormSound* m_pPlayNorm = nullptr;
    CPlaySound* m_pPlaySound = nullptr;
    CRecordSound* m_pRecordSound = nullptr;
    CWriteSoundFile* m_pWriteSoundFile = nullptr;
};
