// A simulated GSM modem on a pseudo-terminal that speaks the AT dialogue the
// modem threads use: echo (on until "ATE0"), "AT", "AT+CPIN?" ("+CPIN: READY"),
// "AT+CREG?" ("+CREG: 0,<status>"), "AT+CMGF=", "AT+CMGS=<n>" with the "> "
// prompt, the PDU and Ctrl-Z ("+CMGS: <ref>"), "AT+CMGL=" listings of the stored
// messages, "AT+CMGD=<i>" and the balance request "AT+CUSD=1,..." ("+CUSD").
// Answers are framed as a real modem frames them ("\r\n<text>\r\n").
//
// It records every command and every submitted PDU, and injects faults: no
// answer to a command (or to everything), "ERROR" to a command, no network
// registration, a failed submission.
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimSerialUnit.h"

class CSimGsmModem : public CSimSerialUnit {
public:
    enum class Fault { None, NoAnswer, Error };

    struct Submitted {
        int announced = 0;   // the length of "AT+CMGS=<n>"
        std::string pdu;     // the hexadecimal text before Ctrl-Z
        bool lengthOk = false;
    };

    ~CSimGsmModem() override;

    // A fault for every command that starts with `prefix` ("AT+CPIN?", "AT+CMGF",
    // ...); the prefix "PDU" stands for the submission after Ctrl-Z.
    void SetFault(const std::string& prefix, Fault fault);
    void ClearFaults();
    // No answer to anything (a modem switched off).
    void SetSilent(bool silent);
    // The status "+CREG: 0,<status>" reports (1 home, 5 roaming, 2 searching, ...).
    void SetRegistration(int status);
    // The quoted part of the "+CUSD" answer.
    void SetBalanceReply(const std::string& quoted);
    // A stored message (the PDU as hexadecimal text) under its index.
    void AddMessage(int index, const std::string& pduHex);

    bool Echo() const;
    std::vector<std::string> Commands() const;
    std::vector<Submitted> SentPdus() const;
    std::vector<int> Deleted() const;
    std::vector<int> Stored() const;
    // Waits until `n` commands starting with `prefix` have come.
    bool WaitForCommands(const std::string& prefix, size_t n, int timeoutMs) const;
    size_t CountCommands(const std::string& prefix) const;

protected:
    void OnBytes(const std::string& bytes) override;

private:
    std::string HandleLocked(const std::string& cmd, std::string& later);
    std::string SubmitLocked();
    Fault FaultFor(const std::string& cmd) const;
    size_t CountLocked(const std::string& prefix) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_echo = true;
    bool m_silent = false;
    int m_creg = 1;
    std::string m_balance = "04110430043B0430043D0441";
    std::map<std::string, Fault> m_faults;
    std::map<int, std::string> m_messages;
    std::vector<std::string> m_commands;
    std::vector<Submitted> m_sent;
    std::vector<int> m_deleted;
    std::string m_line;
    bool m_pduMode = false;
    int m_announced = 0;
    std::string m_pdu;
    int m_nextRef = 1;
};
