#include "engine/sound/PlayPukSound.h"

bool CPlayPukSound::IsSeekPending() const {
    std::lock_guard<std::mutex> lock(FileMutex());
    return m_bSeekPending;
}

void CPlayPukSound::OnThreadMessage(const ThreadMsg& msg) {
    if (msg.message != WM_PLAY_SEEK) {
        CPlayNormSound::OnThreadMessage(msg);
        return;
    }
    std::lock_guard<std::mutex> lock(FileMutex());
    m_nSeekOrigin = msg.wParam;
    m_nSeekOffset = static_cast<int64_t>(msg.lParam);
    m_bSeekPending = true;
}

void CPlayPukSound::BeforeBlock(CWavReader& file) {
    if (!m_bSeekPending) return;
    m_bSeekPending = false;
    const int64_t current = file.Tell();
    int64_t target;
    if (m_nSeekOrigin == kSeekFromCurrent)
        target = current + m_nSeekOffset <= 0 ? 0 : current + m_nSeekOffset;
    else if (m_nSeekOrigin == kSeekFromStart)
        target = m_nSeekOffset;
    else
        target = file.DataEnd() + m_nSeekOffset;  // from the end
    // The reader keeps the position inside the samples and on a sample boundary.
    file.SeekTo(target);
}

void CPlayPukSound::AfterReading(CPlaySound* player, bool reachedEnd) {
    if (reachedEnd) {
        // Let the last blocks play out before the output is closed: take every
        // slot (each comes back when its block has been played), then return them.
        CSoundSlots& slots = player->Slots();
        long taken = 0;
        while (taken < slots.Max() && slots.Take(StopFlag())) ++taken;
        for (long i = 0; i < taken; ++i) slots.Give();
        if (StopFlag()) reachedEnd = false;  // stopped meanwhile: the stop is the end
    }
    player->PostThreadMessage(WM_WAVEOUT_CLOSE);
    if (reachedEnd) {
        if (HWND owner = m_pOwnerWnd.load()) PostMessage(owner, WM_PLAY_END, 0, 0);
    }
}
