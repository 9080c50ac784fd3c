/*
 * Starts other programs through posix_spawnp with an explicit argument vector, and reads /proc for
 * the names of running programs and the program's own folder. Spawn is the one place a child is
 * created. Launch adds a detached waiter that reaps the child, and RunAndWait waits for the child
 * itself. Error texts come from sysreason.
 */
#include "platform/Process.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"

extern char** environ;

namespace proc {

bool Spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir, int& pid,
           std::string* error) {
    // argv holds pointers into the strings of `all`, so `all` must stay alive and unchanged until
    // posix_spawnp returns; argv[0] is the program as given.
    std::vector<std::string> all;
    all.push_back(exe);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with an empty signal mask, so signals blocked in the spawning thread are
    // not blocked in the new program; the mask takes effect only with POSIX_SPAWN_SETSIGMASK set.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t child = 0;
    // posix_spawnp searches PATH when `exe` has no slash, and it returns an error number instead
    // of setting errno.
    int rc = posix_spawnp(&child, exe.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error) *error = sysreason::Text(rc);  // quoted by the programs' Russian messages
        return false;
    }
    pid = child;
    return true;
}

namespace {

bool Spawn(const std::string& exe, const std::vector<std::string>& args, pid_t& pid, std::string* error) {
    int child = 0;
    // Qualified so the lookup reaches the overload that takes a folder; the plain name here finds
    // only this one.
    if (!proc::Spawn(exe, args, std::string(), child, error)) return false;
    pid = child;
    return true;
}

// Children started without waiting are reaped by a small detached waiter,
// so they never stay behind as zombies.
void ReapLater(pid_t pid) {
    // One detached thread per child. waitpid is retried after a signal interrupts it, and on any
    // other failure the thread just ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

bool Launch(const std::string& exe, const std::vector<std::string>& args, int* pid, std::string* error) {
    pid_t child = 0;
    if (!Spawn(exe, args, child, error)) return false;
    // The pid is only for reference: the waiter reaps the child, so the caller must not wait on
    // it.
    if (pid) *pid = child;
    ReapLater(child);
    return true;
}

int RunAndWait(const std::string& exe, const std::vector<std::string>& args) {
    pid_t child = 0;
    if (!Spawn(exe, args, child, nullptr)) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OpenInTextViewer(const std::string& file) {
    std::string viewer;
    // The environment wins over the setting, and an empty variable falls through to the setting.
    // The whole value is taken as one program name, not as a command line.
    if (const char* env = std::getenv("LR_TEXT_VIEWER")) viewer = env;
    if (viewer.empty()) viewer = GetProfileString(kSettingsSection, "TextViewer", "xdg-open");
    return Launch(viewer, {file});
}

const char* const kNoTextViewer =
    "Текстовый редактор не запускается: программа просмотра текста не настроена (TextViewer).\r\nФайл: ";

bool OpenInTextViewerOrTell(const std::string& file) {
    if (OpenInTextViewer(file)) return true;
    AfxMessageBox(kNoTextViewer + file, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

bool OpenWithDesktop(const std::string& target, std::string* error) {
    return Launch("xdg-open", {target}, nullptr, error);
}

std::vector<std::string> RunningProcessNames() {
    std::vector<std::string> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        // Only entries whose names are all digits are processes.
        if (!*n || std::strspn(n, "0123456789") != std::strlen(n)) continue;
        std::string base = std::string("/proc/") + n;
        char buf[PATH_MAX];
        // readlink writes no terminating NUL, so one byte is kept free for it. When the link
        // cannot be read, as is usual for another user's process, the short name in comm is used
        // instead.
        ssize_t len = readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
        std::string name;
        if (len > 0) {
            buf[len] = 0;
            name = buf;
            const std::string deleted = " (deleted)";
            if (txt::EndsWith(name, deleted)) name.resize(name.size() - deleted.size());
            size_t slash = name.rfind('/');
            if (slash != std::string::npos) name = name.substr(slash + 1);
        } else {
            std::ifstream comm(base + "/comm");
            std::getline(comm, name);
        }
        if (!name.empty()) out.push_back(name);
    }
    closedir(d);
    return out;
}

int CountProcesses(const std::string& fragment) {
    // File names on Linux are case-sensitive: "Dovrel" and "dovrel" are different programs.
    int n = 0;
    // A substring match: "dov" counts every name that holds it, and the calling program counts as
    // well when its own name matches.
    for (const auto& name : RunningProcessNames())
        if (name.find(fragment) != std::string::npos) ++n;
    return n;
}

std::string SelfExeDir() {
    char buf[PATH_MAX];
    ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (len <= 0) return "./";
    buf[len] = 0;
    std::string p = buf;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

}  // namespace proc
