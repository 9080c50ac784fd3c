/*
 * The handler and the notifier share only the file-static descriptor pair. The constructor sets
 * that pair up once, and the destructor tears it down after restoring default handling.
 */
#include "platform/qt/QuitSignals.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int g_fds[2] = {-1, -1};  // [0] written by the handler, [1] read on the UI thread
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int signo) {
    // The handler makes only an async-signal-safe write and restores errno, which write may
    // change, so the interrupted code sees no difference.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    if (g_fds[0] >= 0) (void)!write(g_fds[0], &byte, 1);
    errno = saved;
}

}  // namespace

CQuitSignals::CQuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    // A second object returns here with no notifier, so it never reports a signal and its
    // destructor does nothing.
    if (g_fds[0] >= 0) return;  // one per process
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        std::perror("socketpair");
        return;
    }
    m_pNotifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signo : kSignals) sigaction(signo, &sa, nullptr);
}

CQuitSignals::~CQuitSignals() {
    if (!m_pNotifier) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // Default handling is restored before the descriptors close, so a late signal is not written
    // to a closed socket.
    for (int signo : kSignals) sigaction(signo, &sa, nullptr);
    delete m_pNotifier;
    m_pNotifier = nullptr;
    close(g_fds[0]);
    close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

const char* CQuitSignals::SignalName(int signo) {
    switch (signo) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

void CQuitSignals::OnReadable() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = read(g_fds[1], bytes, sizeof bytes)) > 0) {
        // Each read keeps only the last byte of its chunk, so SIGINT then SIGTERM read together
        // report SIGTERM. Reading continues until the nonblocking socket is empty.
        const int signo = bytes[n - 1];
        // Only the first signal ends the program; later ones change nothing.
        if (m_nSignal != 0) continue;
        m_nSignal = signo;
        if (m_onSignal) m_onSignal(signo);
    }
}
