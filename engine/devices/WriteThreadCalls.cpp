// The writer's part of outgoing calls, once an output frame for each line: the
// dialler (dial-tone wait, flash, pulse and tone dialling of the dial string),
// the call script (ring-back, answer, message, code entry, closing prompt,
// answering and hot-line endings, the siren exchange) and the end of a call
// with its result.
//
// Dial string symbols: digits (pulses, or DTMF on a tone line, where "*", "#"
// and "A".."D" are keys as well), "W" (a pause; on a tone line the dialler waits
// for the next dial tone), "P" (a pause of 1.6 s), "E" (a short pause), "F" (a
// flash: 0.79 s on-hook) and "_" (the call ends here with the result -1).
// A pulse line dials only digits and skips anything else it cannot send.
#include "engine/calls/CallResult.h"
#include "engine/devices/WriteThread.h"
#include "engine/lines/LineFiles.h"
#include "engine/lines/PhoneLine.h"
#include "engine/lines/PlayFileStore.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/Text.h"
#include "platform/WindowMsg.h"

namespace {
// Output frames (190.48 a second).
constexpr int kPulseBreak = 12;        // 63 ms on-hook
constexpr int kPulseMake = 8;          // 42 ms off-hook
constexpr int kDigitPause = 180;       // 0.95 s after a pulsed digit
constexpr int kPulseWPause = 600;
constexpr int kPulsePPause = 300;
constexpr int kFlashFrames = 150;      // 0.79 s on-hook
constexpr int kAfterFlashPause = 190;
constexpr int kToneOn = 20;            // 105 ms of a DTMF digit
constexpr int kToneOff = 20;
constexpr int kTonePPause = 300;
constexpr int kToneEPause = 5;
constexpr int kSecondDialToneExtra = 300;  // frames added to the wait for a dial tone after "W"
constexpr int kDialToneUnit = 19;
constexpr int kDialToneReport = 10;    // CheckTone() above this: a dial tone
constexpr int kCodeEntryFrames = 1910; // 10 s for a code, a siren challenge or a confirmation
constexpr int kNoAnswerAnswered = 100; // the no-answer counter while the called party is on the line
constexpr int kNoAnswerFramesPerSecond = 193;  // after the first ring-back tone
// Input frames.
constexpr int kHoldOffPerTenth = 24;
constexpr int kHoldOffNoDialTone = 3600;   // 15 s
constexpr int kHoldOffNoExchange = 14400;  // 60 s

constexpr int kStatusPlayToEnd = 15;  // a playback that ends the call by itself

constexpr const char* kSirenConfirmation = "777";
constexpr const char* kAnswerPrompt = "spr_2.wav";
constexpr const char* kRequestPrompt = "spr_6.wav";
constexpr const char* kThanksPrompt = "spasibo.wav";
constexpr const char* kErrorPrompt = "error.wav";

bool IsPulseLine(const CPhoneLine* line) {
    // A siren command is made of DTMF symbols: it always goes by tones.
    return (!line->Config().toneDial || line->m_bForcePulse) && line->m_nSirenMode != SIREN_WAIT_CONFIRMATION;
}
}  // namespace

int CWriteThread::HoldOffFrames() const { return m_App.LineHangupTime() * kHoldOffPerTenth; }

// ---- Dialler -----------------------------------------------------------------------------

void CWriteThread::DialLines() {
    for (int n = 1; n <= kLinesPerDevice; ++n) {
        CPhoneLine* line = m_Lines[n - 1];
        if (!line || !line->m_bOutputActive) continue;
        m_Frame.Control(n) = CONTROL_SEIZED_ATTENUATED;
        m_bFrameChanged = true;
        if (line->m_bDialled) continue;
        DialStep(line, n);
        const bool onHook = !line->m_bOutputActive || line->m_nFlash != 0 ||
                            (IsPulseLine(line) && line->m_nPulseBreak > 0 && !line->m_bDialled);
        if (onHook) m_Frame.Control(n) = CONTROL_RELEASED;
    }
}

void CWriteThread::DialStep(CPhoneLine* line, int position) {
    if (line->m_bDialToneWait) {
        // Only a tone that began after the last digit sent is the next dial tone: the
        // exchange's tone before it may still sound in frames the splitter has not read yet.
        if (line->m_Kpv.CheckToneSince(line->m_nDialToneSince) > kDialToneReport) {
            line->m_bDialToneWait = false;
        } else if (--line->m_nDialToneCount <= 0) {
            line->m_bDialToneWait = false;
            SetCallResult(line, line->Config().localExchange ? CALL_RESULT_NO_DIAL_TONE : CALL_RESULT_NO_EXCHANGE);
        }
        return;
    }
    if (line->m_nFlash > 0) {
        if (--line->m_nFlash == 0) line->m_nDialPause = kAfterFlashPause;
        return;
    }
    if (IsPulseLine(line))
        PulseDialStep(line);
    else
        ToneDialStep(line, position);
}

void CWriteThread::PulseDialStep(CPhoneLine* line) {
    if (line->m_nPulseBreak > 0) {
        --line->m_nPulseBreak;
        return;
    }
    if (line->m_nDialPause > 0) {
        // The line test's endless train has -1 pulses left and never reaches 0.
        if (--line->m_nDialPause == 0 && line->m_nPulsesLeft != 0) {
            --line->m_nPulsesLeft;
            line->m_nPulseBreak = kPulseBreak;
            line->m_nDialPause = line->m_nPulsesLeft == 0 && !line->m_strDial.empty() ? kDigitPause : kPulseMake;
        }
        return;
    }
    if (line->m_strDial.empty()) {
        FinishDialling(line, true);
        return;
    }
    const char c = line->m_strDial[0];
    switch (c) {
        case 'W':
        case 'w':
        case 'P':
        case 'p':
            line->m_strDial.erase(0, 1);
            line->m_strText.push_back(c);
            line->m_nDialPause = c == 'W' || c == 'w' ? kPulseWPause : kPulsePPause;
            return;
        case 'E':
        case 'e':
            line->m_strDial.erase(0, 1);
            line->m_nDialPause = kToneEPause;
            return;
        case 'F':
        case 'f':
            line->m_strDial.erase(0, 1);
            line->m_nFlash = kFlashFrames;
            return;
        case '_':
            SetCallResult(line, CALL_RESULT_END_OF_DIAL);  // the symbol stays in the string
            return;
        default:
            break;
    }
    line->m_strDial.erase(0, 1);
    if (c < '0' || c > '9') return;  // nothing a pulse line can send
    line->m_strText.push_back(c);
    const int pulses = c == '0' ? 10 : c - '0';
    line->m_nPulsesLeft = pulses - 1;
    line->m_nPulseBreak = kPulseBreak;
    line->m_nDialPause = pulses == 1 ? kDigitPause : kPulseMake;
}

void CWriteThread::ToneDialStep(CPhoneLine* line, int position) {
    if (line->m_nPulseBreak > 0) {
        // A digit tone runs.
        WriteDtmf(position);
        if (--line->m_nPulseBreak > 0) return;
        if (line->m_strDial.empty()) {
            line->SetTone(0);
            FinishDialling(line, true);
        } else {
            line->m_nDialPause = kToneOff;
        }
        return;
    }
    if (line->m_nDialPause > 0 && --line->m_nDialPause > 0) return;
    if (line->m_strDial.empty()) {
        FinishDialling(line, false);
        return;
    }
    const char c = line->m_strDial[0];
    switch (c) {
        case 'W':
        case 'w':
            line->m_bDialToneWait = true;
            line->m_nDialToneCount = line->Config().dialToneWait * kDialToneUnit + kSecondDialToneExtra;
            line->m_nDialPause = 1;
            break;
        case 'P':
        case 'p':
            line->m_nDialPause = kTonePPause;
            break;
        case 'E':
        case 'e':
            line->m_nDialPause = kToneEPause;
            break;
        case 'F':
        case 'f':
            line->m_nFlash = kFlashFrames;
            break;
        case '_':
            SetCallResult(line, CALL_RESULT_END_OF_DIAL);  // the symbol stays in the string
            return;
        default:
            line->m_strText.push_back(c);
            line->SetDtmfDigit(c);
            line->m_nDialToneSince = line->m_Kpv.Blocks();
            line->m_nPulseBreak = kToneOn;
            break;
    }
    line->m_strDial.erase(0, 1);
}

void CWriteThread::FinishDialling(CPhoneLine* line, bool arm) {
    line->m_bDialled = true;
    if (arm) {
        // From now on the first long tone is the ring-back.
        if (!IsPulseLine(line)) line->m_Kpv.Reset();
        line->m_Kpv.m_bArmed = 1;
        line->m_bFirstRingBack = true;
    } else {
        line->m_Kpv.Reset();
    }
    if (line->m_nSirenMode == SIREN_WAIT_CHALLENGE) {
        // The siren unit is called: its challenge is read as a code of four symbols.
        line->m_nStatus = LINE_STATUS_WAIT_DIGITS;
        line->m_nScriptCountdown = kCodeEntryFrames;
    } else if (line->m_nSirenMode == SIREN_WAIT_CONFIRMATION && !arm) {
        // The command has gone: the unit confirms it with "777".
        line->m_strExpectedCode = kSirenConfirmation;
        line->m_nDigitCount = 4;
        line->m_strDigits.clear();
        line->m_bCodeExpected = true;
        line->m_nStatus = LINE_STATUS_WAIT_DIGITS;
        line->m_nScriptCountdown = kCodeEntryFrames;
        line->m_strText += "|";
    }
}

// ---- Call script ---------------------------------------------------------------------

void CWriteThread::RunCallScripts(const DiallingSettings& settings) {
    for (int n = 1; n <= kLinesPerDevice; ++n) {
        CPhoneLine* line = m_Lines[n - 1];
        if (!line) continue;
        const bool active = line->m_bOutputActive;
        RunCallScript(line, n, settings);
        // A call that ended in this frame lets its line go in this frame.
        if (active && !line->m_bOutputActive && !line->m_nSeized) m_Frame.Control(n) = CONTROL_RELEASED;
    }
}

void CWriteThread::RunCallScript(CPhoneLine* line, int position, const DiallingSettings& settings) {
    switch (line->m_nStatus) {
        case kStatusPlayToEnd:
            return;  // the playback ends the call
        case LINE_STATUS_WAIT_RESULT:
        case LINE_STATUS_REQUEST_READY:
            if (--line->m_nScriptCountdown <= 0) line->PlayExtWave(kAnswerPrompt);
            return;
        case LINE_STATUS_WAIT_DIGITS:
            WaitDigitsStep(line, position);
            return;
        default:
            break;
    }
    if (line->m_bAnswering)
        AnsweringStep(line);
    else
        NotifyCallStep(line, position, settings);
}

void CWriteThread::WaitDigitsStep(CPhoneLine* line, int position) {
    const bool siren = line->m_nSirenMode == SIREN_WAIT_CHALLENGE || line->m_nSirenMode == SIREN_WAIT_CONFIRMATION;
    if (siren && line->m_Kpv.IsBusy()) {
        line->m_strText += "  Занято...";
        SirenFailed(line);
        return;
    }
    if (--line->m_nScriptCountdown <= 0) {
        if (siren) {
            // The unit's challenge or confirmation never came.
            line->m_strText += " нет ..";
            SirenFailed(line);
            return;
        }
        if (!line->m_bCodeExpected) {
            line->PlayExtWave(kRequestPrompt);  // the caller's request was not completed in time
            return;
        }
        line->m_bCodeExpected = false;
        const bool right = line->m_strDigits == line->m_strExpectedCode;
        SetCallResult(line, right ? CALL_RESULT_NOTIFIED : CALL_RESULT_WRONG_CODE);
        line->m_nCookie = 0;
        line->PlayOpovWave(right ? kThanksPrompt : kErrorPrompt);
        // The line stays seized for the prompt, whose end gives no second result.
        line->m_bClosingPrompt = line->m_bOutputActive;
        m_Frame.Control(position) = line->m_bOutputActive ? CONTROL_SEIZED_ATTENUATED : CONTROL_RELEASED;
        m_bFrameChanged = true;
        return;
    }
    if (!line->m_bCodeExpected || line->m_strExpectedCode.empty() ||
        line->m_strDigits.size() < line->m_strExpectedCode.size())
        return;
    if (line->m_nSirenMode == SIREN_WAIT_CONFIRMATION)
        SirenConfirmation(line);
    else if (line->m_nSirenMode == SIREN_WAIT_CHALLENGE)
        SirenChallenge(line);
    else
        line->m_nScriptCountdown = 1;  // a complete code is judged in the next frame
}

void CWriteThread::NotifyCallStep(CPhoneLine* line, int position, const DiallingSettings& settings) {
    if (!line->m_bDialled || line->m_nPlayLen == 0) return;
    uint8_t& control = m_Frame.Control(position);
    m_bFrameChanged = true;
    if (--line->m_nNoAnswer <= 0) {
        SetCallResult(line, CALL_RESULT_NO_ANSWER);
        control = CONTROL_RELEASED;
        return;
    }
    const bool answered = line->m_Kpv.m_bAnswered.load() != 0;
    const bool played = line->m_nPlayPos >= line->m_nPlayLen;
    if (line->m_Kpv.IsBusy()) {
        if (!answered) {
            SetCallResult(line, CALL_RESULT_BUSY);
            control = CONTROL_RELEASED;
            return;
        }
        // The called party hung up: the message still plays to its end.
        line->m_nNoAnswer = kNoAnswerAnswered;
        if (played) {
            SetCallResult(line, CALL_RESULT_HUNG_UP);
            control = CONTROL_RELEASED;
        }
        return;
    }
    if (!answered) {
        if (line->m_Kpv.m_bLongTone1.load() || line->m_Kpv.m_bLongTone2.load()) {
            // The ring-back tone: the called party is being rung.
            if (settings.tonMezhduKpv != 0) WriteSignalTone(position);
            if (line->m_bFirstRingBack) {
                line->m_bFirstRingBack = false;
                line->m_nNoAnswer = settings.vremyaNeotveta * kNoAnswerFramesPerSecond;
            }
            control = CONTROL_SEIZED_ATTENUATED;
        }
        return;
    }
    if (!line->IsRecording() && settings.urovenOtvetov == 2 && !line->m_bClosingPrompt)
        line->StartOpovRecord(CALL_TYPE_OPERATOR, line->m_nCookie);
    line->m_nNoAnswer = kNoAnswerAnswered;
    if (!played) {
        control = settings.otklOslablenie != 0 ? CONTROL_SEIZED : CONTROL_SEIZED_ATTENUATED;
        return;
    }
    if (!line->m_bCodeExpected) {
        SetCallResult(line, CALL_RESULT_NOTIFIED);
        control = CONTROL_RELEASED;
        return;
    }
    line->m_nScriptCountdown = kCodeEntryFrames;
    line->m_nStatus = LINE_STATUS_WAIT_DIGITS;
    line->m_nDigitCount = 0;
    line->m_strDigits.clear();
}

void CWriteThread::AnsweringStep(CPhoneLine* line) {
    const LineConfig& config = line->Config();
    const int status = line->m_nStatus;
    if (line->m_Kpv.IsBusy() && line->m_bDialled &&
        (status == LINE_STATUS_ANSWER || status == LINE_STATUS_COLLECT_NUMBER || status == LINE_STATUS_WAIT_DIGITS)) {
        // The caller has hung up, or a transfer met a busy line.
        if (!config.hotBusyNumber.empty())
            line->Dial(config.hotBusyNumber, '*');
        else
            SetCallResult(line, CALL_RESULT_BUSY);
        return;
    }
    if (config.hotLine && line->IsRecording() && --line->m_nScriptCountdown <= 0) {
        EndAnswering(line);
        return;
    }
    const bool played = line->m_nPlayPos != 0 && line->m_nPlayPos == line->m_nPlayLen;
    if (line->m_bDialled && played) {
        if (config.hotLine) {
            // The greeting is over. A caller transferred by a flash belongs to the
            // exchange now: the line lets go. A caller transferred without one stays
            // connected (the call ends by a busy tone or at its time limit). A caller
            // who chose nothing goes to the default number once, else the line lets go.
            if (line->m_bHotTransferred) {
                if (line->m_bHotTransferFlash) {
                    SetCallResult(line, CALL_RESULT_BUSY);
                    return;
                }
            } else if (config.hotDialDefault && !config.hotDefault.empty()) {
                line->m_bHotTransferred = true;  // once per caller, whatever the number starts
                line->Dial(config.hotDefault, '*');
            } else {
                SetCallResult(line, CALL_RESULT_BUSY);
                return;
            }
        } else if (!line->IsRecording()) {
            line->StartCallRecord(CALL_TYPE_ANSWERER, g_strZvukDir);  // the caller's message
        }
        line->m_bAttenuate = false;
    }
    if (played && line->IsRecording() && --line->m_nScriptCountdown <= 0) EndAnswering(line);
}

void CWriteThread::EndAnswering(CPhoneLine* line) {
    if (line->RecordFileName().empty()) {
        line->m_bAnswering = false;
        SetCallResult(line, CALL_RESULT_NOTIFIED);
    } else {
        SetCallResult(line, CALL_RESULT_BUSY);
    }
}

// ---- Siren exchange --------------------------------------------------------------------

void CWriteThread::SirenChallenge(CPhoneLine* line) {
    const std::string reply = line->m_strDigits;
    line->m_strText += " " + reply;
    if (reply.size() < 4 || reply[0] != '*' || reply[3] != '#') {
        line->m_strText += " нет ..";
        line->m_strDigits.clear();
        SirenFailed(line);
        return;
    }
    line->m_SirenCmd = CPhoneLine::MakeSirenCommand(reply[1], reply[2], line->m_nSirenNumber, line->m_nSirenB,
                                                    line->m_nSirenA);
    line->m_strDial = CPhoneLine::SirenSymbols(line->m_SirenCmd) + "E";
    line->m_strText += " ";
    line->m_nStatus = LINE_STATUS_NOTIFY;
    line->m_nDialPause = 2;
    line->m_nPulseBreak = 0;
    line->SetToDial();
    line->m_bHotDigits = false;
    line->m_nSirenMode = SIREN_WAIT_CONFIRMATION;
}

void CWriteThread::SirenConfirmation(CPhoneLine* line) {
    const std::string reply = line->m_strDigits;
    line->m_strText += "  " + reply;
    line->m_strDigits.clear();
    if (reply != kSirenConfirmation) {
        // Anything but the confirmation leaves the command undelivered: it is sent again.
        WriteOpvLog(line->Config().sirenIdent + "Команда не подтверждена...  ");
        SirenFailed(line);
        return;
    }
    line->m_nSirenMode = SIREN_NONE;
    line->m_bCodeExpected = false;
    line->m_bOutputActive = false;
    line->m_nHoldOff = HoldOffFrames();
    line->m_nStatus = LINE_STATUS_STOP;
    line->m_Kpv.m_bAnswered = 0;
    WriteOpvLog(line->Config().sirenIdent + "Команда доставлена...  ");
}

void CWriteThread::SirenFailed(CPhoneLine* line) {
    line->m_nSirenMode = SIREN_FAILED;
    line->m_bCodeExpected = false;
    line->m_bOutputActive = false;
    line->m_nHoldOff = HoldOffFrames();
    line->m_nStatus = LINE_STATUS_STOP;
    line->m_Kpv.m_bAnswered = 0;
}

// ---- End of a call ---------------------------------------------------------------------

void CWriteThread::SetCallResult(CPhoneLine* line, int code) {
    line->m_nPlayPos = 0;
    line->m_nPlayLen = 0;
    line->m_nSeized = 0;
    line->m_bOutputActive = false;
    line->m_bDialled = false;
    line->m_nHoldOff = HoldOffFrames();
    line->m_nStatus = LINE_STATUS_STOP;
    line->m_Kpv.m_bAnswered = 0;
    line->m_bNotifyCall = false;
    // A code the call expected is not carried into the line's next call (a hot-line request).
    line->m_bCodeExpected = false;
    // A siren call that ends here (no dial tone, no answer) is tried again.
    if (line->m_nSirenMode == SIREN_WAIT_CHALLENGE || line->m_nSirenMode == SIREN_WAIT_CONFIRMATION) {
        line->m_nSirenMode = SIREN_FAILED;
        line->m_bCodeExpected = false;
    }
    if (line->m_bAnswering) {
        line->m_bAnswering = false;
        return;
    }
    if (line->m_bClosingPrompt) {
        // The call's result was given before its closing prompt.
        line->m_bClosingPrompt = false;
        return;
    }
    line->m_strText += " ";
    line->m_strText += CallResultText(code);
    if (code == CALL_RESULT_NO_DIAL_TONE) line->m_nHoldOff = kHoldOffNoDialTone;
    if (code == CALL_RESULT_NO_EXCHANGE) line->m_nHoldOff = kHoldOffNoExchange;
    if (line->m_hResultWnd != 0 && line->m_nCookie != 0) {
        PostMessage(line->m_hResultWnd, WM_CALL_RESULT, static_cast<WPARAM>(static_cast<LPARAM>(code)),
                    static_cast<LPARAM>(line->m_nCookie));
    }
    // One result a call: a later end of the same line posts nothing.
    line->m_hResultWnd = 0;
    line->m_nCookie = 0;
}

void CWriteThread::PreloadPrompts(CPlayFileStore& files) {
    files.Want(kExtWaveFolder, kAnswerPrompt);
    files.Want(kExtWaveFolder, kRequestPrompt);
    files.Want(kOpovWaveFolder, kThanksPrompt);
    files.Want(kOpovWaveFolder, kErrorPrompt);
}
