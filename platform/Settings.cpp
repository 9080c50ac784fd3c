/*
 * Keeps two pointers to the current settings stores, one for the program profile and one for the
 * shared WIN.INI-style file, and each starts on a built-in memory store. Every read and write goes
 * through whichever store is installed at that moment. The memory store guards its map with a
 * mutex.
 */
#include "platform/Settings.h"

#include <atomic>

#include "platform/Text.h"

const char* const kSettingsSection = "Регистратор";

std::optional<std::string> CMemorySettingsStore::Get(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_values.find({section, key});
    if (it == m_values.end()) return std::nullopt;
    // Returns a copy, so the value stays valid after the lock is released.
    return it->second;
}

void CMemorySettingsStore::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[{section, key}] = value;
}

void CMemorySettingsStore::Remove(const std::string& section, const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.erase({section, key});
}

namespace {
CMemorySettingsStore g_memProfile;
CMemorySettingsStore g_memWinIni;
// These are atomic so a store can be swapped without a lock. An installed store is not owned here
// and must outlive its use.
std::atomic<ISettingsStore*> g_profile{&g_memProfile};
std::atomic<ISettingsStore*> g_winIni{&g_memWinIni};
}  // namespace

ISettingsStore* SetProfileStore(ISettingsStore* store) {
    ISettingsStore* prev = g_profile.exchange(store ? store : &g_memProfile);
    // The built-in store is reported as nullptr, so a caller never gets back one of the static
    // stores as if it were its own.
    return prev == &g_memProfile ? nullptr : prev;
}

ISettingsStore* SetWinIniStore(ISettingsStore* store) {
    ISettingsStore* prev = g_winIni.exchange(store ? store : &g_memWinIni);
    return prev == &g_memWinIni ? nullptr : prev;
}

int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) {
    auto v = g_profile.load()->Get(section, key);
    if (!v) return defaultValue;
    // A stored value that is not a number gives 0, not the default: "12 мин" gives 12 and "abc"
    // gives 0.
    return txt::Atoi(*v);
}

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue) {
    auto v = g_profile.load()->Get(section, key);
    return v ? *v : defaultValue;
}

void WriteProfileInt(const std::string& section, const std::string& key, int value) {
    g_profile.load()->SetInt(section, key, value);
}

void WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    g_profile.load()->Set(section, key, value);
}

std::string GetWinIniString(const std::string& section, const std::string& key, const std::string& defaultValue) {
    auto v = g_winIni.load()->Get(section, key);
    return v ? *v : defaultValue;
}

void WriteWinIniString(const std::string& section, const std::string& key, const std::string& value) {
    g_winIni.load()->Set(section, key, value);
}

std::string GetSiteName() { return GetWinIniString(kSettingsSection, "Размещение", "Не задано"); }

void SetSiteName(const std::string& name) { WriteWinIniString(kSettingsSection, "Размещение", name); }
