// A plain TCP client of the tests (POSIX sockets, loopback), so the server under
// test keeps running on the test's own thread: the test pumps Qt's events while
// it waits for replies. Also a free port for the server to listen on.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tcptest {

// A port nothing listens on now; 0 when none could be had.
inline int FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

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

    // Connects to `port` on the loopback; while nothing listens there yet (a
    // program still starting), tries again every 200 ms for `retryMs`.
    bool Connect(int port, int retryMs = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
        for (;;) {
            if (ConnectOnce(port)) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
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
        const bool ok = Await(text, timeoutMs);
        if (ok) m_in.erase(0, m_in.find(text) + text.size());
        return ok;
    }
    // The same, giving the bytes taken; on time-out a failure of the test that
    // says what came instead, and "".
    std::string Take(const std::string& text, int timeoutMs = 20000) {
        if (!Await(text, timeoutMs)) {
            ADD_FAILURE() << "no \"" << text << "\"; got \"" << m_in << "\"";
            return std::string();
        }
        const size_t end = m_in.find(text) + text.size();
        const std::string out = m_in.substr(0, end);
        m_in.erase(0, end);
        return out;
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
    bool ConnectOnce(int port) {
        Close();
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
    bool Await(const std::string& text, int timeoutMs) {
        return Pump(
            [&] {
                Read();
                return m_in.find(text) != std::string::npos;
            },
            timeoutMs);
    }

    int m_fd = -1;
    std::string m_in;
    bool m_closed = false;
};

// A client connected to `port` (a failure of the test when it could not connect).
inline std::unique_ptr<CTcpClient> Connected(int port) {
    auto c = std::make_unique<CTcpClient>();
    EXPECT_TRUE(c->Connect(port));
    return c;
}

}  // namespace tcptest
