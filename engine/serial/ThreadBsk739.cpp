#include "engine/serial/ThreadBsk739.h"

#include <cerrno>
#include <cstdio>

#include "engine/lines/LineFiles.h"

#include "platform/Clock.h"
#include "platform/DayLog.h"
#include "platform/Settings.h"
#include "platform/Text.h"

std::atomic<int> g_bAutoStartRequest{0};

const char* const kAutoRecordName = "AutoRecord";
const char* const CThreadBsk739::kMaxTimeKey = "МаксВремАвто";
const char* const CThreadBsk739::kStartOnMaxKey = "StartOnMaxFile";

namespace {
const char* const kWaiting = "Ожидание автозапуска оповещения";
}

CThreadBsk739::CThreadBsk739(int port, HWND wnd, IAutoRecordLine* line, std::shared_ptr<CBskStatus> status)
    : m_nPort(port), m_hWnd(wnd), m_pLine(line), m_pStatus(std::move(status)) {
    if (!m_pStatus) m_pStatus = std::make_shared<CBskStatus>();
}

void CThreadBsk739::SetStatus(const std::string& text, bool log) {
    m_pStatus->Set(text);
    if (log) WriteOpvLog(text);
}

void CThreadBsk739::EndRecording() {
    if (m_pLine) m_pLine->StopRecord();
}

std::string CThreadBsk739::MessageFile() { return NamedRecordingPath(kAutoRecordName); }

bool CThreadBsk739::HasFreshMessage() { return FileOpensForReading(MessageFile()); }

void CThreadBsk739::DiscardOldMessage() {
    const std::string file = MessageFile();
    if (std::remove(file.c_str()) != 0 && errno != ENOENT)
        WriteOpvLog("Не удалён прежний файл оповещения " + file);
}

int CThreadBsk739::Run() {
    const std::string name = txt::Format("COM%d", m_nPort);
    m_pPort = std::make_unique<CMyComPort>();
    WriteOpvLog("Запуск потока " + name);
    if (!m_pPort->OpenCommPort(name, "9600")) {
        SetStatus("Ошибка открытия ком-порта...???" + name);
    } else {
        bool noData = false;
        for (;;) {
            unsigned char b = 0;
            int got = m_pPort->ReadByte(5, b);
            if (m_bStop) break;
            if (got != 1) {
                SetStatus("Нет данных с блока БСК... (" + name + ")");
                noData = true;
            } else {
                b &= 3;
                if (noData) {
                    noData = false;
                    SetStatus(kWaiting);
                }
                HandleByte(b);
            }
            if (m_bStop) break;
        }
        m_pPort->CloseCommPort();
    }
    m_pPort.reset();
    WriteOpvLog("Окончание потока " + name);
    return 0;
}

void CThreadBsk739::HandleByte(unsigned char status) {
    const bool c1 = (status & 1) != 0;
    const bool c2 = (status & 2) != 0;
    switch (m_nState.load()) {
    case 0:
        if (c1) {
            SetStatus("АВАРИЯ! контакт 1 замкнут");
            m_nState = 1;
        } else if (c2) {
            SetStatus("АВАРИЯ! контакт 2 замкнут");
            m_nState = 1;
        } else {
            SetStatus(kWaiting);
            m_nState = 2;
        }
        break;
    case 1:
        if (!c1 && !c2) {
            SetStatus(kWaiting);
            m_nState = 2;
        }
        break;
    case 2:
        if (c1) {
            m_nState = 3;
        } else if (c2) {
            SetStatus("неожиданная команда отбой...", true);
            m_nState = 0;
        }
        break;
    case 3:
        // The stop of the message before (a restart) is taken by the line at its
        // next sample; until then a new recording cannot be armed.
        if (m_pLine && m_pLine->IsRecording()) break;
        SetStatus("Запись файла оповещения...", true);
        m_nMaxTime = GetProfileInt(kSettingsSection, kMaxTimeKey, 0);
        // A new closing: the message of an earlier one must never be sent with it,
        // whether or not this one leaves a message (too short, or not recorded).
        DiscardOldMessage();
        if (!m_pLine || !m_pLine->StartNamedRecord(kAutoRecordCallType, kAutoRecordName))
            WriteOpvLog("Запись файла оповещения не начата: линия не записывает");
        m_nState = 4;
        m_bReleased = false;
        m_tStart = Clock::Now();
        m_nStartOnMax = GetProfileInt(kSettingsSection, kStartOnMaxKey, 0);
        break;
    case 4:
        if (c2) {
            // Contact 2 ends the message; nothing else is decided on this byte.
            EndRecording();
            m_nState = 5;
            break;
        }
        if (!c1 && !m_bReleased) m_bReleased = true;
        if (c1 && m_bReleased) {
            EndRecording();
            m_nState = 3;
            SetStatus("Перезапись файла оповещения...", true);
            break;
        }
        if (Clock::Now() - m_tStart >= m_nMaxTime) {
            // The message is ended at its limit in both cases, so that a complete
            // file is left and the line does not go on recording.
            EndRecording();
            if (m_nStartOnMax) {
                m_nState = 5;
                SetStatus("Останов записи оповещения...", true);
            } else {
                SetStatus("Превышение времени звукового файла...", true);
                m_nState = 0;
            }
        }
        break;
    case 5:
        m_nState = 6;
        break;
    case 6:
        // The line finishes the message at its next sample: the request waits for it,
        // so that whether a message was left is known.
        if (m_pLine && m_pLine->IsRecording()) break;
        if (!HasFreshMessage())
            WriteOpvLog("Нет нового файла оповещения (запись слишком короткая или не начата): "
                        "оповещение с сообщением списка");
        g_bAutoStartRequest = 1;
        SetStatus("Ожидание останова...", true);
        m_nState = 7;
        break;
    case 7:
        if (!c1 && !c2) {
            SetStatus(kWaiting, true);
            m_nState = 0;
        }
        break;
    default:
        m_nState = 0;
        break;
    }
    ++m_nBytes;
}
