#include "platform/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/Process.h"

struct CChildProcess::State {
    std::mutex mutex;
    int pid = 0;
    bool ended = false;  // set before the child is reaped, so its number is still ours while clear
};

bool CChildProcess::Start(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                          std::string* error) {
    m_state.reset();
    int pid = 0;
    if (!proc::Spawn(exe, args, dir, pid, error)) return false;
    auto state = std::make_shared<State>();
    state->pid = pid;
    m_state = state;
    std::thread([state] {
        // Wait for the end without reaping, mark it, then reap: a Stop() that
        // saw the flag clear has signalled a child that was still ours.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->ended = true;
        }
        int status = 0;
        while (waitpid(state->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool CChildProcess::Running() const {
    if (!m_state) return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return !m_state->ended;
}

void CChildProcess::Stop() {
    if (!m_state) return;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->ended) ::kill(m_state->pid, SIGKILL);
}

int CChildProcess::Pid() const { return m_state ? m_state->pid : 0; }
