// CPlaySound: the sound-card player thread. It owns the output device and plays
// the blocks handed to it with WM_WAVEOUT_WRITE.
//
// Messages: WM_WAVEOUT_OPEN (open the output; nothing when open),
// WM_WAVEOUT_WRITE (lParam a WaveBlock the player now owns), WM_WAVEOUT_CLOSE
// (reset and close; blocks still queued come back and are freed),
// WM_WAVEOUT_QUIT (close and end), and the device's MM_WOM_DONE (a played block
// is back: freed, and its slot given back).
//
// Slots: a file player takes one of the player's three slots before it hands
// over a block, and the player gives it back when it is done with the block, so
// at most three blocks of a file are in flight. A block that reaches a closed
// player (no sound card, or the output was closed meanwhile) is freed and its
// slot given back at once, so that a file player never waits for ever. Once the
// player thread has ended, slots are no longer counted.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/sound/SoundThread.h"

// The counting semaphore of a player's slots; a wait for a slot also ends when
// the waiter's stop flag is raised (the waiter then calls Wake()).
class CSoundSlots {
public:
    explicit CSoundSlots(long count = 3, long max = 3) : m_count(count), m_max(max) {}
    // Takes a slot, waiting as long as none is free. False when `stop` is (or
    // becomes) set; a set stop wins over a free slot.
    bool Take(const std::atomic<bool>& stop);
    bool TryTake();
    // Gives a slot back; a give-back beyond the maximum has no effect.
    void Give();
    // Wakes every waiter to look at its stop flag again.
    void Wake();
    // From now on every Take succeeds at once (the player has ended).
    void Unlimit();
    long Count() const;
    long Max() const { return m_max; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_count;
    const long m_max;
    bool m_unlimited = false;
};

class CPlaySound : public CSoundThread {
public:
    static constexpr int kSlots = 3;

    // `unused` is kept from the programs' calls (they pass 8000); the format is PCM
    // mono, 12000 samples a second, with 8 bits a sample (Dovrel, Brenvik) or 16 (Palomir).
    explicit CPlaySound(int unused = 8000, int bitsPerSample = 8);
    ~CPlaySound() override;

    const WaveFormat& Format() const { return m_format; }
    bool IsOpen() const { return m_bOpen.load(); }
    CSoundSlots& Slots() { return m_slots; }

    // Posts a block to a player with WM_WAVEOUT_WRITE; when the post
    // fails (no player, or it has ended) the block is freed and, for a player,
    // its slot given back.
    static void PostBlock(CPlaySound* player, WaveBlock* block);

protected:
    // Called before every block is played, with the block's length halved. Does nothing.
    virtual void ProcessBuffer(uint8_t* data, uint32_t count) {}

    void OnThreadMessage(const ThreadMsg& msg) override;
    int ExitInstance() override;

private:
    void OnOpen();
    void OnWrite(WaveBlock* block);
    void OnWomDone(WaveBlock* block);
    void OnClose();
    void DropBlock(WaveBlock* block);

    WaveFormat m_format;
    std::atomic<bool> m_bOpen{false};
    std::unique_ptr<ISoundOut> m_out;
    CSoundSlots m_slots{kSlots, kSlots};
};
