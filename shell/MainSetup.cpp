/*
 * Implements the settings pages' logic without widgets. Each page's Load reads its keys from
 * kSettingsSection into public members, and its Store writes them back. Combo members at -1 fall
 * back to the value read at Load through ComboToStore. The general page writes port changes at
 * once and reaches ports and modems through MainSetupHooks; the notification and automatic pages
 * call their hooks from Store. Every hook call is guarded, so an empty hook simply does nothing.
 */
#include "shell/MainSetup.h"

#include <algorithm>

#include "engine/DiallingSettings.h"
#include "platform/Settings.h"
#include "platform/Text.h"

const char* const CSetupGeneral::kSwitchConnected = "Устройство отбора подключено";
const char* const CSetupGeneral::kSwitchOdd = "Непонятный ответ ";
const char* const CSetupAuto::kRestartNeeded = "Для запуска автооповещения перезапустите задачу !!!";
const char* const CSetupAuto::kBadTcpPort = "Номер TCP порта должен быть от 0 до 65535 !";

namespace setup_text {
const std::vector<std::string> kStartViews = {"Регистратор", "Оповещение по внешней базе", "Оповещение",
                                              "Дистанционный запуск оповещения", "Запуск автооповещения"};
const std::vector<std::string> kToneFill = {"нет", "300Гц", "900-1400-1800Гц"};
const std::vector<std::string> kRecordCalls = {"не писать", "всё от начала  до конца оповещения",
                                               " с начала проигрывания файла оповещения"};
const std::vector<std::string> kSources = {"не используется", "БСК П739", "Мелвар"};

// The combo index equals the port number: index 0 is "не используется ", and with kMaxPort 9
// indexes 1..9 are the ports. The last item is replaced so it has no trailing space.
std::vector<std::string> PortItems() {
    std::vector<std::string> items{"не используется "};
    for (int i = 1; i <= CSetupGeneral::kMaxPort; ++i) items.push_back(txt::Format("COM %d ", i));
    items.back() = "COM 9";
    return items;
}

// Index 0 is "не ограничено" and index n is the limit n, so a combo index is stored as the limit
// itself.
std::vector<std::string> LimitItems() {
    std::vector<std::string> items{"не ограничено"};
    for (int i = 1; i <= CSetupNotify::kMaxLimit; ++i) items.push_back(std::to_string(i));
    return items;
}
}  // namespace setup_text

namespace {

int GetInt(const char* key, int def) { return GetProfileInt(kSettingsSection, key, def); }
int GetTextInt(const char* key, const char* def) { return txt::Atoi(GetProfileString(kSettingsSection, key, def)); }
void PutInt(const char* key, int value) { WriteProfileInt(kSettingsSection, key, value); }
void PutText(const char* key, const std::string& value) { WriteProfileString(kSettingsSection, key, value); }

// With no message hook set, the text is silently dropped.
void Message(MainSetupHooks& hooks, const std::string& text) {
    if (hooks.message) hooks.message(text);
}

}  // namespace

// Trims the text, converts it, then clamps it. For example, "150" with [0, 99] gives 99, and "5"
// with [10, 99] gives 10.
int EditNumber(const std::string& text, int lo, int hi) { return std::clamp(txt::Atoi(txt::Trim(text)), lo, hi); }

// ---------------------------------------------------------------- general

void CSetupGeneral::Load() {
    // The site name is cut to 100 characters both on load and on store.
    m_strSite = txt::Left(GetSiteName(), kMaxSiteChars);
    m_nSwitchPort = GetTextInt("Перехват_отбор", "0");
    m_nGsm1 = GetTextInt("GSM_SMS_1", "0");
    m_nGsm2 = GetTextInt("GSM_SMS_2", "0");
    // The stored value is kept apart from the selection. A stored 7 is outside the 5 start views,
    // so the combo shows -1 and Store writes 7 back unchanged.
    m_nStartView = m_nStartViewStored = GetInt("ZAPUSK_VID", 0);
    if (m_nStartView < 0 || m_nStartView >= static_cast<int>(setup_text::kStartViews.size())) m_nStartView = -1;
    m_nNotRestore = GetInt("NOT_RESTORE", 0);
    m_nSwitchIndex = PortIndex(m_nSwitchPort);
    m_nGsm1Index = PortIndex(m_nGsm1);
    m_nGsm2Index = PortIndex(m_nGsm2);
}

// The port is written immediately, not on OK, after the open switch port is closed through the
// hook. Index -1 only records the empty selection.
void CSetupGeneral::OnSwitchPortChanged(int index) {
    m_nSwitchIndex = index;
    if (index < 0) return;
    if (m_hooks.closeSwitchPort) m_hooks.closeSwitchPort();
    m_nSwitchPort = index;
    PutText("Перехват_отбор", std::to_string(index));
}

// Modem 2 selects the GSM_SMS_2 members and key; any other modem number is treated as modem 1.
void CSetupGeneral::OnModemPortChanged(int modem, int index) {
    (modem == 2 ? m_nGsm2Index : m_nGsm1Index) = index;
    if (index < 0) return;
    if (m_hooks.closeModemPort) m_hooks.closeModemPort(modem);
    (modem == 2 ? m_nGsm2 : m_nGsm1) = index;
    PutText(modem == 2 ? "GSM_SMS_2" : "GSM_SMS_1", std::to_string(index));
    // A nonzero port re-initialises the modem, while port 0 stops its thread.
    if (index != 0) {
        if (m_hooks.initModem) m_hooks.initModem(modem);
    } else if (m_hooks.stopModemThread) {
        m_hooks.stopModemThread(modem);
    }
}

void CSetupGeneral::OnTestSwitch() {
    // Does nothing while the port is 0 or no sending hook is set. The answer is upper-cased, so
    // "on" also counts as connected.
    if (m_nSwitchPort == 0 || !m_hooks.sendSwitchCommand) return;
    const std::string answer = txt::MakeUpper(m_hooks.sendSwitchCommand("lines?"));
    if (answer.empty()) return;  // the sending has told its failure
    Message(m_hooks, answer == "ON" || answer == "OFF" ? std::string(kSwitchConnected) : std::string(kSwitchOdd) + answer);
}

void CSetupGeneral::OnTestModem(int modem) {
    // The modem is initialised first, and the balance is requested only when its port then reports
    // open. The balance text is shown as the message.
    if ((modem == 2 ? m_nGsm2 : m_nGsm1) == 0) return;
    if (m_hooks.initModem) m_hooks.initModem(modem);
    if (m_hooks.modemPortOpen && m_hooks.modemPortOpen(modem) && m_hooks.requestBalance)
        Message(m_hooks, m_hooks.requestBalance(modem));
}

void CSetupGeneral::Store() {
    SetSiteName(txt::Left(m_strSite, kMaxSiteChars));
    // A port the combo did not offer stays as it was stored.
    PutText("Перехват_отбор", std::to_string(m_nSwitchIndex < 0 ? m_nSwitchPort : m_nSwitchIndex));
    PutInt("NOT_RESTORE", m_nNotRestore ? 1 : 0);
    PutInt("ZAPUSK_VID", ComboToStore(m_nStartView, m_nStartViewStored));
    // The same rule applies to the modems: an empty selection stores the port read at Load.
    PutText("GSM_SMS_1", std::to_string(m_nGsm1Index < 0 ? m_nGsm1 : m_nGsm1Index));
    PutText("GSM_SMS_2", std::to_string(m_nGsm2Index < 0 ? m_nGsm2 : m_nGsm2Index));
}

// ---------------------------------------------------------------- cleaning

void CSetupCleaning::Load() {
    m_bEnable = GetInt("Автоудаление", 0) != 0;
    // The seven days use the keys "1" to "7".
    for (int d = 0; d < 7; ++d) m_bDays[d] = GetInt(std::to_string(d + 1).c_str(), 0) != 0;
    // The hour defaults to 12 and is shown with two digits, so 7 appears as "07".
    m_strHour = txt::Format("%02d", GetInt("час", 12));
}

void CSetupCleaning::Store() {
    PutInt("Автоудаление", m_bEnable ? 1 : 0);
    for (int d = 0; d < 7; ++d) PutInt(std::to_string(d + 1).c_str(), m_bDays[d] ? 1 : 0);
    const int hour = txt::Atoi(txt::Trim(m_strHour));
    // An hour outside 0..23, for example "25", is stored as 0.
    PutInt("час", hour >= 0 && hour < 24 ? hour : 0);
}

// ---------------------------------------------------------------- notification

namespace {
// Entry i names the key for entry i of the defaults, members, maxima and values arrays in Load and
// Store, so all of them must keep the same order.
const char* const kNotifyCombos[7] = {"Занято", "Неотвечает", "Недослушал", "ОшибкаДТМФ",
                                      "NaborMini", "ТонМеждуКПВ", "Уровень_ответов"};
}

void CSetupNotify::Load() {
    // These are the defaults when a key is missing, and the largest index each combo offers: 30
    // for the four limits, 7 for NaborMini, 2 for the tone and recording combos.
    const int defaults[7] = {0, 0, 0, 0, 5, 2, 0};
    int* members[7] = {&m_nBusy, &m_nNoAnswer, &m_nHungUp, &m_nWrongCode, &m_nNaborMini, &m_nToneFill, &m_nRecordCalls};
    const int maxima[7] = {kMaxLimit, kMaxLimit, kMaxLimit, kMaxLimit, 7, 2, 2};
    for (int i = 0; i < 7; ++i) {
        // The raw value is kept for Store. A stored 45 for "Занято" shows no selection and is
        // written back as 45.
        m_opened[i] = GetInt(kNotifyCombos[i], defaults[i]);
        // A stored value the combo does not offer shows no selection (and is kept).
        *members[i] = m_opened[i] >= 0 && m_opened[i] <= maxima[i] ? m_opened[i] : -1;
    }
    m_strFirstGap = GetProfileString(kSettingsSection, "Первый_КПВ", "7");
    m_strWait = GetProfileString(kSettingsSection, "Время_неответа", "20");
    m_strLineHangup = GetProfileString(kSettingsSection, "Время_отбоя_линии", "12");
    m_bNoAttenuation = GetInt("ОТКЛ_ОСЛАБЛЕНИЕ", 0) != 0;
}

void CSetupNotify::Store() {
    const int values[7] = {m_nBusy, m_nNoAnswer, m_nHungUp, m_nWrongCode, m_nNaborMini, m_nToneFill, m_nRecordCalls};
    for (int i = 0; i < 7; ++i) PutInt(kNotifyCombos[i], ComboToStore(values[i], m_opened[i]));
    // The edits take two digits; the gap between ring-back tones can be seen up to 12 s only.
    PutText("Первый_КПВ", std::to_string(EditNumber(m_strFirstGap, 0, DiallingSettings::kMaxFirstGap)));
    PutText("Время_неответа", std::to_string(EditNumber(m_strWait, 0, 99)));
    // The line hang-up time is never stored below 10.
    PutText("Время_отбоя_линии", std::to_string(EditNumber(m_strLineHangup, 10, 99)));
    PutInt("ОТКЛ_ОСЛАБЛЕНИЕ", m_bNoAttenuation ? 1 : 0);
    // The running program is told only after all the values have been written.
    if (m_hooks.applyNotifySettings) m_hooks.applyNotifySettings();
}

// ---------------------------------------------------------------- automatic notification

int CSetupAuto::ListNumber(const std::string& dbfname) {
    const std::string t = txt::Trim(dbfname);
    // Uses the last two characters of the trimmed name: "spis07" gives 7, while a short name such
    // as "5" is converted whole.
    return txt::Atoi(t.size() <= 2 ? t : t.substr(t.size() - 2));
}

// Source 1 shows the list, message and port rows; source 2 shows the list and TCP rows; any other
// value shows none of them.
CSetupAuto::Visible CSetupAuto::ControlsFor(int source) {
    Visible v;
    if (source == 1) v.list = v.message = v.port = true;
    if (source == 2) v.list = v.tcp = true;
    return v;
}

std::vector<std::string> CSetupAuto::PortItems() const {
    std::vector<std::string> items{"не используется"};
    // Items use the "COM%d" form without a space, the same form as m_strPortText, which Store
    // parses from its fourth character.
    for (int p : m_ports) items.push_back(txt::Format("COM%d", p));
    return items;
}

void CSetupAuto::Load(std::vector<ListEntry> lists, std::vector<int> ports) {
    m_lists = std::move(lists);
    m_ports = std::move(ports);
    // The stored list number is looked up among the lists. If it is not found, the first list is
    // chosen; with no lists the index stays -1.
    const int listNumber = GetInt("НомерСписка", 0);
    m_nSource = m_nSourceStored = GetInt("Автозапуск", 0);
    if (m_nSource < 0 || m_nSource > 2) m_nSource = -1;
    m_nPortOpened = GetInt("НомерПортаАвто", 0);
    m_strMaxTime = std::to_string(GetInt("МаксВремАвто", 0));
    m_bStartOnMax = GetInt("StartOnMaxFile", 0) != 0;
    m_strTcpPort = GetProfileString(kSettingsSection, "TCP_Port", "22335");
    m_nListIndex = -1;
    for (size_t i = 0; i < m_lists.size(); ++i)
        if (m_lists[i].number == listNumber) {
            m_nListIndex = static_cast<int>(i);
            break;
        }
    if (m_nListIndex < 0 && !m_lists.empty()) m_nListIndex = 0;
    m_strPortText = m_nPortOpened != 0 ? txt::Format("COM%d", m_nPortOpened) : "не используется";
}

bool CSetupAuto::Store() {
    // The TCP port is checked before anything is written, so a refused value, such as "70000",
    // stores nothing and keeps the sheet open.
    const std::string tcp = txt::Trim(m_strTcpPort);
    if (txt::Atoi(tcp) < 0 || txt::Atoi(tcp) > kMaxTcpPort) {
        Message(m_hooks, kBadTcpPort);
        return false;
    }
    const int source = ComboToStore(m_nSource, m_nSourceStored);
    // An index of -1 or one past the lists stores list number 0.
    PutInt("НомерСписка", m_nListIndex >= 0 && m_nListIndex < static_cast<int>(m_lists.size())
                              ? m_lists[static_cast<size_t>(m_nListIndex)].number
                              : 0);
    PutInt("Автозапуск", source);
    PutInt("МаксВремАвто", EditNumber(m_strMaxTime, 0, kMaxMessageSeconds));
    PutInt("StartOnMaxFile", m_bStartOnMax ? 1 : 0);
    PutText("TCP_Port", std::to_string(txt::Atoi(tcp)));
    // The port is handled only when the source being stored is 1.
    if (source == 1) {
        // The number follows the "COM" prefix, so "COM12" gives 12.
        const int port = m_strPortText.size() > 3 ? txt::Atoi(m_strPortText.substr(3)) : 0;
        // Nothing happens unless the port differs from the one read at Load. Updating
        // m_nPortOpened below means a second Store does not repeat the work.
        if (port != m_nPortOpened) {
            PutInt("НомерПортаАвто", port);
            const bool running = m_hooks.bskThreadRunning && m_hooks.bskThreadRunning();
            // A running thread is stopped and restarted only for a real port (1 or more). If no
            // thread runs, a real port gets the restart message instead.
            if (running) {
                if (m_hooks.stopBskThread) m_hooks.stopBskThread();
                if (m_hooks.writeOpvLog) m_hooks.writeOpvLog("Закрываем поток со старым комом");
                if (port >= 1) {
                    if (m_hooks.restartBskThread) m_hooks.restartBskThread();
                    if (m_hooks.writeOpvLog) m_hooks.writeOpvLog("Открываем новый поток");
                }
            } else if (port >= 1) {
                Message(m_hooks, kRestartNeeded);
            }
            m_nPortOpened = port;
        }
    }
    // This is reached on every successful Store and passes the stored source, even when it did not
    // change.
    if (m_hooks.setAutoStart) m_hooks.setAutoStart(source);
    return true;
}
