// The sound card through PortAudio's blocking streams.
//
// Each open output or input has a worker thread of its own that moves the
// queued blocks through the stream in pieces of 50 ms, so that a Reset or Stop
// from the owning sound thread is taken within one piece. An output block is
// given back once the stream has taken all of it (the stream then holds up to its
// latency of sound, about a tenth of a second). The library is
// initialised once, on the first open, and stays initialised for the process.
// Without a sound card (no default device, or no device of the given name)
// every open fails at once with SOUND_ERR_NO_DEVICE.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/sound/SoundDevice.h"

#ifdef LR_HAVE_PORTAUDIO
#include <dlfcn.h>
#include <portaudio.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPieceMs = 50;  // frames moved per stream call: 50 ms

void AlsaQuiet(const char*, int, const char*, int, const char*, ...) {}
void JackQuiet(const char*) {}

// The ALSA and JACK libraries behind PortAudio print every probe that fails
// (each missing card, an absent JACK server) on standard error. Their error
// hooks are set, when the libraries are loaded, to keep that quiet.
void QuietAudioLibraries() {
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using AlsaSetHandler = int (*)(AlsaHandler);
    using JackHandler = void (*)(const char*);
    using JackSetHandler = void (*)(JackHandler);
    if (auto set = reinterpret_cast<AlsaSetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))) set(AlsaQuiet);
    if (auto set = reinterpret_cast<JackSetHandler>(dlsym(RTLD_DEFAULT, "jack_set_error_function"))) set(JackQuiet);
    if (auto set = reinterpret_cast<JackSetHandler>(dlsym(RTLD_DEFAULT, "jack_set_info_function"))) set(JackQuiet);
    // A sound thread must never start a JACK server of its own.
    setenv("JACK_NO_START_SERVER", "1", 0);
}

SoundResult PaFailure(PaError err) {
    SoundResult r;
    r.code = static_cast<unsigned>(-err);  // PortAudio's errors are negative numbers
    r.text = Pa_GetErrorText(err);
    return r;
}

SoundResult Failure(unsigned code, const std::string& text) {
    SoundResult r;
    r.code = code;
    r.text = text;
    return r;
}

// Initialises the library once; its result for every later call.
PaError InitLibrary() {
    static std::once_flag once;
    static PaError result = paNoError;
    std::call_once(once, [] {
        QuietAudioLibraries();
        result = Pa_Initialize();
    });
    return result;
}

// The device to open: the default one, or the first whose name contains `name`.
PaDeviceIndex FindDevice(const std::string& name, bool output) {
    if (name.empty()) return output ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
    int count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || !info->name) continue;
        if ((output ? info->maxOutputChannels : info->maxInputChannels) < 1) continue;
        if (std::strstr(info->name, name.c_str())) return i;
    }
    return paNoDevice;
}

SoundResult OpenStream(const std::string& name, bool output, const WaveFormat& format, PaStream*& stream) {
    stream = nullptr;
    if (format.formatTag != WaveFormat::kPcm || format.channels != 1 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.samplesPerSec == 0)
        return Failure(SOUND_ERR_BAD_FORMAT, "The wave format is not supported");
    if (PaError err = InitLibrary(); err != paNoError) return PaFailure(err);
    PaDeviceIndex dev = FindDevice(name, output);
    if (dev == paNoDevice)
        return Failure(SOUND_ERR_NO_DEVICE, output ? "There is no sound output device" : "There is no sound input device");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(dev);
    PaStreamParameters p{};
    p.device = dev;
    p.channelCount = 1;
    p.sampleFormat = format.bitsPerSample == 8 ? paUInt8 : paInt16;
    p.suggestedLatency = info ? (output ? info->defaultHighOutputLatency : info->defaultHighInputLatency) : 0.1;
    PaError err = Pa_OpenStream(&stream, output ? nullptr : &p, output ? &p : nullptr, format.samplesPerSec,
                                paFramesPerBufferUnspecified, paClipOff, nullptr, nullptr);
    if (err != paNoError) {
        stream = nullptr;
        return PaFailure(err);
    }
    return SoundResult::Success();
}

// ---- what an output and an input share ------------------------------------------

// An open stream, the blocks queued for it and the worker thread that moves them
// through it, and the closing both sides share. The side derived from it starts
// the worker in its constructor and calls Close in its destructor, where its own
// Reset still gives the blocks back.
template <class Side>
class CPaStreamWorker : public Side {
public:
    // Gives every block back (the side's Reset), ends the worker and closes the stream.
    SoundResult Close() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return SoundResult::Success();
        }
        this->Reset();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_cv.notify_all();
        if (m_worker.joinable()) m_worker.join();
        PaError err = Pa_CloseStream(m_stream);
        m_stream = nullptr;
        return err == paNoError ? SoundResult::Success() : PaFailure(err);
    }

protected:
    CPaStreamWorker(PaStream* stream, const WaveFormat& format, SoundDoneFn done)
        : m_stream(stream), m_format(format), m_done(std::move(done)) {}

    // Queues a block for the worker, unless the side is closed.
    SoundResult Enqueue(WaveBlock* block, const char* closedText) {
        if (!block) return Failure(SOUND_ERR_GENERAL, "No block");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return Failure(SOUND_ERR_NOT_OPEN, closedText);
            m_queue.push_back(block);
        }
        m_cv.notify_all();
        return SoundResult::Success();
    }

    // Frames moved per stream call (kPieceMs of sound) and bytes a frame.
    unsigned long PieceFrames() const { return m_format.samplesPerSec * kPieceMs / 1000; }
    unsigned BytesPerFrame() const { return m_format.blockAlign ? m_format.blockAlign : 1; }

    PaStream* m_stream;
    WaveFormat m_format;
    SoundDoneFn m_done;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<WaveBlock*> m_queue;
    bool m_busy = false;
    bool m_closed = false;
    bool m_running = false;
    std::thread m_worker;
};

// ---- output ----------------------------------------------------------------------

class CPaOut : public CPaStreamWorker<ISoundOut> {
public:
    CPaOut(PaStream* stream, const WaveFormat& format, SoundDoneFn done)
        : CPaStreamWorker(stream, format, std::move(done)) {
        m_worker = std::thread(&CPaOut::Work, this);
    }
    ~CPaOut() override { Close(); }

    SoundResult Write(WaveBlock* block) override { return this->Enqueue(block, "The output is closed"); }

    SoundResult Reset() override {
        std::deque<WaveBlock*> back;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_reset = true;
            m_cv.notify_all();
            m_cv.wait(lock, [&] { return !m_busy; });
            back.swap(m_queue);
            if (m_current) back.push_front(m_current);
            m_current = nullptr;
            if (m_running) {
                // With blocks still queued the sound stops at once. With none, what the
                // stream buffers belongs to blocks already given back as played: it is
                // let out, so that the end of a file is heard to its last sample.
                if (back.empty())
                    Pa_StopStream(m_stream);
                else
                    Pa_AbortStream(m_stream);
                m_running = false;
            }
            m_reset = false;
        }
        m_cv.notify_all();
        for (WaveBlock* b : back) m_done(b);
        return SoundResult::Success();
    }

private:
    void Work() {
        const unsigned long pieceFrames = PieceFrames();
        const unsigned bytesPerFrame = BytesPerFrame();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [&] { return m_closed || (!m_reset && (m_current || !m_queue.empty())); });
            if (m_closed) return;
            if (!m_current) {
                m_current = m_queue.front();
                m_queue.pop_front();
                m_offset = 0;
            }
            WaveBlock* b = m_current;
            unsigned long frames = (b->bufferLength - m_offset) / bytesPerFrame;
            if (frames == 0) {
                m_current = nullptr;
                lock.unlock();
                m_done(b);
                lock.lock();
                continue;
            }
            if (frames > pieceFrames) frames = pieceFrames;
            if (!m_running) {
                Pa_StartStream(m_stream);
                m_running = true;
            }
            m_busy = true;
            const uint8_t* data = b->data + m_offset;
            lock.unlock();
            Pa_WriteStream(m_stream, data, frames);  // underflows are not failures
            lock.lock();
            m_busy = false;
            m_offset += static_cast<uint32_t>(frames * bytesPerFrame);
            m_cv.notify_all();
        }
    }

    WaveBlock* m_current = nullptr;  // the block being played
    uint32_t m_offset = 0;           // its bytes already through the stream
    bool m_reset = false;
};

// ---- input -----------------------------------------------------------------------

class CPaIn : public CPaStreamWorker<ISoundIn> {
public:
    CPaIn(PaStream* stream, const WaveFormat& format, SoundDoneFn done)
        : CPaStreamWorker(stream, format, std::move(done)) {
        m_worker = std::thread(&CPaIn::Work, this);
    }
    ~CPaIn() override { Close(); }

    SoundResult AddBuffer(WaveBlock* block) override {
        if (block) block->bytesRecorded = 0;  // not the worker's until queued
        return this->Enqueue(block, "The input is closed");
    }

    SoundResult Start() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return Failure(SOUND_ERR_NOT_OPEN, "The input is closed");
        if (!m_running) {
            PaError err = Pa_StartStream(m_stream);
            if (err != paNoError) return PaFailure(err);
            m_running = true;
        }
        m_started = true;
        m_cv.notify_all();
        return SoundResult::Success();
    }

    SoundResult Stop() override {
        WaveBlock* partial = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_started = false;
            m_cv.notify_all();
            m_cv.wait(lock, [&] { return !m_busy; });
            if (!m_queue.empty() && m_queue.front()->bytesRecorded > 0) {
                partial = m_queue.front();
                m_queue.pop_front();
            }
            if (m_running) {
                Pa_StopStream(m_stream);
                m_running = false;
            }
        }
        if (partial) m_done(partial);
        return SoundResult::Success();
    }

    SoundResult Reset() override {
        Stop();
        std::deque<WaveBlock*> back;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            back.swap(m_queue);
        }
        for (WaveBlock* b : back) m_done(b);
        return SoundResult::Success();
    }

private:
    void Work() {
        const unsigned long pieceFrames = PieceFrames();
        const unsigned bytesPerFrame = BytesPerFrame();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [&] { return m_closed || (m_started && !m_queue.empty()); });
            if (m_closed) return;
            WaveBlock* b = m_queue.front();
            unsigned long frames = (b->bufferLength - b->bytesRecorded) / bytesPerFrame;
            if (frames > pieceFrames) frames = pieceFrames;
            if (frames > 0) {
                m_busy = true;
                uint8_t* data = b->data + b->bytesRecorded;
                lock.unlock();
                PaError err = Pa_ReadStream(m_stream, data, frames);  // an overflow still gives the frames
                lock.lock();
                m_busy = false;
                if (err == paNoError || err == paInputOverflowed)
                    b->bytesRecorded += static_cast<uint32_t>(frames * bytesPerFrame);
                m_cv.notify_all();
            }
            if (b->bytesRecorded + bytesPerFrame > b->bufferLength && !m_queue.empty() && m_queue.front() == b) {
                m_queue.pop_front();
                lock.unlock();
                m_done(b);
                lock.lock();
            }
        }
    }

    bool m_started = false;
};

class CPortAudioDevice : public ISoundDevice {
public:
    explicit CPortAudioDevice(std::string name) : m_name(std::move(name)) {}

    SoundResult OpenOutput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundOut>& out) override {
        PaStream* stream = nullptr;
        SoundResult r = OpenStream(m_name, true, format, stream);
        if (r.Ok()) out = std::make_unique<CPaOut>(stream, format, std::move(done));
        return r;
    }
    SoundResult OpenInput(const WaveFormat& format, SoundDoneFn done, std::unique_ptr<ISoundIn>& in) override {
        PaStream* stream = nullptr;
        SoundResult r = OpenStream(m_name, false, format, stream);
        if (r.Ok()) in = std::make_unique<CPaIn>(stream, format, std::move(done));
        return r;
    }

private:
    std::string m_name;
};

}  // namespace

std::unique_ptr<ISoundDevice> CreatePortAudioDevice(const std::string& deviceName) {
    return std::make_unique<CPortAudioDevice>(deviceName);
}

bool HavePortAudio() { return true; }

#else  // no PortAudio in this build: there is no sound card

namespace {

class CNoSoundDevice : public ISoundDevice {
public:
    SoundResult OpenOutput(const WaveFormat&, SoundDoneFn, std::unique_ptr<ISoundOut>&) override { return Missing(); }
    SoundResult OpenInput(const WaveFormat&, SoundDoneFn, std::unique_ptr<ISoundIn>&) override { return Missing(); }

private:
    static SoundResult Missing() {
        SoundResult r;
        r.code = SOUND_ERR_NO_DEVICE;
        r.text = "This program was built without sound support";
        return r;
    }
};

}  // namespace

std::unique_ptr<ISoundDevice> CreatePortAudioDevice(const std::string&) { return std::make_unique<CNoSoundDevice>(); }

bool HavePortAudio() { return false; }

#endif
