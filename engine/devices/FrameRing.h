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

#include "engine/devices/UsbFrames.h"

class CFrameRing {
public:
    static constexpr int kSlots = 1000;

    CFrameRing();

    // Stores a frame; false when the oldest frame had to be dropped for it.
    bool Push(const uint8_t* frame);
    // Stores `count` frames lying back to back (256 bytes each) in their order,
    // under one lock; returns how many older frames had to be dropped for them.
    int PushBatch(const uint8_t* frames, int count);
    // Takes the oldest frame; false when the ring is empty.
    bool Pop(UsbInFrame& out);
    // Takes up to `max` of the oldest frames in their order, under one lock;
    // returns how many were taken (0 when the ring is empty).
    int PopBatch(UsbInFrame* out, int max);

    int Count() const;          // frames stored and not yet taken (0..1000)
    int Peak() const;           // highest count seen
    uint64_t Dropped() const;   // frames dropped because the ring was full
    uint64_t Pushed() const;    // frames stored in all

private:
    bool PushLocked(const uint8_t* frame);

    mutable std::mutex m_mutex;
    std::unique_ptr<UsbInFrame[]> m_slots;
    int m_nWrite = 0;
    int m_nRead = 0;
    int m_nCount = 0;
    int m_nPeak = 0;
    uint64_t m_nDropped = 0;
    uint64_t m_nPushed = 0;
};
