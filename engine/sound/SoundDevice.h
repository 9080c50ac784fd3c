// The PC's sound card as the sound threads use it: one output and one input,
// opened mono at 12000 samples a second with 8 or 16 bits a sample, fed and
// drained in blocks.
//
// Blocks travel asynchronously, as on the original sound interface: an output
// takes a block and gives it back through the `done` function when it has been
// played (or thrown back by Reset); an input takes empty buffers and gives each
// back through `done` when it is full (or, partly filled, on Reset). `done` runs
// on a thread of the device; receivers hand the block on to their own thread
// (the sound threads post a thread message). After Reset returns, every block the
// device held has been given back; after Close returns, `done` is never called again.
//
// The real device is PortAudio (PortAudioDevice.cpp); tests use CFakeSoundDevice.
// Without a sound card every open fails at once with an error number and text.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Messages.h"

// The devices' notices to the sound threads (thread messages): a played output
// block is back (lParam the block), recorded input is waiting.
constexpr UINT MM_WOM_DONE = 0x3BD;
constexpr UINT MM_WIM_DATA = 0x3C0;

// PCM wave format, as the 18-byte record of a WAV file's "fmt " chunk.
struct WaveFormat {
    uint16_t formatTag = 1;          // 1 = PCM
    uint16_t channels = 1;
    uint32_t samplesPerSec = 12000;
    uint32_t avgBytesPerSec = 12000;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 8;
    uint16_t extraSize = 0;

    static constexpr uint16_t kPcm = 1;
    static constexpr size_t kRecordSize = 18;  // bytes of the record in a file

    // PCM mono at `rate` samples a second with `bits` (8 or 16) a sample.
    static WaveFormat PcmMono(uint32_t rate, int bits);
    // The 18-byte little-endian record and back (`FromRecord` reads min(n, 18)
    // bytes; missing ones count as 0).
    void ToRecord(uint8_t out[kRecordSize]) const;
    static WaveFormat FromRecord(const uint8_t* in, size_t n);
};

// The sound-card format of the threads: 12000 samples a second, mono.
constexpr uint32_t kSoundSampleRate = 12000;

// One block of sound travelling between the threads and the device, with its data
// (two separate allocations, as senders make them). Whoever is handed a block with
// a write message owns it and frees it with FreeWaveBlock.
struct WaveBlock {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;   // bytes of data
    uint32_t bytesRecorded = 0;  // bytes filled by an input
    uintptr_t user = 0;
    uint32_t flags = 0;
};

// A zeroed block with `length` bytes of zeroed data.
WaveBlock* NewWaveBlock(uint32_t length);
// A block that takes over `data` (allocated with new[]) of `length` bytes.
WaveBlock* WrapWaveBlock(uint8_t* data, uint32_t length);
// A copy of a block with the first `length` bytes of its data.
WaveBlock* CopyWaveBlock(const WaveBlock& block, uint32_t length);
void FreeWaveBlock(WaveBlock* block);

// The outcome of a device call: 0 is success; otherwise an error number and the
// system's text for it (shown as "WAVEOUT:%x:%s" / "WAVEIN:%x:%s").
struct SoundResult {
    unsigned code = 0;
    std::string text;
    bool Ok() const { return code == 0; }
    static SoundResult Success() { return {}; }
};

// Error numbers of our own for failures that the sound library gives no number for.
constexpr unsigned SOUND_ERR_GENERAL = 1;     // unspecified failure
constexpr unsigned SOUND_ERR_NO_DEVICE = 2;   // no sound card, or no such device
constexpr unsigned SOUND_ERR_BUSY = 4;        // already open
constexpr unsigned SOUND_ERR_NOT_OPEN = 5;    // call on a closed device
constexpr unsigned SOUND_ERR_BAD_FORMAT = 32; // format not supported

using SoundDoneFn = std::function<void(WaveBlock*)>;

class ISoundOut {
public:
    virtual ~ISoundOut() = default;
    // Queues a block to be played after those already queued.
    virtual SoundResult Write(WaveBlock* block) = 0;
    // Stops at once and gives every queued block back through `done`.
    virtual SoundResult Reset() = 0;
    // Closes the output; blocks still queued are given back first.
    virtual SoundResult Close() = 0;
};

class ISoundIn {
public:
    virtual ~ISoundIn() = default;
    // Queues an empty buffer to be filled after those already queued.
    virtual SoundResult AddBuffer(WaveBlock* block) = 0;
    virtual SoundResult Start() = 0;
    // Stops filling; the buffer being filled is given back with what it holds.
    virtual SoundResult Stop() = 0;
    // Stops and gives every queued buffer back through `done` (bytesRecorded as filled).
    virtual SoundResult Reset() = 0;
    virtual SoundResult Close() = 0;
};

class ISoundDevice {
public:
    virtual ~ISoundDevice() = default;
    virtual SoundResult OpenOutput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundOut>& out) = 0;
    virtual SoundResult OpenInput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundIn>& in) = 0;
};

// The PortAudio sound card: the system's default output and input, or the
// device whose name contains `deviceName` when one is given (no such device:
// every open fails with SOUND_ERR_NO_DEVICE). Built without PortAudio, every
// open fails the same way.
std::unique_ptr<ISoundDevice> CreatePortAudioDevice(const std::string& deviceName = std::string());
// Whether the build has PortAudio.
bool HavePortAudio();

// The device the sound threads use unless they were given one: the PortAudio
// default device, created on first use. SetSoundDevice replaces it (nullptr
// restores the default) and returns the previous one set.
ISoundDevice* GetSoundDevice();
ISoundDevice* SetSoundDevice(ISoundDevice* device);

// Installs a device for the lifetime of the object (tests).
class CSoundDeviceScope {
public:
    explicit CSoundDeviceScope(ISoundDevice* device) : m_prev(SetSoundDevice(device)) {}
    ~CSoundDeviceScope() { SetSoundDevice(m_prev); }
    CSoundDeviceScope(const CSoundDeviceScope&) = delete;
    CSoundDeviceScope& operator=(const CSoundDeviceScope&) = delete;

private:
    ISoundDevice* m_prev;
};
