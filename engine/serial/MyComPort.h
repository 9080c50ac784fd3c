// One serial port of a unit (line-selection unit, contact unit, GSM modem):
// opened by its "COM%d" name at a baud rate given as text, 8 data bits, no
// parity, no flow control, raw bytes both ways. Reads wait with poll(); every
// time-out is multiplied by the serial time scale read when the port is opened
// (serial::TimeScale), so tests run the units' dialogues faster than real time.
//
// Texts go through the port as bytes: commands are ASCII, and answers come back
// as the bytes the unit sent (callers turn them into text for the logs).
//
// An object has no lock: it is used by one thread at a time (its owner guards it).
#pragma once
#include <termios.h>

#include <cstddef>
#include <string>

// The message texts of a port; the console has its own wording.
struct ComPortTexts {
    std::string openFailed;    // followed by the port name
    std::string cannotRead;    // current settings cannot be read
    std::string cannotWrite;   // new settings cannot be written
    static ComPortTexts Recorder();
    static ComPortTexts Console();
};

class CMyComPort {
public:
    CMyComPort();
    explicit CMyComPort(const ComPortTexts& texts);
    // Closes a port that is still open, without messages.
    virtual ~CMyComPort();
    CMyComPort(const CMyComPort&) = delete;
    CMyComPort& operator=(const CMyComPort&) = delete;

    // 1 when the port is open and set, else 0 (with a message box). A port whose
    // settings could not be read or written stays open until CloseCommPort.
    int OpenCommPort(const std::string& portName, const std::string& baudText);
    // Restores the settings found at opening, with DTR and RTS off, and closes.
    void CloseCommPort();
    bool IsOpen() const { return m_fd >= 0; }

    // 1: a byte was read; 0: none within seconds * 1000 + 10 ms; -1: read error
    // (a port that reports an error or a hang-up is given the whole time-out, so
    // a loop of reads never spins).
    int ReadByte(int seconds, unsigned char& out);
    bool WriteString(const std::string& text);
    bool WriteBuffer(const void* bytes, size_t count);

    // The next non-empty line ended by CR; LF and NUL bytes are skipped. Ends
    // with what was collected (and sets the time-out flag) when a byte does not
    // come within the per-byte time-out of ReadByte(seconds), or when the whole
    // line takes longer than that time-out plus 5 s (a unit that sends without
    // CR cannot hold the reader).
    std::string ReadLine(int seconds);
    // The same, but every CR ends the line, so the result may be empty.
    std::string ReadLineRaw(int seconds);
    // Whether the answer, in capitals, contains "OK".
    static bool IsAnswerOK(const std::string& answer);

    // The time-out flag of the last line read.
    bool TimedOut() const { return m_bTimeOut; }
    const std::string& DevicePath() const { return m_strDevice; }
    int BaudRate() const { return m_nBaudRate; }
    double TimeScale() const { return m_dTimeScale; }

    // The extra time a whole line may take beyond its per-byte time-out.
    static constexpr int kLineSlackMs = 5000;

private:
    int ReadByteMs(int timeoutMs, unsigned char& out);
    std::string ReadLineImpl(int seconds, bool raw);
    void CloseQuietly();

    ComPortTexts m_texts;
    struct termios m_saved {};   // settings found at opening
    bool m_bSavedValid = false;
    int m_fd = -1;               // the open port, or -1
    int m_nBaudRate = 0;
    bool m_bTimeOut = false;     // the last line read ended by a time-out
    double m_dTimeScale = 1.0;
    std::string m_strDevice;
};
