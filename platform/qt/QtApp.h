// Start-up helpers shared by the three programs.
#pragma once
#include <string>

// Before the QApplication exists: chooses the offscreen platform when there is
// no display, so the programs run on headless machines.
void PrepareQtPlatform();

// After the QApplication exists: the real message service, the program's
// settings files and its title.
void InstallProgramServices(const std::string& registryKey, const std::string& application,
                            const std::string& title);

// When $LR_AUTOQUIT_MS is set, ends the event loop after that many milliseconds
// (start-up checks of the programs).
void ArmAutoQuit();
