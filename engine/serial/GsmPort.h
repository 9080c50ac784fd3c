// The serial port of one GSM modem and the lock that orders its users. The port
// object has one owner, this slot; the application side (start-up, settings
// page: initialisation, balance, closing) and the modem's SMS thread both reach
// the port only through the slot and only while they hold its lock, so a
// dialogue with the modem is never interleaved with another one, and a port
// closed by one side is seen as closed by the other. Every command to the modem
// and every line from it goes to the application log with ">> " or "<< ".
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "engine/serial/MyComPort.h"

class CGsmPort {
public:
    explicit CGsmPort(int modem) : m_nModem(modem) {}
    CGsmPort(const CGsmPort&) = delete;
    CGsmPort& operator=(const CGsmPort&) = delete;

    int Modem() const { return m_nModem; }
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

    // The members below are called with the lock held.
    CMyComPort* Port() const { return m_pPort.get(); }
    void SetPort(std::unique_ptr<CMyComPort> port) { m_pPort = std::move(port); }
    // Closes the port (when open) and drops it: the modem counts as not open.
    void Drop();
    // ">> " and the command to the application log, the command and a CR to the
    // modem, one line (1 s) back. No answer: `noAnswerLog` to the application log,
    // `noAnswerBox` shown when given, the port closed and dropped, "" returned.
    // Otherwise "<< " and the answer to the log; the answer is returned (UTF-8).
    std::string Exchange(const std::string& command, const char* noAnswerLog, const char* noAnswerBox);
    // A command and a CR to the modem, logged with ">> "; false without a port
    // or when the write fails.
    bool Write(const std::string& command);
    // Bytes to the modem as they are (no CR added), logged as `logText` with ">> ".
    bool WriteRaw(const std::string& bytes, const std::string& logText);
    // One line from the modem as text, logged with "<< " when not empty; ""
    // without a port.
    std::string ReadLine(int seconds);
    std::string ReadLineRaw(int seconds);

private:
    const int m_nModem;
    std::mutex m_mutex;
    std::unique_ptr<CMyComPort> m_pPort;
};
