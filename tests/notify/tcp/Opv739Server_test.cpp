// The server's sockets over the loopback: malformed and hostile clients get
// their reply or their refusal, and the server goes on serving the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "TestUtil.h"
#include "notify/TcpClient.h"
#include "notify/TcpIdleHost.h"
#include "notify/tcp/Opv739Server.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"

namespace {
using tcptest::CIdleHost;
using tcptest::Connected;
using tcptest::CTcpClient;
using tcptest::Pump;

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRoot(dir.Root());
        std::filesystem::create_directories(dir / "LOG");
        std::filesystem::create_directories(dir / "ZVUK");
        server.Protocol().SetUploadPath(dir / "ZVUK/Auto739.wav");
        ASSERT_TRUE(server.Listen(0));
        port = server.Port();
    }
    void TearDown() override { SetDataRoot(""); }
    // A client that is served: its STATE is answered.
    static bool Served(CTcpClient& c) { return c.Ask("OPV739_STATE\r", 10000) == "OK OPV739_FREE\r"; }

    testutil::TempDir dir;
    CIdleHost host;
    COpv739Server server{host};
    int port = 0;
};

TEST_F(ServerTest, HostileInputsEachGetTheirAnswerAndOthersAreStillServed) {
    auto other = Connected(port);
    ASSERT_TRUE(Served(*other));

    // A line of 1 MB without a CR: that connection is closed.
    auto flood = Connected(port);
    ASSERT_TRUE(Served(*flood));
    flood->Send(std::string(1 << 20, 'Z'));
    EXPECT_TRUE(flood->WaitClosed());
    EXPECT_TRUE(Served(*other));

    // Binary bytes around a command: the command is found, and the client is still served.
    auto binary = Connected(port);
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        if (i != '\r') bytes.push_back(static_cast<char>(i));
    EXPECT_EQ(binary->Ask(bytes + "OPV739_SPISOPV" + bytes + "\r"), cp::Utf8ToCp1251("Список \t     1\r"));
    EXPECT_TRUE(Served(*binary));

    // Two commands in one read: one reply.
    auto two = Connected(port);
    EXPECT_EQ(two->Ask("OPV739_SPISOPV\rOPV739_STATE\r"), cp::Utf8ToCp1251("Список \t     1\r"));

    // Uploads by the starting client: larger than announced, 17 MB, a disconnect halfway.
    auto up = Connected(port);
    up->Send("OPV739_START 4\r");
    ASSERT_TRUE(Pump([&] { return host.state == 1; }));
    up->Send("OPV739_SEND_FILE 17825792\r");
    ASSERT_TRUE(up->Expect("ERROR FILE LEN!!!"));  // no CR in this reply
    EXPECT_EQ(up->Ask("OPV739_SEND_FILE 1000\r"), "OK OPV739_FILE_GET 1000\r");
    up->Send(std::string(1500, 'W'));
    ASSERT_TRUE(up->Expect("OK OPV739_FILE_LOAD\r"));
    EXPECT_EQ(std::filesystem::file_size(dir / "ZVUK/Auto739.wav"), 1000u);
    EXPECT_EQ(up->Ask("OPV739_SEND_FILE 100000\r"), "OK OPV739_FILE_GET 100000\r");
    up->Send(std::string(5000, 'Q'));
    up->Close();
    ASSERT_TRUE(Pump([&] { return host.stops == 1; }));  // its starting job was stopped
    EXPECT_FALSE(std::filesystem::exists(dir / "ZVUK/Auto739.wav.part"));
    EXPECT_EQ(std::filesystem::file_size(dir / "ZVUK/Auto739.wav"), 1000u);  // the complete one stays
    EXPECT_TRUE(Served(*other));
}

TEST_F(ServerTest, TheSeventeenthClientIsRefused) {
    std::vector<std::unique_ptr<CTcpClient>> clients;
    for (int i = 0; i < 16; ++i) clients.push_back(Connected(port));
    ASSERT_TRUE(Pump([&] { return server.Protocol().ClientCount() == 16; }));
    auto extra = Connected(port);
    EXPECT_TRUE(extra->WaitClosed());
    for (auto& c : clients) EXPECT_TRUE(Served(*c));
    clients.pop_back();
    ASSERT_TRUE(Pump([&] { return server.Protocol().ClientCount() == 15; }));
    auto again = Connected(port);
    EXPECT_TRUE(Served(*again));
}

TEST_F(ServerTest, APortInUseIsReported) {
    COpv739Server second(host);
    EXPECT_FALSE(second.Listen(port));
    EXPECT_FALSE(second.ListenError().empty());
    EXPECT_TRUE(server.Listening());
}

}  // namespace
