/*
 * Builds and converts the PCM format record, allocates and frees the blocks that travel between
 * the sound threads and the device, and keeps the process-wide device pointer. A device set with
 * SetSoundDevice is used before the default. The PortAudio default is made at most once, on the
 * first call that finds no device set, and is never deleted, so pointers to it stay valid for the
 * rest of the process.
 */
#include "engine/sound/SoundDevice.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/sound/ByteOrder.h"

namespace {

using le::Put16;
using le::Put32;
using le::Get16;
using le::Get32;

// The set device; atomic so that GetSoundDevice and SetSoundDevice may run on different threads.
std::atomic<ISoundDevice*> g_device{nullptr};
std::once_flag g_defaultOnce;
ISoundDevice* g_default = nullptr;  // created once, kept for the life of the process

}  // namespace

WaveFormat WaveFormat::PcmMono(uint32_t rate, int bits) {
    WaveFormat f;
    f.formatTag = kPcm;
    f.channels = 1;
    f.samplesPerSec = rate;
    // Integer division gives the bytes a frame: 8 bits give 1 and 16 bits give 2, so 12000 samples
    // at 16 bits make avgBytesPerSec 24000.
    f.blockAlign = static_cast<uint16_t>(bits / 8);
    f.bitsPerSample = static_cast<uint16_t>(bits);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.extraSize = 0;
    return f;
}

void WaveFormat::ToRecord(uint8_t out[kRecordSize]) const {
    Put16(out + 0, formatTag);
    Put16(out + 2, channels);
    Put32(out + 4, samplesPerSec);
    Put32(out + 8, avgBytesPerSec);
    Put16(out + 12, blockAlign);
    Put16(out + 14, bitsPerSample);
    Put16(out + 16, extraSize);
}

WaveFormat WaveFormat::FromRecord(const uint8_t* in, size_t n) {
    // Zero-filled so that a short record leaves the missing fields at 0; a 16-byte record reads
    // extraSize as 0.
    uint8_t buf[kRecordSize] = {};
    std::memcpy(buf, in, n < kRecordSize ? n : kRecordSize);
    WaveFormat f;
    f.formatTag = Get16(buf + 0);
    f.channels = Get16(buf + 2);
    f.samplesPerSec = Get32(buf + 4);
    f.avgBytesPerSec = Get32(buf + 8);
    f.blockAlign = Get16(buf + 12);
    f.bitsPerSample = Get16(buf + 14);
    f.extraSize = Get16(buf + 16);
    return f;
}

WaveBlock* NewWaveBlock(uint32_t length) {
    auto* b = new WaveBlock;
    // At least one byte is allocated, so data is never null even for length 0, while bufferLength
    // stays 0.
    b->data = new uint8_t[length > 0 ? length : 1]();
    b->bufferLength = length;
    return b;
}

WaveBlock* WrapWaveBlock(uint8_t* data, uint32_t length) {
    auto* b = new WaveBlock;
    b->data = data;
    b->bufferLength = length;
    return b;
}

WaveBlock* CopyWaveBlock(const WaveBlock& block, uint32_t length) {
    // The copy never takes more than the source holds, and its bytesRecorded is the copied length,
    // so a receiver sees it as filled.
    if (length > block.bufferLength) length = block.bufferLength;
    WaveBlock* b = NewWaveBlock(length);
    if (length) std::memcpy(b->data, block.data, length);
    b->bytesRecorded = length;
    b->user = block.user;
    return b;
}

void FreeWaveBlock(WaveBlock* block) {
    if (!block) return;
    delete[] block->data;
    delete block;
}

ISoundDevice* GetSoundDevice() {
    if (ISoundDevice* d = g_device.load()) return d;
    // call_once keeps two threads that ask at the same moment from creating two devices.
    std::call_once(g_defaultOnce, [] { g_default = CreatePortAudioDevice().release(); });
    return g_default;
}

// Returns the previously set pointer, not the default, so a scope restores exactly what was
// installed before it.
ISoundDevice* SetSoundDevice(ISoundDevice* device) { return g_device.exchange(device); }
