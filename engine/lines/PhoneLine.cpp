// The line's input side: configuration, the per-sample steps and the state
// machine of the line voltage. Recording files are in PhoneLineRecord.cpp,
// the output side in PhoneLineOutput.cpp.
#include "engine/lines/PhoneLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "engine/lines/LineFiles.h"
#include "engine/lines/LineTones.h"
#include "engine/lines/PlayFileStore.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace {
constexpr int kRingStartFrames = 5;       // ring frames before a ringing is taken (the 6th starts it)
constexpr int kOutgoingOffHookFrames = 10;  // off-hook frames before an outgoing call (the 11th)
constexpr int kAnswerOffHookFrames = 20;  // off-hook frames before an incoming call is answered (the 21st)
constexpr int kAnswererWaitFrames = 100;  // frames without ring before an answering machine answers (the 101st)
constexpr int kRingCountAt = CPhoneLine::kRingHold - 50;  // a ring is counted 50 frames after its burst
constexpr int kPulseMinBreak = 10;        // a break longer than this is a pulse or a flash
constexpr int kFlashBreak = 51;           // a break this long or longer is a flash
constexpr int kDigitGap = 81;             // off-hook frames after the last break that end a digit
constexpr int kNewBreakAfter = 5;         // off-hook frames after which a break is a new pulse
constexpr int kMfNoRequestTime = 300;     // MF listening without a request (aoncnt 0)
constexpr int kMfAttemptTime = 22;        // MF listening after each request tone
constexpr int kMfNumberTime = 200;        // MF listening once the number has begun
constexpr int kMfAnswerFileTime = 50;     // MF listening while the answering line requests
constexpr int kMfStepsPerAttempt = 41;
constexpr int kMfStepsExtra = 80;
constexpr int kMfMinSymbols = 3;          // symbols that show the number is coming
}  // namespace

CPhoneLine::CPhoneLine(int lineNumber) : m_nLineNumber(lineNumber) {
    // Room for the digits of a long call, so that a digit taken on the splitter thread does not allocate.
    m_strText.reserve(kTextRoom);
    m_Header.Clear();
    m_Kpv.SetFreq1(m_Config.tone1Hz);
    m_Kpv.SetFreq2(m_Config.tone2Hz);
}

CPhoneLine::~CPhoneLine() = default;

CLineHost& CPhoneLine::App() const { return m_pApp ? *m_pApp : InstalledLineHost(); }

// ---- Configuration --------------------------------------------------------------

void CPhoneLine::Configure(const LineConfig& config) {
    // Names from the table are checked once here, so that a refused one is logged once.
    const struct {
        const std::string& name;
        const char* folder;
    } files[] = {{config.answerFile, kOpovWaveFolder}, {config.hotFile, kOpovWaveFolder},
                 {config.greetingFile, kOpovWaveFolder}};
    for (const auto& f : files) {
        std::string path;
        if (!f.name.empty() && !ResolveDataFile(f.folder, f.name, path))
            WriteAppLog(txt::Format("Линия %d: недопустимое имя файла \"%s\"", m_nLineNumber, f.name.c_str()));
    }

    // The greeting is read before the lock is taken: the device threads do not wait for the disk.
    std::vector<uint8_t> greeting;
    if (config.warning == WARNING_GREETING) {
        if (config.greetingEnable && !config.greetingFile.empty())
            ReadGreetingFile(config.greetingFile, greeting);
        const uint8_t* sound = linetone::WarningSound();
        greeting.insert(greeting.end(), sound, sound + linetone::kWarningSoundSamples);
    }

    // So are the answer and hot-line files: the line plays them from the store's copy.
    App().PlayFiles().Want(kOpovWaveFolder, config.answerFile);
    App().PlayFiles().Want(kOpovWaveFolder, config.hotFile);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_Config = config;
    m_nType = config.type;
    if (m_nType == LINE_TYPE_OFF) {
        RequestRecordStop();
        m_bOutputActive = false;
        m_nPlayPos = m_nPlayLen;
        if (m_nSeized) SetSeized(false);
    }
    m_Kpv.SetFreq1(config.tone1Hz);
    m_Kpv.SetFreq2(config.tone2Hz);
    m_Kpv.m_bUseFreq2 = config.localExchange ? 1 : 0;
    m_Greeting = std::move(greeting);
    m_nGreetingPlayed = 0;
}

// ---- Per sample ------------------------------------------------------------------

void CPhoneLine::OnSample(uint8_t high, uint8_t low) {
    if (m_bRecording) RecordSample(high, low);
    DecodeDigits(high);
    if (m_Fsk.m_bActive) m_Fsk.AddSample(((high << 8) | (low << 6)) - 32768);
    if (m_nType == LINE_TYPE_LEVEL || m_nType == LINE_TYPE_MIC) DetectLevel(high, low);
    if (m_nStatus == LINE_STATUS_NOTIFY || m_nStatus == LINE_STATUS_ANSWER ||
        m_nSirenMode == SIREN_WAIT_CHALLENGE || m_nSirenMode == SIREN_WAIT_CONFIRMATION)
        m_Kpv.AddSample(static_cast<int>(high) - 127);
}

// ---- Per input frame -------------------------------------------------------------

void CPhoneLine::OnFrame(int voltage, uint8_t raw) {
    switch (m_nType) {
        case LINE_TYPE_IN:
        case LINE_TYPE_OUT:
        case LINE_TYPE_ALL:
        case LINE_TYPE_ANSWERER:
        case LINE_TYPE_NOTIFY:
            ProcessLineState(voltage, raw);
            break;
        default:
            break;
    }
}

void CPhoneLine::UpdateVoltageWindow(uint8_t raw) {
    if (m_nWinCount == 0) {
        m_nWinMax = m_nWinMin = raw;
        m_nWinCount = 1;
    } else if (m_nWinCount == 8) {
        m_nPeakToPeak = m_nWinMax - m_nWinMin;
        m_nWinCount = 0;
    } else {
        if (raw > m_nWinMax)
            m_nWinMax = raw;
        else if (raw < m_nWinMin)
            m_nWinMin = raw;
        ++m_nWinCount;
    }
}

void CPhoneLine::CountBreak(int f, bool lower) {
    if (f < m_Config.umin) {
        if (++m_nBreakCount > kMaxBreakFrames) m_nStatus = LINE_STATUS_BROKEN;
    } else if (lower && m_nBreakCount > 0) {
        --m_nBreakCount;
    }
}

void CPhoneLine::ProcessLineState(int f, uint8_t raw) {
    UpdateVoltageWindow(raw);
    switch (m_nStatus) {
        case LINE_STATUS_BROKEN:
            OnBroken(f);
            break;
        case LINE_STATUS_IDLE:
            OnIdle(f);
            break;
        case LINE_STATUS_INCOMING:
        case LINE_STATUS_OUTGOING:
            OnConversation(f);
            break;
        case LINE_STATUS_OPERATOR_RECORD:
            if ((m_nType == LINE_TYPE_IN || m_nType == LINE_TYPE_OUT || m_nType == LINE_TYPE_ALL) && !m_bRecording)
                m_nStatus = LINE_STATUS_IDLE;
            break;
        case LINE_STATUS_RING:
            OnRinging(f);
            break;
        case LINE_STATUS_CALLER_ID:
            OnCallerIdRequest();
            break;
        case LINE_STATUS_STOP:
            RequestRecordStop();
            if (m_nHoldOff > 0) --m_nHoldOff;
            if (m_nHoldOff <= 0) {
                m_nStatus = LINE_STATUS_IDLE;
                if (m_nSirenMode == SIREN_FAILED) SirenRetry();
            }
            break;
        case LINE_STATUS_ANSWER_FILE:
            OnAnswerWithFile();
            break;
        default:
            // Level recordings, calls, answers and requests end through the level
            // detector, the dialler and call script, or the registration window.
            break;
    }
}

void CPhoneLine::OnBroken(int f) {
    m_nWarnMode = WARNING_NONE;
    RequestRecordStop();
    if (m_nSeized) SetSeized(false);
    if (f < m_Config.umin) {
        if (m_nBreakCount < kMaxBreakFrames) ++m_nBreakCount;
        return;
    }
    if (m_nBreakCount > 0) --m_nBreakCount;
    if (m_nBreakCount == 0) m_nStatus = LINE_STATUS_IDLE;
}

void CPhoneLine::OnIdle(int f) {
    m_nWarnMode = WARNING_NONE;
    if (m_nSirenMode == SIREN_FAILED) {
        // A siren command that waited for the line (or failed before) is tried now.
        SirenRetry();
        if (m_nStatus != LINE_STATUS_IDLE) return;
    }
    if (m_nType == LINE_TYPE_NOTIFY && !App().NotifyRunActive()) {
        // A notification line between runs only watches for a broken line.
        CountBreak(f, false);
        return;
    }
    if (RingPresent()) {
        if (++m_nRingHold > kRingStartFrames) {
            m_nStatus = LINE_STATUS_RING;
            m_nRingCount = 0;
            m_strText.clear();
            m_nRingHold = kRingHold;
            m_nOffHookCount = 0;
            m_tRingStart = Clock::Now();
            m_Fsk.Reset();
            if (m_Config.callerId == CallerIdMethod::Fsk) m_Fsk.m_bActive = true;
        }
        return;
    }
    if (m_nRingHold > 0) --m_nRingHold;
    if (!IsOffHook(f)) {
        CountBreak(f, true);
        if (m_nOffHookCount > 0) --m_nOffHookCount;
        return;
    }
    if (m_nBreakCount > 0) --m_nBreakCount;
    if (++m_nOffHookCount > kOutgoingOffHookFrames) {
        // Lifted for an outgoing call: recorded on lines that record outgoing calls.
        if (m_nType == LINE_TYPE_OUT || m_nType == LINE_TYPE_ALL)
            StartCallRecord(CALL_TYPE_OUTGOING, g_strZvukDir);
        m_nBreakCount = 0;
        m_nOffHookCount = 0;
        BeginOutgoingCall();
        m_strText.clear();
    }
}

void CPhoneLine::OnConversation(int f) {
    if (m_nStatus == LINE_STATUS_INCOMING) {
        if (m_nMfTime == 0) {
            if (m_bAnswering) {
                PlayAnswerFile();
                SetSeized(true);
            }
        } else if (--m_nMfTime == 0) {
            if (m_bAnswering) {
                PlayAnswerFile();
            } else {
                SetSeized(false);
                m_Aon.GetNumber(m_strText);
            }
        }
        if (m_nStatus != LINE_STATUS_INCOMING) return;
    }

    if (f > m_Config.urab) {
        // On-hook: a dial pulse, a flash or the end of the call.
        if (m_nBreakCount > 0) --m_nBreakCount;
        ++m_nOnHookCount;
        if (m_nOffHookCount > kNewBreakAfter) {
            m_nOnHookCount = 1;
            m_nOffHookCount = 0;
        }
        if (m_nOnHookCount > m_Config.releaseFrames) {
            m_nOnHookCount = 0;
            m_nPulseCount = 0;  // a digit the caller had begun is not carried into the next call
            m_nStatus = LINE_STATUS_IDLE;
            m_nMfTime = 0;
            RequestRecordStop();
            m_Dtmf.Reset();
        }
        return;
    }
    if (m_nOnHookCount > kPulseMinBreak) {
        if (m_nOffHookCount == 0) ++m_nPulseCount;
        if (m_nOffHookCount < kDigitGap) {
            ++m_nOffHookCount;
        } else {
            if (m_nOnHookCount < kFlashBreak)
                m_strText += txt::Format("%d", m_nPulseCount == 10 ? 0 : m_nPulseCount);
            else
                m_strText += "F";
            m_nOnHookCount = 0;
            m_nPulseCount = 0;
            m_nOffHookCount = 0;
        }
    }
    CountBreak(f, true);
}

void CPhoneLine::TakeFskNumber() {
    if (m_Config.callerId != CallerIdMethod::Fsk || !m_Fsk.IsComplete()) return;
    m_Fsk.GetMessage(m_strText);
    m_Fsk.Reset();
}

void CPhoneLine::OnRinging(int f) {
    TakeFskNumber();
    if (RingPresent()) {
        m_nRingHold = kRingHold;
        if (m_nType == LINE_TYPE_ANSWERER) m_nOffHookCount = 0;
        return;
    }
    if (m_nRingCount >= 2) {
        if (m_Config.hotLine) {
            // A missing greeting is logged; the caller is answered all the same.
            CheckAnswerFile(true);
            StartCallRecord(CALL_TYPE_ANSWERER, g_strZvukDir);
            m_nStatus = LINE_STATUS_ANSWER_FILE;
            m_bAnswering = true;
            m_bHotDigits = true;
            m_bHotTransferred = false;
            m_bHotTransferFlash = false;
            // The writer counts the call's time from the answer on, not from the greeting's load.
            m_nScriptCountdown = HotLineFrames();
            return;
        }
        if (m_nType == LINE_TYPE_ANSWERER) {
            if (++m_nOffHookCount > kAnswererWaitFrames) StartAutoAnswer();
            return;
        }
    }
    if (m_Config.autoAnswer && m_nRingCount >= m_Config.autoAnswerRings) {
        StartAutoAnswer();
        return;
    }
    if (!IsOffHook(f)) {
        CountBreak(f, false);
        if (m_nOffHookCount > 0) --m_nOffHookCount;
        if (m_nRingHold == 0) {
            EndRinging();
            return;
        }
        if (--m_nRingHold == kRingCountAt) {
            // 50 frames after the end of a ring burst.
            if (++m_nRingCount == 2) TakeFskNumber();
        }
        return;
    }
    if (m_nBreakCount > 0) --m_nBreakCount;
    if (++m_nOffHookCount > kAnswerOffHookFrames && (m_nType == LINE_TYPE_IN || m_nType == LINE_TYPE_ALL) &&
        !m_bRecording) {
        AnswerIncoming();
        m_nRingHold = 0;
        m_nOffHookCount = 0;
    }
}

void CPhoneLine::EndRinging() {
    m_nStatus = LINE_STATUS_IDLE;
    if (m_nRingCount < 2) {
        m_strText.clear();
        return;
    }
    const bool hadNumber = !m_strText.empty();
    RecordMissedCall();
    m_strText += txt::Format(hadNumber ? " пропущен(%d)" : " вызов неотвечен (%d)", m_nRingCount);
}

int CPhoneLine::MfAttemptsOf(int aonCount) const { return aonCount >= 8 ? 3 : aonCount; }

void CPhoneLine::StartMfRequest(int attempts, int decodingTime) {
    m_Aon.Reset();
    m_nMfAttempts = attempts;
    m_nRequestTone = kRequestToneSamples;
    m_nMfTime = decodingTime;
    SetSeized(true);
    m_nStatus = LINE_STATUS_CALLER_ID;
    m_nMfSteps = attempts * kMfStepsPerAttempt + kMfStepsExtra;
    m_bAttenuate = false;
}

void CPhoneLine::AnswerIncoming() {
    StartCallRecord(CALL_TYPE_INCOMING, g_strZvukDir);
    if (m_Config.callerId != CallerIdMethod::Mf) {
        BeginIncomingCall();
        return;
    }
    m_Aon.Reset();
    if (m_Config.aonCount == 0) {
        // The exchange sends the number by itself: listen without asking.
        m_nRequestTone = 0;
        m_nMfTime = kMfNoRequestTime;
        BeginIncomingCall();
        return;
    }
    StartMfRequest(MfAttemptsOf(m_Config.aonCount), 0);
}

void CPhoneLine::OnCallerIdRequest() {
    if (m_nMfSteps == 0) {
        m_nMfTime = kMfAttemptTime;
        BeginIncomingCall();
        return;
    }
    --m_nMfSteps;
    if (m_nMfTime == 0 || m_nRequestTone > 0) {
        if (m_nMfAttempts > 0 && m_nMfTime == 0 && m_nRequestTone == 0) {
            --m_nMfAttempts;
            m_Aon.Reset();
            if (m_nMfAttempts == 0) {
                m_nMfTime = kMfNumberTime;
                BeginIncomingCall();
            } else {
                m_nMfTime = kMfAttemptTime;
            }
        }
        return;
    }
    if (--m_nMfTime != 0) return;
    if (static_cast<int>(m_Aon.m_strSymbols.size()) < kMfMinSymbols) {
        // Nothing came: ask again.
        m_nRequestTone = m_Config.mfRepeatSamples;
        m_Aon.Reset();
    } else {
        m_nMfTime = kMfNumberTime;
        m_nMfAttempts = 0;
        m_nMfSteps = kMfStepsExtra;
        BeginIncomingCall();
    }
}

void CPhoneLine::OnAnswerWithFile() {
    if (m_Config.autoAnswerRecord) StartCallRecord(CALL_TYPE_ANSWERER, g_strZvukDir);
    if (m_Config.callerId != CallerIdMethod::Mf) {
        SetSeized(true);
        PlayAnswerFile();
        return;
    }
    const int count = m_Config.aonCount;
    StartMfRequest((count >= 1 && count <= 7 ? count : 3) + 1, kMfAnswerFileTime);
}

void CPhoneLine::BeginIncomingCall() {
    m_nStatus = LINE_STATUS_INCOMING;
    if (!m_bAnswering) StartWarning(true);
}

void CPhoneLine::BeginOutgoingCall() {
    m_nStatus = LINE_STATUS_OUTGOING;
    StartWarning(false);
}

void CPhoneLine::SetSeized(bool seized) {
    m_nSeized = seized ? kLineSeized : 0;
    if (m_pLinesEvent) m_pLinesEvent->Set();
}

// ---- CLinesLock ------------------------------------------------------------------

CLinesLock::CLinesLock(const std::array<CPhoneLine*, 4>& lines) : m_lines(lines) {
    for (CPhoneLine* line : m_lines)
        if (line) line->Mutex().lock();
}

CLinesLock::~CLinesLock() {
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
        if (*it) (*it)->Mutex().unlock();
}

void CPhoneLine::StartAutoAnswer() {
    // A missing answer file is logged; the caller is answered all the same (with
    // the beep alone), so the call is served and registered.
    CheckAnswerFile(false);
    m_nStatus = LINE_STATUS_ANSWER_FILE;
    m_bAnswering = true;
}

void CPhoneLine::CheckAnswerFile(bool hotLine) {
    const std::string& name = hotLine ? m_Config.hotFile : m_Config.answerFile;
    bool& logged = hotLine ? m_bHotFileLogged : m_bAnswerFileLogged;
    if (AnswerFileOpens(hotLine)) {
        logged = false;
        return;
    }
    if (logged) return;
    logged = true;
    WriteAppLog(txt::Format("Линия %d: %s \"%s\"", m_nLineNumber,
                            hotLine ? "ошибка файла HOT_LINE" : "ошибка файла автоответа", name.c_str()));
}
