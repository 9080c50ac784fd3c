// The line recorders as the device layer presents them, and the single read and
// write transfers the device threads loop over.
//
// Device layer: one folder per device-interface class holds one sub-folder per
// recorder present; the sub-folder's name is the recorder's device path. Each
// device folder holds two Unix sockets of type SOCK_SEQPACKET, so every
// 256-byte frame arrives whole:
//   PIPE00  frames from the device (input frames)
//   PIPE01  frames to the device (output frames)
// A real hardware bridge presents the same folder; the simulator in sim/ does so
// for tests and the demo.
//
// Where the class folder is, first match wins:
//   1. a folder given with CUsbIF::SetFolder (tests);
//   2. the environment variable LR_USBREC_DIR: the folder that holds the device
//      sub-folders itself;
//   3. the setting "USBREC_DIR" of the profile section "Регистратор": the same;
//   4. /run/usbrec/<class GUID>, e.g. /run/usbrec/{DDA31245-1BFC-4225-B2B8-EAAAB2E390B6}.
//
// Discovery lists the sub-folders sorted by name (without regard to case, then
// byte order); an entry that is not a usable device folder is skipped and the
// devices after it still fill the next slots, so the path table has no gaps and
// its first empty slot is its end.
#pragma once
#include <string>

// An open pipe of a device (a connected socket); kInvalidPipe when none.
using PipeHandle = int;
constexpr PipeHandle kInvalidPipe = -1;

// The device-interface class of the line recorders.
extern const char* const kRecorderClassGuid;  // "{DDA31245-1BFC-4225-B2B8-EAAAB2E390B6}"
extern const char* const kReadPipeName;       // "PIPE00"
extern const char* const kWritePipeName;      // "PIPE01"

class CUsbIF {
public:
    static constexpr int kPathSlots = 127;
    static constexpr int kMaxPathLength = 255;

    CUsbIF();
    virtual ~CUsbIF();

    void SetGuid(const std::string& guid);
    const std::string& Guid() const { return m_strGuid; }
    // Fixes the class folder (an empty text returns to the normal lookup).
    void SetFolder(const std::string& folder) { m_strFolder = folder; }
    // The class folder discovery looks in (see the top of this file).
    std::string InterfaceFolder() const;

    // Fills the path table from the devices present; non-zero when at least one was stored.
    int FindDevices();
    // The bare device path of a slot; "" for an empty slot or a slot out of range.
    const char* DevicePath(int slot) const;
    // Number of filled slots (they are contiguous from slot 0).
    int DeviceCount() const;

    // Opens "<class folder>/<device path of slot>/<pipe name>" for reading and
    // writing; kInvalidPipe when the slot is empty or the pipe does not exist or
    // does not answer.
    PipeHandle OpenPipe(const std::string& pipeName, int slot) const;
    static void ClosePipe(PipeHandle& pipe);

private:
    std::string m_strGuid;
    std::string m_strFolder;
    char m_DevicePath[kPathSlots][kMaxPathLength + 1];
};

// Connects to the SOCK_SEQPACKET socket at `path`, also when the path is longer
// than a socket address holds. Returns the socket or -1.
int ConnectSeqPacket(const std::string& path);
// Binds and listens on a SOCK_SEQPACKET socket at `path` (a stale socket file is
// replaced). Returns the socket or -1.
int ListenSeqPacket(const std::string& path);

// The transfers of the device threads. Each waits with poll() and may be cut
// short by `cancelFd` becoming readable (a thread being stopped); -1 for none.
enum class TransferResult { Ok, Failed, Cancelled };

// One read: waits up to `timeoutMs` for the device's first frame, then takes
// the frames that are already waiting, up to `maxFrames` (at most 64), into
// consecutive 256-byte slots of `buffer`. Ok with `frames` whole frames (0 when
// the device sent only a short packet); Failed on a time-out, an error, no
// bytes, or the device gone.
TransferResult ReadFrames(PipeHandle pipe, unsigned char* buffer, int maxFrames, int timeoutMs, int cancelFd,
                          int& frames);
// One write of a 256-byte frame: Ok once the device layer took it; Failed on an
// error or when the device did not take it within `timeoutMs`. A frame that was
// not taken is not left pending: nothing of it reaches the device later.
TransferResult WriteFrameTo(PipeHandle pipe, const unsigned char* frame, int timeoutMs, int cancelFd);
