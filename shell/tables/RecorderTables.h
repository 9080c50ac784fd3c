// The recorder's tables made from nothing, for tests and for the demo data
// root: `speak` with its eight tags, `lines` with its tag "Devid", `devs` and
// `finger`, in a given "dbfs" folder (the programs themselves never create
// them). Existing tables of the same name are replaced. Failures are reported
// by the table engine and give false.
#pragma once
#include <string>

enum class SpeakLayout {
    Viewer,  // place and channame 30 wide, as Palomir creates the register
    Dovrel,  // 100 wide, as Dovrel declares it
};

bool CreateSpeakTable(const std::string& dbfsFolder, SpeakLayout layout = SpeakLayout::Viewer);
bool CreateLinesTable(const std::string& dbfsFolder);
bool CreateDevsTable(const std::string& dbfsFolder);
// `password` empty: one blank record (no administrator).
bool CreateFingerTable(const std::string& dbfsFolder, const std::string& password = std::string());
// All four; `lines` and `devs` empty.
bool CreateRecorderTables(const std::string& dbfsFolder);

// Registers a device as the registration window does for a new recorder: a
// `devs` record (devid = last + 1, name = serial or "Рег %d") and its four
// `lines` records with the defaults of a new device. Returns the devid, 0 on failure.
long AddRecorderDevice(const std::string& dbfsFolder, const std::string& serial, const std::string& devicePath);
