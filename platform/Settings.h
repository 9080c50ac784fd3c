// Settings of the running program: the profile section values kept per program
// (registry key, application, section) and the separate site-name file (the
// "WIN.INI" value "Размещение"). The store behind them is installed at start-up:
// QSettings files in the programs (platform/qt), memory in plain tests.
#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual std::optional<std::string> Get(const std::string& section, const std::string& key) = 0;
    virtual void Set(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int value) {
        Set(section, key, std::to_string(value));
    }
    virtual void Remove(const std::string& section, const std::string& key) = 0;
    virtual void Sync() {}
};

// A thread-safe store in memory.
class CMemorySettingsStore : public ISettingsStore {
public:
    std::optional<std::string> Get(const std::string& section, const std::string& key) override;
    void Set(const std::string& section, const std::string& key, const std::string& value) override;
    void Remove(const std::string& section, const std::string& key) override;

private:
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, std::string> m_values;
};

// Installs the stores (nullptr restores the built-in memory stores); returns the previous ones.
ISettingsStore* SetProfileStore(ISettingsStore* store);
ISettingsStore* SetWinIniStore(ISettingsStore* store);

// The profile functions of the program's own settings. An integer read from a
// text value takes its leading number, as atoi does.
int GetProfileInt(const std::string& section, const std::string& key, int defaultValue);
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue = std::string());
void WriteProfileInt(const std::string& section, const std::string& key, int value);
void WriteProfileString(const std::string& section, const std::string& key, const std::string& value);

// The WIN.INI-style file shared by the programs.
std::string GetWinIniString(const std::string& section, const std::string& key, const std::string& defaultValue);
void WriteWinIniString(const std::string& section, const std::string& key, const std::string& value);

// The recorder site name "Размещение" (section "Регистратор"), default "Не задано".
std::string GetSiteName();
void SetSiteName(const std::string& name);

// The section every program keeps its settings in.
extern const char* const kSettingsSection;  // "Регистратор"
