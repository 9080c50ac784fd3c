// One notification call for each outcome, end to end: the line dials through
// the simulated exchange, which decodes what the line dialled, and the party
// answers, is busy, never answers, hangs up early or keys a code. Each call
// posts exactly one WM_CALL_RESULT with its cookie.
#include <algorithm>

#include "CallRig.h"

namespace {
using namespace calltest;

class NotifyCallTest : public CallTest {
protected:
    // Line 1 configured by `record`, calling out through `exchange` to `parties`.
    void StartLine(const LinesRecord& record, const SimExchange& exchange,
                   const std::vector<std::pair<std::string, SimParty>>& parties) {
        StartOne(record, [&](CExchangeLineModel& m) {
            m.SetExchange(exchange);
            for (const auto& [number, party] : parties) m.SetParty(number, party);
            m.KeepSamples(true);
        });
    }
    // After the call's end and its hold-off: exactly one result, of this code and cookie.
    void ExpectOneResult(int code, int cookie) {
        EXPECT_TRUE(WaitIdle());
        EXPECT_EQ(Results(), (std::vector<std::pair<int, int>>{{code, cookie}}));
    }
    SimCall OnlyCall() {
        auto calls = Model(1).Calls();
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? SimCall{} : calls[0];
    }
    // A fresh data root, simulator and device for the next case of a table.
    void Restart() {
        TearDown();
        models.clear();
        window.Clear();
        SetUp();
    }
    static int Occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

SimParty Answers(int rings = 1) {
    SimParty p;
    p.rings = rings;
    return p;
}

TEST_F(NotifyCallTest, AnsweredAndHeardToTheEndWithoutACode) {
    StartLine(NotifyRecord(), SimExchange{}, {{"2345678", Answers(2)}});
    const auto message = Message(2000);
    EXPECT_EQ(Call("2345678", 17, message), CALL_RESULT_NOTIFIED);
    ExpectOneResult(CALL_RESULT_NOTIFIED, 17);
    EXPECT_EQ(Text(), "2345678 Оповещен");
    const SimCall call = OnlyCall();
    EXPECT_EQ(call.dialled, "2345678");
    EXPECT_EQ(call.how, "ttttttt");
    EXPECT_EQ(call.outcome, "answered");
    // The party heard the whole message, and no prompt after it.
    const auto received = Model(1).ReceivedSamples();
    EXPECT_NE(std::search(received.begin(), received.end(), message.begin(), message.end()), received.end());
    EXPECT_FALSE(HeardPrompt(received, kThanksHigh));
}

TEST_F(NotifyCallTest, AConfirmationCodeOfAnyLengthIsJudgedWhenComplete) {
    struct Case {
        const char* code;
        const char* keys;
        int result;
        const char* text;
        uint8_t prompt;
    };
    const Case cases[] = {
        {"123", "123", CALL_RESULT_NOTIFIED, "Оповещен", kThanksHigh},
        {"1234", "1234", CALL_RESULT_NOTIFIED, "Оповещен", kThanksHigh},
        {"12", "12", CALL_RESULT_NOTIFIED, "Оповещен", kThanksHigh},
        {"123", "129", CALL_RESULT_WRONG_CODE, "неверн. код 1", kErrorHigh},
        {"123", "", CALL_RESULT_WRONG_CODE, "неверн. код 1", kErrorHigh},  // nothing keyed: 10 s, then judged
    };
    StartLine(NotifyRecord(), SimExchange{}, {});
    // One line, one call after the other, each with its own cookie.
    int cookie = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " keyed " + c.keys);
        SimParty p = Answers();
        p.keys = c.keys;
        p.keysAfterMessage = true;
        Model(1).SetParty("7654321", p);
        window.Clear();
        ++cookie;
        const auto message = Message(2000, static_cast<uint32_t>(cookie));
        const size_t heardBefore = Model(1).ReceivedSamples().size();
        EXPECT_EQ(Call("7654321", cookie, message, c.code), c.result);
        ExpectOneResult(c.result, cookie);
        // The result's text once: the closing prompt's end adds nothing.
        const std::string text = Text();
        EXPECT_EQ(text, std::string("7654321 ") + c.text);
        EXPECT_EQ(Occurrences(text, c.text), 1);
        auto received = Model(1).ReceivedSamples();
        received.erase(received.begin(), received.begin() + static_cast<long>(heardBefore));
        EXPECT_TRUE(HeardPrompt(received, c.prompt));
        EXPECT_FALSE(HeardPrompt(received, c.prompt == kThanksHigh ? kErrorHigh : kThanksHigh));
    }
}

TEST_F(NotifyCallTest, Busy) {
    SimParty busy;
    busy.kind = SimParty::Busy;
    StartLine(NotifyRecord(), SimExchange{}, {{"2223344", busy}});
    EXPECT_EQ(Call("2223344", 5, Message(2000)), CALL_RESULT_BUSY);
    ExpectOneResult(CALL_RESULT_BUSY, 5);
    EXPECT_EQ(Text(), "2223344 Занято");
    EXPECT_EQ(OnlyCall().outcome, "busy");
}

// A line found free and taken by another start before this one (the run's
// lookup and its start are apart): the call in progress keeps its window and
// cookie and gets its own result; the second start gets result 4, once.
TEST_F(NotifyCallTest, ASecondStartOnALineStillDiallingIsRefusedAndEveryCallGetsOneResult) {
    StartLine(NotifyRecord(), SimExchange{}, {{"2345678", Answers(1)}});
    const auto message = Message(1500);
    CPhoneLine* line = app.FindFreeOpovLine();
    ASSERT_NE(line, nullptr);
    CMsgCollector other;
    ASSERT_TRUE(app.StartOpovCall(line, "2345678", window.Handle(), 21, message.data(),
                                  static_cast<int>(message.size()), false, ""));
    EXPECT_FALSE(app.StartOpovCall(line, "2999999", other.Handle(), 22, message.data(),
                                   static_cast<int>(message.size()), false, ""));
    {
        std::lock_guard<std::mutex> lock(line->Mutex());
        EXPECT_EQ(line->m_hResultWnd, window.Handle());
        EXPECT_EQ(line->m_nCookie, 21);
    }
    ASSERT_TRUE(other.WaitFor(WM_CALL_RESULT, 1, kWaitMs));
    ExpectOneResult(CALL_RESULT_NOTIFIED, 21);
    const auto refused = other.Messages(WM_CALL_RESULT);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(static_cast<int>(static_cast<LPARAM>(refused[0].wParam)), CALL_RESULT_REQUEUE);
    EXPECT_EQ(CALL_RESULT_REQUEUE, 4);
    EXPECT_EQ(refused[0].lParam, 22);
    // Only the first number was dialled; the line is free again for the next call.
    EXPECT_EQ(OnlyCall().dialled, "2345678");
    EXPECT_EQ(Call("2345678", 23, message), CALL_RESULT_NOTIFIED);
}

TEST_F(NotifyCallTest, NoAnswerWithinTheTimeAfterTheFirstRingBack) {
    SimParty never;
    never.kind = SimParty::NoAnswer;
    StartLine(NotifyRecord(), SimExchange{}, {{"2223355", never}});
    SetDialling([](DiallingSettings& d) { d.vremyaNeotveta = 10; });
    EXPECT_EQ(Call("2223355", 6, Message(2000)), CALL_RESULT_NO_ANSWER);
    ExpectOneResult(CALL_RESULT_NO_ANSWER, 6);
    EXPECT_EQ(Text(), "2223355 Нет ответа");
    const SimCall call = OnlyCall();
    // About 10 s after the first ring-back tone began (the ring-back began 0.3 s after the last digit).
    const double seconds = static_cast<double>(call.endedAt - call.seizedAt) / 12000;
    EXPECT_GT(seconds, 10);
    EXPECT_EQ(call.outcome, "ringing");
}

TEST_F(NotifyCallTest, HungUpBeforeTheEndOfTheMessage) {
    SimParty early = Answers();
    // The line sees the answer 5 s after the ring-back; the party leaves 2 s into the message of 12 s.
    early.hangUpMs = 7000;
    StartLine(NotifyRecord(), SimExchange{}, {{"2223366", early}});
    EXPECT_EQ(Call("2223366", 7, Message(12000)), CALL_RESULT_HUNG_UP);
    ExpectOneResult(CALL_RESULT_HUNG_UP, 7);
    EXPECT_EQ(Text(), "2223366 Недослушал");
    EXPECT_EQ(OnlyCall().outcome, "hung up");
}

TEST_F(NotifyCallTest, NoDialToneOnALocalExchangeAndNoneFromTheCity) {
    struct Case {
        const char* name;
        bool localExchange;
        SimExchange exchange;
        int result;
        const char* text;
        int holdOff;
    };
    SimExchange silentPbx;
    silentPbx.pbxPrefix = "9";
    silentPbx.pbxToneHz = 0;
    SimExchange noCity;
    noCity.pbxPrefix = "9";
    noCity.cityDialTone = false;
    SimExchange silentCity;
    silentCity.dialToneHz = 0;
    const Case cases[] = {
        {"silent local exchange", true, silentPbx, CALL_RESULT_NO_DIAL_TONE, " Нет гудка", 3600},
        {"no city after the prefix", true, noCity, CALL_RESULT_NO_DIAL_TONE, "9 Нет гудка", 3600},
        {"silent city exchange", false, silentCity, CALL_RESULT_NO_EXCHANGE, " Нет города", 14400},
    };
    int cookie = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        LinesRecord r = NotifyRecord();
        r.gudoktime = 20;  // 2 s
        r.enmini = c.localExchange;
        r.mprefix = "9";
        StartLine(r, c.exchange, {{"2345678", Answers()}});
        ++cookie;
        EXPECT_EQ(Call("2345678", cookie, Message(1000)), c.result);
        EXPECT_EQ(Text(), c.text);
        // The line rests for its long hold-off: no notification call is started on it meanwhile.
        // The hold-off counts down with the device's frames, twenty times real time here, so
        // by the time this thread looks (later on a loaded machine) it may have run for some
        // hundred milliseconds; half of it is still far above the normal one after a call
        // (1.2 s, 288 frames).
        EXPECT_EQ(app.FindFreeOpovLine(), nullptr);
        {
            CPhoneLine* line = Line(1);
            std::lock_guard<std::mutex> lock(line->Mutex());
            EXPECT_EQ(line->m_nStatus, LINE_STATUS_STOP);
            EXPECT_GT(line->m_nHoldOff, c.holdOff / 2);
        }
        EXPECT_TRUE(WaitUntil([&] { return Model(1).Calls().size() == 1 && Model(1).Calls()[0].endedAt != 0; }));
        EXPECT_EQ(Results(), (std::vector<std::pair<int, int>>{{c.result, cookie}}));
        EXPECT_EQ(Model(1).Calls()[0].dialled, std::string(c.text).substr(0, std::string(c.text).find(' ')));
    }
}

TEST_F(NotifyCallTest, AnUnderscoreEndsTheCallAfterTheDigitsBeforeIt) {
    StartLine(NotifyRecord(), SimExchange{}, {{"2345678", Answers()}});
    EXPECT_EQ(Call("12_345", 8, Message(1000)), CALL_RESULT_END_OF_DIAL);
    ExpectOneResult(CALL_RESULT_END_OF_DIAL, 8);
    EXPECT_EQ(Text(), "12 end=-1");
    EXPECT_TRUE(WaitUntil([&] { return !Model(1).Calls().empty() && Model(1).Calls()[0].endedAt != 0; }));
    EXPECT_EQ(OnlyCall().dialled, "12");
}

TEST_F(NotifyCallTest, PulseDiallingOfEveryDigit) {
    LinesRecord r = NotifyRecord();
    r.nabtone = false;
    StartLine(r, SimExchange{}, {{"1234567890", Answers()}});
    EXPECT_EQ(Call("1234567890", 9, Message(1000)), CALL_RESULT_NOTIFIED);
    ExpectOneResult(CALL_RESULT_NOTIFIED, 9);
    const SimCall call = OnlyCall();
    EXPECT_EQ(call.dialled, "1234567890");
    EXPECT_EQ(call.how, "pppppppppp");
    EXPECT_EQ(Text(), "1234567890 Оповещен");
}

TEST_F(NotifyCallTest, TheExitPrefixOfALocalExchangeByTonesAndByPulses) {
    struct Case {
        const char* name;
        bool tone;
        bool noPrefixFor8;
        const char* number;
        const char* dialled;  // what the exchange saw, prefix included
        const char* how;
        bool city;            // the number went out to the city after the prefix
        const char* text;
    };
    const Case cases[] = {
        {"tones", true, false, "30519", "930519", "tttttt", true, "930519 Оповещен"},
        {"pulses", false, false, "30519", "930519", "pppppp", true, "9W30519 Оповещен"},
        {"short number", true, false, "3051", "3051", "tttt", false, "3051 Оповещен"},
        {"8 with the prefix", true, false, "84951234567", "984951234567", "tttttttttttt", true,
         "984951234567 Оповещен"},
        {"8 without the prefix", true, true, "84951234567", "84951234567", "ttttttttttt", false,
         "84951234567 Оповещен"},
    };
    int cookie = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        LinesRecord r = NotifyRecord();
        r.nabtone = c.tone;
        r.enmini = true;
        r.mprefix = "9";
        r.bez_mini_8 = c.noPrefixFor8;
        SimExchange pbx;
        pbx.pbxPrefix = "9";
        StartLine(r, pbx, {{c.number, Answers()}});
        ++cookie;
        EXPECT_EQ(Call(c.number, cookie, Message(1000)), CALL_RESULT_NOTIFIED);
        ExpectOneResult(CALL_RESULT_NOTIFIED, cookie);
        const SimCall call = OnlyCall();
        EXPECT_EQ(call.dialled, c.dialled);
        EXPECT_EQ(call.how, c.how);
        EXPECT_EQ(call.number, c.number);
        EXPECT_EQ(call.cityDialTone, c.city);
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(NotifyCallTest, ResetLinesStopsCallsButNotAConversationBeingRecorded) {
    // Line 1 calls out; line 2, also a notification line but of type 3, records a conversation.
    Start(
        1,
        [](int number) {
            if (number > 2) return LinesRecord{};
            LinesRecord r = NotifyRecord();
            if (number == 2) r.type = LINE_TYPE_ALL;
            return r;
        },
        [](int number, CExchangeLineModel& m) {
            SimParty never;
            never.kind = SimParty::NoAnswer;
            m.SetParty("2345678", never);
            if (number == 2) m.Run(CLineScript().Wait(300).Lift().Speak(60000));
        });
    ASSERT_TRUE(WaitUntil([&] { return Status(2) == LINE_STATUS_OUTGOING; }));
    CPhoneLine* line = app.FindFreeOpovLine();
    ASSERT_EQ(line, Line(1));
    const auto message = Message(1000);
    ASSERT_TRUE(app.StartOpovCall(line, "2345678", window.Handle(), 77, message.data(),
                                  static_cast<int>(message.size()), false, ""));
    ASSERT_TRUE(WaitUntil([&] {
        auto calls = Model(1).Calls();
        return !calls.empty() && calls[0].outcome == "ringing";
    }));
    app.ResetLines();
    EXPECT_TRUE(WaitUntil([&] { return !Model(1).Calls().empty() && Model(1).Calls()[0].endedAt != 0; }));
    EXPECT_TRUE(WaitIdle(1));
    EXPECT_EQ(window.Count(WM_CALL_RESULT), 0u);
    EXPECT_EQ(Text(1), "2345678");
    EXPECT_EQ(Status(2), LINE_STATUS_OUTGOING);
    {
        CPhoneLine* other = Line(2);
        std::lock_guard<std::mutex> lock(other->Mutex());
        EXPECT_TRUE(other->IsRecording());
    }
    // The stopped line is free again for the next call.
    EXPECT_EQ(app.FindFreeOpovLine(), Line(1));
}

}  // namespace

namespace {
using namespace calltest;

TEST(ExchangeScript, TheTextFormSetsUpTheExchangeAndItsNumbers) {
    const char* text =
        "exchange pbx 9 pbxtone 350 ringon 800 ringoff 3000 nocity\n"
        "number 2345678 answer rings 2 keys 12# keysafter 9000 aftermessage hangup 20000\n"
        "number 2223344 busy\n"
        "number 2223355 noanswer\n"
        "siren 5551 rings 3 challenge 7B confirm none delay 700\n";
    CLineScript script;
    std::string error;
    ASSERT_TRUE(CLineScript::Parse(text, script, &error)) << error;
    ASSERT_EQ(script.steps.size(), 5u);
    const SimExchange& e = script.steps[0].exchange;
    EXPECT_EQ(script.steps[0].kind, SimStep::Exchange);
    EXPECT_EQ(e.pbxPrefix, "9");
    EXPECT_EQ(e.pbxToneHz, 350);
    EXPECT_EQ(e.dialToneHz, 425);
    EXPECT_EQ(e.ringOnMs, 800);
    EXPECT_EQ(e.ringOffMs, 3000);
    EXPECT_FALSE(e.cityDialTone);
    const SimStep& answer = script.steps[1];
    EXPECT_EQ(answer.kind, SimStep::Number);
    EXPECT_EQ(answer.text, "2345678");
    EXPECT_EQ(answer.party.kind, SimParty::Answer);
    EXPECT_EQ(answer.party.rings, 2);
    EXPECT_EQ(answer.party.keys, "12#");
    EXPECT_EQ(answer.party.keysAfterMs, 9000);
    EXPECT_TRUE(answer.party.keysAfterMessage);
    EXPECT_EQ(answer.party.hangUpMs, 20000);
    EXPECT_EQ(script.steps[2].party.kind, SimParty::Busy);
    EXPECT_EQ(script.steps[3].party.kind, SimParty::NoAnswer);
    const SimParty& siren = script.steps[4].party;
    EXPECT_EQ(siren.kind, SimParty::Siren);
    EXPECT_EQ(siren.rings, 3);
    EXPECT_EQ(siren.challenge, "7B");
    EXPECT_EQ(siren.confirm, "");
    EXPECT_EQ(siren.delayMs, 700);

    for (const char* bad : {"number 123 busy answer", "number", "number 12x", "siren 5 challenge 3",
                            "siren 5 confirm 7x7", "exchange pbx", "exchange ringon", "number 5 keys 1x"}) {
        EXPECT_FALSE(CLineScript::Parse(bad, script, &error)) << bad;
    }
}

class ExchangeScriptCallTest : public CallTest {};

TEST_F(ExchangeScriptCallTest, ACallOutThroughAnExchangeSetUpByItsScript) {
    StartOne(NotifyRecord(), [](CExchangeLineModel& m) {
        std::string error;
        ASSERT_TRUE(m.RunText("exchange ringon 800\nnumber 2223344 busy\nnumber 2345678 answer\n", &error)) << error;
    });
    EXPECT_EQ(Call("2223344", 3, Message(1000)), CALL_RESULT_BUSY);
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(Call("2345678", 4, Message(1000)), CALL_RESULT_NOTIFIED);
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(Results(), (std::vector<std::pair<int, int>>{{2, 3}, {1, 4}}));
    auto calls = Model(1).Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].number, "2223344");
    EXPECT_EQ(calls[1].number, "2345678");
    EXPECT_EQ(Model(1).CountEvents("unsupported"), 0);
}

}  // namespace
