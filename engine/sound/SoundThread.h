// What the sound threads share: a message loop that a handler can end at once
// (the quit messages close and end the thread without running what is still
// queued), a clean-up of what is left in the queue, the pause the threads make
// around closing a device, and the sound-card error box each thread shows once.
#pragma once
#include <functional>
#include <string>

#include "engine/sound/SoundDevice.h"
#include "platform/WorkerThread.h"

class CSoundThread : public CWorkerThread {
public:
    // The pause around closing a device (500 ms; tests set 0).
    void SetSettleMs(int ms) { m_settleMs = ms; }
    int SettleMs() const { return m_settleMs; }
    // The device this thread opens (nullptr: the program's device, GetSoundDevice()).
    // Set before the thread starts.
    void SetDevice(ISoundDevice* device) { m_device = device; }

protected:
    int Run() override;
    // Ends the loop after the current message.
    void EndLoop() { m_endLoop = true; }
    // Hands every message still queued to `fn` (at the thread's end, to free the
    // blocks and records they carry).
    void DrainQueue(const std::function<void(const ThreadMsg&)>& fn);
    void Settle() const;
    ISoundDevice* Device() const;

    // Shows "<prefix>:%x:%s" for a device error. A failure that repeats is shown
    // once, until the device has opened again (without a sound card every request
    // would otherwise bring the same box).
    void ReportDeviceError(const char* prefix, const SoundResult& r);
    void DeviceOpened() { m_errorShown = false; }

private:
    bool m_endLoop = false;
    bool m_errorShown = false;
    int m_settleMs = 500;
    ISoundDevice* m_device = nullptr;
};
