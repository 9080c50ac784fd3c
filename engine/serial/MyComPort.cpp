/*
 * Opens a serial device as an exclusive, non-blocking raw port and gives timed byte and line reads
 * and a timed write. Every wait goes through poll with a steady-clock deadline, and read time-outs
 * are scaled by serial::TimeScale, taken when the port opens. The settings found at open are kept
 * and restored, with DTR and RTS lowered, by either close; the destructor closes without messages.
 */
#include "engine/serial/MyComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/serial/SerialPorts.h"
#include "platform/MessageService.h"
#include "platform/Text.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWriteTimeoutMs = 5000;

// Only these rates are known; any other makes OpenCommPort report that the settings cannot be
// written and return 0.
bool BaudConstant(int baud, speed_t& out) {
    switch (baud) {
    case 1200: out = B1200; return true;
    case 2400: out = B2400; return true;
    case 4800: out = B4800; return true;
    case 9600: out = B9600; return true;
    case 19200: out = B19200; return true;
    case 38400: out = B38400; return true;
    case 57600: out = B57600; return true;
    case 115200: out = B115200; return true;
    case 230400: out = B230400; return true;
    default: return false;
    }
}

// Never negative: a passed deadline gives 0, so poll returns at once instead of waiting without
// limit.
int MsUntil(SteadyClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// When shown, the first text is followed by the port name.
ComPortTexts ComPortTexts::Recorder() {
    return {"Ошибка открытия COM-порт ", "Установки СOM-порта не читаются", "Установки СOM-порта не записываются"};
}

ComPortTexts ComPortTexts::Console() {
    return {"Не могу открыть COM-порт ", "Не могу прочитать установки СOM-порта", "Не могу записать установки СOM-порта"};
}

CMyComPort::CMyComPort() : m_texts(ComPortTexts::Recorder()) {}

CMyComPort::CMyComPort(const ComPortTexts& texts) : m_texts(texts) {}

CMyComPort::~CMyComPort() { CloseQuietly(); }

// Returns 1 when open and set, 0 otherwise; an empty device path or another holder of the flock
// lock counts as an open failure.
int CMyComPort::OpenCommPort(const std::string& portName, const std::string& baudText) {
    if (m_fd >= 0) {
        AfxMessageBox("OpenCommPort: COM порт уже открыт!!!");
        return 0;
    }
    m_dTimeScale = serial::TimeScale();
    m_strDevice = serial::DevicePathFor(portName);
    int fd = -1;
    if (!m_strDevice.empty()) fd = open(m_strDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another program holds the port: it is not shared.
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        AfxMessageBox(m_texts.openFailed + portName, MB_ICONERROR);
        return 0;
    }
    m_fd = fd;
    ioctl(m_fd, TIOCEXCL);  // refused for some devices; the lock above is what counts
    m_nBaudRate = txt::Atoi(baudText);
    std::this_thread::sleep_for(std::chrono::milliseconds(serial::ScaleMs(100, m_dTimeScale)));

    struct termios t {};
    if (tcgetattr(m_fd, &t) != 0) {
        AfxMessageBox(m_texts.cannotRead);
        return 0;
    }
    // The settings as found, restored by CloseCommPort and CloseQuietly.
    m_saved = t;
    m_bSavedValid = true;

    speed_t speed;
    bool ok = BaudConstant(m_nBaudRate, speed);
    if (ok) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        // 8 data bits, no parity; the stop bits stay as they were.
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CRTSCTS);
        t.c_cflag |= CS8 | CREAD | CLOCAL;
        // No software flow control, no translation or replacement of bytes.
        t.c_iflag &= ~(IXON | IXOFF | IXANY | IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK);
        t.c_iflag |= IGNPAR;
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // With both zero a read returns at once with what is there; all waiting is done by poll in
        // ReadByteMs.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ok = tcsetattr(m_fd, TCSANOW, &t) == 0;
    }
    if (!ok) {
        AfxMessageBox(m_texts.cannotWrite, MB_ICONERROR);
        return 0;
    }
    // DTR and RTS on; a pseudo-terminal has no modem lines and refuses this.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(m_fd, TIOCMBIS, &lines);
    return 1;
}

void CMyComPort::CloseCommPort() {
    if (m_fd < 0) {
        AfxMessageBox("CloseCommPort: COM порт не был открыт!!!");
        return;
    }
    // The lines are lowered and the settings restored only when they were read at open.
    if (m_bSavedValid) {
        int lines = TIOCM_DTR | TIOCM_RTS;
        ioctl(m_fd, TIOCMBIC, &lines);
        tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    int rc = close(m_fd);
    // The descriptor is released even when close reports an error.
    m_fd = -1;
    m_bSavedValid = false;
    if (rc != 0 && errno != EINTR) AfxMessageBox("Ошибка закрытия COM-порта");
}

void CMyComPort::CloseQuietly() {
    if (m_fd < 0) return;
    if (m_bSavedValid) {
        int lines = TIOCM_DTR | TIOCM_RTS;
        ioctl(m_fd, TIOCMBIC, &lines);
        tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    close(m_fd);
    m_fd = -1;
    m_bSavedValid = false;
}

// Returns 1 with a byte in `out`, 0 on a time-out, and -1 without a port or on an error; an
// interrupted poll or read retries within the same deadline.
int CMyComPort::ReadByteMs(int timeoutMs, unsigned char& out) {
    if (m_fd < 0) return -1;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        struct pollfd p {m_fd, POLLIN, 0};
        int left = MsUntil(deadline);
        int rc = poll(&p, 1, left);
        if (rc < 0) {
            if (errno == EINTR) continue;
            std::this_thread::sleep_until(deadline);
            return -1;
        }
        if (rc == 0) return 0;
        if (p.revents & POLLIN) {
            ssize_t n = read(m_fd, &out, 1);
            if (n == 1) return 1;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        }
        // An error or a hang-up: wait out the time-out so that callers that read
        // in a loop do not spin, and report the error.
        std::this_thread::sleep_until(deadline);
        return -1;
    }
}

int CMyComPort::ReadByte(int seconds, unsigned char& out) {
    // One second becomes 1010 ms before scaling, so a time-out of 0 s still waits 10 ms.
    return ReadByteMs(serial::ScaleMs(seconds * 1000LL + 10, m_dTimeScale), out);
}

// One 5 s deadline covers the whole buffer: partial writes go on where they stopped, a full output
// buffer waits for POLLOUT within what is left, and any other error or the deadline gives false.
// An empty buffer gives true at once.
bool CMyComPort::WriteBuffer(const void* bytes, size_t count) {
    if (m_fd < 0) return false;
    const char* p = static_cast<const char*>(bytes);
    size_t off = 0;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    while (off < count) {
        ssize_t n = write(m_fd, p + off, count - off);
        if (n > 0) {
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd pf {m_fd, POLLOUT, 0};
            int left = MsUntil(deadline);
            if (left <= 0) return false;
            if (poll(&pf, 1, left) < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool CMyComPort::WriteString(const std::string& text) { return WriteBuffer(text.data(), text.size()); }

// Each byte waits seconds*1000+10 ms and the whole line that plus kLineSlackMs, both scaled, each
// wait cut to what is left. LF and NUL are dropped and CR ends the line; without raw an empty line
// is skipped, so for "\r\nOK\r\n" ReadLine gives "OK" while ReadLineRaw gives "" at the first CR.
// On a time-out or read error m_bTimeOut is set and the bytes read so far are returned.
std::string CMyComPort::ReadLineImpl(int seconds, bool raw) {
    m_bTimeOut = false;
    std::string line;
    const long long perByte = seconds * 1000LL + 10;
    const int perByteMs = serial::ScaleMs(perByte, m_dTimeScale);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(serial::ScaleMs(perByte + kLineSlackMs, m_dTimeScale));
    for (;;) {
        int wait = perByteMs;
        int left = MsUntil(deadline);
        if (left < wait) wait = left;
        unsigned char b = 0;
        if (wait <= 0 || ReadByteMs(wait, b) != 1) {
            m_bTimeOut = true;
            return line;
        }
        if (b == '\n' || b == 0) continue;
        if (b == '\r') {
            if (raw || !line.empty()) return line;
            continue;
        }
        line.push_back(static_cast<char>(b));
    }
}

std::string CMyComPort::ReadLine(int seconds) { return ReadLineImpl(seconds, false); }

std::string CMyComPort::ReadLineRaw(int seconds) { return ReadLineImpl(seconds, true); }

// The answer is upper-cased first, so "ok" passes, and "OK" anywhere in it counts.
bool CMyComPort::IsAnswerOK(const std::string& answer) { return txt::Find(txt::MakeUpper(answer), "OK") >= 0; }
