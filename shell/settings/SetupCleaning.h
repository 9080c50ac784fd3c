// Cleaning page "Автоматическая очистка" of the settings sheet without its window: what it reads, what it stores
// on OK and what it changes at once (shared rules in MainSetup.h).
#pragma once
#include <string>
#include <vector>

#include "shell/settings/MainSetup.h"

class CSetupCleaning {
public:
    void Load();
    void Store();
    // The day checks and the hour are enabled while "Разрешить" is on.
    bool DaysEnabled() const { return m_bEnable; }

    bool m_bEnable = false;      // Автоудаление
    bool m_bDays[7] = {};        // keys "1" (Sunday) to "7"
    std::string m_strHour;       // час, shown "%02d"
};
