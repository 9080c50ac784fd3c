/*
 * Runs the sound threads' shared message loop: each message goes to OnThreadMessage until WM_QUIT,
 * a failed GetMessage or EndLoop; the error box stays suppressed after its first showing until
 * DeviceOpened clears the flag.
 */
#include "engine/sound/SoundThread.h"

#include <chrono>
#include <thread>

#include "platform/MessageService.h"
#include "platform/Text.h"

int CSoundThread::Run() {
    ThreadMsg msg;
    // m_endLoop is checked before the next wait, so a handler that calls EndLoop ends the thread
    // without taking any further queued message.
    while (!m_endLoop && GetMessage(msg)) {
        if (msg.message == WM_QUIT) break;
        OnThreadMessage(msg);
    }
    return 0;
}

void CSoundThread::DrainQueue(const std::function<void(const ThreadMsg&)>& fn) {
    ThreadMsg msg;
    while (PeekMessage(msg)) fn(msg);
}

void CSoundThread::Settle() const {
    if (m_settleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_settleMs));
}

ISoundDevice* CSoundThread::Device() const { return m_device ? m_device : GetSoundDevice(); }

void CSoundThread::ReportDeviceError(const char* prefix, const SoundResult& r) {
    if (m_errorShown) return;
    m_errorShown = true;
    AfxMessageBox(txt::Format("%s:%x:%s", prefix, r.code, r.text.c_str()));
}
