// A plain TCP client of the tests (POSIX sockets, loopback), so the server under
// test keeps running on the test's own thread: the test pumps Qt's events while
// it waits for replies.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tcptest {

// Runs Qt's events until `until` holds or `timeoutMs` passes.
inline bool Pump(const std::function<bool()>& until, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (until()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class CTcpClient {
public:
    CTcpClient() = default;
    ~CTcpClient() { Close(); }
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    bool Connect(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        return true;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // Sends all of `bytes`, pumping events while the socket is full.
    bool Send(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n > 0) {
                at += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                Read();
            } else {
                return false;
            }
        }
        return true;
    }
    // Reads what has arrived; false once the server has closed the connection.
    bool Read() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 0) {
                m_in.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) m_closed = true;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) m_closed = true;
            return !m_closed;
        }
    }
    // Waits until the bytes received hold `text`; takes everything up to its end.
    bool Expect(const std::string& text, int timeoutMs = 20000) {
        const bool ok = Pump(
            [&] {
                Read();
                return m_in.find(text) != std::string::npos;
            },
            timeoutMs);
        if (ok) m_in.erase(0, m_in.find(text) + text.size());
        return ok;
    }
    // Sends `request` and waits for any reply ending in CR; returns it.
    std::string Ask(const std::string& request, int timeoutMs = 20000) {
        m_in.clear();
        Send(request);
        Pump(
            [&] {
                Read();
                return !m_in.empty() && m_in.back() == '\r';
            },
            timeoutMs);
        std::string out;
        out.swap(m_in);
        return out;
    }
    bool WaitClosed(int timeoutMs = 20000) {
        return Pump(
            [&] {
                Read();
                return m_closed;
            },
            timeoutMs);
    }
    std::string& In() { return m_in; }
    bool Closed() const { return m_closed; }

private:
    int m_fd = -1;
    std::string m_in;
    bool m_closed = false;
};

}  // namespace tcptest
