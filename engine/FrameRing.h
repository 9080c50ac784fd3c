// The ring of input frames between a device's reader and its splitter: 1000
// frames, more than 4 s of audio, so that a splitter held up for a moment loses
// nothing. A slot keeps bytes 0-253 of a frame (samples and line voltages);
// bytes 254-255 are not kept and read back as 0.
//
// The ring never blocks the reader and never reorders frames: when it is full,
// the oldest frame is dropped (and counted) to make room for the new one, so
// the splitter always takes frames in the order the device sent them.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/UsbFrames.h"

class CFrameRing {
public:
    static constexpr int kSlots = 1000;

    CFrameRing();

    // Stores a frame; false when the oldest frame had to be dropped for it.
    bool Push(const uint8_t* frame);
    // Takes the oldest frame; false when the ring is empty.
    bool Pop(UsbInFrame& out);

    int Count() const;          // frames stored and not yet taken (0..1000)
    int Peak() const;           // highest count seen
    uint64_t Dropped() const;   // frames dropped because the ring was full
    uint64_t Pushed() const;    // frames stored in all

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<UsbInFrame[]> m_slots;
    int m_nWrite = 0;
    int m_nRead = 0;
    int m_nCount = 0;
    int m_nPeak = 0;
    uint64_t m_nDropped = 0;
    uint64_t m_nPushed = 0;
};
