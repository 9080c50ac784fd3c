// CWriteSoundFile: the WAV writer thread. It writes the blocks it receives into a
// RIFF WAVE file.
//
// Messages: WM_WAVFILE_CREATE (lParam a WavCreateRecord the writer now owns:
// creates the file, replacing an existing one, and writes the header),
// WM_WAVFILE_WRITE (lParam a WaveBlock the writer now owns: its bufferLength
// bytes are appended when a file is open; freed in any case), WM_WAVFILE_CLOSE
// (writes the final sizes and closes), WM_REC_QUIT (closes and ends).
// The writer reports nothing: a file that cannot be created receives nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/sound/SoundThread.h"
#include "engine/sound/WavFile.h"

// The create record of WM_WAVFILE_CREATE, 378 bytes, zeroed by the sender:
// the path (NUL-terminated), then the wave format as its 18-byte little-endian record.
struct WavCreateRecord {
    char path[260];
    uint8_t format[WaveFormat::kRecordSize];
    uint8_t rest[100];
};
static_assert(sizeof(WavCreateRecord) == 378, "the create record is 378 bytes");

// A new zeroed record for `path` (as the programs write it) and `format`;
// nullptr when the path does not fit (259 bytes at most).
WavCreateRecord* NewWavCreateRecord(const std::string& path, const WaveFormat& format);

class CWriteSoundFile : public CSoundThread {
public:
    bool IsFileOpen() const { return m_bOpen.load(); }

protected:
    void OnThreadMessage(const ThreadMsg& msg) override;
    int ExitInstance() override;

private:
    void OnCreate(WavCreateRecord* record);
    void OnWrite(WaveBlock* block);
    void OnClose();

    CWavWriter m_file;
    std::atomic<bool> m_bOpen{false};
};
