/*
 * Exercises the COM-port layer against a pseudo-terminal: the mapping of COMn names to device
 * paths, the time scale, the map of present ports, and then CMyComPort opened on the
 * pseudo-terminal's slave side. ComPortTest builds on the shared SerialTest fixture and opens a
 * fresh pseudo-terminal for each test, pointing the COM7 setting at it. Feed writes bytes into the
 * master side, and the port reads them as incoming data. Reads from the master side show what the
 * port wrote. Failures are checked through the message boxes that the scripted message service
 * collects, not only through return values.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "SerialFixture.h"
#include "engine/serial/MyComPort.h"
#include "engine/serial/SerialPorts.h"
#include "sim/SimSerialUnit.h"

using namespace serialtest;

namespace {

class ComPortTest : public SerialTest {
protected:
    // The base SetUp must run first because it installs the in-memory settings store that
    // SetSetting writes into. The pseudo-terminal must be open before its slave path can be
    // stored.
    void SetUp() override {
        SerialTest::SetUp();
        ASSERT_TRUE(pty.Open());
        SetSetting("COM7", pty.SlavePath());
    }
    // A fatal assertion inside this void helper only returns from Feed, not from the calling test.
    void Feed(const std::string& bytes) { ASSERT_TRUE(pty.Write(bytes.data(), bytes.size())); }
    CSimPty pty;
};

}  // namespace

// Names are matched without regard to letter case. COM1–COM100 map to ttyS(n−1), COM101–COM200 to
// ttyUSB(n−101) and COM201–COM255 to ttyACM(n−201); for example COM255 gives ttyACM54. A number
// outside 1..255, a missing number, trailing characters or another prefix all give an empty path.
TEST(SerialPorts, PortNamesMapToDevicesByNumberAndOverride) {
    CMemorySettingsStore store;
    // The profile store is swapped for an empty in-memory one, so no real setting overrides the
    // numbering. The previous store is put back at the end.
    ISettingsStore* prev = SetProfileStore(&store);
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},     {"com10", "/dev/ttyS9"},    {"COM100", "/dev/ttyS99"},
        {"COM101", "/dev/ttyUSB0"}, {"COM200", "/dev/ttyUSB99"}, {"COM201", "/dev/ttyACM0"},
        {"COM255", "/dev/ttyACM54"}, {"COM0", ""},               {"COM256", ""},
        {"COM", ""},                {"LPT1", ""},               {"COM1a", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(serial::DevicePathFor(std::string(c.name)), c.path) << c.name;

    // A setting keyed by the port name replaces the numbered path. The LR_ variable is unset
    // afterwards so that later tests see only the setting.
    store.Set(kSettingsSection, "COM3", "/dev/ttyUSB4");
    EXPECT_EQ(serial::DevicePathFor("COM3"), "/dev/ttyUSB4");
    setenv("LR_COM3", "/dev/pts/77", 1);
    EXPECT_EQ(serial::DevicePathFor("COM3"), "/dev/pts/77");  // the environment comes first
    unsetenv("LR_COM3");
    SetProfileStore(prev);
}

// With no setting the scale is 1.0, unparseable text also falls back to 1.0, and values below
// 0.001 are raised to 0.001.
TEST(SerialPorts, TimeScaleIsReadFromTheSettingAndClamped) {
    CMemorySettingsStore store;
    ISettingsStore* prev = SetProfileStore(&store);
    EXPECT_DOUBLE_EQ(serial::TimeScale(), 1.0);
    store.Set(kSettingsSection, serial::kTimeScaleKey, "0.01");
    EXPECT_DOUBLE_EQ(serial::TimeScale(), 0.01);
    store.Set(kSettingsSection, serial::kTimeScaleKey, "junk");
    EXPECT_DOUBLE_EQ(serial::TimeScale(), 1.0);
    store.Set(kSettingsSection, serial::kTimeScaleKey, "0.0000001");
    EXPECT_DOUBLE_EQ(serial::TimeScale(), 0.001);
    // ScaleMs rounds up: 1010 × 0.01 = 10.1 gives 11, and 10 × 0.01 = 0.1 gives 1, so these short
    // waits do not shrink to zero.
    EXPECT_EQ(serial::ScaleMs(1010, 0.01), 11);
    EXPECT_EQ(serial::ScaleMs(10, 0.01), 1);
    SetProfileStore(prev);
}

// The map has 256 characters indexed by port number, with '1' for each listed number. The numbers
// 0, 256 and −3 mark nothing.
TEST(SerialPorts, MapMarksPresentPortsOnly) {
    std::string map = serial::ComPortMap({1, 10});
    ASSERT_EQ(map.size(), 256u);
    for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map[i], (i == 1 || i == 10) ? '1' : '0') << i;
    EXPECT_EQ(serial::ComPortMap({0, 256, -3}), std::string(256, '0'));
}

// Only ports whose configured device exists are listed. COM12 points at a missing path, so it gets
// '0' and no name. COM10 is configured before COM1, yet COM1 comes first, so names follow port
// number and not the order of the settings.
TEST_F(ComPortTest, ListingShowsMappedPortsInRisingOrder) {
    CSimPty other;
    ASSERT_TRUE(other.Open());
    SetSetting("COM10", other.SlavePath());
    SetSetting("COM1", pty.SlavePath());
    SetSetting("COM12", root / "no-such-device");
    std::vector<std::string> names;
    std::string map = ListComPorts(&names);
    EXPECT_EQ(map[1], '1');
    EXPECT_EQ(map[10], '1');
    EXPECT_EQ(map[12], '0');
    auto pos1 = std::find(names.begin(), names.end(), "COM1");
    auto pos10 = std::find(names.begin(), names.end(), "COM10");
    ASSERT_NE(pos1, names.end());
    ASSERT_NE(pos10, names.end());
    EXPECT_LT(pos1, pos10);
    EXPECT_EQ(std::find(names.begin(), names.end(), "COM12"), names.end());
}

TEST_F(ComPortTest, OpenFailuresShowTheirMessages) {
    CMyComPort port;
    EXPECT_EQ(port.OpenCommPort("COM42", "9600"), 0);  // /dev/ttyS41 does not exist
    // Exactly one box is shown, carrying the error icon, so the failed open reports only once.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, "Ошибка открытия COM-порт COM42");
    EXPECT_EQ(boxes.Requests()[0].flags & MB_ICONERROR, MB_ICONERROR);

    // A second open on the same object fails while the first is still open, and a second close
    // reports that nothing was open. Both failures show up only as boxes.
    ASSERT_EQ(port.OpenCommPort("COM7", "19200"), 1);
    EXPECT_EQ(port.OpenCommPort("COM7", "19200"), 0);
    EXPECT_EQ(boxes.Texts().back(), "OpenCommPort: COM порт уже открыт!!!");
    port.CloseCommPort();
    port.CloseCommPort();
    EXPECT_EQ(boxes.Texts().back(), "CloseCommPort: COM порт не был открыт!!!");
}

// A second port object cannot open a device the first one holds; it fails with the same text as a
// missing device.
TEST_F(ComPortTest, APortTakenByAnotherOwnerCannotBeOpened) {
    CMyComPort first;
    ASSERT_EQ(first.OpenCommPort("COM7", "9600"), 1);
    CMyComPort second;
    EXPECT_EQ(second.OpenCommPort("COM7", "9600"), 0);
    EXPECT_EQ(boxes.Texts().back(), "Ошибка открытия COM-порт COM7");
}

// A failure that happens after the device opened leaves it open, with IsOpen true, until
// CloseCommPort releases it.
TEST_F(ComPortTest, SettingsThatCannotBeReadOrWrittenLeaveThePortOpen) {
    {
        // A regular file opens like a device but has no terminal attributes, so reading the line
        // settings fails.
        testutil::WriteFile(root / "plain", "");
        SetSetting("COM8", root / "plain");  // a file has no line settings
        CMyComPort port;
        EXPECT_EQ(port.OpenCommPort("COM8", "9600"), 0);
        EXPECT_EQ(boxes.Texts().back(), "Установки СOM-порта не читаются");
        EXPECT_TRUE(port.IsOpen());
        port.CloseCommPort();
        EXPECT_FALSE(port.IsOpen());
    }
    {
        CMyComPort port;
        EXPECT_EQ(port.OpenCommPort("COM7", "12345"), 0);  // no such baud rate
        EXPECT_EQ(boxes.Texts().back(), "Установки СOM-порта не записываются");
        EXPECT_EQ(boxes.Requests().back().flags & MB_ICONERROR, MB_ICONERROR);
        EXPECT_TRUE(port.IsOpen());
    }
    {
        // The console text set changes the wording of the failure to open the missing COM43.
        CMyComPort port(ComPortTexts::Console());
        EXPECT_EQ(port.OpenCommPort("COM43", "9600"), 0);
        EXPECT_EQ(boxes.Texts().back(), "Не могу открыть COM-порт COM43");
    }
}

// A separate descriptor on the slave side captures the attributes before the port opens, checks
// what the port set while open, and afterwards compares the output speed with the original.
TEST_F(ComPortTest, CloseRestoresTheSettingsFoundAtOpening) {
    int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(fd, &before), 0);
    {
        CMyComPort port;
        ASSERT_EQ(port.OpenCommPort("COM7", "57600"), 1);  // DTR/RTS refused by the pseudo-terminal: tolerated
        struct termios during {};
        ASSERT_EQ(tcgetattr(fd, &during), 0);
        // While open, the line runs at the requested speed with 8 data bits, no parity and no
        // software flow control.
        EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B57600));
        EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(during.c_cflag & PARENB, 0u);
        EXPECT_EQ(during.c_iflag & (IXON | IXOFF), 0u);
        port.CloseCommPort();
    }
    struct termios after {};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    close(fd);
    // No box is shown at all, so the refused modem-line signals are not reported.
    EXPECT_EQ(boxes.Count(), 0u);
}

// Each case feeds bytes, reads one line with a time-out of 1 and checks the timed-out flag.
// Leading CR and LF are skipped and NUL and LF inside a line are dropped. A line without a CR
// comes back with the flag set, and of several lines only the first is returned.
TEST_F(ComPortTest, LinesAreReadUpToCarriageReturn) {
    struct Case {
        std::string bytes;
        std::string line;
        bool timedOut;
    } cases[] = {
        {"OK\r\n", "OK", false},
        {"\r\nOK\r\n", "OK", false},
        {std::string("O\0K\n\r", 5), "OK", false},
        {"", "", true},
        {"partial", "partial", true},
        {"+CREG: 0,1\r\n\r\nOK\r\n", "+CREG: 0,1", false},
    };
    CMyComPort port;
    ASSERT_EQ(port.OpenCommPort("COM7", "19200"), 1);
    for (const Case& c : cases) {
        Feed(c.bytes);
        EXPECT_EQ(port.ReadLine(1), c.line) << testing::PrintToString(c.bytes);
        EXPECT_EQ(port.TimedOut(), c.timedOut) << testing::PrintToString(c.bytes);
        // Reading with time-out 0 until a result comes back empty drains any lines left over, so
        // the next case starts with empty input.
        while (!port.ReadLine(0).empty()) {
        }
    }
}

// Unlike ReadLine, ReadLineRaw does not skip leading line ends. The first CR ends an empty line
// without a time-out, and the LF before ABC is dropped. The final LF never reaches a CR, so the
// third read is empty and timed out.
TEST_F(ComPortTest, RawLinesEndAtEveryCarriageReturn) {
    CMyComPort port;
    ASSERT_EQ(port.OpenCommPort("COM7", "19200"), 1);
    Feed("\r\nABC\r\n");
    EXPECT_EQ(port.ReadLineRaw(1), "");
    EXPECT_FALSE(port.TimedOut());
    EXPECT_EQ(port.ReadLineRaw(1), "ABC");
    EXPECT_EQ(port.ReadLineRaw(1), "");
    EXPECT_TRUE(port.TimedOut());
}

// The sender writes an x every 5 ms for up to about 20 s, so the per-byte wait never expires. The
// streaming flag is sampled before stop is set; if it is still true, ReadLine returned because of
// its overall line time-out and not because the data ended.
TEST_F(ComPortTest, ALineWithoutEndGivesUpAfterTheOverallTimeOut) {
    CMyComPort port;
    ASSERT_EQ(port.OpenCommPort("COM7", "19200"), 1);
    std::atomic<bool> stop{false};
    std::atomic<bool> streaming{true};
    std::thread sender([&] {
        // Bytes without a CR, faster than the per-byte time-out, for far longer
        // than the line's overall time-out.
        for (int i = 0; i < 4000 && !stop; ++i) {
            pty.Write("x", 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        streaming = false;
    });
    std::string line = port.ReadLine(1);
    bool stillStreaming = streaming.load();
    stop = true;
    sender.join();
    EXPECT_TRUE(stillStreaming);
    EXPECT_TRUE(port.TimedOut());
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find_first_not_of('x'), std::string::npos);
}

// ReadByte returns 0 when nothing arrives in time, and returns 1 with the byte stored in b.
TEST_F(ComPortTest, ReadByteTellsByteTimeOutAndWritesGoThrough) {
    CMyComPort port;
    ASSERT_EQ(port.OpenCommPort("COM7", "9600"), 1);
    unsigned char b = 0;
    EXPECT_EQ(port.ReadByte(1, b), 0);
    Feed("\x03");
    EXPECT_EQ(port.ReadByte(1, b), 1);
    EXPECT_EQ(b, 3);

    EXPECT_TRUE(port.WriteString("lines?\r"));
    EXPECT_TRUE(port.WriteBuffer("\x1A", 1));
    std::string got;
    // The master side is polled until all eight written bytes arrive, seven from the command and
    // one from the buffer, because a single read may return fewer.
    ASSERT_TRUE(WaitUntil([&] {
        char buf[16];
        ssize_t n = read(pty.MasterFd(), buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        return got.size() >= 8;
    }));
    EXPECT_EQ(got, "lines?\r\x1A");
}

// OK counts in any letter case, even inside other text. A space between the letters does not
// count, and neither does an empty answer.
TEST(ComPortAnswer, OkIsFoundInAnyLetterCase) {
    struct Case {
        const char* answer;
        bool ok;
    } cases[] = {{"OK", true}, {"ok", true}, {"lines ok now", true}, {"+CMGS: 3 OK", true},
                 {"ERROR", false}, {"", false}, {"O K", false}};
    for (const Case& c : cases) EXPECT_EQ(CMyComPort::IsAnswerOK(c.answer), c.ok) << c.answer;
}
