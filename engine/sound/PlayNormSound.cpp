/*
 * Plays a WAVE file through a reader thread. A play request stores the path, stops any earlier
 * playback, opens the file, sizes the blocks and starts a reader. The reader waits for a free slot
 * of the player, posts one block per slot, and ends at the end of the file or on a stop.
 * m_fileMutex guards the file and path, which the message thread and the reader share. StopPlay
 * joins the reader before closing the file, and OpenWaveFile stops first, so a new reader starts
 * only after the old one has been joined.
 */
#include "engine/sound/PlayNormSound.h"

#include "platform/MessageService.h"
#include "platform/PathResolver.h"

CPlayNormSound::~CPlayNormSound() {
    // The reader ends with the thread (ExitInstance); one left over from a thread
    // that never ran its exit is stopped here.
    m_stop = true;
    m_bPlaying = false;
    // Wakes a reader blocked waiting for a slot, so the join can finish.
    if (m_readerPlayer) m_readerPlayer->Slots().Wake();
    if (m_reader.joinable()) m_reader.join();
}

bool CPlayNormSound::GetFilePosition(int64_t& position) const {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (!m_file.IsOpen()) return false;
    position = m_file.Tell();
    return true;
}

std::string CPlayNormSound::FilePath() const {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_strPath;
}

void CPlayNormSound::OnThreadMessage(const ThreadMsg& msg) {
    switch (msg.message) {
        case WM_PLAY_FILE: OnPlayFile(reinterpret_cast<const char*>(msg.lParam)); break;
        case WM_PLAY_STOP: StopPlay(); break;
        // The new player is used from the next file opened on; a running reader keeps its own.
        case WM_PLAY_SET_PLAYER: m_pPlayer = reinterpret_cast<CPlaySound*>(msg.lParam); break;
        case WM_PLAY_QUIT:
            StopPlay();
            EndLoop();
            break;
        default: break;
    }
}

int CPlayNormSound::ExitInstance() {
    StopPlay();
    return 0;
}

void CPlayNormSound::OnPlayFile(const char* path) {
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        m_strPath = path ? path : "";
    }
    OpenWaveFile();
}

bool CPlayNormSound::OpenWaveFile() {
    StopPlay();
    CWavReader::Error e;
    uint32_t blockSize = 0;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        e = m_strPath.empty() ? CWavReader::kCannotOpen : m_file.Open(path::Resolve(m_strPath));
        if (e == CWavReader::kOk) {
            const WaveFormat& f = m_file.Format();
            // Block size is channels × bits per sample × block align × 100 bytes, capped at the
            // data size: 2 channels of 16 bits with block align 4 give 12800 bytes.
            int64_t size = static_cast<int64_t>(f.channels) * f.bitsPerSample * f.blockAlign * 100;
            if (m_file.DataSize() < size) size = m_file.DataSize();
            blockSize = static_cast<uint32_t>(size);
        }
    }
    // No reader is started, and m_bPlaying stays false from StopPlay.
    if (e != CWavReader::kOk) {
        AfxMessageBox(CWavReader::ErrorText(e));
        return false;
    }
    m_nBlockSize = blockSize;
    m_bPlaying = true;
    m_stop = false;
    // Kept so that StopPlay wakes the slots of the same player the reader uses.
    m_readerPlayer = m_pPlayer.load();
    m_reader = std::thread(&CPlayNormSound::ReadWaveThread, this, m_readerPlayer);
    return true;
}

void CPlayNormSound::StopPlay() {
    m_stop = true;
    m_bPlaying = false;
    if (m_readerPlayer) m_readerPlayer->Slots().Wake();
    // The file stays open until the reader has left its loop.
    if (m_reader.joinable()) m_reader.join();
    m_readerPlayer = nullptr;
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_file.Close();
}

void CPlayNormSound::ReadWaveThread(CPlaySound* player) {
    if (!player) return;
    player->PostThreadMessage(WM_WAVEOUT_OPEN);
    bool ended = false;
    // One block is read ahead, so each slot taken is filled at once.
    WaveBlock* block = ReadBlock(ended);
    while (m_bPlaying) {
        if (!player->Slots().Take(m_stop)) break;
        // The slot is given back unused when playback was stopped or the file has no more blocks.
        if (!m_bPlaying || !block) {
            player->Slots().Give();
            break;
        }
        CPlaySound::PostBlock(player, block);
        block = ReadBlock(ended);
    }
    FreeWaveBlock(block);
    // Reports a natural end only when the file ran out and no stop was asked for.
    AfterReading(player, ended && !m_stop);
}

WaveBlock* CPlayNormSound::ReadBlock(bool& ended) {
    bool readError = false;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (!m_file.IsOpen()) return nullptr;
        // Runs under the file lock, before each block is read.
        BeforeBlock(m_file);
        const uint32_t size = m_nBlockSize;
        long got = 0;
        WaveBlock* block = nullptr;
        if (size > 0) {
            block = NewWaveBlock(size);
            got = m_file.Read(block->data, size);
        }
        if (got > 0) {
            block->bufferLength = static_cast<uint32_t>(got);
            return block;
        }
        FreeWaveBlock(block);
        // A zero read is the end of the data; only a negative one counts as an error.
        readError = got < 0;
        // The end of the file (an empty data chunk too): stop, not played further.
        m_bPlaying = false;
        ended = true;
        m_file.Close();
    }
    // The message is shown after the file lock is released.
    if (readError) AfxMessageBox("Error reading WAVE file\n");
    return nullptr;
}
