// The request handler on lines without device threads: what the program is
// given, when its result is read, what the caller hears, and that every
// request ends and only one runs at a time.
#include <gtest/gtest.h>

#include <signal.h>

#include "RequestRig.h"
#include "StandInCalls.h"
#include "engine/lines/LineRig.h"

namespace {

using namespace requesttest;

constexpr uint8_t kPrivet = 9;  // samples of the phrase "privet"
constexpr uint8_t kOld = 3;     // samples of the phrase "old"
constexpr uint8_t k24 = 5;      // samples of the fragment 24 (twelve)

class RequestHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(rig.root / "EXT_DBF/WAVE");
        std::filesystem::create_directories(rig.root / "EXT_DBF/DIGITS");
        testutil::WriteFile(rig.root / "EXT_DBF/WAVE/privet.wav", Wave(std::string(100, kPrivet)));
        testutil::WriteFile(rig.root / "EXT_DBF/WAVE/old.wav", Wave(std::string(100, kOld)));
        testutil::WriteFile(rig.root / "EXT_DBF/DIGITS/24.wav", Wave(std::string(50, k24)));
        LinesRecord r = linetest::TestRecord(LINE_TYPE_ALL);
        r.hot_enable = true;
        r.hot_path = "hot.raw";
        r.hot_num[0] = "##";
        r.hot_sym[0] = "I";
        r.hot_maxtim = 2;
        config = MakeLineConfig(r);
        rig.line.Configure(config);
        second.Configure(config);
    }
    void TearDown() override { StopHangingStandIn(Folder()); }
    std::string Folder() const { return rig.root / "Vessa_Express"; }
    void Setup(const std::string& answer, int delayMs = 0) {
        InstallStandIn(rig.root.Root());
        if (!answer.empty()) testutil::WriteFile(Folder() + "/answer.txt", answer);
        testutil::WriteFile(Folder() + "/delay_ms.txt", std::to_string(delayMs));
    }
    // The line has taken a complete request.
    static void Request(CPhoneLine& line, const std::string& digits) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        line.m_bAnswering = true;
        line.m_strDigits = digits;
        line.m_nStatus = LINE_STATUS_REQUEST_READY;
        line.m_nScriptCountdown = 1910;
    }
    static int StatusOf(CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return line.m_nStatus;
    }
    static int CountdownOf(CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return line.m_nScriptCountdown;
    }
    // The message the line plays.
    static std::string Played(CPhoneLine& line) {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return std::string(reinterpret_cast<const char*>(line.m_pPlay), static_cast<size_t>(line.m_nPlayLen));
    }
    // The message the line plays, as runs "value x count".
    static std::string Runs(CPhoneLine& line) {
        const std::string m = Played(line);
        std::string out;
        for (size_t i = 0; i < m.size();) {
            size_t j = i;
            while (j < m.size() && m[j] == m[i]) ++j;
            out += (out.empty() ? "" : " ") + std::to_string(static_cast<uint8_t>(m[i])) + "x" + std::to_string(j - i);
            i = j;
        }
        return out;
    }
    // What the line should play: the parts, then half a second of silence.
    static std::string Message(std::initializer_list<std::pair<uint8_t, int>> parts) {
        std::string out;
        for (auto [v, n] : parts) out += (out.empty() ? "" : " ") + std::to_string(v) + "x" + std::to_string(n);
        return out + (out.empty() ? "" : " ") + "127x6000";
    }
    bool ServeLine(CPhoneLine& line, int status, int timeoutMs = 20000) {
        return ServeUntil(handler, {&line}, [&] { return StatusOf(line) == status; }, timeoutMs);
    }

    linetest::LineRig rig;
    CPhoneLine second{2};
    LineConfig config;
    CExternalRequestHandler handler;
};

TEST_F(RequestHandlerTest, TheGroupsOfARequestAreSplitAtTheFirstHash) {
    struct Case {
        const char* digits;
        const char* first;
        const char* second;
    };
    for (const Case& c : std::vector<Case>{{"123#45#", "123", "45"},
                                            {"#45#", "", "45"},
                                            {"12##", "12", ""},
                                            {"1*#*0#", "1*", "*0"},
                                            {"##", "", ""}}) {
        std::string a, b;
        CExternalRequestHandler::SplitRequest(c.digits, a, b);
        EXPECT_EQ(a, c.first) << c.digits;
        EXPECT_EQ(b, c.second) << c.digits;
    }
}

TEST_F(RequestHandlerTest, TheProgramGetsEachGroupAsOneArgumentInItsFolderAndTheCallerHearsTheResult) {
    Setup("\"FIL:privet\",\"SMS:Ваш долг\",\"NUM:{n}\"\r\n");
    Request(rig.line, "12#;rm -rf x#");  // nothing a shell would take is ever looked at
    handler.RunExternalSender(rig.line);
    EXPECT_EQ(StatusOf(rig.line), LINE_STATUS_WAIT_RESULT);
    EXPECT_EQ(CountdownOf(rig.line), CExternalRequestHandler::kWaitFrames);
    EXPECT_EQ(handler.ActiveLine(), 1);
    ASSERT_TRUE(ServeLine(rig.line, LINE_STATUS_ANSWER));
    const std::string calls = ReadStandInCalls(Folder()).text;
    const std::string folder = std::filesystem::canonical(Folder()).string();
    EXPECT_EQ(calls.substr(0, calls.find("began=")),
              "argc=2\narg=/p:n=12\narg=/p:p=;rm -rf x\ncwd=" + folder + "\n");
    // The phrase and twelve; the SMS item is not spoken.
    EXPECT_EQ(Runs(rig.line), Message({{kPrivet, 100}, {k24, 50}}));
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        EXPECT_EQ(rig.line.m_nPlayPos, 0);
        EXPECT_TRUE(rig.line.m_bOutputActive);
        EXPECT_FALSE(rig.line.m_bHotDigits);
        // The answer is heard to its end: the call's limit holds again from here.
        EXPECT_EQ(rig.line.m_nScriptCountdown, 2 * 11460);  // hot_maxtim 2 minutes
    }
    EXPECT_EQ(handler.ActiveLine(), 0);
    const std::string log = Logs(rig.root.Root());
    EXPECT_NE(log.find("/Vessa_Express /p:n=12 /p:p=;rm -rf x"), std::string::npos) << log;
    EXPECT_NE(log.find("OPV:"), std::string::npos) << log;
    EXPECT_LT(log.find("OPV:"), log.find("FIL:privet"));
    EXPECT_LT(log.find("FIL:privet"), log.find("NUM:12"));
    EXPECT_EQ(log.find("SMS:"), std::string::npos);
    // An empty group is an empty argument of its own.
    Request(rig.line, "7##");
    ASSERT_TRUE(ServeLine(rig.line, LINE_STATUS_ANSWER));
    const std::string again = ReadStandInCalls(Folder()).text;
    EXPECT_NE(again.find("argc=2\narg=/p:n=7\narg=/p:p=\n"), std::string::npos) << again;
}

TEST_F(RequestHandlerTest, OnlyTheCompleteResultOfThisRequestIsSpoken) {
    // An old result is taken away before the program starts; the new one is
    // read only after the program has written all of it (half, a pause, the rest).
    Setup("\"FIL:privet\",\"NUM:12\"", 1500);
    testutil::WriteFile(Folder() + "/Vessa_Express.res", "\"FIL:old\"");
    Request(rig.line, "1#2#");
    handler.RunExternalSender(rig.line);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/Vessa_Express.res") &&
                 testutil::ReadFile(Folder() + "/Vessa_Express.res") == "\"FIL:old\"");
    ASSERT_TRUE(ServeLine(rig.line, LINE_STATUS_ANSWER));
    EXPECT_EQ(Runs(rig.line), Message({{kPrivet, 100}, {k24, 50}}));
    // The result file stays until the next request.
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/Vessa_Express.res"));
}

TEST_F(RequestHandlerTest, AResultIsReadUpTo1023Bytes) {
    const std::string head = "\"FIL:privet\",\"" + std::string(1003, 'x') + "\",";
    ASSERT_EQ(head.size(), 1019u);
    Setup(head + "\"NUM:12\"");  // the second phrase begins before byte 1023 and ends after it
    Request(rig.line, "1#2#");
    ASSERT_TRUE(ServeLine(rig.line, LINE_STATUS_ANSWER));
    EXPECT_EQ(Runs(rig.line), Message({{kPrivet, 100}}));
}

TEST_F(RequestHandlerTest, AMissingProgramGivesTheCallerThePromptAtOnce) {
    Request(rig.line, "1#2#");
    handler.RunExternalSender(rig.line);
    EXPECT_EQ(StatusOf(rig.line), LINE_STATUS_WAIT_RESULT);
    EXPECT_EQ(CountdownOf(rig.line), 1);  // the call script plays the prompt in the next frame
    EXPECT_EQ(handler.ActiveLine(), 0);
    EXPECT_NE(Logs(rig.root.Root()).find("Внешний обработчик запросов не запущен"), std::string::npos);
}

TEST_F(RequestHandlerTest, AProgramThatEndsWithoutAResultGivesThePromptAtOnce) {
    Setup("");  // no answer: the stand-in writes nothing
    testutil::WriteFile(Folder() + "/Vessa_Express.res", "\"FIL:old\"");
    Request(rig.line, "1#2#");
    ASSERT_TRUE(ServeUntil(handler, {&rig.line}, [&] { return CountdownOf(rig.line) == 1; }));
    EXPECT_EQ(StatusOf(rig.line), LINE_STATUS_WAIT_RESULT);
    EXPECT_EQ(handler.ActiveLine(), 0);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "/Vessa_Express.res"));
    EXPECT_NE(Logs(rig.root.Root()).find("закончил работу без ответа (линия 1)"), std::string::npos);
}

TEST_F(RequestHandlerTest, AProgramThatNeverAnswersIsStoppedWhenTheCallerHasHeardThePrompt) {
    Setup("\"FIL:privet\"");
    testutil::WriteFile(Folder() + "/hang.txt", "1");
    Request(rig.line, "1#2#");
    handler.RunExternalSender(rig.line);
    ASSERT_EQ(handler.ActiveLine(), 1);
    ASSERT_TRUE(testutil::WaitUntil([&] { return std::filesystem::exists(Folder() + "/pid.txt"); }, 10000));
    const pid_t pid = std::stoi(testutil::ReadFile(Folder() + "/pid.txt"));
    handler.RunExternalSender(rig.line);  // still waiting
    EXPECT_EQ(StatusOf(rig.line), LINE_STATUS_WAIT_RESULT);
    // The countdown ran out: the call script played its prompt.
    {
        std::lock_guard<std::mutex> lock(rig.line.Mutex());
        rig.line.PlayExtWave("spr_2.wav");
    }
    handler.RunExternalSender(rig.line);
    EXPECT_EQ(handler.ActiveLine(), 0);
    EXPECT_NE(Logs(rig.root.Root()).find("не ответил вовремя (линия 1)"), std::string::npos);
    // The program is stopped, so it cannot answer into a later request; the next one runs.
    EXPECT_TRUE(testutil::WaitUntil([&] { return ::kill(pid, 0) != 0; }, 10000));
    std::filesystem::remove(Folder() + "/hang.txt");
    Request(rig.line, "1#2#");
    ASSERT_TRUE(ServeLine(rig.line, LINE_STATUS_ANSWER));
    EXPECT_EQ(Runs(rig.line), Message({{kPrivet, 100}}));
}

TEST_F(RequestHandlerTest, OneRequestRunsAtATimeAndTheOthersWaitTheirTurn) {
    Setup("\"FIL:privet\",\"NUM:{n}\"", 400);
    Request(second, "12#1#");
    Request(rig.line, "7#1#");
    // Line 2 completed its request first (it is served first on this tick).
    handler.RunExternalSender(second);
    handler.RunExternalSender(rig.line);
    EXPECT_EQ(handler.ActiveLine(), 2);
    EXPECT_EQ(handler.WaitingLines(), std::vector<int>{1});
    EXPECT_EQ(StatusOf(rig.line), LINE_STATUS_REQUEST_READY);
    ASSERT_TRUE(ServeUntil(handler, {&rig.line, &second}, [&] { return StatusOf(second) == LINE_STATUS_ANSWER; }));
    ASSERT_TRUE(ServeUntil(handler, {&rig.line, &second}, [&] { return StatusOf(rig.line) == LINE_STATUS_ANSWER; }));
    EXPECT_EQ(Runs(second), Message({{kPrivet, 100}, {k24, 50}}));
    EXPECT_EQ(Runs(rig.line), Message({{kPrivet, 100}}));  // "70" (seven) has no file here
    // The second program began only after the first had ended.
    const StandInCalls calls = ReadStandInCalls(Folder());
    ASSERT_EQ(calls.began.size(), 2u);
    EXPECT_GE(calls.began[1], calls.ended[0]);
    EXPECT_NE(calls.text.find("arg=/p:n=12\n"), std::string::npos);
    EXPECT_LT(calls.text.find("arg=/p:n=12\n"), calls.text.find("arg=/p:n=7\n"));
}

TEST_F(RequestHandlerTest, ARequestWhoseLineIsNoLongerServedGivesUpItsTurn) {
    Setup("\"FIL:privet\"");
    testutil::WriteFile(Folder() + "/hang.txt", "1");
    Request(second, "1#2#");
    handler.RunExternalSender(second);
    ASSERT_EQ(handler.ActiveLine(), 2);
    // Line 2's device is gone: only line 1 is served from now on.
    for (int i = 0; i <= CExternalRequestHandler::kGoneAfterCalls; ++i) handler.RunExternalSender(rig.line);
    EXPECT_EQ(handler.ActiveLine(), 0);
    EXPECT_NE(Logs(rig.root.Root()).find("Запрос линии 2 снят"), std::string::npos);
    std::filesystem::remove(Folder() + "/hang.txt");
    Request(rig.line, "1#2#");
    ASSERT_TRUE(ServeLine(rig.line, LINE_STATUS_ANSWER));
}

}  // namespace
