// Starting a program under test (Dovrel, its tools) as a child process, giving
// Dovrel commands through its control folder, and waiting for the child to end.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"

extern char** environ;

namespace testutil {

// A child process with this process's environment plus `env` (which wins over
// the inherited values; LR_AUTOQUIT_MS is never inherited); stdout and stderr go
// to the file `output`. The child's id, or -1 when it could not be started.
inline pid_t Spawn(const std::string& exe, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& output) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name) && name != "LR_AUTOQUIT_MS") envText.push_back(entry);
    }
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{exe};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argText) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a child to end (looking every `pollMs`); its exit code, -2 when it
// did not exit normally, or -1 on time-out (the child is then killed).
inline int WaitExit(pid_t pid, int timeoutMs, int pollMs = 20) {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs, pollMs);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Ends a child that may still run (SIGKILL) and reaps it; nothing for pid <= 0.
inline void KillChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Gives Dovrel `command` through its control folder `controlDir`: written
// beside it first and renamed, so the program never reads half a command.
inline void ControlCommand(const std::string& controlDir, const std::string& command) {
    WriteFile(controlDir + "/command.tmp", command + "\n");
    std::filesystem::rename(controlDir + "/command.tmp", controlDir + "/command");
}

}  // namespace testutil
