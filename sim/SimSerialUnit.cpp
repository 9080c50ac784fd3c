/*
 * Runs the pseudo-terminal side of the simulated serial units. CSimPty opens a master/slave pair
 * and holds the slave open in raw mode. CSimSerialUnit::Start opens that pair and a wake pipe,
 * then starts a thread that polls the master, hands each read to OnBytes and calls OnTick after
 * every poll. Stop sets the stop flag, writes to the wake pipe so the poll returns at once, joins,
 * and closes the pipe and the terminal. The switch unit parses CR-ended commands under its mutex
 * and sends replies after unlocking; the contact unit emits queued script bytes from OnTick.
 */
#include "sim/SimSerialUnit.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Settings.h"
#include "platform/Text.h"

// ---- CSimPty ----

CSimPty::~CSimPty() { Close(); }

bool CSimPty::Open() {
    // Closing first means a reopen releases the previous pair instead of leaking its descriptors.
    Close();
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return false;
    char name[128] = {};
    // The slave can be opened only after grantpt and unlockpt succeed; ptsname_r writes the
    // slave's path into the 128-byte buffer.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
        Close();
        return false;
    }
    m_slavePath = name;
    // The simulator holds its own descriptor on the slave, so the terminal stays usable between
    // the engine's opens and closes.
    m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        Close();
        return false;
    }
    // Raw mode turns off echo and CR/LF translation, so the master sees the engine's bytes
    // unchanged; if tcgetattr fails the defaults stay.
    struct termios t {};
    if (tcgetattr(m_slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(m_slave, TCSANOW, &t);
    }
    return true;
}

void CSimPty::Close() {
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
    m_slave = m_master = -1;
}

// Loops until every byte is written, because write may accept only part of the data; EINTR
// retries, and any other error returns false, possibly after part of the data went out.
bool CSimPty::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(m_master, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- CSimSerialUnit ----

CSimSerialUnit::~CSimSerialUnit() { Stop(); }

bool CSimSerialUnit::Start() {
    // A second Start while the thread runs does nothing and reports success.
    if (m_thread.joinable()) return true;
    if (!m_pty.Open()) return false;
    // If the pipe fails, the terminal stays open until Stop or the destructor closes it.
    if (pipe2(m_wake, O_CLOEXEC) != 0) return false;
    m_stop = false;
    m_thread = std::thread(&CSimSerialUnit::ThreadMain, this);
    return true;
}

void CSimSerialUnit::Stop() {
    if (m_thread.joinable()) {
        m_stop = true;
        char c = 1;
        // The wake byte ends the poll at once instead of after up to TickMs() milliseconds.
        [[maybe_unused]] ssize_t w = write(m_wake[1], &c, 1);
        m_thread.join();
    }
    // Resetting both pipe ends to -1 lets a later Start create a fresh pipe and makes a repeated
    // Stop harmless.
    for (int& fd : m_wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    m_pty.Close();
}

void CSimSerialUnit::BindComPort(int n) const {
    // Stores the slave path under the key "COMn" in the settings section, so a port opened as COMn
    // reaches this unit.
    WriteProfileString(kSettingsSection, txt::Format("COM%d", n), DevicePath());
}

bool CSimSerialUnit::Send(const std::string& bytes) { return m_pty.Write(bytes.data(), bytes.size()); }

// Example: the bytes "lines?\r\n" build "lines?"; the CR returns true with cmd "lines?", and the
// LF is dropped. An input ended by LF alone never completes a line.
bool CSimSerialUnit::TakeLine(char c, std::string& line, std::string& cmd) {
    if (c == '\n') return false;
    if (c != '\r') {
        line.push_back(c);
        return false;
    }
    cmd = line;
    line.clear();
    return true;
}

void CSimSerialUnit::ThreadMain() {
    char buf[512];
    while (!m_stop) {
        struct pollfd p[2] = {{m_pty.MasterFd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The poll can return early when bytes or the wake byte arrive, so OnTick may run more
        // often than every TickMs() milliseconds.
        int rc = poll(p, 2, TickMs());
        // Checked straight after poll so the wake byte from Stop ends the loop before any further
        // read or tick.
        if (m_stop) break;
        if (rc > 0 && (p[0].revents & POLLIN)) {
            ssize_t n = read(m_pty.MasterFd(), buf, sizeof buf);
            // A read takes at most 512 bytes and may split a command anywhere, which is why
            // partial lines are kept between calls.
            if (n > 0) OnBytes(std::string(buf, static_cast<size_t>(n)));
        }
        OnTick();
    }
}

// ---- CSimSwitchUnit ----

CSimSwitchUnit::~CSimSwitchUnit() { Stop(); }

void CSimSwitchUnit::SetMode(Mode mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    // Any stream started in Stream mode stops when the mode changes.
    m_streaming = false;
}

void CSimSwitchUnit::SetGarbage(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_garbage = bytes;
}

void CSimSwitchUnit::SetNextReply(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextReply = bytes;
    // The reply is one-shot: OnBytes clears the flag when it uses the reply.
    m_hasNextReply = true;
}

bool CSimSwitchUnit::LinesOn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linesOn;
}

std::vector<std::string> CSimSwitchUnit::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

bool CSimSwitchUnit::WaitForCommands(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns false when the timeout passes with fewer than n commands recorded.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_commands.size() >= n; });
}

void CSimSwitchUnit::OnBytes(const std::string& bytes) {
    // Replies are collected under the lock and sent after it is released, so the mutex is never
    // held during the pseudo-terminal write.
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (char c : bytes) {
            std::string cmd;
            if (!TakeLine(c, m_line, cmd)) continue;
            // Every command is recorded and updates the lines state, whatever the mode and even
            // when a one-shot reply answers it.
            m_commands.push_back(cmd);
            if (cmd == "lines on") m_linesOn = true;
            if (cmd == "lines off") m_linesOn = false;
            // The one-shot reply replaces the mode's answer, even in Silent mode.
            if (m_hasNextReply) {
                m_hasNextReply = false;
                reply += m_nextReply;
                continue;
            }
            switch (m_mode) {
            case Mode::Answer:
                if (cmd == "lines on" || cmd == "lines off")
                    reply += "OK\r\n";
                else if (cmd == "lines?")
                    reply += m_linesOn ? "ON\r\n" : "OFF\r\n";
                else
                    reply += "ERROR\r\n";
                break;
            case Mode::Silent:
                break;
            case Mode::Garbage:
                reply += m_garbage;
                break;
            case Mode::Stream:
                // Once set, OnTick sends "x" every tick until SetMode is called.
                m_streaming = true;
                break;
            }
        }
    }
    // Wakes WaitForCommands callers after new commands have been recorded.
    m_cv.notify_all();
    if (!reply.empty()) Send(reply);
}

void CSimSwitchUnit::OnTick() {
    bool stream;
    {
        // Only the flag is copied under the lock; the byte is sent without it.
        std::lock_guard<std::mutex> lock(m_mutex);
        stream = m_streaming;
    }
    if (stream) Send("x");
}

// ---- CSimContactUnit ----

CSimContactUnit::~CSimContactUnit() { Stop(); }

bool CSimContactUnit::PlayScript(const std::string& script) {
    // The whole script is parsed into a local queue first, so a bad token returns false with
    // nothing queued. Example: "00 01 wait:200 02" gives the steps (0), (1), a 200 ms pause, then
    // (2). A valid script is appended after any steps still queued.
    std::deque<Step> steps;
    for (const std::string& raw : txt::Split(script, ' ')) {
        std::string tok = txt::Trim(raw);
        if (tok.empty()) continue;
        if (txt::StartsWith(tok, "wait:")) {
            std::string ms = tok.substr(5);
            // "wait:" must be followed by at least one digit and nothing else; "wait:" alone or
            // "wait:2s" fails the whole script.
            if (ms.empty() || ms.find_first_not_of("0123456789") != std::string::npos) return false;
            steps.push_back({-1, txt::Atoi(ms)});
            continue;
        }
        char* end = nullptr;
        long v = std::strtol(tok.c_str(), &end, 16);
        // A token must be one or two hex digits: "1FF" is too long, "-1" parses but is negative,
        // and "0x" stops at the x, so each is rejected.
        if (tok.size() > 2 || *end != '\0' || v < 0 || v > 255) return false;
        steps.push_back({static_cast<int>(v), 0});
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Step& s : steps) m_script.push_back(s);
    return true;
}

bool CSimContactUnit::ScriptDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script.empty();
}

size_t CSimContactUnit::ScriptBytesSent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

// Sends queued bytes back to back until it meets a pause. A pause sets the resume time and stops
// this tick; later ticks send nothing until that time is reached. The default resume time lets the
// first script start at once. Sends happen while the mutex is held.
void CSimContactUnit::OnTick() {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto now = std::chrono::steady_clock::now();
    while (!m_script.empty() && now >= m_resumeAt) {
        Step s = m_script.front();
        m_script.pop_front();
        if (s.byte < 0) {
            m_resumeAt = now + std::chrono::milliseconds(s.waitMs);
            break;
        }
        std::string b(1, static_cast<char>(s.byte));
        Send(b);
        ++m_sent;
    }
}
