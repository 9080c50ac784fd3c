/*
 * Holds the general settings. Load reads the site name and ports and maps the ports to combo
 * indexes. Port changes are written and applied through the hooks at once, the test handlers talk
 * to the devices, and Store writes everything else on OK. A combo index of -1 always falls back to
 * the port read by Load or set by the last change.
 */
#include "shell/settings/SetupGeneral.h"

#include <algorithm>

#include "platform/Settings.h"
#include "platform/Text.h"

const char* const CSetupGeneral::kSwitchConnected = "Устройство отбора подключено";
const char* const CSetupGeneral::kSwitchOdd = "Непонятный ответ ";

void CSetupGeneral::Load() {
    m_strSite = txt::Left(GetSiteName(), kMaxSiteChars);
    m_nSwitchPort = setup_profile::TextInt("Перехват_отбор", "0");
    m_nGsm1 = setup_profile::TextInt("GSM_SMS_1", "0");
    m_nGsm2 = setup_profile::TextInt("GSM_SMS_2", "0");
    m_nStartView = m_nStartViewStored = setup_profile::Int("ZAPUSK_VID", 0);
    // An out-of-range value leaves no selection, and m_nStartViewStored keeps it so Store can
    // write it back.
    if (m_nStartView < 0 || m_nStartView >= static_cast<int>(setup_text::kStartViews.size())) m_nStartView = -1;
    m_nNotRestore = setup_profile::Int("NOT_RESTORE", 0);
    m_nSwitchIndex = PortIndex(m_nSwitchPort);
    m_nGsm1Index = PortIndex(m_nGsm1);
    m_nGsm2Index = PortIndex(m_nGsm2);
}

void CSetupGeneral::OnSwitchPortChanged(int index) {
    m_nSwitchIndex = index;
    // A cleared combo records -1 and nothing more; otherwise the old port is closed before the new
    // one is stored.
    if (index < 0) return;
    if (m_hooks.closeSwitchPort) m_hooks.closeSwitchPort();
    m_nSwitchPort = index;
    setup_profile::PutText("Перехват_отбор", std::to_string(index));
}

void CSetupGeneral::OnModemPortChanged(int modem, int index) {
    (modem == 2 ? m_nGsm2Index : m_nGsm1Index) = index;
    if (index < 0) return;
    if (m_hooks.closeModemPort) m_hooks.closeModemPort(modem);
    (modem == 2 ? m_nGsm2 : m_nGsm1) = index;
    setup_profile::PutText(modem == 2 ? "GSM_SMS_2" : "GSM_SMS_1", std::to_string(index));
    // Port 0 means not used: a new port reinitialises the modem, and 0 stops its thread.
    if (index != 0) {
        if (m_hooks.initModem) m_hooks.initModem(modem);
    } else if (m_hooks.stopModemThread) {
        m_hooks.stopModemThread(modem);
    }
}

void CSetupGeneral::OnTestSwitch() {
    if (m_nSwitchPort == 0 || !m_hooks.sendSwitchCommand) return;
    const std::string answer = txt::MakeUpper(m_hooks.sendSwitchCommand("lines?"));
    if (answer.empty()) return;  // the sending has told its failure
    // Only "ON" or "OFF" after upper-casing count as connected; any other answer is shown after
    // kSwitchOdd.
    TellOperator(m_hooks, answer == "ON" || answer == "OFF" ? std::string(kSwitchConnected) : std::string(kSwitchOdd) + answer);
}

void CSetupGeneral::OnTestModem(int modem) {
    if ((modem == 2 ? m_nGsm2 : m_nGsm1) == 0) return;
    if (m_hooks.initModem) m_hooks.initModem(modem);
    // The balance is requested only if initialising left the port open.
    if (m_hooks.modemPortOpen && m_hooks.modemPortOpen(modem) && m_hooks.requestBalance)
        TellOperator(m_hooks, m_hooks.requestBalance(modem));
}

void CSetupGeneral::Store() {
    SetSiteName(txt::Left(m_strSite, kMaxSiteChars));
    // A port the combo did not offer stays as it was stored.
    setup_profile::PutText("Перехват_отбор", std::to_string(m_nSwitchIndex < 0 ? m_nSwitchPort : m_nSwitchIndex));
    setup_profile::PutInt("NOT_RESTORE", m_nNotRestore ? 1 : 0);
    setup_profile::PutInt("ZAPUSK_VID", ComboToStore(m_nStartView, m_nStartViewStored));
    setup_profile::PutText("GSM_SMS_1", std::to_string(m_nGsm1Index < 0 ? m_nGsm1 : m_nGsm1Index));
    setup_profile::PutText("GSM_SMS_2", std::to_string(m_nGsm2Index < 0 ? m_nGsm2 : m_nGsm2Index));
}

