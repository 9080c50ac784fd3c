// The TCP server over the loopback: every complete upload replaces the message
// and is answered OK only once it is in place, an upload that cannot be put
// there gets an error reply, and a client's own bytes come back as they came.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "TestUtil.h"
#include "notify/TcpClient.h"
#include "notify/TcpIdleHost.h"
#include "notify/tcp/Opv739Server.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"

namespace {
using tcptest::CTcpClient;
using tcptest::Pump;

class TcpUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRoot(dir.Root());
        std::filesystem::create_directories(dir / "LOG");
        std::filesystem::create_directories(dir / "ZVUK");
        server.Protocol().SetUploadPath(Message());
        ASSERT_TRUE(server.Listen(0));
        ASSERT_TRUE(client.Connect(server.Port()));
        // Uploads and echoes are the starting client's.
        client.Send("OPV739_START 4\r");
        ASSERT_TRUE(Pump([&] { return host.state == 1; }));
    }
    void TearDown() override { SetDataRoot(""); }
    std::string Message() const { return dir / "ZVUK/Auto739.wav"; }
    // Announces and sends `bytes`; the server's reply to the announcement and the one at the end.
    std::pair<std::string, std::string> Upload(const std::string& bytes) {
        const std::string got = client.Ask("OPV739_SEND_FILE " + std::to_string(bytes.size()) + "\r");
        client.Send(bytes);
        // The end's reply: OK with a CR, or the error, which has none.
        Pump([&] {
            client.Read();
            const std::string& in = client.In();
            return in.find("\r") != std::string::npos || in.find(COpv739Protocol::kUploadFailed) != std::string::npos;
        });
        std::string end;
        end.swap(client.In());
        return {got, end};
    }

    testutil::TempDir dir;
    tcptest::CIdleHost host;
    COpv739Server server{host};
    CTcpClient client;
};

TEST_F(TcpUploadTest, EveryCompleteUploadReplacesTheMessage) {
    EXPECT_EQ(Upload(std::string(1000, 'A')), std::make_pair(std::string("OK OPV739_FILE_GET 1000\r"),
                                                              std::string("OK OPV739_FILE_LOAD\r")));
    server.Protocol().TakeUpload();
    EXPECT_EQ(Upload(std::string(800, 'B')), std::make_pair(std::string("OK OPV739_FILE_GET 800\r"),
                                                             std::string("OK OPV739_FILE_LOAD\r")));
    EXPECT_EQ(testutil::ReadFile(Message()), std::string(800, 'B'));
    EXPECT_TRUE(server.Protocol().UploadReady());
    EXPECT_FALSE(std::filesystem::exists(server.Protocol().UploadTempPath()));
}

TEST_F(TcpUploadTest, AnUploadThatCannotBePutInPlaceIsAnsweredWithAnError) {
    // Something that is not a file holds the message's name.
    std::filesystem::create_directories(Message() + "/held");
    EXPECT_EQ(Upload(std::string(500, 'C')).second, COpv739Protocol::kUploadFailed);
    EXPECT_FALSE(server.Protocol().UploadReady());
    EXPECT_FALSE(std::filesystem::exists(server.Protocol().UploadTempPath()));
    // The client is still served.
    EXPECT_EQ(client.Ask("OPV739_STATE\r"), "OK OPV739_START\r");
}

TEST_F(TcpUploadTest, AClientsOwnBytesComeBackAsTheyCame) {
    const std::string line = cp::Utf8ToCp1251("Привет, сервер");
    EXPECT_EQ(client.Ask(line + "\r"), line + " ?????\r");
    // The program's own texts still go out in CP1251.
    EXPECT_EQ(client.Ask("OPV739_SPISOPV\r"), cp::Utf8ToCp1251("Список \t     1\r"));
}

}  // namespace
