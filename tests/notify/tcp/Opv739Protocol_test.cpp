// The protocol of the TCP command server, driven byte by byte without sockets.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "notify/tcp/Opv739Protocol.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"

namespace {

class CFakeHost : public IOpv739Host {
public:
    int JobState() const override { return state; }
    void RequestStart(int list) override {
        requested.push_back(list);
        state = 1;
    }
    void StopCurrent() override {
        ++stops;
        if (protocol) {
            protocol->JobReply("OK OPOV739_STOP\r");
            protocol->ClearStartingClient();
        }
        state = 0;
    }
    std::string Catalogue() override { return "Первый \t     1\rВторой \t     2\r"; }
    void StartAllSirens(int a, int b, const std::string& idents) override {
        sirens.push_back(std::to_string(a) + "|" + std::to_string(b) + "|" + idents);
    }
    int state = 0;
    int stops = 0;
    std::vector<int> requested;
    std::vector<std::string> sirens;
    COpv739Protocol* protocol = nullptr;
};

// Everything the protocol sent and closed, per client.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRoot(dir.Root());
        std::filesystem::create_directories(dir / "LOG");
        std::filesystem::create_directories(dir / "ZVUK");
        proto.SetUploadPath(dir / "ZVUK/Auto739.wav");
        host.protocol = &proto;
    }
    std::string Take(int client) {
        std::string s;
        s.swap(sent[client]);
        return s;
    }
    std::string Log() {
        std::string all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "LOG"))
            if (e.is_regular_file()) all += testutil::ReadFile(e.path().string());
        return cp::Cp1251ToUtf8(all);
    }
    testutil::TempDir dir;
    CFakeHost host;
    std::map<int, std::string> sent;
    std::vector<int> closed;
    COpv739Protocol proto{host, [this](int c, const std::string& b) { sent[c] += b; },
                          [this](int c) { closed.push_back(c); }};
};

TEST_F(ProtocolTest, EachCommandGivesItsExactReply) {
    struct Case {
        int state;
        std::string line;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {0, "OPV739_SPISOPV\r", "Первый \t     1\rВторой \t     2\r"},
        {0, "OPV739_STATE\r", "OK OPV739_FREE\r"},
        {1, "OPV739_STATE\r", "OK OPV739_START\r"},
        {2, "OPV739_STATE\r", "OK OPV739_PROCES\r"},
        {0, "xx OPV739_STAT yy\r", "\r"},  // found anywhere; statistics still empty
        {0, "OPV739_SIREN\r", "ERROR SIREN!!!"},
        {0, "OPV739_START 0\r", "ERROR FALSE START.\r"},
        {0, "OPV739_START\r", "ERROR FALSE START.\r"},
        {0, "OPV739_START word\r", "ERROR FALSE START.\r"},
        {1, "OPV739_START 5\r", "ERROR FALSE START\r"},
        {2, "OPV739_START 5\r", "ERROR FALSE START\r"},
        {0, "OPV739_STOP\r", "OK OPV739_STOP..\r"},
        {0, "HELLO\r", ""},  // not the starting client: no reply
        {0, "OPV739_SEND_FILE 10\r", ""},
    };
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    for (const Case& c : cases) {
        host.state = c.state;
        proto.Receive(1, c.line);
        EXPECT_EQ(Take(1), cp::Utf8ToCp1251(c.reply)) << c.line;  // the program's texts go out in CP1251
    }
    EXPECT_TRUE(host.requested.empty());
}

TEST_F(ProtocolTest, StartStatStopAndTheStartingClient) {
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    ASSERT_TRUE(proto.Accept(2, "127.0.0.1"));
    proto.Receive(1, "OPV739_START 7\r");
    EXPECT_EQ(Take(1), "");
    ASSERT_EQ(host.requested, std::vector<int>{7});
    EXPECT_EQ(proto.StartingClient(), 1);
    proto.Receive(2, "OPV739_STAT\r");
    EXPECT_EQ(Take(2), cp::Utf8ToCp1251("Запуск оповещения...\r"));
    // An unknown line of the starting client is echoed; another client's is ignored.
    proto.Receive(1, "WHAT\n\r");
    EXPECT_EQ(Take(1), "WHAT\n ?????\r");
    proto.Receive(2, "WHAT\r");
    EXPECT_EQ(Take(2), "");
    // A stop from the other client: the job's stop reply to the starter, then the sender starts.
    host.state = 2;
    proto.Receive(2, "OPV739_STOP\r");
    EXPECT_EQ(Take(1), "OK OPOV739_STOP\r");
    EXPECT_EQ(Take(2), "OK OPV739_STOP.\r");
    EXPECT_EQ(proto.StartingClient(), 2);
    EXPECT_EQ(host.stops, 1);
}

TEST_F(ProtocolTest, LineAssemblyAcrossReadsAndTheRestOfAReadDropped) {
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    const std::string cmd = "OPV739_STATE\r";
    for (char ch : cmd) proto.Receive(1, &ch, 1);  // one byte a read
    EXPECT_EQ(Take(1), "OK OPV739_FREE\r");
    // Two commands in one read: one reply, the second dropped with the rest.
    proto.Receive(1, "OPV739_STATE\rOPV739_SPISOPV\r");
    EXPECT_EQ(Take(1), "OK OPV739_FREE\r");
    // Binary bytes: an unknown line, no reply to a non-starting client, and it still serves.
    std::string binary;
    for (int i = 0; i < 256; ++i)
        if (i != '\r') binary.push_back(static_cast<char>(i));
    proto.Receive(1, binary + "\r");
    EXPECT_EQ(Take(1), "");
    proto.Receive(1, "OPV739_STATE\r");
    EXPECT_EQ(Take(1), "OK OPV739_FREE\r");
}

TEST_F(ProtocolTest, SirenArgumentsAreParsedAndLogged) {
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    proto.Receive(1, "OPV739_SIREN 12 3  A1 B2\r");
    EXPECT_EQ(Take(1), "OPV739_SIREN CMD OK\r");
    ASSERT_EQ(host.sirens.size(), 1u);
    EXPECT_EQ(host.sirens[0], "12|3|A1 B2");
    EXPECT_NE(Log().find("StartAllSiren"), std::string::npos);
}

TEST_F(ProtocolTest, ALongLineWithoutCrClosesOnlyThatClient) {
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    ASSERT_TRUE(proto.Accept(2, "127.0.0.1"));
    const std::string chunk(4096, 'A');
    proto.Receive(1, chunk);  // exactly the limit: still open
    EXPECT_TRUE(closed.empty());
    for (int i = 0; i < 256 && proto.HasClient(1); ++i) proto.Receive(1, chunk);  // up to 1 MB
    EXPECT_EQ(closed, std::vector<int>{1});
    EXPECT_FALSE(proto.HasClient(1));
    EXPECT_NE(Log().find("без CR"), std::string::npos);
    proto.Receive(2, "OPV739_STATE\r");
    EXPECT_EQ(Take(2), "OK OPV739_FREE\r");
}

TEST_F(ProtocolTest, PeersOutsideTheAllowListAndBeyondSixteenAreRefusedAndLogged) {
    EXPECT_FALSE(proto.Accept(1, "10.0.0.5"));
    EXPECT_NE(Log().find("10.0.0.5"), std::string::npos);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(proto.Accept(100 + i, "127.0.0.1"));
    EXPECT_FALSE(proto.Accept(200, "127.0.0.1"));
    EXPECT_EQ(proto.ClientCount(), 16u);
    EXPECT_NE(Log().find("клиентов уже 16"), std::string::npos);
    proto.Receive(115, "OPV739_STATE\r");
    EXPECT_EQ(Take(115), "OK OPV739_FREE\r");
    // An address named in the setting is let in.
    proto.Closed(100);
    proto.SetAllowList({"127.0.0.1", "10.0.0.5"});
    EXPECT_TRUE(proto.Accept(1, "10.0.0.5"));
}

TEST_F(ProtocolTest, LogLinesHaveNoCrOrLfOfTheClient) {
    EXPECT_EQ(COpv739Protocol::LogSafe("a\r\nb"), "a  b");
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    proto.Receive(1, "OPV739_SIREN 12 3  X\nINJECTED\r");
    EXPECT_EQ(Log().find("\nINJECTED"), std::string::npos);
    EXPECT_NE(Log().find("INJECTED"), std::string::npos);
}

// Upload cases: the announced size, the bytes sent (each in reads of at most `read`), the replies,
// whether the message file then exists with the announced bytes.
TEST_F(ProtocolTest, Uploads) {
    struct Case {
        std::string name;
        std::string command;
        size_t sent;
        std::string reply;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"exact", "OPV739_SEND_FILE 5000\r", 5000, "OK OPV739_FILE_GET 5000\rOK OPV739_FILE_LOAD\r", true},
        {"overshoot", "OPV739_SEND_FILE 5000\r", 5100, "OK OPV739_FILE_GET 5000\rOK OPV739_FILE_LOAD\r", true},
        {"short", "OPV739_SEND_FILE 5000\r", 4000, "OK OPV739_FILE_GET 5000\r", false},
        {"no size", "OPV739_SEND_FILE\r", 0, "ERROR FILE LEN!!!", false},
        {"zero", "OPV739_SEND_FILE 0\r", 0, "ERROR FILE LEN ==0!!!", false},
        {"17 MB", "OPV739_SEND_FILE 17825792\r", 0, "ERROR FILE LEN!!!", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(proto.UploadPath());
        ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
        proto.Receive(1, "OPV739_START 3\r");  // the upload is the starting client's
        proto.Receive(1, c.command);
        std::string file;
        for (size_t i = 0; i < c.sent; ++i) file.push_back(static_cast<char>(i * 7));
        for (size_t at = 0; at < file.size(); at += 1500)
            proto.Receive(1, file.substr(at, std::min<size_t>(1500, file.size() - at)));
        EXPECT_EQ(Take(1), c.reply) << c.name;
        EXPECT_EQ(proto.UploadReady(), c.complete) << c.name;
        EXPECT_EQ(std::filesystem::exists(proto.UploadPath()), c.complete) << c.name;
        if (c.complete) {
            EXPECT_EQ(testutil::ReadFile(proto.UploadPath()), file.substr(0, 5000)) << c.name;
        }
        // The client disconnects (during the short upload): nothing half written stays.
        proto.Closed(1);
        EXPECT_FALSE(std::filesystem::exists(proto.UploadTempPath())) << c.name;
        EXPECT_EQ(std::filesystem::exists(proto.UploadPath()), c.complete) << c.name;
        host.state = 0;
        sent.clear();
    }
}

TEST_F(ProtocolTest, UploadEdgeCases) {
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    ASSERT_TRUE(proto.Accept(2, "127.0.0.1"));
    // Not the starting client: no reply, no file.
    proto.Receive(2, "OPV739_SEND_FILE 10\r");
    EXPECT_EQ(Take(2), "");
    proto.Receive(1, "OPV739_START 3\r");
    // File bytes in the same read as the command's CR are dropped.
    proto.Receive(1, "OPV739_SEND_FILE 4\rABCD");
    EXPECT_EQ(Take(1), "OK OPV739_FILE_GET 4\r");
    EXPECT_FALSE(proto.UploadReady());
    proto.Receive(1, "WXYZ");
    EXPECT_EQ(Take(1), "OK OPV739_FILE_LOAD\r");
    EXPECT_EQ(testutil::ReadFile(proto.UploadPath()), "WXYZ");
    EXPECT_TRUE(proto.UploadReady());
    // A new connection of any client forgets the upload.
    ASSERT_TRUE(proto.Accept(3, "127.0.0.1"));
    EXPECT_FALSE(proto.UploadReady());
    // An upload that cannot be created.
    proto.SetUploadPath(dir / "missing/Auto739.wav");
    proto.Receive(1, "OPV739_SEND_FILE 4\r");
    EXPECT_EQ(Take(1), "ERROR CREATE FILE !!!");
}

TEST_F(ProtocolTest, TheStartingClientClosingStopsItsJobOnly) {
    ASSERT_TRUE(proto.Accept(1, "127.0.0.1"));
    ASSERT_TRUE(proto.Accept(2, "127.0.0.1"));
    proto.Receive(1, "OPV739_START 3\r");
    host.state = 2;
    proto.Closed(2);  // another client: the job goes on
    EXPECT_EQ(host.stops, 0);
    proto.Closed(1);
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(proto.StartingClient(), -1);
    EXPECT_EQ(proto.StatusText(), "СОКЕТ  закрылся (TCP)... 0 ");
    // A job without a client (the contact unit's) is not stopped by clients closing.
    ASSERT_TRUE(proto.Accept(3, "127.0.0.1"));
    host.state = 2;
    proto.Closed(3);
    EXPECT_EQ(host.stops, 1);
}

}  // namespace
