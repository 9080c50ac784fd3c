// CPlayPukSound: the seeking WAV file player, through which the viewer plays
// recordings converted to WAV. It is CPlayNormSound with two additions:
//
// - WM_PLAY_SEEK (wParam 0: offset from the start of the file, 1: from the current
//   position; lParam the offset in bytes, may be negative) is applied by the reader
//   before its next block. Positions are file positions; a target before the
//   samples (the start of the file included) plays from the first sample, one
//   past the end ends the file, and a target inside a sample moves to its start.
// - When the file has played to its end, the player waits until its last blocks
//   have been played, closes the output (WM_WAVEOUT_CLOSE) and then tells its
//   owner window with WM_PLAY_END. A stop closes the output at once and tells
//   nothing.
#pragma once
#include <atomic>

#include "engine/sound/PlayNormSound.h"
#include "platform/WindowMsg.h"

class CPlayPukSound : public CPlayNormSound {
public:
    // Seek origins of WM_PLAY_SEEK.
    static constexpr WPARAM kSeekFromStart = 0;
    static constexpr WPARAM kSeekFromCurrent = 1;

    // The window told of the end of a file (0: none); set directly by the owner.
    std::atomic<HWND> m_pOwnerWnd{0};

    bool IsSeekPending() const;

protected:
    void OnThreadMessage(const ThreadMsg& msg) override;
    void BeforeBlock(CWavReader& file) override;
    void AfterReading(CPlaySound* player, bool reachedEnd) override;

private:
    // Guarded by the file mutex.
    WPARAM m_nSeekOrigin = 0;
    int64_t m_nSeekOffset = 0;
    bool m_bSeekPending = false;
};
