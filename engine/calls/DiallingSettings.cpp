/*
 * Fills the dialling settings from the program's settings section, one key per member, each with
 * the member's default. It then clamps them into range.
 */
#include "engine/calls/DiallingSettings.h"

#include <string>

#include "platform/Settings.h"
#include "platform/Text.h"

DiallingSettings DiallingSettings::ReadFromProfile() {
    DiallingSettings d;
    auto num = [](const char* key, int def) { return GetProfileInt(kSettingsSection, key, def); };
    // These keys are read as strings and converted with txt::Atoi. Their default is the decimal
    // text of the member's current value.
    auto text = [](const char* key, const std::string& def) {
        return txt::Atoi(GetProfileString(kSettingsSection, key, def));
    };
    // A key that is missing keeps the default of the member (the one place these defaults live).
    d.zanyato = num("Занято", d.zanyato);
    d.oshibkaDtmf = num("ОшибкаДТМФ", d.oshibkaDtmf);
    d.neotvechaet = num("Неотвечает", d.neotvechaet);
    d.tonMezhduKpv = num("ТонМеждуКПВ", d.tonMezhduKpv);
    d.naborMini = num("NaborMini", d.naborMini);
    d.nedoslushal = num("Недослушал", d.nedoslushal);
    d.urovenOtvetov = num("Уровень_ответов", d.urovenOtvetov);
    d.vremyaNeotveta = text("Время_неответа", std::to_string(d.vremyaNeotveta));
    d.pervyiKpv = text("Первый_КПВ", std::to_string(d.pervyiKpv));
    d.vremyaOtboyaLinii = text("Время_отбоя_линии", std::to_string(d.vremyaOtboyaLinii));
    d.otklOslablenie = num("ОТКЛ_ОСЛАБЛЕНИЕ", d.otklOslablenie);
    // Clamping follows the read, so a stored value above a limit never reaches the callers.
    d.Normalise();
    return d;
}

void DiallingSettings::Normalise() {
    // Only upper limits are applied. A stored Уровень_ответов of 5 becomes 2 and a Первый_КПВ of
    // 20 becomes 12, while negative values are kept.
    if (urovenOtvetov > 2) urovenOtvetov = 2;
    if (pervyiKpv > kMaxFirstGap) pervyiKpv = kMaxFirstGap;
}
