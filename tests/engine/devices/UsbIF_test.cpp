// Discovery of the recorders in the device folder and the opening of their pipes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DeviceFixture.h"
#include "engine/devices/WakeFd.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// Tests how device folders become a table of recorders and how frames move over their pipes.
// UsbIFTest builds entries under the fixture's folder, then checks that FindDevices lists only
// directories, sorted, up to kPathSlots, and that OpenPipe reaches a device's named pipe even
// through a long path. It also checks the order in which InterfaceFolder picks its folder:
// SetFolder over the environment, the environment over the setting, and the setting over the GUID.
// TransferTest drives ReadFrames and WriteFrameTo over a SOCK_SEQPACKET socket pair, covering
// whole frames, time-outs, a cancel through a wake fd and a closed peer.
class UsbIFTest : public devtest::DeviceFixture {
protected:
    void MakeDir(const std::string& name) { fs::create_directories(folder + "/" + name); }
};

// Of the five entries only the three directories count, so e-dev takes slot 2. Indices -1 and
// kPathSlots give an empty string instead of failing.
TEST_F(UsbIFTest, DevicesAreFoundSortedAndEntriesThatAreNoDeviceLeaveNoGap) {
    MakeDir("b-dev");
    MakeDir("A-dev");
    testutil::WriteFile(folder + "/c-file", "not a device");
    fs::create_symlink(folder + "/nowhere", folder + "/d-dangling");
    MakeDir("e-dev");
    ASSERT_NE(usb.FindDevices(), 0);
    EXPECT_STREQ(usb.DevicePath(0), "A-dev");
    EXPECT_STREQ(usb.DevicePath(1), "b-dev");
    EXPECT_STREQ(usb.DevicePath(2), "e-dev");  // the entries before it do not hide it
    EXPECT_STREQ(usb.DevicePath(3), "");
    EXPECT_EQ(usb.DeviceCount(), 3);
    EXPECT_STREQ(usb.DevicePath(-1), "");
    EXPECT_STREQ(usb.DevicePath(CUsbIF::kPathSlots), "");
}

// A second call with no devices left returns 0 and resets the count, so nothing from the first
// call stays behind. A folder that does not exist gives 0 as well.
TEST_F(UsbIFTest, NoDevicesGivesZeroAndClearsTheTable) {
    MakeDir("dev");
    ASSERT_NE(usb.FindDevices(), 0);
    fs::remove_all(folder + "/dev");
    EXPECT_EQ(usb.FindDevices(), 0);
    EXPECT_EQ(usb.DeviceCount(), 0);
    usb.SetFolder(root / "missing");
    EXPECT_EQ(usb.FindDevices(), 0);
}

TEST_F(UsbIFTest, TheTableHolds127Devices) {
    // The zero-padded names sort by number, so the table keeps dev000 onward and stops at its last
    // slot, 126, holding dev126.
    for (int i = 0; i < 130; ++i) MakeDir(txt::Format("dev%03d", i));
    ASSERT_NE(usb.FindDevices(), 0);
    EXPECT_EQ(usb.DeviceCount(), CUsbIF::kPathSlots);
    EXPECT_STREQ(usb.DevicePath(126), "dev126");
}

TEST_F(UsbIFTest, APathOf255CharactersFitsItsSlotAndItsPipesOpen) {
    // "usbrec#" has 7 characters, so 248 x's make the name exactly 255 long.
    const std::string name = "usbrec#" + std::string(255 - 7, 'x');
    ASSERT_EQ(name.size(), 255u);
    MakeDir(name);
    // A socket path this long does not fit a socket address; both sides still reach it.
    int listener = ListenSeqPacket(folder + "/" + name + "/PIPE00");
    ASSERT_GE(listener, 0);
    ASSERT_NE(usb.FindDevices(), 0);
    EXPECT_EQ(std::string(usb.DevicePath(0)), name);
    // kReadPipeName reaches the listener at PIPE00 under the long device name.
    PipeHandle pipe = usb.OpenPipe(kReadPipeName, 0);
    ASSERT_NE(pipe, kInvalidPipe);
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    unsigned char frame[kFrameBytes];
    // Each byte holds its index, wrapping past 255, so got[255] shows that the frame arrived whole
    // and unchanged.
    for (int i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(send(peer, frame, kFrameBytes, 0), kFrameBytes);
    unsigned char got[2 * kFrameBytes];
    int frames = 0;
    // There is room for two frames but only one was sent, so the read returns what is waiting
    // instead of waiting for a second.
    EXPECT_EQ(ReadFrames(pipe, got, 2, 1000, -1, frames), TransferResult::Ok);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(got[255], 255);
    // ClosePipe also resets the caller's handle, which the next check relies on.
    CUsbIF::ClosePipe(pipe);
    EXPECT_EQ(pipe, kInvalidPipe);
    close(peer);
    close(listener);
}

TEST_F(UsbIFTest, PipesOpenByTheirNamesAgainAndAgain) {
    StartSim(1, 1.0);
    ASSERT_NE(usb.FindDevices(), 0);
    EXPECT_EQ(usb.DevicePath(0), sim->DeviceName(0));
    for (int round = 1; round <= 2; ++round) {  // a restore opens the same two names again
        PipeHandle in = usb.OpenPipe("PIPE00", 0);
        PipeHandle out = usb.OpenPipe("PIPE01", 0);
        ASSERT_NE(in, kInvalidPipe);
        ASSERT_NE(out, kInvalidPipe);
        // The connect counters must reach the round number, so each open in each round made a
        // fresh connection on both pipes.
        EXPECT_TRUE(sim->WaitFor([&] {
            auto s = sim->Stats(0);
            return s.readerConnects == round && s.writerConnects == round;
        }, 5000));
        CUsbIF::ClosePipe(in);
        CUsbIF::ClosePipe(out);
    }
    // Only PIPE00 and PIPE01 are served.
    EXPECT_EQ(usb.OpenPipe("PIPE02", 0), kInvalidPipe);
    EXPECT_EQ(usb.OpenPipe("PIPE00", 1), kInvalidPipe);  // empty slot
}

TEST_F(UsbIFTest, TheFolderComesFromTheCallerTheEnvironmentTheSettingOrTheGuid) {
    CUsbIF plain;
    // The variable is saved here and restored at the end, so the process environment is left as it
    // was found.
    const char* saved = std::getenv("LR_USBREC_DIR");
    std::string savedValue = saved ? saved : "";
    unsetenv("LR_USBREC_DIR");
    EXPECT_EQ(plain.InterfaceFolder(), "/run/usbrec/{DDA31245-1BFC-4225-B2B8-EAAAB2E390B6}");
    plain.SetGuid("{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(plain.InterfaceFolder(), "/run/usbrec/{00000000-0000-0000-0000-000000000001}");
    WriteProfileString(kSettingsSection, "USBREC_DIR", "/srv/bridge");
    EXPECT_EQ(plain.InterfaceFolder(), "/srv/bridge");
    setenv("LR_USBREC_DIR", "/tmp/elsewhere", 1);
    EXPECT_EQ(plain.InterfaceFolder(), "/tmp/elsewhere");
    plain.SetFolder("/given");
    EXPECT_EQ(plain.InterfaceFolder(), "/given");
    if (saved)
        setenv("LR_USBREC_DIR", savedValue.c_str(), 1);
    else
        unsetenv("LR_USBREC_DIR");
}

}  // namespace

namespace {

// fds[0] is the side under test and fds[1] plays the device. SEQPACKET keeps packet boundaries, so
// a short packet stays apart from its neighbours.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0); }
    void TearDown() override {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void SendFrame(int n, size_t size = kFrameBytes) {
        // Every byte of the packet is n, so any byte tells which frame landed where.
        std::vector<unsigned char> f(size, static_cast<unsigned char>(n));
        ASSERT_EQ(send(fds[1], f.data(), f.size(), 0), static_cast<ssize_t>(size));
    }
    int fds[2] = {-1, -1};
    unsigned char buffer[8 * kFrameBytes];
};

TEST_F(TransferTest, AReadTakesTheWaitingFramesWholeAndInOrder) {
    SendFrame(1);
    SendFrame(2, 100);  // a short packet is no frame
    SendFrame(3);
    SendFrame(4);
    int frames = 0;
    // Frames 1, 3 and 4 lie back to back in the buffer. The 100-byte packet is skipped and not
    // counted.
    ASSERT_EQ(ReadFrames(fds[0], buffer, 8, 100, -1, frames), TransferResult::Ok);
    ASSERT_EQ(frames, 3);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[kFrameBytes], 3);
    EXPECT_EQ(buffer[2 * kFrameBytes + 255], 4);
    SendFrame(5, 10);
    // A read that finds only a short packet still returns Ok, with zero frames.
    ASSERT_EQ(ReadFrames(fds[0], buffer, 8, 100, -1, frames), TransferResult::Ok);
    EXPECT_EQ(frames, 0);
}

TEST_F(TransferTest, AReadFailsOnTimeOutAndOnAClosedDeviceAndStopsWhenCancelled) {
    int frames = 0;
    // Nothing arrives within 10 ms, so the read fails.
    EXPECT_EQ(ReadFrames(fds[0], buffer, 8, 10, -1, frames), TransferResult::Failed);
    CWakeFd cancel;
    cancel.Set();
    // The cancel is already set, so the read returns Cancelled without waiting out the 60 s.
    EXPECT_EQ(ReadFrames(fds[0], buffer, 8, 60000, cancel.Fd(), frames), TransferResult::Cancelled);
    SendFrame(7);
    close(fds[1]);
    fds[1] = -1;
    ASSERT_EQ(ReadFrames(fds[0], buffer, 8, 100, -1, frames), TransferResult::Ok);  // what was sent still comes
    EXPECT_EQ(frames, 1);
    // Once the last queued frame has been read, the closed peer makes the next read fail.
    EXPECT_EQ(ReadFrames(fds[0], buffer, 8, 100, -1, frames), TransferResult::Failed);
    EXPECT_EQ(ReadFrames(kInvalidPipe, buffer, 8, 100, -1, frames), TransferResult::Failed);
}

TEST_F(TransferTest, AWriteTheDeviceDoesNotTakeFailsAndLeavesNothingBehind) {
    int sendBuffer = 1;
    // A tiny send buffer lets only a few frames queue before a write times out.
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    unsigned char frame[kFrameBytes] = {};
    int written = 0;
    // The cap of 1000 stops the loop if writes never time out.
    while (WriteFrameTo(fds[0], frame, 20, -1) == TransferResult::Ok) {
        ++written;
        ASSERT_LT(written, 1000);
    }
    EXPECT_GT(written, 0);
    int taken = 0;
    while (recv(fds[1], buffer, kFrameBytes, MSG_DONTWAIT) == kFrameBytes) ++taken;
    EXPECT_EQ(taken, written);  // the failed frame did not stay queued
    CWakeFd cancel;
    // With the queue drained, the same number of frames fits again.
    for (int i = 0; i < written; ++i) ASSERT_EQ(WriteFrameTo(fds[0], frame, 20, -1), TransferResult::Ok);
    cancel.Set();
    EXPECT_EQ(WriteFrameTo(fds[0], frame, 60000, cancel.Fd()), TransferResult::Cancelled);
    close(fds[1]);
    fds[1] = -1;
    while (recv(fds[0], buffer, kFrameBytes, MSG_DONTWAIT) > 0) {
    }
    // With the peer closed, a write fails instead of timing out.
    EXPECT_EQ(WriteFrameTo(fds[0], frame, 20, -1), TransferResult::Failed);
}

}  // namespace
