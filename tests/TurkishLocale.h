// A Turkish locale for the tests of names and keywords: under it the C library
// upper-cases "i" to itself ("i" and "I" are two letters there, each with its
// own pair), so a name upper-cased with toupper() is no longer the same name.
// Other locales (German) for the tests of what must read the same under every
// locale. The system's own locale when it has one; otherwise it is made once
// with localedef into the build folder and found there through LOCPATH, which
// this process then keeps (and hands to the programs it starts).
#pragma once
#include <locale.h>
#include <unistd.h>

#include <cwctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "TestUtil.h"

namespace testutil {

struct LocaleInfo {
    std::string name;     // for setlocale and LC_ALL; empty when none could be had
    std::string locPath;  // LOCPATH for it, empty for the system's own
    std::string missing;  // why there is none: localedef is missing (a test skips)
    std::string failed;   // why there is none otherwise (a test fails)
};

namespace detail {

inline bool LocaleLoads(const char* name) {
    locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!l) return false;
    freelocale(l);
    return true;
}

inline std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/bin:/usr/sbin:/bin:/sbin";
    size_t b = 0;
    while (b <= path.size()) {
        size_t e = path.find(':', b);
        if (e == std::string::npos) e = path.size();
        const std::string candidate = path.substr(b, e - b) + "/" + name;
        if (e > b && access(candidate.c_str(), X_OK) == 0) return candidate;
        b = e + 1;
    }
    return std::string();
}

// `source`: the locale's source as localedef names it ("tr_TR"); the locale is its UTF-8 form.
inline LocaleInfo MakeLocale(const std::string& source) {
    LocaleInfo info;
    const std::string name = source + ".UTF-8";
    const std::string folder = BuildDir() + "/test-locales";
    // Once a locale was made, the C library looks in that folder only (LOCPATH)
    // and keeps what it did not find there: this one is not asked for before it is made.
    const char* const locPath = std::getenv("LOCPATH");
    if ((!locPath || folder != locPath) && LocaleLoads(name.c_str())) {
        info.name = name;
        return info;
    }
    const std::string localedef = FindProgram("localedef");
    if (localedef.empty()) {
        info.missing = "the system has no " + name + " locale and no localedef to make one";
        return info;
    }
    const std::string made = folder + "/" + name;
    std::error_code ec;
    if (!std::filesystem::exists(made + "/LC_CTYPE", ec)) {
        // Tests run side by side: each makes its own copy and puts it in place whole.
        std::filesystem::create_directories(folder, ec);
        const std::string mine = made + ".part" + std::to_string(getpid());
        std::filesystem::remove_all(mine, ec);
        const std::string command = "'" + localedef + "' -i " + source + " -f UTF-8 '" + mine + "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        if (!std::filesystem::exists(mine + "/LC_CTYPE", ec)) {
            info.failed = "localedef made no " + name + " (status " + std::to_string(status) + ")";
            std::filesystem::remove_all(mine, ec);
            return info;
        }
        std::filesystem::rename(mine, made, ec);  // another test's copy may be there already
        std::filesystem::remove_all(mine, ec);
    }
    setenv("LOCPATH", folder.c_str(), 1);
    if (!LocaleLoads(name.c_str())) {
        info.failed = "the " + name + " made in " + folder + " does not load";
        return info;
    }
    info.name = name;
    info.locPath = folder;
    return info;
}

}  // namespace detail

// The locale of `source` ("de_DE"), made once a process.
inline const LocaleInfo& Locale(const std::string& source) {
    static std::mutex mutex;
    static std::map<std::string, LocaleInfo> made;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = made.find(source);
    if (it == made.end()) it = made.emplace(source, detail::MakeLocale(source)).first;
    return it->second;
}

inline const LocaleInfo& TurkishLocale() { return Locale("tr_TR"); }

// Puts the whole process under a locale (all categories, as a program
// started with LC_ALL does) and back to the one before.
class CLocaleScope {
public:
    explicit CLocaleScope(const LocaleInfo& info) {
        const char* before = setlocale(LC_ALL, nullptr);
        m_before = before ? before : "C";
        m_on = !info.name.empty() && setlocale(LC_ALL, info.name.c_str()) != nullptr;
    }
    ~CLocaleScope() { setlocale(LC_ALL, m_before.c_str()); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

    bool On() const { return m_on; }

private:
    std::string m_before;
    bool m_on = false;
};

// Puts the whole process under the Turkish locale and back to the one before.
class CTurkishLocaleScope : public CLocaleScope {
public:
    CTurkishLocaleScope() : CLocaleScope(TurkishLocale()) {}

    // The locale is in force and is Turkish indeed: "i" upper-cased is "İ"
    // (U+0130), so toupper() of the byte "i" has no byte to give but "i".
    bool On() const { return CLocaleScope::On() && std::towupper(L'i') == 0x130; }
};

}  // namespace testutil

// In a test: skips it with its reason where no Turkish locale can be had for
// want of localedef, fails where making one failed, and otherwise puts the
// test under it until the end of the scope.
#define LR_UNDER_TURKISH_LOCALE(scope)                                                         \
    if (!::testutil::TurkishLocale().missing.empty())                                          \
        GTEST_SKIP() << ::testutil::TurkishLocale().missing;                                   \
    ASSERT_TRUE(::testutil::TurkishLocale().failed.empty()) << ::testutil::TurkishLocale().failed; \
    ::testutil::CTurkishLocaleScope scope;                                                     \
    ASSERT_TRUE(scope.On()) << "the process is not under a Turkish locale"
