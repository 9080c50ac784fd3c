/*
 * Builds create records for senders and, on the writer thread, turns each message into a
 * CWavWriter create, append or close. Each record or block passes to this thread with its message;
 * the handlers delete or free it, and ExitInstance releases the payloads of messages still queued.
 */
#include "engine/sound/WriteSoundFile.h"

#include <cstring>

#include "platform/PathResolver.h"

WavCreateRecord* NewWavCreateRecord(const std::string& path, const WaveFormat& format) {
    // The path needs room for its terminating NUL, so at most 259 bytes of the 260-byte array are
    // used.
    if (path.empty() || path.size() >= sizeof(WavCreateRecord::path)) return nullptr;
    auto* r = new WavCreateRecord;
    std::memset(r, 0, sizeof(*r));
    std::memcpy(r->path, path.data(), path.size());
    format.ToRecord(r->format);
    return r;
}

void CWriteSoundFile::OnThreadMessage(const ThreadMsg& msg) {
    switch (msg.message) {
        case WM_WAVFILE_CREATE: OnCreate(reinterpret_cast<WavCreateRecord*>(msg.lParam)); break;
        case WM_WAVFILE_WRITE: OnWrite(reinterpret_cast<WaveBlock*>(msg.lParam)); break;
        case WM_WAVFILE_CLOSE: OnClose(); break;
        case WM_REC_QUIT:
            OnClose();
            EndLoop();
            break;
        default: break;
    }
}

void CWriteSoundFile::OnCreate(WavCreateRecord* record) {
    if (!record) return;
    // A file still open from an earlier recording is finished first, not left half-written.
    OnClose();
    // strnlen stops at the array's end, so a record without a NUL yields at most 260 characters.
    std::string path(record->path, strnlen(record->path, sizeof(record->path)));
    WaveFormat format = WaveFormat::FromRecord(record->format, sizeof(record->format));
    // The path and format are already copied out, so the record can go before the file is created.
    delete record;
    if (path.empty()) return;
    m_bOpen = m_file.Create(path::Resolve(path), format);
}

void CWriteSoundFile::OnWrite(WaveBlock* block) {
    if (block && m_file.IsOpen()) m_file.Write(block->data, block->bufferLength);
    // Freed even when no file is open.
    FreeWaveBlock(block);
}

void CWriteSoundFile::OnClose() {
    if (!m_file.IsOpen()) return;
    m_file.Close();
    m_bOpen = false;
}

int CWriteSoundFile::ExitInstance() {
    OnClose();
    // Queued payloads are owned here and would otherwise leak.
    DrainQueue([](const ThreadMsg& msg) {
        if (msg.message == WM_WAVFILE_WRITE) FreeWaveBlock(reinterpret_cast<WaveBlock*>(msg.lParam));
        if (msg.message == WM_WAVFILE_CREATE) delete reinterpret_cast<WavCreateRecord*>(msg.lParam);
    });
    return 0;
}
