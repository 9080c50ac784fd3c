/*
 * Loads and stores the automatic notification settings. Load takes the lists and present ports
 * from the caller and reads the profile, the widget edits the public fields, and Store checks the
 * TCP port before writing anything. When the source is the contact unit and its port has changed,
 * Store also acts at once, stopping and restarting its thread through the hooks.
 */
#include "shell/settings/SetupAuto.h"

#include <algorithm>

#include "platform/Settings.h"
#include "platform/Text.h"

const char* const CSetupAuto::kRestartNeeded = "Для запуска автооповещения перезапустите задачу !!!";
const char* const CSetupAuto::kBadTcpPort = "Номер TCP порта должен быть от 0 до 65535 !";

int CSetupAuto::ListNumber(const std::string& dbfname) {
    const std::string t = txt::Trim(dbfname);
    // A trimmed "opov07" keeps "07" and gives 7; a name of two characters or fewer is parsed
    // whole.
    return txt::Atoi(t.size() <= 2 ? t : t.substr(t.size() - 2));
}

CSetupAuto::Visible CSetupAuto::ControlsFor(int source) {
    Visible v;
    if (source == 1) v.list = v.message = v.port = true;
    if (source == 2) v.list = v.tcp = true;
    return v;
}

std::vector<std::string> CSetupAuto::PortItems() const {
    std::vector<std::string> items{"не используется"};
    for (int p : m_ports) items.push_back(txt::Format("COM%d", p));
    return items;
}

void CSetupAuto::Load(std::vector<ListEntry> lists, std::vector<int> ports) {
    m_lists = std::move(lists);
    m_ports = std::move(ports);
    const int listNumber = setup_profile::Int("НомерСписка", 0);
    m_nSource = m_nSourceStored = setup_profile::Int("Автозапуск", 0);
    // An unknown source leaves the combo empty, while m_nSourceStored keeps the profile value for
    // Store.
    if (m_nSource < 0 || m_nSource > 2) m_nSource = -1;
    m_nPortOpened = setup_profile::Int("НомерПортаАвто", 0);
    m_strMaxTime = std::to_string(setup_profile::Int("МаксВремАвто", 0));
    m_bStartOnMax = setup_profile::Int("StartOnMaxFile", 0) != 0;
    m_strTcpPort = setup_profile::Text("TCP_Port", "22335");
    m_nListIndex = -1;
    for (size_t i = 0; i < m_lists.size(); ++i)
        if (m_lists[i].number == listNumber) {
            m_nListIndex = static_cast<int>(i);
            break;
        }
    // If the stored list number is not found, the first list is used; with no lists the index
    // stays -1.
    if (m_nListIndex < 0 && !m_lists.empty()) m_nListIndex = 0;
    m_strPortText = m_nPortOpened != 0 ? txt::Format("COM%d", m_nPortOpened) : "не используется";
}

bool CSetupAuto::Store() {
    const std::string tcp = txt::Trim(m_strTcpPort);
    // Checked before any write, so a refused TCP port leaves the profile untouched.
    if (txt::Atoi(tcp) < 0 || txt::Atoi(tcp) > kMaxTcpPort) {
        TellOperator(m_hooks, kBadTcpPort);
        return false;
    }
    const int source = ComboToStore(m_nSource, m_nSourceStored);
    // An index outside m_lists, such as -1 when there are no lists, stores list number 0.
    setup_profile::PutInt("НомерСписка", m_nListIndex >= 0 && m_nListIndex < static_cast<int>(m_lists.size())
                              ? m_lists[static_cast<size_t>(m_nListIndex)].number
                              : 0);
    setup_profile::PutInt("Автозапуск", source);
    setup_profile::PutInt("МаксВремАвто", EditNumber(m_strMaxTime, 0, kMaxMessageSeconds));
    setup_profile::PutInt("StartOnMaxFile", m_bStartOnMax ? 1 : 0);
    setup_profile::PutText("TCP_Port", std::to_string(txt::Atoi(tcp)));
    if (source == 1) {
        // Skips the three-character prefix: "COM5" gives port 5.
        const int port = m_strPortText.size() > 3 ? txt::Atoi(m_strPortText.substr(3)) : 0;
        if (port != m_nPortOpened) {
            setup_profile::PutInt("НомерПортаАвто", port);
            const bool running = m_hooks.bskThreadRunning && m_hooks.bskThreadRunning();
            if (running) {
                if (m_hooks.stopBskThread) m_hooks.stopBskThread();
                if (m_hooks.writeOpvLog) m_hooks.writeOpvLog("Закрываем поток со старым комом");
                if (port >= 1) {
                    if (m_hooks.restartBskThread) m_hooks.restartBskThread();
                    if (m_hooks.writeOpvLog) m_hooks.writeOpvLog("Открываем новый поток");
                }
            } else if (port >= 1) {
                TellOperator(m_hooks, kRestartNeeded);
            }
            // Remembered so that a second Store with the same port does not restart the thread
            // again.
            m_nPortOpened = port;
        }
    }
    // Runs on every successful Store, with the source just written.
    if (m_hooks.setAutoStart) m_hooks.setAutoStart(source);
    return true;
}

