#include "engine/calls/DiallingSettings.h"

#include "platform/Settings.h"
#include "platform/Text.h"

DiallingSettings DiallingSettings::ReadFromProfile() {
    DiallingSettings d;
    auto num = [](const char* key, int def) { return GetProfileInt(kSettingsSection, key, def); };
    auto text = [](const char* key, const char* def) {
        return txt::Atoi(GetProfileString(kSettingsSection, key, def));
    };
    d.zanyato = num("Занято", 3);
    d.oshibkaDtmf = num("ОшибкаДТМФ", 1);
    d.neotvechaet = num("Неотвечает", 3);
    d.tonMezhduKpv = num("ТонМеждуКПВ", 2);
    d.naborMini = num("NaborMini", 3);
    d.nedoslushal = num("Недослушал", 3);
    d.urovenOtvetov = num("Уровень_ответов", 0);
    d.vremyaNeotveta = text("Время_неответа", "40");
    d.pervyiKpv = text("Первый_КПВ", "5");
    d.vremyaOtboyaLinii = text("Время_отбоя_линии", "12");
    d.otklOslablenie = num("ОТКЛ_ОСЛАБЛЕНИЕ", 0);
    d.Normalise();
    return d;
}

void DiallingSettings::Normalise() {
    if (urovenOtvetov > 2) urovenOtvetov = 2;
    if (pervyiKpv > kMaxFirstGap) pervyiKpv = kMaxFirstGap;
}
