/*
 * Builds the five sound threads once and wires the recorder to the sound-card player and the WAV
 * writer by posted messages. It also lends the recorder, the players and the writer to CPleerCore.
 * Stop reverses this: it takes them back from CPleerCore, stops both file players, then walks a
 * quit order of thread and wait pairs. Whether the objects are deleted or abandoned is decided
 * once for all five, after every wait.
 */
#include "shell/app/SoundThreads.h"

#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/RecordSound.h"
#include "engine/sound/WriteSoundFile.h"
#include "notify/voice/PleerCore.h"

std::vector<CSoundThreads::Quit> CSoundThreads::DovrelQuitOrder() {
    return {{Thread::CardPlayer, 5000}, {Thread::Writer, 1000}, {Thread::Recorder, 1000},
            {Thread::NormPlayer, 1000}, {Thread::FilePlayer, 1000}};
}

std::vector<CSoundThreads::Quit> CSoundThreads::ConsoleQuitOrder() {
    return {{Thread::FilePlayer, 5000}, {Thread::CardPlayer, 5000}, {Thread::Writer, 1000},
            {Thread::Recorder, 1000},   {Thread::NormPlayer, 1000}};
}

// Started() tests m_pFilePlayer, so a second call does nothing; the file player is the only thread
// whose class depends on `kind`.
void CSoundThreads::Start(FilePlayer kind, int settleMs) {
    if (Started()) return;
    if (kind == FilePlayer::Puk)
        m_pFilePlayer = new CPlayPukSound;
    else
        m_pFilePlayer = new CPlayMMSound;
    m_pPlayNorm = new CPlayNormSound;
    m_pPlaySound = new CPlaySound;
    m_pRecordSound = new CRecordSound;
    m_pWriteSoundFile = new CWriteSoundFile;
    // Each thread gets its settle pause before it is created, and all five exist before the
    // recorder is posted its monitor and writer, so the pointers sent below refer to objects
    // already built.
    for (CSoundThread* t : std::initializer_list<CSoundThread*>{m_pFilePlayer, m_pPlayNorm, m_pPlaySound,
                                                                 m_pRecordSound, m_pWriteSoundFile}) {
        t->SetSettleMs(settleMs);
        t->CreateThread();
    }
    m_pRecordSound->PostThreadMessage(WM_REC_SET_MONITOR, 0, reinterpret_cast<LPARAM>(m_pPlaySound));
    m_pRecordSound->PostThreadMessage(WM_REC_SET_WRITER, 0, reinterpret_cast<LPARAM>(m_pWriteSoundFile));
    // The voice-message recorder of the lists and the start form records and plays through them.
    CPleerCore::SetProgramThreads(m_pRecordSound, m_pPlaySound, m_pPlayNorm, m_pWriteSoundFile);
}

CSoundThread* CSoundThreads::Get(Thread t) const {
    switch (t) {
    case Thread::FilePlayer: return m_pFilePlayer;
    case Thread::NormPlayer: return m_pPlayNorm;
    case Thread::CardPlayer: return m_pPlaySound;
    case Thread::Writer: return m_pWriteSoundFile;
    case Thread::Recorder: return m_pRecordSound;
    }
    return nullptr;
}

bool CSoundThreads::Stop(const std::vector<Quit>& order) {
    if (!Started()) return true;
    CPleerCore::SetProgramThreads(nullptr, nullptr, nullptr, nullptr);
    m_pPlayNorm->PostThreadMessage(WM_PLAY_STOP);
    m_pFilePlayer->PostThreadMessage(WM_PLAY_STOP);
    CSoundThread* all[] = {m_pFilePlayer, m_pPlayNorm, m_pPlaySound, m_pRecordSound, m_pWriteSoundFile};
    bool allEnded = true;
    for (const Quit& q : order) {
        CSoundThread* t = Get(q.thread);
        const UINT message = q.thread == Thread::CardPlayer ? WM_WAVEOUT_QUIT
                             : q.thread == Thread::Writer || q.thread == Thread::Recorder ? WM_REC_QUIT
                                                                                           : WM_PLAY_QUIT;
        t->PostThreadMessage(message);
        // A wait that times out only clears allEnded; the remaining threads are still asked to
        // quit and still waited for.
        if (!t->WaitForExit(q.waitMs)) allEnded = false;
    }
    // A thread the order left out is still running: its object cannot go either.
    for (CSoundThread* t : all)
        if (!t->HasEnded()) allEnded = false;
    for (CSoundThread* t : all) {
        if (allEnded)
            delete t;
        else
            CWorkerThread::Abandon(t);
    }
    // With the pointers null, Started() is false, so the destructor's Stop(DovrelQuitOrder())
    // after an explicit Stop returns true at once.
    m_pFilePlayer = nullptr;
    m_pPlayNorm = nullptr;
    m_pPlaySound = nullptr;
    m_pRecordSound = nullptr;
    m_pWriteSoundFile = nullptr;
    return allEnded;
}
