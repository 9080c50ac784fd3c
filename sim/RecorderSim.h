// Simulated line recorders in the device layer's folder (see engine/devices/UsbIF.h):
// one sub-folder per device with its two sockets PIPE00 and PIPE01.
//
// Each device delivers 240 input frames a second, built from its four line
// models, and takes output frames at 12000/63 a second, handing each line's part
// to the line's model and keeping each line's last control byte. A speed factor
// runs the whole clock faster for tests. The device keeps its own buffer of
// input frames (2000 frames) while the PC does not read; when that is full the
// oldest frames are lost and counted. Output frames the PC writes wait in the
// socket until the device's clock takes them, which paces the PC's writer.
//
// The simulator's clock waits for the PC where a real device would go on: at
// an output tick with no frame ready from a PC whose writer streams (it gave a
// frame at every tick just before), the device's clock stops (slips) for up to
// 100 ms until the frame comes. Neither a late writer nor a clock thread held
// back on a busy machine (which then works off the ticks due in time order)
// tears holes into what the lines hear, and what a line hears keeps its time
// against what it sends. An idle writer's occasional frames never hold it.
//
// With several connections on PIPE00 the device hands its frames to them in
// turn, as a real device splits its data between two readers; with several on
// PIPE01 it takes frames from them in turn.
//
// Bytes 254-255 of every input frame carry the device's own frame counter (low
// byte first), which the PC never uses.
//
// Faults: stop the input, hold the output, close the pipes (connections are
// dropped, the device stays present), remove the device (its folder goes) and
// bring it back.
//
// One thread runs all devices. It stands in for the recorders' hardware, which
// keeps its pace whatever the PC does: it runs under the real-time scheduler
// where the system allows it (root), else at the raised priority of the PC's
// device threads, else at the normal one. How late it ever ran against its
// ticks is kept (LongestLateMs), so a test can tell a late simulator from a
// late PC. Devices are numbered from 0; lines 1 to 4.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/UsbFrames.h"
#include "sim/SimLineModel.h"

struct SimDeviceStats {
    bool present = false;
    uint64_t inputFrames = 0;    // input frames handed to a reader connection
    uint64_t inputLost = 0;      // input frames lost (device buffer full, connection gone)
    uint64_t outputFrames = 0;   // output frames taken from the PC
    int pendingInput = 0;        // input frames waiting in the device's buffer
    int readers = 0;             // PIPE00 connections open now
    int writers = 0;             // PIPE01 connections open now
    int maxReaders = 0;          // most PIPE00 connections open at once
    int readerConnects = 0;      // PIPE00 connections accepted in all
    int writerConnects = 0;
    bool outputHeld = false;     // the fault "hold the output" is on
    bool inputStopped = false;   // the fault "stop the input" is on
    uint64_t paceSteps = 0;      // output ticks a clock held by input pacing moved on to (see PaceInput)
};

class CRecorderSim {
public:
    static constexpr int kMaxDevices = 32;
    static constexpr int kDeviceBufferFrames = 2000;

    struct Options {
        std::string folder;  // the class folder; empty: LR_USBREC_DIR, then the default of the device layer
        int devices = 1;     // 1 to 32
        double speed = 1.0;  // 1 = real time
        int firstSerial = 1; // serial of device 0 (in its name)
    };

    explicit CRecorderSim(const Options& options);
    ~CRecorderSim();
    CRecorderSim(const CRecorderSim&) = delete;
    CRecorderSim& operator=(const CRecorderSim&) = delete;

    // Creates the device folders and sockets and starts the clock. False with a reason on failure.
    bool Start(std::string* error = nullptr);
    // Stops the clock and removes the device folders it made.
    void Stop();

    const std::string& Folder() const { return m_strFolder; }
    int DeviceCount() const { return static_cast<int>(m_Devices.size()); }
    // The device path (sub-folder name) of a device.
    std::string DeviceName(int dev) const;
    static std::string DeviceNameFor(int serial);

    // Replaces the model of a line (a ramp model by default).
    void SetLineModel(int dev, int line, std::shared_ptr<ISimLineModel> model);
    std::shared_ptr<ISimLineModel> LineModel(int dev, int line) const;
    uint8_t LastControl(int dev, int line) const;
    UsbOutFrame LastOutputFrame(int dev) const;

    // ---- Faults ----
    void StopInput(int dev, bool stop);
    void HoldOutput(int dev, bool hold);
    void ClosePipes(int dev);
    void RemoveDevice(int dev);
    void BringBack(int dev);

    // Paces a device's input by what the PC takes, for tests that run the clock
    // faster than real time: while `lead` or more of the input frames the device
    // made are not yet taken, as `taken` counts them (it is called on the
    // device's clock thread and must not call back into the simulator), the
    // device's clock stops, as it does waiting for the PC's writer. A PC held
    // back on a busy machine then holds the device back instead of losing
    // frames in its own buffers. An empty `taken` ends the pacing. (Frames
    // handed to a connection that then closes are never taken: a test that
    // closes the pipes does not pace its device.)
    // A held clock still keeps the deadline a recorder keeps for the PC's
    // output: every kMaxPaceHoldMs it moves on to its next output tick (taking
    // the PC's next frame, and the one or two input frames due before it), so
    // the PC's writer never waits for the device as long as its time-out; the
    // input then runs ahead of the PC by a few frames more each second of hold.
    void PaceInput(int dev, std::function<uint64_t()> taken, int lead);
    static constexpr int kMaxPaceHoldMs = 100;

    SimDeviceStats Stats(int dev) const;
    // What the simulator saw of a device, for a test's message: the faults the
    // test set, what it took and handed on, how late the clock ran.
    std::string Describe(int dev) const;
    // The most the clock thread has run late against its ticks (held up by the
    // machine, or working off ticks that fell due meanwhile), in real milliseconds.
    double LongestLateMs() const;
    // Waits until `pred` holds, checking it after each step of the clock; false on time-out.
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs) const;

private:
    struct Device;

    void Loop();
    // Runs the ticks due; true when a device's clock is held by its input pacing.
    bool Step(double simSeconds);
    void AcceptConnections(Device& d);
    void ProduceInputFrame(Device& d);
    void SendPendingInput(Device& d);
    // One output frame from the PC's connections; false when none was waiting.
    bool TakeOutputFrame(Device& d);
    bool CreateSockets(Device& d, std::string* error);
    void CloseConnections(Device& d);
    void RemoveFolder(Device& d);
    void Wake();

    std::string m_strFolder;
    double m_dSpeed;
    std::vector<std::unique_ptr<Device>> m_Devices;

    mutable std::mutex m_mutex;  // every device's state
    mutable std::condition_variable m_cvStep;
    uint64_t m_nSteps = 0;
    double m_dLongestLateMs = 0;
    std::thread m_thread;
    std::atomic<bool> m_bRunning{false};
    int m_wakeFd = -1;
};
