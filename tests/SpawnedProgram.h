// Starting the programs under test (Dovrel, Brenvik, Palomir, their tools) as
// child processes, giving them commands through their control folders, reading
// the state files they write there, and waiting for them to end.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestUtil.h"

extern char** environ;

namespace testutil {

// How a run's output file is opened: emptied, or added to, so that a program
// started again on the same file keeps what its earlier run wrote.
enum class OutputMode { Truncate, Append };

// A child process with this process's environment plus `env` (which wins over
// the inherited values; LR_AUTOQUIT_MS is never inherited); stdout and stderr go
// to the file `output`. The child's id, or -1 when it could not be started.
inline pid_t Spawn(const std::string& exe, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& output,
                   OutputMode mode = OutputMode::Truncate) {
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

    const int flags = O_WRONLY | O_CREAT | (mode == OutputMode::Append ? O_APPEND : O_TRUNC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), flags, 0644);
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

// A copy of the program `exe` in `folder`, named `name` and this process's id,
// so that the program's one-instance check counts only the copies this test
// starts. The id has seven digits always: the check counts the programs whose
// name holds its own, and "tlrec123" would hold "tlrec12" of another test. The
// copy's path.
inline std::string CopyProgram(const std::string& exe, const std::string& folder, const std::string& name) {
    char id[16];
    std::snprintf(id, sizeof id, "%07d", static_cast<int>(getpid()));
    const std::string copy = folder + "/" + name + id;
    std::filesystem::copy_file(exe, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
}

// Gives a program `command` through its control folder `controlDir`, in the
// file `file` there: written beside it first and renamed, so the program never
// reads half a command.
inline void ControlCommand(const std::string& controlDir, const std::string& command,
                           const std::string& file = "command") {
    WriteFile(controlDir + "/" + file + ".tmp", command + "\n");
    std::filesystem::rename(controlDir + "/" + file + ".tmp", controlDir + "/" + file);
}


// The lines "name<TAB>value" of a state file a program writes, in order; lines
// without a tab are passed over.
inline std::vector<std::pair<std::string, std::string>> ReadStateLines(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(ReadFile(file));
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return out;
}

// The same by name; the last line of a name wins.
inline std::map<std::string, std::string> ReadState(const std::string& file) {
    std::map<std::string, std::string> out;
    for (auto& [name, value] : ReadStateLines(file)) out[name] = std::move(value);
    return out;
}

// Gives a program `command` through its control folder (in `file`, as
// ControlCommand) and waits (looking every `pollMs`) for its answer: the
// program carries the command out, writes its state files and the answer
// file `answerFile` ("command", "result" and "why" lines) and only then removes
// the command. The answer's lines by name once it names this command and the
// command is gone; empty on time-out.
inline std::map<std::string, std::string> AnsweredCommand(const std::string& controlDir, const std::string& command,
                                                          int timeoutMs, int pollMs = 20,
                                                          const std::string& file = "command",
                                                          const std::string& answerFile = "answer") {
    const std::string answerPath = controlDir + "/" + answerFile;
    std::filesystem::remove(answerPath);
    ControlCommand(controlDir, command, file);
    std::map<std::string, std::string> answer;
    const bool answered = WaitUntil(
        [&] {
            if (std::filesystem::exists(controlDir + "/" + file)) return false;
            answer = ReadState(answerPath);
            return answer["command"] == command;
        },
        timeoutMs, pollMs);
    if (!answered) answer.clear();
    return answer;
}

// One program under test: its executable and environment, and the process of
// its current run. A run still going when the object goes is killed, so a
// failed test leaves no program behind.
class SpawnedProgram {
public:
    SpawnedProgram() = default;
    // `mode` opens every run's output file; WaitExit looks every `pollMs`.
    SpawnedProgram(std::string exe, std::map<std::string, std::string> env,
                   OutputMode mode = OutputMode::Truncate, int pollMs = 20)
        : m_exe(std::move(exe)), m_env(std::move(env)), m_mode(mode), m_pollMs(pollMs) {}
    ~SpawnedProgram() { Kill(); }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;
    SpawnedProgram(SpawnedProgram&& other) noexcept { *this = std::move(other); }
    SpawnedProgram& operator=(SpawnedProgram&& other) noexcept {
        if (this != &other) {
            Kill();
            m_exe = std::move(other.m_exe);
            m_env = std::move(other.m_env);
            m_output = std::move(other.m_output);
            m_mode = other.m_mode;
            m_pollMs = other.m_pollMs;
            m_pid = std::exchange(other.m_pid, -1);
        }
        return *this;
    }

    // Sets a variable of the environment of the runs started from now on; an
    // empty value removes it.
    void SetEnv(const std::string& name, const std::string& value) {
        if (value.empty()) m_env.erase(name);
        else m_env[name] = value;
    }
    // Starts a run with `args`, its stdout and stderr going to `output`; false
    // when it could not be started.
    bool Start(const std::vector<std::string>& args, const std::string& output) {
        Kill();
        m_output = output;
        m_pid = Spawn(m_exe, args, m_env, output, m_mode);
        return m_pid > 0;
    }
    // Waits for the run to end: its exit code, -2 when it did not exit
    // normally, -1 on time-out (it is then killed), -3 when none was started.
    int WaitExit(int timeoutMs) {
        if (m_pid <= 0) return -3;
        const int status = testutil::WaitExit(m_pid, timeoutMs, m_pollMs);
        m_pid = -1;
        return status;
    }
    // A whole run, started and waited for: as WaitExit.
    int Run(const std::vector<std::string>& args, const std::string& output, int timeoutMs) {
        return Start(args, output) ? WaitExit(timeoutMs) : -3;
    }
    // Ends the run (SIGKILL) and reaps it; nothing when none goes on.
    void Kill() {
        KillChild(m_pid);
        m_pid = -1;
    }
    // kill() of the run with `signal` (0 asks only whether it is there); -1 when none was started.
    int Signal(int signal) const { return m_pid > 0 ? kill(m_pid, signal) : -1; }
    // A run started and not yet waited for (perhaps ended already, not yet reaped).
    bool Started() const { return m_pid > 0; }
    // The run still going: a run that has ended is reaped, and no longer counts as started.
    bool Running() {
        if (m_pid <= 0) return false;
        if (waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
        m_pid = -1;
        return false;
    }
    pid_t Pid() const { return m_pid; }
    // What the last run wrote.
    std::string Output() const { return ReadFile(m_output); }

private:
    std::string m_exe;
    std::map<std::string, std::string> m_env;
    std::string m_output;
    OutputMode m_mode = OutputMode::Truncate;
    int m_pollMs = 20;
    pid_t m_pid = -1;
};

}  // namespace testutil
