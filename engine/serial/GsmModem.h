// One GSM modem (1 or 2) of the application: its port slot (opened on the first
// command from the setting "GSM_SMS_1" or "GSM_SMS_2" at 57600 baud), its
// initialisation with the PIN and registration checks, the balance request, and
// its SMS thread, created by the first initialisation that passes. The
// application object holds two of these; the settings page calls them on the
// user-interface thread while the SMS thread may be talking to the same modem:
// both go through the slot's lock (CGsmPort).
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/serial/GsmPort.h"
#include "engine/serial/ThreadSmsOpov.h"

class CGsmModem {
public:
    explicit CGsmModem(int modem);
    // Asks the SMS thread to end; a thread that has not ended within a short
    // wait is left to end on its own (its object is never destroyed while it runs).
    ~CGsmModem();
    CGsmModem(const CGsmModem&) = delete;
    CGsmModem& operator=(const CGsmModem&) = delete;

    int Number() const { return m_nModem; }
    // The setting that names the modem's port ("GSM_SMS_1", "GSM_SMS_2").
    const char* PortKey() const;

    // Sends a command and returns its one-line answer, opening the port first
    // when it is not open (OpenGsmPort1 / OpenGsmPort2).
    std::string OpenGsmPort(const std::string& command);
    // Sends a command on the open port and returns its one-line answer; "" when
    // there is no port or no answer (the port is then closed).
    std::string CheckModemAnswer(const std::string& command);
    // Closes the port when there is one; the modem then counts as not open.
    void ClosePort();
    bool IsPortOpen() const;

    // The initialisation: echo off, the modem's answer, the SIM, the network
    // registration; true when it passed (the SMS thread then exists).
    bool InitGsmModem();
    // The SIM balance through a USSD request; texts as the settings page shows them.
    std::string RequestGsmBalance();

    // The SMS thread, or nullptr before the first initialisation that passed.
    CThreadSmsOpov* Thread() const;
    // Asks the SMS thread to end and forgets it (modem port set to 0).
    void StopThread();

    std::shared_ptr<CGsmPort> PortSlot() const { return m_pSlot; }

    // The operator's balance request code.
    static const char* const kBalanceCode;  // "*100#"
    static const char* const kBaud;         // "57600"

private:
    std::string OpenLocked(const std::string& command);
    std::string CheckLocked(const std::string& command);
    void ReapLocked();

    const int m_nModem;
    std::shared_ptr<CGsmPort> m_pSlot;
    mutable std::mutex m_threadMutex;
    std::unique_ptr<CThreadSmsOpov> m_pThread;
    std::vector<std::unique_ptr<CThreadSmsOpov>> m_retired;
};
