// Small helpers shared by the test programs.
#pragma once
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace testutil {

// While a WaitStop is in scope, every WaitUntil of its thread ends at once,
// false, when `check` gives a reason (a text that is not empty): a test whose
// rig broke down under it (a device its program gave up) says why at once
// instead of waiting out its time. `check` runs at most every 50 ms; its first
// reason is kept (Reason) and handed to `onStop`, once. Stops nest: the inner
// one is asked first.
class WaitStop {
public:
    explicit WaitStop(std::function<std::string()> check, std::function<void(const std::string&)> onStop = {})
        : m_check(std::move(check)), m_onStop(std::move(onStop)), m_outer(Top()) {
        Top() = this;
    }
    ~WaitStop() { Top() = m_outer; }
    WaitStop(const WaitStop&) = delete;
    WaitStop& operator=(const WaitStop&) = delete;

    const std::string& Reason() const { return m_reason; }
    // Whether a stop in scope on this thread has a reason now.
    static bool Stopped() {
        for (WaitStop* s = Top(); s; s = s->m_outer)
            if (!s->Ask().empty()) return true;
        return false;
    }

private:
    static WaitStop*& Top() {
        static thread_local WaitStop* top = nullptr;
        return top;
    }
    const std::string& Ask() {
        const auto now = std::chrono::steady_clock::now();
        if (!m_reason.empty() || now - m_asked < std::chrono::milliseconds(50)) return m_reason;
        m_asked = now;
        m_reason = m_check();
        if (!m_reason.empty() && m_onStop) m_onStop(m_reason);
        return m_reason;
    }
    std::function<std::string()> m_check;
    std::function<void(const std::string&)> m_onStop;
    WaitStop* m_outer;
    std::string m_reason;
    std::chrono::steady_clock::time_point m_asked{};
};

// Waits until `pred` holds (checked every `pollMs`, with `idle` run before each
// check); false when it still does not hold after `timeoutMs`, or at once when
// a WaitStop in scope has a reason.
template <class Pred, class Idle>
bool WaitUntil(Pred pred, int timeoutMs, Idle idle, int pollMs = 2) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        idle();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > deadline || WaitStop::Stopped()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs, int pollMs = 2) {
    return WaitUntil(pred, timeoutMs, [] {}, pollMs);
}

// A fresh folder under the system's temporary folder (or under `under`, made
// when missing), removed with its contents.
class TempDir {
public:
    TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}
    explicit TempDir(const std::string& under) {
        std::error_code ec;
        std::filesystem::create_directories(under, ec);
        std::string tmpl = (std::filesystem::path(under) / "lrtest.XXXXXX").string();
        char* p = mkdtemp(tmpl.data());
        m_path = p ? p : "";
    }
    ~TempDir() {
        std::error_code ec;
        // Read-only files left by a test are removed too.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    // The folder with a trailing "/".
    std::string Root() const { return m_path + "/"; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// The whole file, read into a string sized once from the file's length (a
// string grown while reading a file of megabytes is allocated and copied again
// at each step, and under AddressSanitizer each of those large blocks is a
// mapping of its own); a file that grows meanwhile, or one whose length
// says nothing ("/proc"), is read on to its end all the same.
inline std::string ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::string out;
    std::error_code ec;
    const auto size = std::filesystem::file_size(p, ec);
    out.resize(ec ? 0 : static_cast<size_t>(size));
    size_t have = 0;
    while (in) {
        if (have == out.size()) {
            if (in.peek() == std::char_traits<char>::eof()) break;
            out.resize(out.size() + 65536);
        }
        in.read(&out[have], static_cast<std::streamsize>(out.size() - have));
        have += static_cast<size_t>(in.gcount());
    }
    out.resize(have);
    return out;
}

inline void WriteFile(const std::string& p, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// The project's source folder: $LR_SOURCE_DIR, or the folder the test was built from.
inline std::string SourceDir() {
    if (const char* e = std::getenv("LR_SOURCE_DIR"); e && *e) return e;
#ifdef LR_SOURCE_DIR_BUILTIN
    return LR_SOURCE_DIR_BUILTIN;
#else
    return ".";
#endif
}

// The build folder the test was built in (the current folder when unknown).
inline std::string BuildDir() {
#ifdef LR_BUILD_DIR_BUILTIN
    return LR_BUILD_DIR_BUILTIN;
#else
    return std::filesystem::current_path().string();
#endif
}

// A folder of the reference data kept in the repository (tests/data/<sub>):
// $envVar instead when it is set, so the same tests can run on another set.
inline std::string TestDataDir(const char* envVar, const std::string& sub) {
    if (const char* e = std::getenv(envVar); e && *e) return e;
    return SourceDir() + "/tests/data/" + sub;
}

}  // namespace testutil
