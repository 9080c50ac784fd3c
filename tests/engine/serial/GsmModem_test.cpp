/*
 * Checks CGsmModem and its SMS thread CThreadSmsOpov against a simulated modem on COM3, mapped to
 * modem 1 through the GSM_SMS_1 setting. InitGsmModem sends the AT checks, shows any failure as a
 * message box and a log line, and starts the thread, which first reads and deletes the stored
 * messages. Messages reach the thread through HandOver, one at a time and only while it is idle.
 * The thread turns each one into a PDU and sends it under the port lock that the balance request
 * also takes. Ready must succeed before Send is used.
 */
#include <thread>

#include "SerialFixture.h"
#include "engine/serial/GsmModem.h"
#include "engine/serial/ThreadSmsOpov.h"
#include "sim/SimGsmModem.h"

using namespace serialtest;
using Fault = CSimGsmModem::Fault;

namespace {

// Hex PDUs put into the simulated modem's storage in the received-messages tests; they are
// compared only by what gets logged.
const char* const kUcs2Test = "07919730071111F1040B919721436587F9000862107151302021080442043504410442";
const char* const kSevenBit = "07911326040000F0040B911346610089F60000208062917314080CC8329BFD065DDF72363904";
const char* const kCrLfText = "07919730071111F1040B919721436587F90008621071513020210800310" "00D000A0032";

// Each test gets a simulated modem bound to COM3 and modem number 1, whose port key reads 3.
class GsmTest : public SerialTest {
protected:
    void SetUp() override {
        SerialTest::SetUp();
        // The modem's own waits, not a quarter of them: with a quarter an answer had
        // 250 ms to come back through the terminal and two woken threads, and
        // initialisation failed now and then on a machine busy with other work.
        SetTimeScale("1");
        ASSERT_TRUE(sim.Start());
        sim.BindComPort(3);
        SetSetting("GSM_SMS_1", "3");
    }
    // The modem's thread is stopped before the base teardown runs.
    void TearDown() override {
        modem.StopThread();
        SerialTest::TearDown();
    }
    // Initialises the modem and waits until its thread has read the stored messages.
    CThreadSmsOpov* Ready() {
        // These are EXPECT, not ASSERT, so a failed initialisation returns nullptr and the
        // caller's ASSERT_NE stops the test; the application log is attached to the failure.
        EXPECT_TRUE(modem.InitGsmModem()) << Dialogue();
        CThreadSmsOpov* t = modem.Thread();
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_TRUE(t->WaitIdle(10000));
        }
        return t;
    }
    // Hands a message over as the feed does and waits until the thread is idle again.
    int Send(CThreadSmsOpov* t, const std::string& number, const std::string& text) {
        // Send requires an idle thread. It waits up to 20000 ms for the finished counter to pass
        // its old value and for the thread to be idle again.
        uint64_t done = t->Finished();
        EXPECT_TRUE(t->IsIdle());
        EXPECT_TRUE(t->HandOver(number, text));
        EXPECT_TRUE(WaitUntil([&] { return t->Finished() > done && t->IsIdle(); }, 20000));
        // NotSent is 0 where the message went out and 1 where it failed, for each message, as the
        // tests below expect.
        return t->NotSent();
    }
    // The modem's dialogue so far, as the application log keeps it, for a failure's message.
    std::string Dialogue() const {
        std::string text = "\napplication log:";
        for (const std::string& line : AppLog()) text += "\n  " + line;
        return text;
    }
    CSimGsmModem sim;
    CGsmModem modem{1};
};

}  // namespace

// The first five commands are echo off, a plain AT, the PIN check, the registration check and the
// stored-message listing. In the log, ">>" marks what was sent and "<<" what came back; ATE0Q0 is
// echoed once before echo is off.
TEST_F(GsmTest, InitialisationChecksTheModemAndStartsItsThread) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(sim.Echo());
    auto cmds = sim.Commands();
    ASSERT_GE(cmds.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + 5),
              (std::vector<std::string>{"ATE0Q0", "AT", "AT+CPIN?", "AT+CREG?", "AT+CMGL=4"}));
    auto log = AppLog();
    ASSERT_GE(log.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 11),
              (std::vector<std::string>{">> ATE0Q0", "<< ATE0Q0", "<< OK", ">> AT", "<< OK", ">> AT+CPIN?",
                                        "<< +CPIN: READY", "<< OK", ">> AT+CREG?", "<< +CREG: 0,1", "<< OK"}));
    EXPECT_EQ(boxes.Count(), 0u);

    // A second initialisation keeps the thread.
    EXPECT_TRUE(modem.InitGsmModem());
    EXPECT_EQ(modem.Thread(), t);
}

// Each case uses a new CGsmModem on a simulated modem reset to no faults, answering, and
// registered with status 1. It expects exactly one message box. Only the "not registered" case
// leaves the port open, and ClosePort frees COM3 for the next case.
TEST_F(GsmTest, InitialisationFailuresAreShown) {
    struct Case {
        const char* name;
        std::function<void(CSimGsmModem&)> setup;
        const char* box;
        const char* logLine;  // nullptr: not checked
        bool portOpen;
    } cases[] = {
        {"silent", [](CSimGsmModem& s) { s.SetSilent(true); }, "Нет ответа от GSM модема №1 !",
         "::Нет ответа от GSM модема №1!!!", false},
        {"SIM", [](CSimGsmModem& s) { s.SetFault("AT+CPIN", Fault::Error); }, "Ошибка SIM карты", nullptr, false},
        {"registration error", [](CSimGsmModem& s) { s.SetFault("AT+CREG", Fault::Error); }, "Ошибка регистрации",
         nullptr, false},
        {"not registered", [](CSimGsmModem& s) { s.SetRegistration(2); }, "Нет регистрации в сети...", nullptr, true},
        {"no answer to the PIN question", [](CSimGsmModem& s) { s.SetFault("AT+CPIN", Fault::NoAnswer); },
         "Нет ответа от GSM модема ----!!!!!!", "::Нет ответа от GSM модема -----!!!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearFaults();
        sim.SetSilent(false);
        sim.SetRegistration(1);
        c.setup(sim);
        boxes.Clear();
        CGsmModem m(1);
        EXPECT_FALSE(m.InitGsmModem());
        EXPECT_EQ(m.Thread(), nullptr);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.box});
        if (c.logLine) {
            EXPECT_TRUE(Contains(AppLog(), c.logLine));
        }
        EXPECT_EQ(m.IsPortOpen(), c.portOpen);
        m.ClosePort();
    }
}

// Registration status 5 is accepted like status 1.
TEST_F(GsmTest, RoamingCountsAsRegistered) {
    sim.SetRegistration(5);
    EXPECT_NE(Ready(), nullptr);
}

// COM47 is unbound. A second modem uses GSM_SMS_2 and its own log and box texts, and OpenGsmPort
// returns an empty string when the port cannot be opened.
TEST_F(GsmTest, MissingPortAndSecondModemTexts) {
    SetSetting("GSM_SMS_1", "47");
    EXPECT_FALSE(modem.InitGsmModem());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Ошибка открытия COM-порт COM47"});
    EXPECT_TRUE(Contains(AppLog(), "Ошибка открытия GSM СОМ порта (№1)!!!"));

    SetSetting("GSM_SMS_2", "48");
    CGsmModem second(2);
    EXPECT_STREQ(second.PortKey(), "GSM_SMS_2");
    EXPECT_EQ(second.OpenGsmPort("AT"), "");
    EXPECT_TRUE(Contains(AppLog(), "Ошибка открытия GSM СОМ порта (мод №2)!!!"));

    SetSetting("GSM_SMS_2", "3");
    sim.SetSilent(true);
    boxes.Clear();
    EXPECT_FALSE(second.InitGsmModem());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Нет ответа от GSM модема №2!!!"});
    EXPECT_TRUE(Contains(AppLog(), "::Нет ответа от GSM модема №2!!!"));
}

// The announced length excludes the leading "00" SMSC octet. The PDU has 36 hex digits, which is
// 18 octets, and 18 minus 1 gives 17. The three characters take 6 octets of user data at 2 each,
// leaving 11 header octets.
TEST_F(GsmTest, CyrillicMessageGoesOutAsTheExactPdu) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NotSent(), 0);
    EXPECT_EQ(Send(t, "+1234567", "Аб1"), 0);
    auto sent = sim.SentPdus();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].announced, 17);
    EXPECT_EQ(sent[0].pdu, "0001000791214365F7000806041004310031");
    EXPECT_TRUE(sent[0].lengthOk);
    EXPECT_EQ(SmsLog(), std::vector<std::string>{"Сообщение отправлено № +1234567"});
    auto log = AppLog();
    EXPECT_TRUE(Contains(log, ">> AT+CMGF=0"));
    EXPECT_TRUE(Contains(log, ">> AT+CMGS=17"));
    EXPECT_TRUE(Contains(log, ">> 0001000791214365F7000806041004310031"));
    EXPECT_TRUE(Contains(log, "<< +CMGS: 1"));
}

// Only the error after Ctrl-Z reaches the modem as a PDU, so the count of submitted PDUs grows
// only for that case. The other cases fail before AT+CMGS: no answer, not registered, more than 70
// characters, or a number that is not all digits.
TEST_F(GsmTest, SendingFailuresAreLoggedAndReported) {
    struct Case {
        const char* name;
        std::function<void(CSimGsmModem&)> setup;
        std::string number;
        std::string text;
        const char* smsLog;
        bool submitted;
    } cases[] = {
        {"error after Ctrl-Z", [](CSimGsmModem& s) { s.SetFault("PDU", Fault::Error); }, "+1234567", "x",
         "!!! ошибка отправки +1234567", true},
        {"no answer to PDU mode", [](CSimGsmModem& s) { s.SetFault("AT+CMGF", Fault::NoAnswer); }, "+1234567", "x",
         "!!! нет ответа GSM.... сообщение неотправлено № +1234567", false},
        {"not registered", [](CSimGsmModem& s) { s.SetRegistration(2); }, "+1234567", "x",
         "!!! отправка невозможна № +1234567", false},
        {"text too long", [](CSimGsmModem&) {}, "+1234567", std::string(71, 'a'),
         "!!! текст длиннее 70 знаков, сообщение неотправлено № +1234567", false},
        {"number not digits", [](CSimGsmModem&) {}, "+7 912 34", "x",
         "!!! неверный номер, сообщение неотправлено № +7 912 34", false},
    };
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    size_t submitted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearFaults();
        sim.SetRegistration(1);
        c.setup(sim);
        EXPECT_EQ(Send(t, c.number, c.text), 1);
        EXPECT_TRUE(Contains(SmsLog(), c.smsLog));
        if (c.submitted) ++submitted;
        EXPECT_EQ(sim.SentPdus().size(), submitted);
    }
    EXPECT_TRUE(Contains(SmsLog(), "Нет регистрации в сети..."));
    // A text of exactly one message still goes out.
    sim.ClearFaults();
    sim.SetRegistration(1);
    EXPECT_EQ(Send(t, "+1234567", std::string(70, 'a')), 0);
    // Traced with the same 11 header octets: 70 characters at 2 octets each give 140, so 151 is
    // announced.
    EXPECT_EQ(sim.SentPdus().back().announced, 11 + 140);
    EXPECT_TRUE(sim.SentPdus().back().lengthOk);
}

// Indexes with more than one digit (45, 123) are deleted whole. A PDU that cannot be parsed is
// logged with its raw text and still deleted, and nothing is left stored.
TEST_F(GsmTest, ReceivedMessagesAreLoggedAndDeletedByTheirWholeIndex) {
    sim.AddMessage(1, kSevenBit);
    sim.AddMessage(3, "1234ABCD");
    sim.AddMessage(123, kUcs2Test);
    sim.AddMessage(45, kCrLfText);
    ASSERT_NE(Ready(), nullptr);
    EXPECT_EQ(sim.Deleted(), (std::vector<int>{1, 3, 45, 123}));
    EXPECT_TRUE(sim.Stored().empty());
    EXPECT_EQ(SmsLog(), (std::vector<std::string>{
                            "31641600986   \"Hello World!\"     (19:37:41 26.08.02)",
                            "------------------- Сообщение непонятного формата \"1234ABCD\"",
                            "79123456789   \"1  2\"     (15:03:02 17.01.26)",
                            "79123456789   \"тест\"     (15:03:02 17.01.26)",
                        }));
}

// An empty number and text only read and delete the stored message; no AT+CMGS is sent.
TEST_F(GsmTest, AnEmptyHandOverOnlyReadsTheMessages) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    sim.AddMessage(7, kUcs2Test);
    Send(t, "", "");
    EXPECT_TRUE(sim.SentPdus().empty());
    EXPECT_EQ(sim.CountCommands("AT+CMGS"), 0u);
    EXPECT_EQ(sim.Deleted(), std::vector<int>{7});
}

// A silent modem makes the thread log the failure, close the port and show no box. Later messages
// fail at once until InitGsmModem opens the port again, and then the same thread sends.
TEST_F(GsmTest, AModemThatStopsAnsweringIsReportedAndDoesNotHoldTheThread) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    sim.SetSilent(true);
    EXPECT_EQ(Send(t, "+1234567", "x"), 1);
    EXPECT_TRUE(Contains(AppLog(), "::Нет ответа от GSM модема!!!"));
    EXPECT_TRUE(Contains(SmsLog(), "!!! отправка невозможна № +1234567"));
    EXPECT_FALSE(modem.IsPortOpen());
    EXPECT_EQ(boxes.Count(), 0u);  // the thread shows nothing
    // Without its port every later message is reported as not sent at once.
    EXPECT_EQ(Send(t, "+1234567", "y"), 1);

    // Initialised again, the modem's new port serves the same thread.
    sim.SetSilent(false);
    EXPECT_TRUE(modem.InitGsmModem());
    EXPECT_EQ(modem.Thread(), t);
    EXPECT_EQ(Send(t, "+1234567", "z"), 0);
    EXPECT_EQ(sim.SentPdus().size(), 1u);
}

TEST_F(GsmTest, BalanceIsAskedAndDecoded) {
    // Before Ready the port is not open, so the balance request returns the port error text.
    EXPECT_EQ(modem.RequestGsmBalance(), "Ошибка кома...???");
    ASSERT_NE(Ready(), nullptr);
    EXPECT_EQ(modem.RequestGsmBalance(), "Баланс");
    EXPECT_TRUE(Contains(SmsLog(), "Баланс"));
    auto log = AppLog();
    EXPECT_TRUE(Contains(log, ">> AT+CUSD=1,\"*100#\""));
    EXPECT_TRUE(Contains(log, "<< +CUSD: 0,\"04110430043B0430043D0441\",72"));

    sim.SetFault("AT+CUSD", Fault::Error);
    EXPECT_EQ(modem.RequestGsmBalance(), "ERROR");
}

// The balance request runs on the test thread while the SMS thread sends. The single intact PDU
// and correct balance show that the two exchanges did not mix on the port.
TEST_F(GsmTest, SettingsPageAndThreadShareThePortWithoutInterleaving) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    uint64_t done = t->Finished();
    ASSERT_TRUE(t->HandOver("+1234567", "Аб1"));
    // The balance request runs while the thread sends; the port's lock orders them.
    std::string balance = modem.RequestGsmBalance();
    ASSERT_TRUE(WaitUntil([&] { return t->Finished() > done && t->IsIdle(); }, 20000));
    EXPECT_EQ(balance, "Баланс");
    EXPECT_EQ(t->NotSent(), 0);
    ASSERT_EQ(sim.SentPdus().size(), 1u);
    EXPECT_TRUE(sim.SentPdus()[0].lengthOk);
    EXPECT_EQ(sim.SentPdus()[0].pdu, "0001000791214365F7000806041004310031");
}

// Holding the port slot's lock keeps the thread busy with the first message, so the second
// HandOver is refused.
TEST_F(GsmTest, ABusyThreadTakesNoSecondMessage) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    uint64_t done = t->Finished();
    {
        // The settings page holds the port: the thread waits with its message.
        auto lock = modem.PortSlot()->Lock();
        ASSERT_TRUE(t->HandOver("+1234567", "first"));
        EXPECT_FALSE(t->IsIdle());
        EXPECT_FALSE(t->HandOver("+7654321", "second"));
    }
    ASSERT_TRUE(WaitUntil([&] { return t->Finished() > done && t->IsIdle(); }, 20000));
    ASSERT_EQ(sim.SentPdus().size(), 1u);
    // This span matches the same span of the PDU sent to +1234567 in the Cyrillic test, so the
    // message that went out is the first one.
    EXPECT_EQ(sim.SentPdus()[0].pdu.substr(6, 14), "0791214365F700");
}

// After ClosePort the thread is left without a port, reports the message as not sent and submits
// no PDU.
TEST_F(GsmTest, ClosingThePortLeavesTheThreadReportingNotSent) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    modem.ClosePort();
    EXPECT_FALSE(modem.IsPortOpen());
    EXPECT_EQ(Send(t, "+1234567", "x"), 1);
    EXPECT_TRUE(sim.SentPdus().empty());
}

// StopThread forgets the thread at once, the old thread exits and then refuses messages, and the
// next successful initialisation creates a new thread.
TEST_F(GsmTest, AStoppedThreadEndsAndIsForgotten) {
    CThreadSmsOpov* t = Ready();
    ASSERT_NE(t, nullptr);
    modem.StopThread();
    EXPECT_EQ(modem.Thread(), nullptr);
    EXPECT_TRUE(t->WaitForExit(5000));
    EXPECT_FALSE(t->HandOver("+1", "x"));
    // The next initialisation that passes makes a new thread.
    EXPECT_TRUE(modem.InitGsmModem()) << Dialogue();
    EXPECT_NE(modem.Thread(), nullptr);
}
