// CRecordSound: the sound-card recorder thread. It owns the input device, keeps
// 25 buffers of 1000 bytes queued (8 bits a sample at 12000 a second: about two
// seconds of sound, 1/12 s a buffer) and hands every recorded block to its
// monitor (a CPlaySound that plays it) and to its writer (a CWriteSoundFile).
//
// Messages: WM_REC_START (open the input, queue the buffers, start; then open
// the monitor's output and create the writer's file "sound.wav", relative to the
// current folder), WM_REC_STOP (stop; the blocks the device gives back, the last
// partly filled one among them, reach the writer before it is told to close the
// file), WM_REC_SET_MONITOR / WM_REC_SET_WRITER (lParam the thread or 0),
// WM_REC_QUIT (stop and end). The device hands filled buffers over through a
// queue of the recorder; its MM_WIM_DATA notice wakes the thread.
#pragma once
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/sound/PlaySound.h"
#include "engine/sound/SoundThread.h"
#include "engine/sound/WriteSoundFile.h"

class CRecordSound : public CSoundThread {
public:
    static constexpr int kBufferCount = 25;
    static constexpr int kBufferFrames = 1000;  // samples a buffer

    CRecordSound();
    ~CRecordSound() override;

    bool IsRecording() const { return m_bRecording.load(); }
    const WaveFormat& Format() const { return m_format; }
    // The file the writer is asked to create ("sound.wav"); set before WM_REC_START.
    void SetFilePath(const std::string& path) { m_strFilePath = path; }

protected:
    // Called for every recorded block with the recorded length halved. Does nothing.
    virtual void ProcessBuffer(uint8_t* data, uint32_t count) {}

    void OnThreadMessage(const ThreadMsg& msg) override;
    int ExitInstance() override;

private:
    void OnStart();
    void OnStop();
    void OnWimData();
    void HandleFilled(WaveBlock* block);
    WaveBlock* NewBuffer() const;
    void QueueBuffer();

    WaveFormat m_format;
    std::atomic<bool> m_bRecording{false};
    std::unique_ptr<ISoundIn> m_in;
    std::atomic<CPlaySound*> m_pMonitor{nullptr};
    std::atomic<CWriteSoundFile*> m_pWriter{nullptr};
    std::string m_strFilePath = "sound.wav";
    std::mutex m_filledMutex;
    std::deque<WaveBlock*> m_filled;  // buffers the device has given back
};
