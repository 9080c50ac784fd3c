// Simulated serial units on pseudo-terminals, for tests and the demo. Each unit
// owns a pseudo-terminal (posix_openpt): the engine opens its slave side as the
// unit's serial port (map "COMn" to DevicePath() with BindComPort), and the
// unit's thread answers on the master side.
//
// CSimSwitchUnit   the line-selection unit: "lines on", "lines off", "lines?";
//                  it can stay silent, answer garbage or stream bytes without CR.
// CSimContactUnit  the contact unit: status bytes sent on demand or played from
//                  a small script ("00 01 01 wait:200 02", hex bytes and pauses).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A pseudo-terminal whose slave side is set raw (no echo, no translation) and
// kept open by the simulator, so the engine may open and close it at will.
class CSimPty {
public:
    CSimPty() = default;
    ~CSimPty();
    CSimPty(const CSimPty&) = delete;
    CSimPty& operator=(const CSimPty&) = delete;

    bool Open();
    void Close();
    int MasterFd() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }
    bool Write(const void* data, size_t size);

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// A unit with a thread that reads what the engine writes.
class CSimSerialUnit {
public:
    CSimSerialUnit() = default;
    virtual ~CSimSerialUnit();
    CSimSerialUnit(const CSimSerialUnit&) = delete;
    CSimSerialUnit& operator=(const CSimSerialUnit&) = delete;

    // Opens the pseudo-terminal and starts the unit's thread.
    bool Start();
    // Stops the thread (derived classes call it first in their destructors).
    void Stop();
    const std::string& DevicePath() const { return m_pty.SlavePath(); }
    // Maps "COMn" to this unit through the setting "COMn" of the profile store.
    void BindComPort(int n) const;
    // Bytes to the engine.
    bool Send(const std::string& bytes);

protected:
    // Bytes from the engine, on the unit's thread.
    virtual void OnBytes(const std::string& bytes) = 0;
    // Called on the unit's thread about every TickMs() milliseconds.
    virtual void OnTick() {}
    virtual int TickMs() const { return 20; }
    bool Stopping() const { return m_stop.load(); }
    // Adds a byte from the engine to the command `line` being read. A CR ends the
    // line: true, with the line moved into `cmd` and `line` empty again. LF is passed over.
    static bool TakeLine(char c, std::string& line, std::string& cmd);

private:
    void ThreadMain();

    CSimPty m_pty;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

class CSimSwitchUnit : public CSimSerialUnit {
public:
    enum class Mode {
        Answer,   // "OK" to "lines on"/"lines off", "ON"/"OFF" to "lines?", "ERROR" otherwise
        Silent,   // no answer at all
        Garbage,  // the garbage bytes as the answer
        Stream,   // bytes without CR, sent on and on after each command
    };
    ~CSimSwitchUnit() override;

    void SetMode(Mode mode);
    // The bytes of a garbage answer (default "\x01?#\xFF\r\n").
    void SetGarbage(const std::string& bytes);
    // The raw bytes of the next answer only, in place of what the mode gives.
    void SetNextReply(const std::string& bytes);
    bool LinesOn() const;
    std::vector<std::string> Commands() const;
    bool WaitForCommands(size_t n, int timeoutMs) const;

protected:
    void OnBytes(const std::string& bytes) override;
    void OnTick() override;
    int TickMs() const override { return 2; }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    Mode m_mode = Mode::Answer;
    std::string m_garbage = std::string("\x01?#\xFF\r\n");
    std::string m_nextReply;
    bool m_hasNextReply = false;
    bool m_linesOn = false;
    bool m_streaming = false;
    std::string m_line;
    std::vector<std::string> m_commands;
};

class CSimContactUnit : public CSimSerialUnit {
public:
    ~CSimContactUnit() override;

    // One status byte now (bit 0 contact 1, bit 1 contact 2).
    bool SendStatus(uint8_t status) { return Send(std::string(1, static_cast<char>(status))); }
    // Plays a script on the unit's thread: hexadecimal bytes and "wait:ms" pauses,
    // separated by blanks. False when the script does not parse (nothing played).
    bool PlayScript(const std::string& script);
    // Whether the script has been played to its end.
    bool ScriptDone() const;
    // Bytes sent from scripts so far.
    size_t ScriptBytesSent() const;

protected:
    void OnBytes(const std::string&) override {}
    void OnTick() override;
    int TickMs() const override { return 2; }

private:
    struct Step {
        int byte;    // -1 for a pause
        int waitMs;
    };
    mutable std::mutex m_mutex;
    std::deque<Step> m_script;
    std::chrono::steady_clock::time_point m_resumeAt{};
    size_t m_sent = 0;
};
