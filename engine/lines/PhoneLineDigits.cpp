// The line's digits and its level detector, run per input sample on the
// splitter thread: DTMF symbols go to a confirmation code, to the hot-line
// handling or to the line text; a hot-line caller's key chooses the number the
// call is transferred to, or starts a number or request entry; level and
// microphone lines start and stop their recordings by the loudness of the line.
#include <cstdlib>
#include <cstring>

#include "engine/lines/PhoneLine.h"
#include "platform/DataRoot.h"

namespace {
constexpr int kRequestCountdown = 7640;   // output frames (40 s) for a hot-line request
constexpr int kGroupCountdown = 1910;     // output frames (10 s) for each group of a request
constexpr int kCodeJudgeFrames = 2;       // a complete code is judged two output frames later
constexpr int kLevelWindow = 255;         // samples a burst is looked at before it starts a recording
constexpr int kLevelCredit = 127;
constexpr int kSamplesPerSecond = 12000;
constexpr int kDefaultLevelSeconds = 2;   // `acttime` 0
}  // namespace

void CPhoneLine::DecodeDigits(uint8_t high) {
    const int8_t x = static_cast<int8_t>(static_cast<int>(high) - 128);
    if (m_nMfTime != 0) {
        // The number request listens: every symbol found is collected.
        m_Aon.AddSample(x);
        m_Aon.AppendSymbol(m_Aon.Detect());
    }
    const bool codeEntry = m_bCodeExpected && m_nStatus == LINE_STATUS_WAIT_DIGITS;
    const bool hotTransfer = m_Config.hotLine && m_bDialled && m_bAnswering;
    const bool feed = (m_Config.detTone && m_nStatus == LINE_STATUS_OUTGOING) || hotTransfer || codeEntry;
    if (!feed) return;
    m_Dtmf.AddSample(x);
    const signed char symbol = m_Dtmf.Detect();
    if (symbol < 1) return;
    if (codeEntry) {
        m_strDigits.push_back(static_cast<char>(symbol));
        ++m_nDigitCount;
        // A code is judged once it is complete, whatever its length. The siren
        // exchange counts on from 4 and is judged by the call script alone.
        if (m_nSirenMode == SIREN_NONE && m_nDigitCount == static_cast<int>(m_strExpectedCode.size()))
            m_nScriptCountdown = kCodeJudgeFrames;
    } else if (m_Config.hotLine && m_bAnswering && m_bHotDigits) {
        OnHotLineDigit(static_cast<char>(symbol));
    } else {
        m_strText.push_back(static_cast<char>(symbol));
    }
}

void CPhoneLine::OnHotLineDigit(char symbol) {
    switch (m_nStatus) {
        case LINE_STATUS_WAIT_RESULT:
        case LINE_STATUS_REQUEST_READY:
            return;
        case LINE_STATUS_WAIT_DIGITS:
            // A request of groups, each ended by "#"; the digit count holds the groups left.
            if (m_nDigitCount <= 0) return;
            m_strDigits.push_back(symbol);
            if (symbol == '#' && --m_nDigitCount == 0) {
                m_bHotDigits = false;
                m_nScriptCountdown = kGroupCountdown;
                m_nStatus = LINE_STATUS_REQUEST_READY;
                return;
            }
            m_nScriptCountdown = kGroupCountdown;
            return;
        case LINE_STATUS_COLLECT_NUMBER:
            // The rest of a number; the digit count holds its length.
            m_strDigits.push_back(symbol);
            if (static_cast<int>(m_strDigits.size()) >= m_nDigitCount) {
                m_strDial = "F" + m_strDigits + "_";
                m_nDialPause = 2;
                SetToDial();
                m_bHotTransferred = true;
                m_bHotTransferFlash = true;
                m_nStatus = LINE_STATUS_ANSWER;
                m_bHotDigits = false;
            }
            return;
        default:
            break;
    }
    for (size_t i = 0; i < m_Config.hotNumbers.size(); ++i) {
        const std::string& number = m_Config.hotNumbers[i];
        const std::string& sym = m_Config.hotSymbols[i];
        if (number.empty()) continue;
        if ((i == 0 && sym == "I") || (!sym.empty() && sym[0] == symbol)) {
            Dial(number, symbol);
            return;
        }
    }
}

void CPhoneLine::Dial(const std::string& number, char symbol) {
    if (number.find('N') != std::string::npos) {
        m_strDigits.assign(1, symbol);
        m_nDigitCount = static_cast<int>(number.size()) + 1;
        m_nStatus = LINE_STATUS_COLLECT_NUMBER;
        return;
    }
    if (number.find('#') == std::string::npos) {
        m_strDial = number;
        m_nDialPause = 2;
        SetToDial();
        m_bHotDigits = false;
        // A transfer: with a flash the exchange takes the caller over (the line
        // may let go after the greeting); without one the caller stays with the line.
        m_bHotTransferred = true;
        m_bHotTransferFlash = number.find_first_of("Ff") != std::string::npos;
        return;
    }
    m_strDigits.assign(1, symbol);
    m_nDigitCount = static_cast<int>(number.size());
    m_nScriptCountdown = kRequestCountdown;
    m_nStatus = LINE_STATUS_WAIT_DIGITS;
}

bool CPhoneLine::PlayRequestAnswer(const uint8_t* samples, int length) {
    if (m_nStatus != LINE_STATUS_WAIT_RESULT || length < 0 || length > kPlayBufferBytes) return false;
    std::memcpy(PlayBuffer(), samples, static_cast<size_t>(length));
    StartPlayback(length);
    // Counted from here: the answer is heard to its end (the countdown ends a recorded hot-line call).
    m_nScriptCountdown = HotLineFrames();
    m_bHotDigits = false;
    return true;
}

int CPhoneLine::LevelHoldSamples() const {
    return (m_Config.levelTime != 0 ? m_Config.levelTime : kDefaultLevelSeconds) * kSamplesPerSecond;
}

void CPhoneLine::DetectLevel(uint8_t high, uint8_t low) {
    if (!m_Config.levelEnable) return;
    const int d = ((static_cast<int>(high) << 2) | (low & 3)) - 512;
    const bool loud = 2 * std::abs(d) > m_Config.levelVolume / 3;
    if (m_bRecording) {
        if (loud) {
            m_nLevelHold = LevelHoldSamples();
        } else if (--m_nLevelHold <= 0) {
            RequestRecordStop();
            m_nStatus = LINE_STATUS_IDLE;
            m_nLevelWindow = 0;
            m_nLevelCredit = 0;
        }
        return;
    }
    if (m_nLevelWindow == 0) {
        if (loud) {
            m_nLevelWindow = 1;
            m_nLevelCredit = kLevelCredit;
        }
        return;
    }
    if (loud)
        m_nLevelCredit = kLevelCredit;
    else if (m_Config.levelVolume > 0 && m_nLevelCredit > 0)
        --m_nLevelCredit;
    if (++m_nLevelWindow <= kLevelWindow) return;
    // The window is over: a sound that went on starts a recording.
    m_nLevelWindow = 0;
    if (m_nLevelCredit > 0 && StartCallRecord(CALL_TYPE_LEVEL, g_strZvukDir)) m_nStatus = LINE_STATUS_LEVEL_RECORD;
    m_nLevelCredit = 0;
}
