#include "shell/settings/SetupNotify.h"

#include <algorithm>
#include <string>

#include "engine/calls/DiallingSettings.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace {
const char* const kNotifyCombos[7] = {"Занято", "Неотвечает", "Недослушал", "ОшибкаДТМФ",
                                      "NaborMini", "ТонМеждуКПВ", "Уровень_ответов"};
}

void CSetupNotify::Load() {
    // With nothing stored the page opens with what the running program uses.
    const DiallingSettings inUse;
    const int defaults[7] = {inUse.zanyato,   inUse.neotvechaet,  inUse.nedoslushal,  inUse.oshibkaDtmf,
                             inUse.naborMini, inUse.tonMezhduKpv, inUse.urovenOtvetov};
    int* members[7] = {&m_nBusy, &m_nNoAnswer, &m_nHungUp, &m_nWrongCode, &m_nNaborMini, &m_nToneFill, &m_nRecordCalls};
    const int maxima[7] = {kMaxLimit, kMaxLimit, kMaxLimit, kMaxLimit, 7, 2, 2};
    for (int i = 0; i < 7; ++i) {
        m_opened[i] = setup_profile::Int(kNotifyCombos[i], defaults[i]);
        // A stored value the combo does not offer shows no selection (and is kept).
        *members[i] = m_opened[i] >= 0 && m_opened[i] <= maxima[i] ? m_opened[i] : -1;
    }
    m_strFirstGap = setup_profile::Text("Первый_КПВ", std::to_string(inUse.pervyiKpv).c_str());
    m_strWait = setup_profile::Text("Время_неответа", std::to_string(inUse.vremyaNeotveta).c_str());
    m_strLineHangup = setup_profile::Text("Время_отбоя_линии", std::to_string(inUse.vremyaOtboyaLinii).c_str());
    m_bNoAttenuation = setup_profile::Int("ОТКЛ_ОСЛАБЛЕНИЕ", inUse.otklOslablenie) != 0;
}

void CSetupNotify::Store() {
    const int values[7] = {m_nBusy, m_nNoAnswer, m_nHungUp, m_nWrongCode, m_nNaborMini, m_nToneFill, m_nRecordCalls};
    for (int i = 0; i < 7; ++i) setup_profile::PutInt(kNotifyCombos[i], ComboToStore(values[i], m_opened[i]));
    // The edits take two digits; the gap between ring-back tones can be seen up to 12 s only.
    setup_profile::PutText("Первый_КПВ", std::to_string(EditNumber(m_strFirstGap, 0, DiallingSettings::kMaxFirstGap)));
    setup_profile::PutText("Время_неответа", std::to_string(EditNumber(m_strWait, 0, 99)));
    setup_profile::PutText("Время_отбоя_линии", std::to_string(EditNumber(m_strLineHangup, 10, 99)));
    setup_profile::PutInt("ОТКЛ_ОСЛАБЛЕНИЕ", m_bNoAttenuation ? 1 : 0);
    if (m_hooks.applyNotifySettings) m_hooks.applyNotifySettings();
}

