#include "sim/RecorderSim.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "engine/devices/ThreadPriority.h"
#include "engine/devices/UsbIF.h"
#include "platform/SystemReason.h"
#include "platform/Text.h"

namespace {
constexpr double kOutFramesPerSecond = 12000.0 / kOutSampleTimes;
// A clock that fell far behind (the process stood still) does not burst more than this.
constexpr int64_t kMaxCatchUpFrames = 480;
// How long the clock waits for a streaming PC's next frame before it lets the tick
// pass empty (the PC's writer has stopped streaming, or is late beyond this).
constexpr int kMaxWaitForPcMs = 100;

std::string DefaultFolder() {
    CUsbIF usb;
    return usb.InterfaceFolder();
}

// The calling thread keeps the recorders' pace as their hardware does, whatever
// else runs on the machine: under the real-time scheduler where the system
// allows it (its lowest priority, above every ordinary thread and the PC's
// device threads too), else at the priority of the PC's device threads.
void KeepHardwarePace() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
    SetCurrentThreadPriority(ThreadPriority::TimeCritical);
}
}  // namespace

struct CRecorderSim::Device {
    int serial = 0;
    std::string name;
    std::string dir;
    bool present = false;
    bool madeFolder = false;
    int listenIn = -1;
    int listenOut = -1;
    std::vector<int> readers;
    std::vector<int> writers;
    size_t nextReader = 0;
    size_t nextWriter = 0;
    std::array<std::shared_ptr<ISimLineModel>, 4> models;
    std::array<uint8_t, 4> lastControl{};
    UsbOutFrame lastOut{};
    std::deque<UsbInFrame> pending;
    bool stopInput = false;
    bool holdOutput = false;
    int64_t inTicks = 0;
    int64_t outTicks = 0;
    double slipSeconds = 0;  // time the device's clock waited for the PC (see the header)
    int outStreak = 0;       // output ticks in a row that found a frame: the PC's writer streams
    std::chrono::steady_clock::time_point waitingSince{};  // the clock waits for the PC since (zero: not)
    uint16_t frameCounter = 0;
    std::function<uint64_t()> taken;  // input pacing (see PaceInput): frames the PC took
    uint64_t lead = 0;
    std::chrono::steady_clock::time_point heldSince{};  // the pacing holds the clock since (zero: not)
    int64_t paceStepTo = 0;  // the pacing lets the clock run up to this output tick (see PaceInput)
    SimDeviceStats stats;
};

CRecorderSim::CRecorderSim(const Options& options)
    : m_strFolder(options.folder.empty() ? DefaultFolder() : options.folder),
      m_dSpeed(options.speed > 0 ? options.speed : 1.0) {
    const int count = std::clamp(options.devices, 1, kMaxDevices);
    for (int i = 0; i < count; ++i) {
        auto d = std::make_unique<Device>();
        d->serial = options.firstSerial + i;
        d->name = DeviceNameFor(d->serial);
        d->dir = m_strFolder + "/" + d->name;
        for (int n = 1; n <= 4; ++n) d->models[n - 1] = std::make_shared<CRampLineModel>(CRampLineModel::RampStart(n));
        m_Devices.push_back(std::move(d));
    }
}

CRecorderSim::~CRecorderSim() { Stop(); }

std::string CRecorderSim::DeviceNameFor(int serial) {
    // Shaped like a device path: the serial sits between the last two "#".
    return txt::Format("usbrec#SIM%05d#{dda31245-1bfc-4225-b2b8-eaaab2e390b6}", serial);
}

std::string CRecorderSim::DeviceName(int dev) const {
    if (dev < 0 || dev >= DeviceCount()) return "";
    return m_Devices[dev]->name;
}

bool CRecorderSim::Start(std::string* error) {
    if (m_bRunning) return true;
    std::error_code ec;
    std::filesystem::create_directories(m_strFolder, ec);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& d : m_Devices) {
            if (!CreateSockets(*d, error)) {
                for (auto& other : m_Devices) RemoveFolder(*other);
                return false;
            }
        }
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_bRunning = true;
    m_thread = std::thread(&CRecorderSim::Loop, this);
    return true;
}

void CRecorderSim::Stop() {
    if (m_bRunning.exchange(false)) {
        Wake();
        if (m_thread.joinable()) m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& d : m_Devices) RemoveFolder(*d);
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
        m_wakeFd = -1;
    }
}

bool CRecorderSim::CreateSockets(Device& d, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(d.dir, ec)) {
        std::filesystem::create_directory(d.dir, ec);
        d.madeFolder = true;
    }
    d.listenIn = ListenSeqPacket(d.dir + "/" + kReadPipeName);
    d.listenOut = ListenSeqPacket(d.dir + "/" + kWritePipeName);
    if (d.listenIn < 0 || d.listenOut < 0) {
        if (error) *error = "cannot create the pipes of " + d.dir + ": " + sysreason::Text(errno);
        return false;
    }
    d.present = true;
    d.stats.present = true;
    return true;
}

void CRecorderSim::CloseConnections(Device& d) {
    for (int fd : d.readers) close(fd);
    for (int fd : d.writers) close(fd);
    d.readers.clear();
    d.writers.clear();
    d.stats.inputLost += d.pending.size();
    d.pending.clear();
    d.stats.readers = d.stats.writers = 0;
    d.stats.pendingInput = 0;
}

void CRecorderSim::RemoveFolder(Device& d) {
    CloseConnections(d);
    if (d.listenIn >= 0) close(d.listenIn);
    if (d.listenOut >= 0) close(d.listenOut);
    d.listenIn = d.listenOut = -1;
    if (d.present) {
        unlink((d.dir + "/" + kReadPipeName).c_str());
        unlink((d.dir + "/" + kWritePipeName).c_str());
        if (d.madeFolder) rmdir(d.dir.c_str());
        d.madeFolder = false;
    }
    d.present = false;
    d.stats.present = false;
}

void CRecorderSim::Wake() {
    if (m_wakeFd < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

void CRecorderSim::Loop() {
    pthread_setname_np(pthread_self(), "usbrec-sim");
    KeepHardwarePace();
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    std::vector<pollfd> fds;
    bool held = false;
    double plannedSeconds = -1;  // real time (from t0) of the tick the thread last slept for
    while (m_bRunning) {
        const double realSeconds = std::chrono::duration<double>(clock::now() - t0).count();
        const double simSeconds = realSeconds * m_dSpeed;
        fds.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (plannedSeconds >= 0)
                m_dLongestLateMs = std::max(m_dLongestLateMs, (realSeconds - plannedSeconds) * 1000.0);
            held = Step(simSeconds);
            ++m_nSteps;
            for (auto& d : m_Devices) {
                if (!d->present) continue;
                fds.push_back({d->listenIn, POLLIN, 0});
                fds.push_back({d->listenOut, POLLIN, 0});
                // Readers are watched for hang-ups, and for room while frames wait.
                const short readerEvents = d->pending.empty() ? 0 : POLLOUT;
                for (int fd : d->readers) fds.push_back({fd, readerEvents, 0});
                // While the clock waits for the PC's next frame, its arrival wakes it.
                const short writerEvents = d->waitingSince == std::chrono::steady_clock::time_point{} ? 0 : POLLIN;
                for (int fd : d->writers) fds.push_back({fd, writerEvents, 0});
            }
        }
        m_cvStep.notify_all();

        // Sleep until the next input or output tick of the clock.
        const double nextIn = (std::floor(simSeconds * kInFramesPerSecond) + 1) / kInFramesPerSecond;
        const double nextOut = (std::floor(simSeconds * kOutFramesPerSecond) + 1) / kOutFramesPerSecond;
        const double waitSim = std::min(nextIn, nextOut) - simSeconds;
        // A clock held by a slow PC looks again after a millisecond, not at every tick.
        const double waitReal = std::max(held ? 0.001 : 0.0, waitSim / m_dSpeed);
        plannedSeconds = realSeconds + waitReal;
        timespec ts{static_cast<time_t>(waitReal), static_cast<long>((waitReal - std::floor(waitReal)) * 1e9)};
        int n = ppoll(fds.data(), fds.size(), &ts, nullptr);
        if (n > 0 && (fds[0].revents & POLLIN)) {
            uint64_t v;
            [[maybe_unused]] ssize_t r = read(m_wakeFd, &v, sizeof v);
        }
        if (n > 0) {
            // Connections the PC closed are dropped at once, so the counts of open pipes stay true.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
                for (auto& d : m_Devices) {
                    for (auto* list : {&d->readers, &d->writers}) {
                        auto it = std::find(list->begin(), list->end(), fds[i].fd);
                        if (it == list->end()) continue;
                        close(*it);
                        list->erase(it);
                    }
                    d->stats.readers = static_cast<int>(d->readers.size());
                    d->stats.writers = static_cast<int>(d->writers.size());
                }
            }
        }
    }
}

bool CRecorderSim::Step(double simSeconds) {
    bool held = false;
    for (auto& dp : m_Devices) {
        Device& d = *dp;
        const double now = simSeconds - d.slipSeconds;
        const int64_t inDue = static_cast<int64_t>(now * kInFramesPerSecond);
        const int64_t outDue = static_cast<int64_t>(now * kOutFramesPerSecond);
        if (!d.present) {
            d.inTicks = inDue;
            d.outTicks = outDue;
            continue;
        }
        AcceptConnections(d);
        if (inDue - d.inTicks > kMaxCatchUpFrames) d.inTicks = inDue - kMaxCatchUpFrames;
        if (outDue - d.outTicks > kMaxCatchUpFrames) d.outTicks = outDue - kMaxCatchUpFrames;
        // The ticks due, in time order.
        for (;;) {
            const bool inLeft = d.inTicks < inDue;
            const bool outLeft = d.outTicks < outDue;
            if (!inLeft && !outLeft) break;
            const double inAt = static_cast<double>(d.inTicks + 1) / kInFramesPerSecond;
            const double outAt = static_cast<double>(d.outTicks + 1) / kOutFramesPerSecond;
            if (inLeft && (!outLeft || inAt <= outAt)) {
                if (d.taken && !d.stopInput && d.outTicks >= d.paceStepTo) {
                    if (d.stats.inputFrames + d.pending.size() < d.taken() + d.lead) {
                        d.heldSince = {};
                    } else {
                        // The PC is behind by the pacing's lead: the clock waits for it,
                        // but not so long that the PC's writer would find the device gone.
                        const auto real = std::chrono::steady_clock::now();
                        if (d.heldSince == std::chrono::steady_clock::time_point{}) d.heldSince = real;
                        if (real - d.heldSince < std::chrono::milliseconds(kMaxPaceHoldMs)) {
                            d.slipSeconds += now - inAt;
                            held = true;
                            break;
                        }
                        d.paceStepTo = d.outTicks + 1;
                        d.heldSince = {};
                        ++d.stats.paceSteps;
                    }
                }
                ++d.inTicks;
                if (!d.stopInput) ProduceInputFrame(d);
                continue;
            }
            if (d.holdOutput || d.writers.empty()) {
                ++d.outTicks;
                continue;
            }
            const bool waited = d.waitingSince != std::chrono::steady_clock::time_point{};
            if (TakeOutputFrame(d)) {
                ++d.outTicks;
                // A frame that came only after a wait starts a stream anew: an idle
                // writer's occasional frames never make one.
                d.outStreak = waited ? 1 : d.outStreak + 1;
                d.waitingSince = {};
                continue;
            }
            // Nothing from the PC for this tick. While its writer streams, the
            // clock waits a little for the frame instead of letting the tick pass
            // empty (a tear in what the line hears).
            const auto real = std::chrono::steady_clock::now();
            if (!waited) d.waitingSince = real;
            if (d.outStreak >= 2 && real - d.waitingSince < std::chrono::milliseconds(kMaxWaitForPcMs)) {
                d.slipSeconds += now - outAt;
                break;
            }
            ++d.outTicks;  // the PC has nothing to send now
            d.outStreak = 0;
            d.waitingSince = {};
        }
        SendPendingInput(d);
        d.stats.pendingInput = static_cast<int>(d.pending.size());
    }
    return held;
}

void CRecorderSim::AcceptConnections(Device& d) {
    for (;;) {
        int fd = accept4(d.listenIn, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        d.readers.push_back(fd);
        ++d.stats.readerConnects;
    }
    for (;;) {
        int fd = accept4(d.listenOut, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        d.writers.push_back(fd);
        ++d.stats.writerConnects;
    }
    d.stats.readers = static_cast<int>(d.readers.size());
    d.stats.writers = static_cast<int>(d.writers.size());
    d.stats.maxReaders = std::max(d.stats.maxReaders, d.stats.readers);
}

void CRecorderSim::ProduceInputFrame(Device& d) {
    UsbInFrame frame;
    frame.Clear();
    uint16_t samples[kInSampleGroups];
    for (int n = 1; n <= 4; ++n) {
        uint8_t voltage = d.models[n - 1]->OnInput(samples);
        for (int g = 0; g < kInSampleGroups; ++g) frame.SetSample10(g, n, samples[g]);
        frame.SetVoltage(n, voltage);
    }
    frame.bytes[254] = static_cast<uint8_t>(d.frameCounter & 0xFF);
    frame.bytes[255] = static_cast<uint8_t>(d.frameCounter >> 8);
    ++d.frameCounter;
    if (d.pending.size() >= static_cast<size_t>(kDeviceBufferFrames)) {
        d.pending.pop_front();
        ++d.stats.inputLost;
    }
    d.pending.push_back(frame);
}

void CRecorderSim::SendPendingInput(Device& d) {
    while (!d.pending.empty() && !d.readers.empty()) {
        if (d.nextReader >= d.readers.size()) d.nextReader = 0;
        const int fd = d.readers[d.nextReader];
        ssize_t n = send(fd, d.pending.front().bytes, kFrameBytes, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == kFrameBytes) {
            d.pending.pop_front();
            ++d.stats.inputFrames;
            d.nextReader = (d.nextReader + 1) % d.readers.size();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the reader is behind: keep the frame
        close(fd);  // the reader is gone
        d.readers.erase(d.readers.begin() + static_cast<long>(d.nextReader));
        d.stats.readers = static_cast<int>(d.readers.size());
    }
}

bool CRecorderSim::TakeOutputFrame(Device& d) {
    // One frame a tick, from the connections in turn; a tick with nothing waiting passes unused.
    for (size_t tries = d.writers.size(); tries > 0 && !d.writers.empty(); --tries) {
        if (d.nextWriter >= d.writers.size()) d.nextWriter = 0;
        const int fd = d.writers[d.nextWriter];
        UsbOutFrame frame;
        ssize_t n = recv(fd, frame.bytes, kFrameBytes, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            close(fd);  // the writer is gone
            d.writers.erase(d.writers.begin() + static_cast<long>(d.nextWriter));
            d.stats.writers = static_cast<int>(d.writers.size());
            continue;
        }
        d.nextWriter = (d.nextWriter + 1) % d.writers.size();
        if (n != kFrameBytes) continue;  // nothing waiting here (or a broken frame)
        d.lastOut = frame;
        ++d.stats.outputFrames;
        uint8_t samples[kOutSampleTimes];
        for (int line = 1; line <= 4; ++line) {
            for (int t = 0; t < kOutSampleTimes; ++t) samples[t] = frame.Sample(t, line);
            d.lastControl[line - 1] = frame.Control(line);
            d.models[line - 1]->OnOutput(samples, frame.Control(line));
        }
        return true;
    }
    return false;
}

void CRecorderSim::SetLineModel(int dev, int line, std::shared_ptr<ISimLineModel> model) {
    if (dev < 0 || dev >= DeviceCount() || line < 1 || line > 4 || !model) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Devices[dev]->models[line - 1] = std::move(model);
}

std::shared_ptr<ISimLineModel> CRecorderSim::LineModel(int dev, int line) const {
    if (dev < 0 || dev >= DeviceCount() || line < 1 || line > 4) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Devices[dev]->models[line - 1];
}

uint8_t CRecorderSim::LastControl(int dev, int line) const {
    if (dev < 0 || dev >= DeviceCount() || line < 1 || line > 4) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Devices[dev]->lastControl[line - 1];
}

UsbOutFrame CRecorderSim::LastOutputFrame(int dev) const {
    if (dev < 0 || dev >= DeviceCount()) return UsbOutFrame{};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Devices[dev]->lastOut;
}

void CRecorderSim::StopInput(int dev, bool stop) {
    if (dev < 0 || dev >= DeviceCount()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Devices[dev]->stopInput = stop;
    m_Devices[dev]->stats.inputStopped = stop;
}

void CRecorderSim::HoldOutput(int dev, bool hold) {
    if (dev < 0 || dev >= DeviceCount()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Devices[dev]->holdOutput = hold;
    m_Devices[dev]->stats.outputHeld = hold;
}

void CRecorderSim::ClosePipes(int dev) {
    if (dev < 0 || dev >= DeviceCount()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseConnections(*m_Devices[dev]);
}

void CRecorderSim::RemoveDevice(int dev) {
    if (dev < 0 || dev >= DeviceCount()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        RemoveFolder(*m_Devices[dev]);
    }
    Wake();
}

void CRecorderSim::BringBack(int dev) {
    if (dev < 0 || dev >= DeviceCount()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Device& d = *m_Devices[dev];
        if (d.present) return;
        CreateSockets(d, nullptr);
    }
    Wake();
}

void CRecorderSim::PaceInput(int dev, std::function<uint64_t()> taken, int lead) {
    if (dev < 0 || dev >= DeviceCount()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_Devices[dev]->taken = std::move(taken);
    m_Devices[dev]->lead = static_cast<uint64_t>(std::max(lead, 1));
}

SimDeviceStats CRecorderSim::Stats(int dev) const {
    if (dev < 0 || dev >= DeviceCount()) return SimDeviceStats{};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Devices[dev]->stats;
}

std::string CRecorderSim::Describe(int dev) const {
    if (dev < 0 || dev >= DeviceCount()) return txt::Format("The simulator has no device %d.", dev);
    const SimDeviceStats st = Stats(dev);
    return txt::Format("The simulator's device %d:%s%s %s, took %llu output frames and handed on %llu input frames "
                       "(%llu lost); its clock ran at most %.0f ms late.",
                       dev, st.outputHeld ? " the test held its output;" : "",
                       st.inputStopped ? " the test stopped its input;" : "", st.present ? "present" : "removed",
                       static_cast<unsigned long long>(st.outputFrames), static_cast<unsigned long long>(st.inputFrames),
                       static_cast<unsigned long long>(st.inputLost), LongestLateMs());
}

double CRecorderSim::LongestLateMs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dLongestLateMs;
}

bool CRecorderSim::WaitFor(const std::function<bool()>& pred, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (pred()) return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t seen = m_nSteps;
        if (!m_cvStep.wait_until(lock, deadline, [&] { return m_nSteps != seen; })) {
            lock.unlock();
            return pred();
        }
    }
}
