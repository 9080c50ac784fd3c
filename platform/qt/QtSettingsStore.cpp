/*
 * QSettings-backed stores, one per INI file, and the paths they use. Every change is synced to
 * disk at once under the store's mutex, so the file follows each write. SettingsBaseDir chooses
 * the folder for both the program's own file and win.ini.
 */
#include "platform/qt/QtSettingsStore.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

namespace {
QString Key(const std::string& section, const std::string& key) {
    // QSettings reads the slash as a group separator, so section "S" and key "K" are written as K=
    // under [S] in the file.
    return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}
}  // namespace

CQtSettingsStore::CQtSettingsStore(const std::string& iniFile)
    : m_settings(new QSettings(QString::fromStdString(iniFile), QSettings::IniFormat)) {}

std::optional<std::string> CQtSettingsStore::Get(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    QVariant v = m_settings->value(Key(section, key));
    // An absent key gives nullopt. A value written with SetInt comes back as its text, so 5 is
    // read as "5".
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
}

void CQtSettingsStore::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->setValue(Key(section, key), QString::fromStdString(value));
    m_settings->sync();
}

void CQtSettingsStore::SetInt(const std::string& section, const std::string& key, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->setValue(Key(section, key), value);
    m_settings->sync();
}

void CQtSettingsStore::Remove(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->remove(Key(section, key));
    m_settings->sync();
}

void CQtSettingsStore::Sync() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->sync();
}

// This reads without the lock because the file name is fixed at construction.
std::string CQtSettingsStore::FileName() const { return m_settings->fileName().toStdString(); }

std::string SettingsBaseDir() {
    if (const char* env = std::getenv("LR_SETTINGS_DIR"); env && *env) return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Falls back to ~/.config when Qt reports no configuration folder.
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base.toStdString();
}

std::string ProgramSettingsFile(const std::string& registryKey, const std::string& application) {
    // For base /b, key K and application A, this gives /b/K/A.ini.
    return SettingsBaseDir() + "/" + registryKey + "/" + application + ".ini";
}

std::string WinIniFile() { return SettingsBaseDir() + "/win.ini"; }

void InstallProgramSettings(const std::string& registryKey, const std::string& application) {
    // Deliberately leaked: the stores are used until the very end of the process.
    static CQtSettingsStore* profile = nullptr;
    static CQtSettingsStore* winIni = nullptr;
    // Each call makes two new stores and points the settings functions at them.
    profile = new CQtSettingsStore(ProgramSettingsFile(registryKey, application));
    winIni = new CQtSettingsStore(WinIniFile());
    SetProfileStore(profile);
    SetWinIniStore(winIni);
}
