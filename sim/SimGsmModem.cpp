/*
 * Simulates an AT-command modem on a byte stream. OnBytes splits incoming bytes into command
 * lines, logs each one, and answers through HandleLocked. After AT+CMGS it collects the hex PDU
 * characters until Ctrl-Z submits them or Esc cancels. Faults keyed by command prefix force either
 * no answer or ERROR, and silent mode logs commands but never answers. All state sits under
 * m_mutex; replies go out only after the lock is released, and a USSD answer follows 20 ms later.
 */
#include "sim/SimGsmModem.h"

#include <chrono>
#include <thread>

#include "platform/Text.h"

namespace {
std::string Framed(const std::string& text) { return "\r\n" + text + "\r\n"; }
const std::string kOk = Framed("OK");
const std::string kError = Framed("ERROR");

// Returns -1 when fewer than two characters remain or either one is not hex; for example, "07…" at
// 0 gives 7.
int HexByte(const std::string& s, size_t pos) {
    if (pos + 2 > s.size()) return -1;
    char* end = nullptr;
    std::string b = s.substr(pos, 2);
    long v = std::strtol(b.c_str(), &end, 16);
    return *end ? -1 : static_cast<int>(v);
}
}  // namespace

CSimGsmModem::~CSimGsmModem() { Stop(); }

// Upper-casing the prefix makes FaultFor's match case-insensitive. Setting the same prefix again
// replaces the earlier fault.
void CSimGsmModem::SetFault(const std::string& prefix, Fault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[txt::MakeUpper(prefix)] = fault;
}

void CSimGsmModem::ClearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

void CSimGsmModem::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

void CSimGsmModem::SetRegistration(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_creg = status;
}

void CSimGsmModem::SetBalanceReply(const std::string& quoted) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_balance = quoted;
}

void CSimGsmModem::AddMessage(int index, const std::string& pduHex) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages[index] = pduHex;
}

bool CSimGsmModem::Echo() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_echo;
}

std::vector<std::string> CSimGsmModem::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

std::vector<CSimGsmModem::Submitted> CSimGsmModem::SentPdus() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

std::vector<int> CSimGsmModem::Deleted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deleted;
}

std::vector<int> CSimGsmModem::Stored() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> v;
    for (const auto& m : m_messages) v.push_back(m.first);
    return v;
}

// The caller holds m_mutex. Both sides are upper-cased, so "at+cmgs" counts toward the prefix
// "AT+CMGS".
size_t CSimGsmModem::CountLocked(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& c : m_commands)
        if (txt::StartsWith(txt::MakeUpper(c), txt::MakeUpper(prefix))) ++n;
    return n;
}

size_t CSimGsmModem::CountCommands(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return CountLocked(prefix);
}

// The predicate is rechecked after each batch that OnBytes handles. Returns false if fewer than n
// matching commands arrive in time.
bool CSimGsmModem::WaitForCommands(const std::string& prefix, size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(prefix) >= n; });
}

// The caller holds the lock. The first prefix in m_faults' iteration order that begins the command
// wins.
CSimGsmModem::Fault CSimGsmModem::FaultFor(const std::string& cmd) const {
    std::string up = txt::MakeUpper(cmd);
    for (const auto& f : m_faults)
        if (txt::StartsWith(up, f.first)) return f.second;
    return Fault::None;
}

void CSimGsmModem::OnBytes(const std::string& bytes) {
    std::string out;
    std::string later;  // sent after a short pause (the network's answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (char c : bytes) {
            if (m_pduMode) {
                // CR and LF between hex characters are dropped, so only the PDU digits reach
                // m_pdu.
                if (c == 0x1A) {
                    m_pduMode = false;
                    out += SubmitLocked();
                } else if (c == 0x1B) {
                    m_pduMode = false;
                    m_pdu.clear();
                    if (!m_silent) out += kOk;
                } else if (c != '\r' && c != '\n') {
                    m_pdu.push_back(c);
                }
                continue;
            }
            std::string cmd;
            // TakeLine builds the line across calls in m_line. Empty lines are neither logged nor
            // answered.
            if (!TakeLine(c, m_line, cmd) || cmd.empty()) continue;
            m_commands.push_back(cmd);
            // Silent mode still logs the command, so tests can count what went unanswered.
            if (m_silent) continue;
            if (m_echo) out += cmd + "\r";
            out += HandleLocked(cmd, later);
        }
    }
    // Waiters are woken and replies sent outside the lock, so Send never runs while m_mutex is
    // held.
    m_cv.notify_all();
    if (!out.empty()) Send(out);
    if (!later.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Send(later);
    }
}

std::string CSimGsmModem::HandleLocked(const std::string& cmd, std::string& later) {
    std::string up = txt::MakeUpper(cmd);
    Fault f = FaultFor(cmd);
    // Faults are checked before the "AT" test, so a fault can hit any line.
    if (f == Fault::NoAnswer) return "";
    if (f == Fault::Error) return kError;
    if (!txt::StartsWith(up, "AT")) return kError;
    std::string rest = up.substr(2);
    if (rest.empty()) return kOk;
    if (rest[0] == 'E') {
        // "ATE0Q0": echo off (or on with E1), result codes on.
        if (rest.size() > 1) m_echo = rest[1] == '1';
        return kOk;
    }
    if (rest == "+CPIN?") return Framed("+CPIN: READY") + kOk;
    if (rest == "+CREG?") return Framed(txt::Format("+CREG: 0,%d", m_creg)) + kOk;
    if (txt::StartsWith(rest, "+CMGF=")) return kOk;
    // The announced length is in octets. The "> " prompt puts OnBytes into PDU mode.
    if (txt::StartsWith(rest, "+CMGS=")) {
        m_announced = txt::Atoi(rest.substr(6));
        m_pdu.clear();
        m_pduMode = true;
        return "\r\n> ";
    }
    if (txt::StartsWith(rest, "+CMGL")) {
        std::string out;
        for (const auto& m : m_messages)
            out += Framed(txt::Format("+CMGL: %d,1,,%d", m.first, static_cast<int>(m.second.size() / 2))) + m.second + "\r\n";
        return out + kOk;
    }
    if (txt::StartsWith(rest, "+CMGD=")) {
        int index = txt::Atoi(rest.substr(6));
        m_deleted.push_back(index);
        // The index is logged even when no message has it; that case answers +CMS ERROR: 321.
        if (m_messages.erase(index) == 0) return Framed("+CMS ERROR: 321");
        return kOk;
    }
    if (txt::StartsWith(rest, "+CUSD=")) {
        // The balance text arrives as a separate answer after the OK, through `later`.
        later = Framed("+CUSD: 0,\"" + m_balance + "\",72");
        return kOk;
    }
    return kError;
}

std::string CSimGsmModem::SubmitLocked() {
    Submitted s;
    s.announced = m_announced;
    s.pdu = m_pdu;
    int sca = HexByte(m_pdu, 0);
    // The first octet is the SMSC length, which the announced length excludes. For example, 36 hex
    // characters make 18 octets; with sca 7, 18 − 1 − 7 = 10 must equal the announced length.
    s.lengthOk = sca >= 0 && m_pdu.size() % 2 == 0 && static_cast<int>(m_pdu.size() / 2) - 1 - sca == m_announced;
    m_sent.push_back(s);
    m_pdu.clear();
    // The PDU is recorded even when silent or faulted. The fault key for submits is "PDU".
    if (m_silent) return "";
    Fault f = FaultFor("PDU");
    if (f == Fault::NoAnswer) return "";
    if (f == Fault::Error) return Framed("+CMS ERROR: 500");
    if (!s.lengthOk) return Framed("+CMS ERROR: 304");
    // The reference number grows only on a successful submit.
    return Framed(txt::Format("+CMGS: %d", m_nextRef++)) + kOk;
}
