/*
 * Drives one GSM modem through its shared CGsmPort slot. Each public call holds the slot's lock
 * for its whole dialogue, and the Locked helpers assume it is held: OpenLocked creates and opens
 * the port only when the slot has none, while CheckLocked only exchanges. InitGsmModem runs its
 * checks in one hold of that lock and, when they pass, creates the SMS thread once under the
 * separate thread mutex; StopThread and the destructor retire the thread, and ReapLocked frees
 * retired threads that have ended.
 */
#include "engine/serial/GsmModem.h"

#include "engine/serial/SmsPdu.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/Text.h"

const char* const CGsmModem::kBalanceCode = "*100#";
const char* const CGsmModem::kBaud = "57600";

namespace {

constexpr int kExitWaitMs = 200;

struct ModemTexts {
    const char* openFailed;
    const char* noAnswerLog;
    const char* noAnswerBox;
};

// Indexed by m_nModem - 1, which the constructor keeps at 0 or 1.
const ModemTexts kTexts[2] = {
    {"Ошибка открытия GSM СОМ порта (№1)!!!", "::Нет ответа от GSM модема №1!!!", "Нет ответа от GSM модема №1 !"},
    {"Ошибка открытия GSM СОМ порта (мод №2)!!!", "::Нет ответа от GSM модема №2!!!", "Нет ответа от GSM модема №2!!!"},
};

const char* const kCheckNoAnswerLog = "::Нет ответа от GSM модема -----!!!";
const char* const kCheckNoAnswerBox = "Нет ответа от GSM модема ----!!!!!!";

// Reads up to three characters after the first comma as a number: "+CREG: 0,5" gives "5", so 5.
// The caller has already checked that a comma is there.
int RegistrationStatus(const std::string& answer) {
    int comma = txt::Find(answer, ",");
    return txt::Atoi(txt::Mid(answer, comma + 1, 3));
}

}  // namespace

// Any number but 2 becomes modem 1; the slot gets the corrected number because m_nModem is
// declared, and so set, before m_pSlot.
CGsmModem::CGsmModem(int modem) : m_nModem(modem == 2 ? 2 : 1), m_pSlot(std::make_shared<CGsmPort>(m_nModem)) {}

CGsmModem::~CGsmModem() {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_pThread) m_retired.push_back(std::move(m_pThread));
    for (auto& t : m_retired) {
        t->RequestStop();
        if (!t->WaitForExit(kExitWaitMs)) CWorkerThread::Abandon(t.release());
    }
}

const char* CGsmModem::PortKey() const { return m_nModem == 2 ? "GSM_SMS_2" : "GSM_SMS_1"; }

// A failed open is logged and leaves the slot empty, so the next command tries again; the port
// number is read from the setting each time, "0" when it is missing.
std::string CGsmModem::OpenLocked(const std::string& command) {
    const ModemTexts& texts = kTexts[m_nModem - 1];
    if (!m_pSlot->Port()) {
        auto port = std::make_unique<CMyComPort>();
        int n = txt::Atoi(GetProfileString(kSettingsSection, PortKey(), "0"));
        if (!port->OpenCommPort(txt::Format("COM%d", n), kBaud)) {
            WriteAppLog(texts.openFailed);
            return "";
        }
        m_pSlot->SetPort(std::move(port));
    }
    return m_pSlot->Exchange(command, texts.noAnswerLog, texts.noAnswerBox);
}

std::string CGsmModem::CheckLocked(const std::string& command) {
    return m_pSlot->Exchange(command, kCheckNoAnswerLog, kCheckNoAnswerBox);
}

std::string CGsmModem::OpenGsmPort(const std::string& command) {
    auto lock = m_pSlot->Lock();
    return OpenLocked(command);
}

std::string CGsmModem::CheckModemAnswer(const std::string& command) {
    auto lock = m_pSlot->Lock();
    return CheckLocked(command);
}

void CGsmModem::ClosePort() {
    auto lock = m_pSlot->Lock();
    m_pSlot->Drop();
}

bool CGsmModem::IsPortOpen() const {
    auto lock = m_pSlot->Lock();
    return m_pSlot->Port() != nullptr;
}

bool CGsmModem::InitGsmModem() {
    auto lock = m_pSlot->Lock();
    OpenLocked("ATE0Q0");
    if (!m_pSlot->Port()) return false;
    // Up to two further lines, one second each, are read and dropped so that they are not taken as
    // the answer to "AT".
    m_pSlot->ReadLine(1);
    m_pSlot->ReadLine(1);

    if (CheckLocked("AT").empty()) return false;

    std::string pin = CheckLocked("AT+CPIN?");
    if (pin.empty()) return false;
    // An ERROR drops the port here; an empty answer has already dropped it inside Exchange.
    if (txt::Find(pin, "ERROR") >= 0) {
        m_pSlot->Drop();
        AfxMessageBox("Ошибка SIM карты");
        return false;
    }
    m_pSlot->ReadLine(1);

    std::string reg = CheckLocked("AT+CREG?");
    if (reg.empty()) return false;
    if (txt::Find(reg, "ERROR") >= 0) {
        m_pSlot->Drop();
        AfxMessageBox("Ошибка регистрации");
        return false;
    }
    if (txt::Find(reg, ",") < 0) {
        m_pSlot->Drop();
        AfxMessageBox("Ошибка регистрации 28");
        return false;
    }
    int status = RegistrationStatus(reg);
    // Only statuses 1 and 5 pass; any other leaves the port open and starts no thread.
    if (status != 1 && status != 5) {
        AfxMessageBox("Нет регистрации в сети...");
        return false;
    }
    m_pSlot->ReadLine(1);

    // Taken while the slot's lock is still held; a later initialisation that passes keeps the
    // existing thread.
    std::lock_guard<std::mutex> tlock(m_threadMutex);
    ReapLocked();
    if (!m_pThread) {
        // The new thread waits for the port's lock, which this initialisation
        // still holds, before its first dialogue.
        m_pThread = std::make_unique<CThreadSmsOpov>(m_pSlot);
        m_pThread->CreateThread();
    }
    return true;
}

// Without a port no command is sent, and an ERROR answer is returned as it stands. Otherwise the
// next line (up to 15 s) is cut to the text between its first two quotes, or to the end without a
// second one: from +CUSD: 0,"ABCD",72 the text ABCD is decoded.
std::string CGsmModem::RequestGsmBalance() {
    auto lock = m_pSlot->Lock();
    if (!m_pSlot->Port()) return "Ошибка кома...???";
    std::string answer = CheckLocked(txt::Format("AT+CUSD=1,\"%s\"", kBalanceCode));
    if (answer.empty()) return "";
    if (txt::Find(answer, "ERROR") >= 0) return answer;
    std::string line = m_pSlot->ReadLine(15);  // the network's answer (logged)
    size_t q1 = line.find('"');
    if (q1 != std::string::npos) {
        size_t q2 = line.find('"', q1 + 1);
        line = line.substr(q1 + 1, q2 == std::string::npos ? std::string::npos : q2 - q1 - 1);
    }
    std::string text = sms::DecodeUcs2Hex(line);
    WriteSmsLog(text);
    return text;
}

CThreadSmsOpov* CGsmModem::Thread() const {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    return m_pThread.get();
}

void CGsmModem::ReapLocked() {
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if ((*it)->WaitForExit(0))
            it = m_retired.erase(it);
        else
            ++it;
    }
}

// The thread is asked to stop and kept among the retired until it ends; with no thread only the
// reaping happens.
void CGsmModem::StopThread() {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    ReapLocked();
    if (!m_pThread) return;
    m_pThread->RequestStop();
    m_retired.push_back(std::move(m_pThread));
}
