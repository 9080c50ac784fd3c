#include "engine/devices/UsbIF.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/devices/UsbFrames.h"
#include "platform/Settings.h"
#include "platform/Text.h"

const char* const kRecorderClassGuid = "{DDA31245-1BFC-4225-B2B8-EAAAB2E390B6}";
const char* const kReadPipeName = "PIPE00";
const char* const kWritePipeName = "PIPE01";

namespace {

// The device layer keeps only a few output frames in flight, as the device's own
// buffer does: a device that stops taking frames makes the next write wait.
constexpr int kPipeSendBuffer = 1;  // the kernel raises it to its minimum (about four frames)
constexpr int kMaxFramesPerRead = 64;

std::string ParentOf(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

std::string NameOf(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Runs `op` with a socket address for `path`. A path too long for sun_path is
// reached through the folder's descriptor in /proc/self/fd, which the kernel
// resolves like the folder itself.
template <class Op>
int WithSocketAddress(const std::string& path, Op op) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() < sizeof(addr.sun_path)) {
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        return op(addr);
    }
    int dirFd = open(ParentOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return -1;
    std::string shortPath = "/proc/self/fd/" + std::to_string(dirFd) + "/" + NameOf(path);
    int result = -1;
    if (shortPath.size() < sizeof(addr.sun_path)) {
        std::memcpy(addr.sun_path, shortPath.c_str(), shortPath.size() + 1);
        result = op(addr);
    }
    int saved = errno;
    close(dirFd);
    errno = saved;
    return result;
}

// Milliseconds left until `deadline`, at least 0; a part of a millisecond counts
// whole, so that a wait never ends before its deadline.
int MsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class WaitResult { Ready, TimedOut, Cancelled, Broken };

// Waits for `events` on `fd` until the deadline or the cancel descriptor.
WaitResult WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline, int cancelFd) {
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        int n = poll(p, cancelFd >= 0 ? 2 : 1, MsLeft(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Broken;
        }
        if (cancelFd >= 0 && (p[1].revents & POLLIN)) return WaitResult::Cancelled;
        if (n == 0) return WaitResult::TimedOut;
        if (p[0].revents & events) return WaitResult::Ready;
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return WaitResult::Broken;
    }
}

}  // namespace

CUsbIF::CUsbIF() : m_strGuid(kRecorderClassGuid) { std::memset(m_DevicePath, 0, sizeof m_DevicePath); }

CUsbIF::~CUsbIF() = default;

void CUsbIF::SetGuid(const std::string& guid) { m_strGuid = guid; }

std::string CUsbIF::InterfaceFolder() const {
    if (!m_strFolder.empty()) return m_strFolder;
    if (const char* env = std::getenv("LR_USBREC_DIR"); env && *env) return env;
    std::string setting = txt::Trim(GetProfileString(kSettingsSection, "USBREC_DIR", ""));
    if (!setting.empty()) return setting;
    return "/run/usbrec/" + m_strGuid;
}

int CUsbIF::FindDevices() {
    std::memset(m_DevicePath, 0, sizeof m_DevicePath);
    const std::string folder = InterfaceFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int c = txt::CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });

    // One interface per sorted entry. An entry that is not a device folder is
    // skipped without leaving its slot empty, so later devices stay reachable.
    int stored = 0;
    for (const std::string& name : names) {
        if (stored >= kPathSlots) break;
        if (name.size() > static_cast<size_t>(kMaxPathLength)) continue;
        struct stat st;
        if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::memcpy(m_DevicePath[stored], name.c_str(), name.size() + 1);
        ++stored;
    }
    return stored > 0 ? 1 : 0;
}

const char* CUsbIF::DevicePath(int slot) const {
    if (slot < 0 || slot >= kPathSlots) return "";
    return m_DevicePath[slot];
}

int CUsbIF::DeviceCount() const {
    int n = 0;
    while (n < kPathSlots && m_DevicePath[n][0] != '\0') ++n;
    return n;
}

PipeHandle CUsbIF::OpenPipe(const std::string& pipeName, int slot) const {
    const char* device = DevicePath(slot);
    if (*device == '\0') return kInvalidPipe;
    return ConnectSeqPacket(InterfaceFolder() + "/" + device + "/" + pipeName);
}

void CUsbIF::ClosePipe(PipeHandle& pipe) {
    if (pipe != kInvalidPipe) close(pipe);
    pipe = kInvalidPipe;
}

int ConnectSeqPacket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc = WithSocketAddress(path, [fd](const sockaddr_un& addr) {
        return connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    });
    if (rc != 0) {
        close(fd);
        return -1;
    }
    int sendBuffer = kPipeSendBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    return fd;
}

int ListenSeqPacket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    unlink(path.c_str());
    int rc = WithSocketAddress(path, [fd](const sockaddr_un& addr) {
        return bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    });
    if (rc != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TransferResult ReadFrames(PipeHandle pipe, unsigned char* buffer, int maxFrames, int timeoutMs, int cancelFd,
                          int& frames) {
    frames = 0;
    if (pipe == kInvalidPipe || maxFrames < 1) return TransferResult::Failed;
    if (maxFrames > kMaxFramesPerRead) maxFrames = kMaxFramesPerRead;
    mmsghdr msgs[kMaxFramesPerRead];
    iovec iov[kMaxFramesPerRead];
    std::memset(msgs, 0, sizeof(mmsghdr) * static_cast<size_t>(maxFrames));
    for (int i = 0; i < maxFrames; ++i) {
        iov[i].iov_base = buffer + i * kFrameBytes;
        iov[i].iov_len = kFrameBytes;
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    // A reader that paused finds its frames waiting and takes them at once;
    // one that finds none waits for the first, then takes all that wait.
    int got = recvmmsg(pipe, msgs, static_cast<unsigned>(maxFrames), MSG_DONTWAIT, nullptr);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        switch (WaitFor(pipe, POLLIN, deadline, cancelFd)) {
            case WaitResult::Cancelled: return TransferResult::Cancelled;
            case WaitResult::TimedOut: return TransferResult::Failed;
            case WaitResult::Broken:  // a closed device still gives its last frames, then nothing
            case WaitResult::Ready: break;
        }
        got = recvmmsg(pipe, msgs, static_cast<unsigned>(maxFrames), MSG_DONTWAIT, nullptr);
    }
    if (got <= 0) return TransferResult::Failed;  // error, device gone
    // Each packet lands whole in its own slot; only whole frames count, and they close up in order.
    for (int i = 0; i < got; ++i) {
        if (msgs[i].msg_len != static_cast<unsigned>(kFrameBytes)) continue;
        if (frames != i) std::memmove(buffer + frames * kFrameBytes, buffer + i * kFrameBytes, kFrameBytes);
        ++frames;
    }
    if (frames == 0 && msgs[0].msg_len == 0) return TransferResult::Failed;  // the device closed: no bytes
    return TransferResult::Ok;
}

TransferResult WriteFrameTo(PipeHandle pipe, const unsigned char* frame, int timeoutMs, int cancelFd) {
    if (pipe == kInvalidPipe) return TransferResult::Failed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ssize_t n = send(pipe, frame, kFrameBytes, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == kFrameBytes) return TransferResult::Ok;
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return TransferResult::Failed;
        switch (WaitFor(pipe, POLLOUT, deadline, cancelFd)) {
            case WaitResult::Cancelled: return TransferResult::Cancelled;
            case WaitResult::TimedOut:
            case WaitResult::Broken: return TransferResult::Failed;
            case WaitResult::Ready: break;
        }
    }
}
