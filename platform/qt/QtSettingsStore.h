// Settings files through QSettings (INI format): one file per program,
// <base>/<registry key>/<application>.ini, group = section, and the shared
// site-name file <base>/win.ini. <base> is $LR_SETTINGS_DIR when set (each test
// sets its own), otherwise the user's configuration folder.
#pragma once
#include <QSettings>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Settings.h"

class CQtSettingsStore : public ISettingsStore {
public:
    explicit CQtSettingsStore(const std::string& iniFile);
    std::optional<std::string> Get(const std::string& section, const std::string& key) override;
    void Set(const std::string& section, const std::string& key, const std::string& value) override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    void Remove(const std::string& section, const std::string& key) override;
    void Sync() override;
    std::string FileName() const;

private:
    std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

std::string SettingsBaseDir();
std::string ProgramSettingsFile(const std::string& registryKey, const std::string& application);
std::string WinIniFile();

// Installs the program's settings file and the site-name file as the stores of
// the settings functions (they stay installed for the life of the process).
void InstallProgramSettings(const std::string& registryKey, const std::string& application);
