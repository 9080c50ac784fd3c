/*
 * Defines the shared combo texts, the profile accessors that read and write the settings section,
 * and the edit-number parser used by the page logics.
 */
#include "shell/settings/MainSetup.h"

#include <algorithm>

#include "platform/Settings.h"
#include "platform/Text.h"
#include "shell/settings/SetupGeneral.h"
#include "shell/settings/SetupNotify.h"

namespace setup_text {
const std::vector<std::string> kStartViews = {"Регистратор", "Оповещение по внешней базе", "Оповещение",
                                              "Дистанционный запуск оповещения", "Запуск автооповещения"};
const std::vector<std::string> kToneFill = {"нет", "300Гц", "900-1400-1800Гц"};
const std::vector<std::string> kRecordCalls = {"не писать", "всё от начала  до конца оповещения",
                                               " с начала проигрывания файла оповещения"};
const std::vector<std::string> kSources = {"не используется", "БСК П739", "Мелвар"};

// Index n is port n: item 0 is "not used" and items 1 to kMaxPort are COM 1 to COM 9, which
// CSetupGeneral::PortIndex relies on.
std::vector<std::string> PortItems() {
    std::vector<std::string> items{"не используется "};
    for (int i = 1; i <= CSetupGeneral::kMaxPort; ++i) items.push_back(txt::Format("COM %d ", i));
    // The last item's formatted text is replaced with one that has no trailing space.
    items.back() = "COM 9";
    return items;
}

std::vector<std::string> LimitItems() {
    std::vector<std::string> items{"не ограничено"};
    for (int i = 1; i <= CSetupNotify::kMaxLimit; ++i) items.push_back(std::to_string(i));
    return items;
}
}  // namespace setup_text


namespace setup_profile {
int Int(const char* key, int def) { return GetProfileInt(kSettingsSection, key, def); }
// For keys stored as text: Atoi of the stored string, with the default given as text too.
int TextInt(const char* key, const char* def) { return txt::Atoi(GetProfileString(kSettingsSection, key, def)); }
std::string Text(const char* key, const char* def) { return GetProfileString(kSettingsSection, key, def); }
void PutInt(const char* key, int value) { WriteProfileInt(kSettingsSection, key, value); }
void PutText(const char* key, const std::string& value) { WriteProfileString(kSettingsSection, key, value); }
}  // namespace setup_profile

// Trims, parses, then clamps: " 400 " with the range 0 to 300 gives 300.
int EditNumber(const std::string& text, int lo, int hi) { return std::clamp(txt::Atoi(txt::Trim(text)), lo, hi); }
