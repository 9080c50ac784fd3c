// The dialling settings of notification calls, each named by its settings key.
// Read at start-up and again when the settings page stores them; the device
// threads and the notification code read a copy.
#pragma once

struct DiallingSettings {
    int zanyato = 3;             // Занято: busy results before a number is given up
    int oshibkaDtmf = 1;         // ОшибкаДТМФ: wrong-code results allowed
    int neotvechaet = 3;         // Неотвечает: no-answer results before a number is given up
    int tonMezhduKpv = 2;        // ТонМеждуКПВ: attention signal during ring-back (0 none, 1, 2)
    int naborMini = 3;           // NaborMini
    int nedoslushal = 3;         // Недослушал: hung-up-early results allowed
    int urovenOtvetov = 0;       // Уровень_ответов (0..2)
    int vremyaNeotveta = 40;     // Время_неответа: seconds of ring-back before "no answer"
    int pervyiKpv = 5;           // Первый_КПВ: seconds without ring-back that mean answered (at most 12)
    int vremyaOtboyaLinii = 12;  // Время_отбоя_линии: line hang-up time, tenths of a second
    int otklOslablenie = 0;      // ОТКЛ_ОСЛАБЛЕНИЕ

    // A gap after the ring-back longer than this many seconds could never be
    // seen (the call-progress detector counts to 600 blocks), so Первый_КПВ is
    // taken as at most this.
    static constexpr int kMaxFirstGap = 12;

    // The values of the program's settings, with the defaults above.
    static DiallingSettings ReadFromProfile();
    // Values brought into their ranges (Уровень_ответов at most 2, Первый_КПВ at most 12).
    void Normalise();
};
