// The line's output side: playback of prompts, messages and answer files, the
// number-request tone, the dual-tone generator with the attention signal, and
// the recording warnings. The writer thread reads these once per sample time.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/lines/LineFiles.h"
#include "engine/lines/LineTones.h"
#include "engine/lines/PhoneLine.h"
#include "engine/lines/PlayFileStore.h"
#include "platform/Sync.h"

static_assert(CPlayFileStore::kMaxBytes == CPhoneLine::kMaxFileBytes, "the store keeps as much of a file as a line plays");

namespace {
constexpr int kBeepSamples = 4800;              // 0.4 s
constexpr int kBeepIncomingDelay = 60000;       // 5 s
constexpr int kBeepPeriod = 180000;             // 15 s (also the first beep of an outgoing call)
constexpr int kGreetingIncomingDelay = 6000;    // 0.5 s
constexpr int kGreetingOutgoingDelay = 3000;    // 0.25 s
constexpr int kHotLineFramesPerMinute = 11460;  // output frames
constexpr int kHotLineDefaultMinutes = 10;
constexpr int kAnswerFramesPerSecond = 191;     // output frames
constexpr int kSignalFramesPerStep = 30;        // the attention signal changes every 31 frames
}  // namespace

uint8_t* CPhoneLine::PlayBuffer() {
    if (!m_pPlayBuffer) m_pPlayBuffer.reset(new uint8_t[kPlayBufferBytes]);
    return m_pPlayBuffer.get();
}

int CPhoneLine::LoadPlayFile(const char* folder, const std::string& name) {
    // The store read the file ahead (for reading only: a write-protected prompt
    // plays as well), so the line's lock is never held over the disk.
    const CPlayFileStore::FilePtr file = App().PlayFiles().Get(folder, name);
    if (!file->opens) return -1;
    const int n = std::min(static_cast<int>(file->bytes.size()), kMaxFileBytes);
    uint8_t* buffer = PlayBuffer();  // allocated also for an empty file: the tail is written after it
    if (n > 0) std::memcpy(buffer, file->bytes.data(), static_cast<size_t>(n));
    return n;
}

void CPhoneLine::StartPlayback(int length) {
    m_pPlay = m_pPlayBuffer.get();
    m_nPlayPos = 0;
    m_nPlayLen = length;
    m_bAttenuate = true;
    m_bDialled = true;
    m_nStatus = LINE_STATUS_ANSWER;
    m_bDialToneWait = false;
    m_bOutputActive = true;
    m_Kpv.m_bAnswered = 1;
    if (m_pLinesEvent) m_pLinesEvent->Set();
}

void CPhoneLine::PlayExtWave(const std::string& name) { PlayPromptFrom(kExtWaveFolder, name); }

void CPhoneLine::PlayOpovWave(const std::string& name) { PlayPromptFrom(kOpovWaveFolder, name); }

void CPhoneLine::PlayPromptFrom(const char* folder, const std::string& name) {
    const int n = LoadPlayFile(folder, name);
    if (n < 0) {
        StopOutput();
        return;
    }
    std::memset(m_pPlayBuffer.get() + n, kSilence, kPlayTailSilence);
    StartPlayback(n + kPlayTailSilence);
    m_nScriptCountdown = 1;
    m_bHotDigits = false;
}

bool CPhoneLine::AnswerFileOpens(bool hotLine) const {
    return App().PlayFiles().Get(kOpovWaveFolder, hotLine ? m_Config.hotFile : m_Config.answerFile)->opens;
}

bool CPhoneLine::PlayAnswerFile() {
    if (m_Config.callerId == CallerIdMethod::Mf) m_Aon.GetNumber(m_strText);
    m_Kpv.Reset();
    const bool hot = m_Config.hotLine;
    int n = LoadPlayFile(kOpovWaveFolder, hot ? m_Config.hotFile : m_Config.answerFile);
    // A file that does not open (logged when the call was answered) plays as empty:
    // the caller still hears the hot line's silence or the answer beep and is served.
    const bool loaded = n >= 0;
    if (!loaded) n = 0;
    uint8_t* buffer = PlayBuffer();
    int length = n;
    if (hot) {
        std::memset(buffer + n, kSilence, kHotLineTailSilence);
        length += kHotLineTailSilence;
    } else {
        // A beep after the message tells the caller to speak.
        uint16_t phase = 0;
        for (int i = 0; i < kAnswerBeepSamples; ++i) {
            buffer[n + i] = static_cast<uint8_t>((linetone::g_FullTable[phase >> 8] >> 2) & 63);
            phase = static_cast<uint16_t>(phase + linetone::kStep1000Hz);
        }
        length += kAnswerBeepSamples;
    }
    StartPlayback(length);
    m_nScriptCountdown = hot ? HotLineFrames() : m_Config.answerTime * kAnswerFramesPerSecond;
    return loaded;
}

int CPhoneLine::HotLineFrames() const {
    const int minutes = m_Config.hotMaxMinutes != 0 ? m_Config.hotMaxMinutes : kHotLineDefaultMinutes;
    return minutes * kHotLineFramesPerMinute;
}

void CPhoneLine::StopOutput() {
    m_bOutputActive = false;
    m_nPlayPos = 0;
    m_nPlayLen = 0;
    m_bDialled = false;
    m_Kpv.m_bAnswered = 0;
    m_nStatus = LINE_STATUS_STOP;
    // A call stopped here ends without a result, and no later step gives it one;
    // nothing of it (an expected code) is left for the line's next call.
    m_bNotifyCall = false;
    m_bCodeExpected = false;
    m_bClosingPrompt = false;
    m_hResultWnd = 0;
    m_nCookie = 0;
    if (m_pLinesEvent) m_pLinesEvent->Set();
}

bool CPhoneLine::NextPlaySample(uint8_t& sample) {
    // While the dialler sends (a hot-line transfer) the playback waits, so that its digits are heard.
    if (!m_Kpv.m_bAnswered.load(std::memory_order_relaxed) || !m_bOutputActive || !m_bDialled ||
        m_nPlayPos >= m_nPlayLen || !m_pPlay)
        return false;
    // While the line collects digits or waits for a result, the playback keeps its place in silence.
    const bool silent = m_nStatus >= LINE_STATUS_COLLECT_NUMBER && m_nStatus <= LINE_STATUS_REQUEST_READY;
    sample = silent ? kSilence : m_pPlay[m_nPlayPos];
    ++m_nPlayPos;
    return true;
}

bool CPhoneLine::NextToneSample(uint8_t tone500, uint8_t& sample) {
    if (m_bTone500) {
        sample = tone500;
        return true;
    }
    if (m_bDtmfGenerator) {
        sample = GetPlaySample();
        return true;
    }
    if (m_nRequestTone > 0) {
        sample = tone500;
        --m_nRequestTone;
        return true;
    }
    // While the number request listens the line sends 0. The request's step
    // counter counts only while the request runs, so it is looked at only then:
    // a finished request leaves it non-zero.
    if (m_nStatus == LINE_STATUS_CALLER_ID || m_nMfTime != 0) {
        sample = 0;
        return true;
    }
    return false;
}

void CPhoneLine::StartWarning(bool incoming) {
    m_nWarnMode = m_Config.warning;
    m_nWarnBudget = 0;
    m_nGreetingPlayed = 0;
    if (m_nWarnMode == WARNING_BEEP)
        m_nWarnCountdown = incoming ? kBeepIncomingDelay : kBeepPeriod;
    else if (m_nWarnMode == WARNING_GREETING)
        m_nWarnCountdown = incoming ? kGreetingIncomingDelay : kGreetingOutgoingDelay;
    // The writer counts the warning's time from now on.
    if (m_nWarnMode != WARNING_NONE && m_pLinesEvent) m_pLinesEvent->Set();
}

void CPhoneLine::StartWarningNow(int countdown) {
    m_nWarnMode = m_Config.warning;
    m_nWarnBudget = 0;
    m_nGreetingPlayed = 0;
    m_nWarnCountdown = countdown;
    if (m_nWarnMode != WARNING_NONE && m_pLinesEvent) m_pLinesEvent->Set();
}

bool CPhoneLine::NextWarningSample(uint8_t beep, uint8_t& sample) {
    if (m_nWarnMode == WARNING_BEEP) {
        if (m_nWarnCountdown > 0) {
            --m_nWarnCountdown;
            m_bAttenuate = false;
            m_nSeized = 0;
            if (m_nWarnCountdown == 0) m_nWarnBudget = kBeepSamples;
            return false;
        }
        if (m_nWarnBudget > 0) {
            sample = beep;
            --m_nWarnBudget;
            m_bAttenuate = false;
            m_nSeized = kLineSeized;
            return true;
        }
        sample = kSilence;
        m_nWarnCountdown = kBeepPeriod;
        return true;
    }
    if (m_nWarnMode == WARNING_GREETING) {
        // -1: the greeting has been played in this conversation; it stays stopped.
        if (m_nWarnCountdown < 0) return false;
        if (m_nWarnCountdown > 0) {
            --m_nWarnCountdown;
            m_bAttenuate = false;
            m_nSeized = 0;
            if (m_nWarnCountdown == 0) m_nGreetingPlayed = 0;
            return false;
        }
        const int total = static_cast<int>(m_Greeting.size());
        if (m_nGreetingPlayed >= total) {
            m_nWarnCountdown = -1;
            m_nGreetingPlayed = 0;
            return false;
        }
        sample = m_Greeting[m_nGreetingPlayed++];
        m_bAttenuate = false;
        m_nSeized = kLineSeized;
        if (m_nGreetingPlayed >= total) {
            m_nWarnCountdown = -1;
            m_nGreetingPlayed = 0;
            // The greeting lets go of the line it held, or the line would stay
            // off-hook after the caller has hung up and the call never end.
            m_nSeized = 0;
        }
        return true;
    }
    return false;
}

uint8_t CPhoneLine::GetPlaySample() {
    m_nPhase1 = static_cast<uint16_t>(m_nPhase1 + m_nStep1);
    m_nPhase2 = static_cast<uint16_t>(m_nPhase2 + m_nStep2);
    const int a = linetone::g_RowTable[m_nPhase1 >> 8];
    const int b = linetone::g_ColumnTable[m_nPhase2 >> 8];
    if (m_nStep1 == m_nStep2) return static_cast<uint8_t>((a + b) / 4);  // a single tone
    return static_cast<uint8_t>((a + b) & 0xFF);
}

void CPhoneLine::SetTone(int hertz) {
    m_nStep1 = m_nStep2 = linetone::StepOf(hertz);
}

void CPhoneLine::SetDtmfDigit(char symbol) {
    m_nPhase1 = m_nPhase2 = 0;
    linetone::DtmfSteps(symbol, m_nStep1, m_nStep2);
}

uint8_t CPhoneLine::NextSignalSample() {
    const int s = static_cast<int8_t>(GetPlaySample()) / 4;
    return static_cast<uint8_t>(s == 0 ? 1 : s);
}

void CPhoneLine::NextSignalTone(int mode) {
    if (++m_nSignalFrame <= kSignalFramesPerStep) return;
    m_nSignalFrame = 0;
    ++m_nSignalStep;
    if (mode == 1) {
        // A 300-Hz beep of one step every 28 steps.
        if (m_nSignalStep > 27) m_nSignalStep = 0;
        SetTone(m_nSignalStep == 1 ? 300 : 0);
    } else if (mode == 2) {
        // 950, 1400 and 1800 Hz, one step each, every 10 steps.
        if (m_nSignalStep > 9) m_nSignalStep = 0;
        static constexpr int kTones[4] = {0, 950, 1400, 1800};
        SetTone(m_nSignalStep >= 1 && m_nSignalStep <= 3 ? kTones[m_nSignalStep] : 0);
    }
}
