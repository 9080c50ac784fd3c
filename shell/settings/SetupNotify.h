// Notification page "Оповещение" of the settings sheet without its window: what it reads, what it stores
// on OK and what it changes at once (shared rules in MainSetup.h).
#pragma once
#include <string>
#include <vector>

#include "shell/settings/MainSetup.h"

class CSetupNotify {
public:
    static constexpr int kMaxLimit = 30;
    explicit CSetupNotify(MainSetupHooks& hooks) : m_hooks(hooks) {}
    void Load();
    void Store();

    // Combo indexes (-1: none selected; the opened value is kept). Load fills them from the
    // stored settings, or with what the running program uses when a key is not stored.
    int m_nBusy = 0, m_nNoAnswer = 0, m_nHungUp = 0, m_nWrongCode = 0;  // 0 "не ограничено", 1..30
    int m_nNaborMini = 0;   // 0..7
    int m_nToneFill = 0;    // ТонМеждуКПВ 0..2
    int m_nRecordCalls = 0; // Уровень_ответов 0..2
    std::string m_strFirstGap;    // Первый_КПВ
    std::string m_strWait;        // Время_неответа
    std::string m_strLineHangup;  // Время_отбоя_линии
    bool m_bNoAttenuation = false;

private:
    MainSetupHooks& m_hooks;
    int m_opened[7] = {};
};
