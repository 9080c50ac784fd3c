/*
 * Implements the slot semaphore and the sound-card player thread. A file player takes a slot, then
 * hands a block over with PostBlock; the player writes it to the output opened by WM_WAVEOUT_OPEN,
 * and the device's done callback posts MM_WOM_DONE, whose handler frees the block and gives the
 * slot back. Once the thread ends, Unlimit stops the counting so that no file player blocks on it.
 */
#include "engine/sound/PlaySound.h"

bool CSoundSlots::Take(const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Because the stop flag is in the predicate, a waiter woken by Wake() with no free slot
    // returns false, and the next line makes a raised stop win even over a free slot.
    m_cv.wait(lock, [&] { return stop.load() || m_unlimited || m_count > 0; });
    if (stop.load()) return false;
    if (!m_unlimited) --m_count;
    return true;
}

bool CSoundSlots::TryTake() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_unlimited) return true;
    if (m_count <= 0) return false;
    --m_count;
    return true;
}

void CSoundSlots::Give() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With a maximum of 3, a Give while the count is already 3 is ignored, so a repeated
        // give-back cannot raise the count.
        if (m_count >= m_max) return;
        ++m_count;
    }
    m_cv.notify_all();
}

void CSoundSlots::Wake() {
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_cv.notify_all();
}

void CSoundSlots::Unlimit() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unlimited = true;
    }
    m_cv.notify_all();
}

long CSoundSlots::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

CPlaySound::CPlaySound(int /*unused*/, int bitsPerSample)
    : m_format(WaveFormat::PcmMono(kSoundSampleRate, bitsPerSample == 16 ? 16 : 8)) {}

CPlaySound::~CPlaySound() {
    // Normally the thread's end has closed the output; a thread that never ran has it here.
    if (m_out) {
        m_out->Reset();
        m_out->Close();
        m_out.reset();
    }
}

void CPlaySound::PostBlock(CPlaySound* player, WaveBlock* block) {
    if (!block) return;
    if (player && player->PostThreadMessage(WM_WAVEOUT_WRITE, 0, reinterpret_cast<LPARAM>(block))) return;
    FreeWaveBlock(block);
    if (player) player->m_slots.Give();
}

void CPlaySound::OnThreadMessage(const ThreadMsg& msg) {
    switch (msg.message) {
        case WM_WAVEOUT_OPEN: OnOpen(); break;
        case WM_WAVEOUT_WRITE: OnWrite(reinterpret_cast<WaveBlock*>(msg.lParam)); break;
        case MM_WOM_DONE: OnWomDone(reinterpret_cast<WaveBlock*>(msg.lParam)); break;
        case WM_WAVEOUT_CLOSE: OnClose(); break;
        case WM_WAVEOUT_QUIT:
            OnClose();
            EndLoop();
            break;
        default: break;
    }
}

void CPlaySound::OnOpen() {
    if (m_bOpen) return;
    auto done = [this](WaveBlock* b) {
        // When the post fails because the thread has ended, the block is dropped here, so its slot
        // still comes back.
        if (!PostThreadMessage(MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(b))) DropBlock(b);
    };
    SoundResult r = Device()->OpenOutput(m_format, done, m_out);
    if (!r.Ok()) {
        m_out.reset();
        ReportDeviceError("WAVEOUT", r);
        return;
    }
    DeviceOpened();
    m_bOpen = true;
}

void CPlaySound::OnWrite(WaveBlock* block) {
    if (!block) return;
    if (!m_bOpen) {
        DropBlock(block);
        return;
    }
    // The length is halved: a 3200-byte block passes 1600.
    ProcessBuffer(block->data, block->bufferLength / 2);
    if (!m_out->Write(block).Ok()) DropBlock(block);
}

void CPlaySound::OnWomDone(WaveBlock* block) { DropBlock(block); }

void CPlaySound::DropBlock(WaveBlock* block) {
    FreeWaveBlock(block);
    m_slots.Give();
}

void CPlaySound::OnClose() {
    if (!m_bOpen) return;
    // The blocks still queued come back through the device's notice and are freed then.
    if (!m_out->Reset().Ok()) {
        Settle();
        return;
    }
    m_bOpen = false;
    Settle();
    m_out->Close();
    m_out.reset();
}

int CPlaySound::ExitInstance() {
    // A file player may still wait for a slot or post blocks: from now on it never waits.
    m_slots.Unlimit();
    if (m_bOpen) {
        m_out->Reset();
        m_out->Close();
        m_out.reset();
        m_bOpen = false;
    }
    // Blocks left in queued messages are freed without giving slots back, since the slots are
    // unlimited by now.
    DrainQueue([](const ThreadMsg& msg) {
        if (msg.message == WM_WAVEOUT_WRITE || msg.message == MM_WOM_DONE)
            FreeWaveBlock(reinterpret_cast<WaveBlock*>(msg.lParam));
    });
    return 0;
}
