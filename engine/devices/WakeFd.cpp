#include "engine/devices/WakeFd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

CWakeFd::CWakeFd() { m_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CWakeFd::~CWakeFd() {
    if (m_fd >= 0) close(m_fd);
}

void CWakeFd::Set() {
    if (m_fd < 0) return;
    uint64_t one = 1;
    // The counter only grows; a full counter is still readable, so a failed write loses nothing.
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void CWakeFd::Reset() {
    if (m_fd < 0) return;
    uint64_t value;
    [[maybe_unused]] ssize_t n = read(m_fd, &value, sizeof value);
}

bool CWakeFd::IsSet() const {
    if (m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}
