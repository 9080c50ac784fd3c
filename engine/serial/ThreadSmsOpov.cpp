/*
 * Runs the SMS thread's loop. It first drains stray modem lines and reads the stored messages
 * once, then repeats three steps: mark itself idle, wait for a hand-over or a stop, and, holding
 * the port's lock, check network registration, send the message as a PDU, and list, log and delete
 * the received messages. The idle flag, the handed-over number and text, the not-sent outcome and
 * the finished count are shared with the feed under m_mutex. Each change of the idle or stop flag
 * is followed by a notify on m_cv, so both WaitIdle and the loop wake.
 */
#include "engine/serial/ThreadSmsOpov.h"

#include <vector>

#include "engine/serial/SmsPdu.h"
#include "platform/DayLog.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {
// A modem that keeps talking cannot hold the thread in a read loop.
constexpr int kMaxDrainLines = 100;
// Bounds the lines read from one received-message listing, for the same reason.
constexpr int kMaxListingLines = 2000;

// The registration status: the number after the first comma of the answer.
int RegistrationStatus(const std::string& answer) {
    // Callers check for the comma first; for "+CREG: 0,1" the comma is at 8 and up to three
    // characters from 9 give 1.
    int comma = txt::Find(answer, ",");
    return txt::Atoi(txt::Mid(answer, comma + 1, 3));
}

// The whole index after the first ":" of a "+CMGL: n,..." header; -1 when none.
int ListingIndex(const std::string& header) {
    size_t colon = header.find(':');
    if (colon == std::string::npos) return -1;
    size_t i = colon + 1;
    while (i < header.size() && header[i] == ' ') ++i;
    // A header without a digit after the colon and spaces gives no index, so nothing is deleted
    // for it.
    if (i >= header.size() || header[i] < '0' || header[i] > '9') return -1;
    return txt::Atoi(header.substr(i));
}
}  // namespace

CThreadSmsOpov::CThreadSmsOpov(std::shared_ptr<CGsmPort> port) : m_pPort(std::move(port)) {}

bool CThreadSmsOpov::IsIdle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bIdle;
}

int CThreadSmsOpov::NotSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bNotSent;
}

bool CThreadSmsOpov::HandOver(const std::string& number, const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The check and the writes share one lock, so two hand-overs cannot both land in one idle
        // period.
        if (!m_bIdle || m_bStop) return false;
        m_strNumber = number;
        m_strText = text;
        m_bIdle = false;
    }
    m_cv.notify_all();
    return true;
}

void CThreadSmsOpov::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so the wait predicate in Run cannot miss it.
        m_bStop = true;
    }
    m_cv.notify_all();
}

bool CThreadSmsOpov::WaitIdle(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // True at once when already idle; otherwise Run's notify, sent as it becomes idle, wakes this
    // wait.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_bIdle; });
}

uint64_t CThreadSmsOpov::Finished() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nFinished;
}

void CThreadSmsOpov::SetNotSent(int v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bNotSent = v;
}

int CThreadSmsOpov::Run() {
    bool hasPort;
    {
        // A default unique_lock holds nothing, so a missing port slot is handled without
        // dereferencing it.
        auto lock = m_pPort ? m_pPort->Lock() : std::unique_lock<std::mutex>();
        hasPort = m_pPort && m_pPort->Port();
    }
    // Without a port the thread ends without ever becoming idle, so every HandOver returns false.
    if (!hasPort) {
        AfxMessageBox("ошибка GsmCom==NULL");
        return 0;
    }
    // Drain takes the port's lock itself.
    Drain();
    {
        auto lock = m_pPort->Lock();
        ReadIncoming();
    }
    for (;;) {
        Drain();
        std::string number, text;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The notify before waiting wakes WaitIdle callers.
            m_bIdle = true;
            m_cv.notify_all();
            // HandOver clears m_bIdle before notifying, so a hand-over made before this wait still
            // ends it.
            m_cv.wait(lock, [&] { return !m_bIdle || m_bStop; });
            if (m_bStop) {
                // A stopped thread no longer reports itself as idle.
                m_bIdle = false;
                return 0;
            }
            number = m_strNumber;
            text = m_strText;
        }
        {
            // One lock for the check and the send: the settings page cannot close
            // the port between them.
            auto lock = m_pPort->Lock();
            if (CheckRegistration()) {
                SendMessage(number, text);
            } else {
                // With an empty number nothing is logged, but the outcome is still "not sent".
                if (!number.empty()) WriteSmsLog(txt::Format("!!! отправка невозможна № %s", number.c_str()));
                SetNotSent(1);
            }
            // Received messages are read after each hand-over, whether or not it sent.
            ReadIncoming();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nFinished;
    }
}

void CThreadSmsOpov::Drain() {
    auto lock = m_pPort->Lock();
    for (int i = 0; i < kMaxDrainLines && m_pPort->Port(); ++i)
        if (m_pPort->ReadLine(0).empty()) break;
}

std::string CThreadSmsOpov::Command(const std::string& command) {
    return m_pPort->Exchange(command, "::Нет ответа от GSM модема!!!", nullptr);
}

// Only status 1 (registered, home) or 5 (registered, roaming) of the standard +CREG answer counts
// as registered.
bool CThreadSmsOpov::CheckRegistration() {
    if (!m_pPort->Port()) return false;
    // Takes any line left waiting before the query.
    m_pPort->ReadLine(1);
    std::string answer = Command("AT+CREG?");
    if (answer.empty()) return false;
    if (txt::Find(answer, "ERROR") >= 0) {
        WriteSmsLog("Ошибка регистрации");
        return false;
    }
    if (txt::Find(answer, ",") < 0) {
        WriteSmsLog("Ошибка регистрации 28 ( " + answer);
        return false;
    }
    int status = RegistrationStatus(answer);
    if (status == 1 || status == 5) {
        m_pPort->ReadLine(1);
        return true;
    }
    WriteSmsLog("Нет регистрации в сети...");
    return false;
}

void CThreadSmsOpov::SendMessage(const std::string& number, const std::string& text) {
    if (!m_pPort->Port()) {
        // The port was closed since the registration check: the message is not sent.
        if (!number.empty()) WriteSmsLog(txt::Format("!!! отправка невозможна № %s", number.c_str()));
        SetNotSent(1);
        return;
    }
    // Cleared first, so NotSent() reflects only this message.
    SetNotSent(0);
    // Selects PDU mode, which the AT+CMGS below relies on.
    m_pPort->Write("AT+CMGF=0");
    if (m_pPort->ReadLine(3).empty()) {
        WriteSmsLog(txt::Format("!!! нет ответа GSM.... сообщение неотправлено № %s", number.c_str()));
        SetNotSent(1);
        return;
    }
    // An empty number stops here with the outcome "sent": only the received messages are read
    // after it.
    if (number.empty()) return;

    sms::SubmitPdu pdu;
    std::string reason;
    if (!sms::BuildSubmitPdu(number, text, pdu, &reason)) {
        // Never sent with a length byte that does not fit, or to a number that
        // does not encode as digits.
        if (reason == "text")
            WriteSmsLog(txt::Format("!!! текст длиннее %d знаков, сообщение неотправлено № %s", sms::kMaxUcs2Chars,
                                    number.c_str()));
        else
            WriteSmsLog(txt::Format("!!! неверный номер, сообщение неотправлено № %s", number.c_str()));
        SetNotSent(1);
        return;
    }
    m_pPort->Write(txt::Format("AT+CMGS=%d", pdu.length));
    m_pPort->ReadLine(2);  // the "> " prompt, ended by the time-out
    // Ctrl-Z ends the PDU for the modem.
    m_pPort->WriteRaw(pdu.hex + "\x1A", pdu.hex);
    std::string result = m_pPort->ReadLine(30);
    if (txt::Find(result, "CMGS") >= 0) {
        // Reads the line that follows the +CMGS result.
        m_pPort->ReadLine(3);
        WriteSmsLog(txt::Format("Сообщение отправлено № %s", number.c_str()));
    } else {
        WriteSmsLog(txt::Format("!!! ошибка отправки %s", number.c_str()));
        SetNotSent(1);
    }
}

void CThreadSmsOpov::ReadIncoming() {
    if (!m_pPort->Port()) return;
    // Lists all stored messages; each "+CMGL" header line is followed by its PDU line.
    m_pPort->Write("AT+CMGL=4");
    std::vector<int> indexes;
    for (int i = 0; i < kMaxListingLines; ++i) {
        std::string line = m_pPort->ReadLine(2);
        // A time-out (empty line) or the final OK ends the listing.
        if (line.empty() || CMyComPort::IsAnswerOK(line)) break;
        if (line.find("+CMGL") == std::string::npos) continue;
        std::string pdu = m_pPort->ReadLineRaw(1);
        if (pdu.size() > kMaxPduChars) pdu.resize(kMaxPduChars);
        WriteSmsLog(sms::DeliverLogLine(pdu));
        int index = ListingIndex(line);
        if (index >= 0 && indexes.size() < kMaxIndexes) indexes.push_back(index);
    }
    // Deletions wait until the listing is read, so their answers never mix with it.
    for (int index : indexes) {
        m_pPort->Write(txt::Format("AT+CMGD=%d", index));
        // A modem that stops answering ends the deletions; the rest stay stored.
        if (m_pPort->ReadLine(2).empty()) break;
    }
}
