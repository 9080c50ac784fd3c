// CPlayNormSound: the WAV file player thread. It opens a WAV file and starts a
// reader procedure of its own that reads the file block by block and hands the
// blocks to its sound-card player (a CPlaySound), taking one of the player's
// slots for each, so that at most three blocks are in flight.
//
// Messages: WM_PLAY_FILE (lParam the path, a text the sender keeps valid until
// the message is handled; what plays stops first), WM_PLAY_STOP,
// WM_PLAY_SET_PLAYER (lParam the CPlaySound or 0), WM_PLAY_QUIT (stop and end).
//
// Blocks are channels × bits × block align × 100 bytes (800 for 8-bit mono,
// 3200 for 16-bit mono), or the whole data chunk when that is smaller. At the end
// of the file the player stops and leaves its output open (its next user or the
// program's exit closes it). Errors are shown in English: the file errors of
// CWavReader and "Error reading WAVE file\n".
//
// Threads: the player thread handles the messages; the reader reads the file and
// posts blocks. A stop raises the stop flag, wakes the reader, waits until it has
// left its loop and only then closes the file. The file, its position and the
// seek state are guarded by one mutex, so the owner window may ask for the
// position from its own thread.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "engine/sound/PlaySound.h"
#include "engine/sound/SoundThread.h"
#include "engine/sound/WavFile.h"

class CPlayNormSound : public CSoundThread {
public:
    CPlayNormSound() = default;
    ~CPlayNormSound() override;

    // A file plays (set when it opens, cleared at its end or a stop).
    bool IsPlaying() const { return m_bPlaying.load(); }
    // The reader's current byte position in its open file; false when no file is open.
    bool GetFilePosition(int64_t& position) const;
    bool HasPlayer() const { return m_pPlayer.load() != nullptr; }
    CPlaySound* Player() const { return m_pPlayer.load(); }
    uint32_t BlockSize() const { return m_nBlockSize.load(); }
    std::string FilePath() const;

protected:
    void OnThreadMessage(const ThreadMsg& msg) override;
    int ExitInstance() override;

    // For the seeking player: called by the reader before each block, with the file
    // mutex held.
    virtual void BeforeBlock(CWavReader& file) {}
    // Called by the reader after its loop: `reachedEnd` when the file ended (not
    // stopped). The plain player leaves its output open.
    virtual void AfterReading(CPlaySound* player, bool reachedEnd) {}
    std::mutex& FileMutex() const { return m_fileMutex; }
    // Raised by a stop, a new file and the quit; a wait for a slot ends on it.
    const std::atomic<bool>& StopFlag() const { return m_stop; }

private:
    void OnPlayFile(const char* path);
    bool OpenWaveFile();
    void StopPlay();
    void ReadWaveThread(CPlaySound* player);
    // The next block of the data chunk, or nullptr: at the end of the file (then
    // `ended` is set, the playing flag cleared and the file closed), on a read
    // error (shown, and treated as the end), or when no file is open.
    WaveBlock* ReadBlock(bool& ended);

    std::atomic<bool> m_bPlaying{false};
    std::atomic<bool> m_stop{false};
    std::atomic<CPlaySound*> m_pPlayer{nullptr};
    std::string m_strPath;
    mutable std::mutex m_fileMutex;
    CWavReader m_file;
    std::atomic<uint32_t> m_nBlockSize{0};
    std::thread m_reader;
    CPlaySound* m_readerPlayer = nullptr;  // the player the running reader feeds
};

// Brenvik's second file player: the same player, which Brenvik only ever stops and ends.
class CPlayMMSound : public CPlayNormSound {};
