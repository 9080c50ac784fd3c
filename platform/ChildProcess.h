// CChildProcess: another program started without waiting for it (always with
// an argument list, never through a shell), whose end can be seen and which
// can be stopped. A small waiter thread reaps it, so it never stays behind as
// a zombie, whether or not anybody still holds the object; Stop() never hits
// another process that took over the number of one that has ended.
#pragma once
#include <memory>
#include <string>
#include <vector>

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess() = default;  // the program runs on; its waiter reaps it
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts `exe` with `args` in the folder `dir`; false (with `error`) when
    // it cannot be started. Forgets any program started before.
    bool Start(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
               std::string* error = nullptr);
    bool Started() const { return m_state != nullptr; }
    // The program has been started and has not yet ended.
    bool Running() const;
    // Ends the program (SIGKILL) when it still runs.
    void Stop();
    int Pid() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
