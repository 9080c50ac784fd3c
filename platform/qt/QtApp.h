// Start-up helpers shared by the three programs.
#pragma once
#include <string>

// Before the QApplication exists: chooses the offscreen platform when there is
// no display, so the programs run on headless machines.
void PrepareQtPlatform();

// After the QApplication exists: the real message service, the program's
// settings files and its title, Russian throughout (UseRussianLocale) and
// dialogs as wide as their captions and within their screen (CScreenFit::Install).
void InstallProgramServices(const std::string& registryKey, const std::string& application,
                            const std::string& title);

// The program's own icon ("dovrel", "palomir" or "brenvik", drawn for this
// project and kept in platform/qt/icons) for every window it opens (and
// Dovrel's tray). False for a name that has no icon.
bool SetProgramIcon(const std::string& name);

// When $LR_AUTOQUIT_MS is set, ends the event loop after that many milliseconds
// (start-up checks of the programs).
void ArmAutoQuit();

// The programs speak Russian whatever the machine's language: Russian is the
// default locale of every widget (date pickers, calendars: "14.12.2026",
// "Декабрь"), Qt's own texts are translated (LoadQtTranslations), and file
// dialogs are Qt's own, which follow both (CFileDialogLocale), not the
// desktop's. Call it before the first window is made.
void UseRussianLocale();

// Loads Qt's own Russian translation ("qtbase_ru" from Qt's translations
// folder), so standard buttons read "Отмена" and not "Cancel". False when the
// file is not installed (Debian: qt6-translations-l10n); the texts stay English.
bool LoadQtTranslations();
