// The line's outgoing calls as the user-interface thread starts them: a
// notification call (dial string, dial-tone wait, recording, expected code) and
// a siren-control call with its command bytes. The dialler and the call script
// that carry the calls on run on the writer thread (WriteThreadCalls.cpp).
#include <algorithm>

#include "engine/lines/PhoneLine.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace {
constexpr int kStartDialPause = 400;        // output frames between the dial tone and the first digit
constexpr int kDialToneUnit = 19;           // output frames of one unit of `gudoktime`
constexpr int kGapBlocksPerSecond = 48;     // call-progress detector blocks
constexpr int kMaxFirstGapSeconds = 12;     // a longer gap never shows an answer (the detector counts to 600)
constexpr double kNoAnswerFramesPerSecond = 190.47;
constexpr int kMinPrefixedNumber = 5;       // shorter numbers are internal ones of the local exchange
constexpr int kMaxSirenNumbers = 10;        // numbers of a siren command looked at
constexpr int kSirenRetrySeconds = 180;     // a failed siren command is tried again for this long
constexpr const char* kSirenChallengeCode = "2222";  // four symbols: "*XY#"
}  // namespace

std::string CPhoneLine::DialStringFor(const LineConfig& config, const std::string& number) {
    const bool prefixed = config.localExchange && !config.localPrefix.empty() &&
                          txt::Length(number) >= kMinPrefixedNumber &&
                          !(config.noPrefixFor8 && txt::Left(number, 1) == "8");
    return prefixed ? config.localPrefix + "W" + number : number;
}

void CPhoneLine::SetToDial() {
    m_bDialled = false;
    m_bAttenuate = true;
    m_Kpv.Reset();
}

void CPhoneLine::SetUpDial(const std::string& number, const DiallingSettings& settings) {
    m_strDial = DialStringFor(m_Config, number);
    m_nDialPause = kStartDialPause;
    m_nPulseBreak = 0;
    m_nPulsesLeft = 0;
    m_nFlash = 0;
    m_bAttenuate = true;
    m_bDialled = false;
    m_nStatus = LINE_STATUS_NOTIFY;
    m_Kpv.m_nGapLimit = std::min(settings.pervyiKpv, kMaxFirstGapSeconds) * kGapBlocksPerSecond;
    m_nNoAnswer = static_cast<int>(settings.vremyaNeotveta * kNoAnswerFramesPerSecond);
    m_strText.clear();
    m_nDialToneCount = m_Config.dialToneWait * kDialToneUnit;
    m_nDialToneSince = -1;
    m_bDialToneWait = true;
    m_bFirstRingBack = false;
    m_bAnswering = false;
    m_bHotDigits = false;
    m_bClosingPrompt = false;
}

void CPhoneLine::StartOpovCall(const std::string& number, HWND window, int cookie, const uint8_t* samples, int count,
                               bool record, const std::string& code, const DiallingSettings& settings) {
    m_bOutputActive = false;
    m_hResultWnd = window;
    m_nCookie = cookie;
    m_nPlayPos = 0;
    m_nPlayLen = std::max(count, 0);
    m_pPlay = samples;
    m_Kpv.Reset();
    SetUpDial(number, settings);
    if (record) {
        if (settings.urovenOtvetov != 0) StartCallRecord(CALL_TYPE_OPERATOR, g_strZvukDir);
    } else if (settings.urovenOtvetov == 1) {
        StartOpovRecord(CALL_TYPE_OPERATOR, cookie);
    }
    // A call without a code keeps no code of an earlier call either.
    m_bCodeExpected = !code.empty();
    m_strExpectedCode = code;
    m_strDigits.clear();
    m_nDigitCount = 0;
    StartSignalTone();
    SetTone(0);
    m_bNotifyCall = true;
    m_bOutputActive = true;
    if (m_pLinesEvent) m_pLinesEvent->Set();
}

// ---- Siren control -------------------------------------------------------------------

uint8_t CPhoneLine::Crc8(const uint8_t* bytes, int count) {
    uint8_t crc = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ b) & 1) != 0;
            crc >>= 1;
            if (mix) crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

int CPhoneLine::DtmfCode(char symbol) {
    if (symbol >= '0' && symbol <= '9') return symbol - '0';
    if (symbol >= 'A' && symbol <= 'D') return symbol - 'A' + 10;
    if (symbol == '*') return 14;
    if (symbol == '#') return 15;
    return 0;
}

std::array<uint8_t, 6> CPhoneLine::MakeSirenCommand(char x, char y, int sirenNumber, uint8_t b, uint8_t a) {
    std::array<uint8_t, 6> c{};
    c[0] = static_cast<uint8_t>((DtmfCode(x) & 0x0F) | (DtmfCode(y) << 4));
    c[1] = static_cast<uint8_t>(sirenNumber & 0xFF);
    c[2] = static_cast<uint8_t>((sirenNumber >> 8) & 0xFF);
    c[3] = b;
    c[4] = a;
    c[5] = Crc8(c.data(), 5);
    return c;
}

std::string CPhoneLine::SirenSymbols(const std::array<uint8_t, 6>& command) {
    static const char kSymbols[] = "0123456789ABCD*#";
    std::string s;
    for (uint8_t byte : command) {
        s += kSymbols[byte & 0x0F];
        s += kSymbols[byte >> 4];
    }
    return s;
}

bool CPhoneLine::SirenCommand(int a, int b, const std::string& numbers) {
    int found = 0;
    int looked = 0;
    size_t i = 0;
    while (!found && looked < kMaxSirenNumbers) {
        while (i < numbers.size() && (numbers[i] == ' ' || numbers[i] == '\t')) ++i;
        if (i >= numbers.size()) break;
        const size_t end = numbers.find_first_of(" \t", i);
        const int value = txt::Atoi(numbers.substr(i, end == std::string::npos ? std::string::npos : end - i));
        ++looked;
        // A blank siren field (0) serves no number.
        for (int served : m_Config.sirenNumbers)
            if (value != 0 && value == served) found = value;
        i = end == std::string::npos ? numbers.size() : end;
    }
    if (!found) {
        WriteOpvLog("нет номера сирены с идентом" + m_Config.sirenIdent);
        return false;
    }
    m_tSirenTime = Clock::Now();
    m_nSirenNumber = found;
    m_nSirenA = SirenCommandByte(a);
    m_nSirenB = static_cast<uint8_t>(b & 0xFF);
    if (m_nStatus != LINE_STATUS_IDLE || IsInCall()) {
        // The line is in another call: the command is taken up like a retry when the line is free.
        m_nSirenMode = SIREN_FAILED;
        return true;
    }
    StartSirenCall(App().Dialling());
    return true;
}

void CPhoneLine::StartSirenCall(const DiallingSettings& settings) {
    m_bOutputActive = false;
    m_hResultWnd = 0;
    m_nCookie = 0;
    m_nPlayPos = 0;
    m_nPlayLen = 0;
    m_pPlay = nullptr;
    m_Kpv.Reset();
    SetUpDial(m_Config.sirenPhone, settings);
    StartCallRecord(CALL_TYPE_OPERATOR, g_strZvukDir);
    m_bCodeExpected = true;
    m_strExpectedCode = kSirenChallengeCode;
    StartSignalTone();
    SetTone(0);
    m_bOutputActive = true;
    m_strDigits.clear();
    m_nDigitCount = 4;
    m_nSirenMode = SIREN_WAIT_CHALLENGE;
    if (m_pLinesEvent) m_pLinesEvent->Set();
}

void CPhoneLine::SirenRetry() {
    if (Clock::Now() - m_tSirenTime <= kSirenRetrySeconds) {
        StartSirenCall(App().Dialling());
        return;
    }
    m_nSirenMode = SIREN_NONE;
    m_strText = "Отмена запуска тайаут...";
    WriteOpvLog("Отмена запуска тайаут...  " + m_Config.sirenIdent);
}
