// General page "Общие" of the settings sheet without its window: what it reads, what it stores
// on OK and what it changes at once (shared rules in MainSetup.h).
#pragma once
#include <string>
#include <vector>

#include "shell/settings/MainSetup.h"

class CSetupGeneral {
public:
    static constexpr int kMaxPort = 9;
    static constexpr int kMaxSiteChars = 100;
    static const char* const kSwitchConnected;  // "Устройство отбора подключено"
    static const char* const kSwitchOdd;        // "Непонятный ответ "

    explicit CSetupGeneral(MainSetupHooks& hooks) : m_hooks(hooks) {}
    void Load();
    void Store();

    // The combo index shown for a stored port (-1 for a port the combo does not offer).
    static int PortIndex(int port) { return port >= 0 && port <= kMaxPort ? port : -1; }
    // Selection changes: stored at once.
    void OnSwitchPortChanged(int index);
    void OnModemPortChanged(int modem, int index);
    // "тест" buttons: enabled while the port is not 0.
    bool SwitchTestEnabled() const { return m_nSwitchPort > 0; }
    bool ModemTestEnabled(int modem) const { return (modem == 2 ? m_nGsm2 : m_nGsm1) > 0; }
    void OnTestSwitch();
    void OnTestModem(int modem);

    std::string m_strSite;
    int m_nSwitchPort = 0;  // Перехват_отбор (as stored; shown through PortIndex)
    int m_nNotRestore = 0;
    int m_nGsm1 = 0;
    int m_nGsm2 = 0;
    int m_nStartView = 0;   // ZAPUSK_VID, combo index 0..4 (or -1)
    // The combo selections (-1: none).
    int m_nSwitchIndex = 0, m_nGsm1Index = 0, m_nGsm2Index = 0;

private:
    MainSetupHooks& m_hooks;
    int m_nStartViewStored = 0;
};
