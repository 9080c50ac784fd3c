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
    int pervyiKpv = 5;           // Первый_КПВ
    int vremyaOtboyaLinii = 12;  // Время_отбоя_линии: line hang-up time, tenths of a second
    int otklOslablenie = 0;      // ОТКЛ_ОСЛАБЛЕНИЕ

    // The values of the program's settings, with the defaults above.
    static DiallingSettings ReadFromProfile();
};
