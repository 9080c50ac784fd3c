/*
 * Reads and writes the automatic cleaning flag, seven day flags under the keys "1" to "7", and the
 * hour.
 */
#include "shell/settings/SetupCleaning.h"

#include <algorithm>

#include "platform/Settings.h"
#include "platform/Text.h"

void CSetupCleaning::Load() {
    m_bEnable = setup_profile::Int("Автоудаление", 0) != 0;
    for (int d = 0; d < 7; ++d) m_bDays[d] = setup_profile::Int(std::to_string(d + 1).c_str(), 0) != 0;
    m_strHour = txt::Format("%02d", setup_profile::Int("час", 12));
}

void CSetupCleaning::Store() {
    setup_profile::PutInt("Автоудаление", m_bEnable ? 1 : 0);
    for (int d = 0; d < 7; ++d) setup_profile::PutInt(std::to_string(d + 1).c_str(), m_bDays[d] ? 1 : 0);
    const int hour = txt::Atoi(txt::Trim(m_strHour));
    // An hour outside 0 to 23, such as "25", is stored as 0 rather than clamped.
    setup_profile::PutInt("час", hour >= 0 && hour < 24 ? hour : 0);
}

