/*
 * Checks the FSK caller-ID detector by feeding synthesized audio through feed::Fsk and comparing
 * the completion flag and decoded text. The cases cover message kinds, tone sets, signal level,
 * damaged bytes, a carrier that ends early, Reset between callers, completing before the carrier
 * ends, samples arriving after completion, and input with no valid seizure. Tests that build their
 * own CFskDetector call Reset and then set m_bActive before feeding it.
 */
#include <gtest/gtest.h>

#include "DetectorFeed.h"

namespace {

using namespace sigkit;
using Bytes = std::vector<uint8_t>;

// Parameter pairs of (type, text) shared by several multiple data messages; the cases show that
// type 2 carries the number that becomes the text.
const std::pair<uint8_t, std::string> kDate{1, "03141530"};
const std::pair<uint8_t, std::string> kName{7, "IVANOV"};

// The message is taken by value, so the caller's copy is unchanged; the index is not checked and
// must lie inside the message.
Bytes WithByte(Bytes m, size_t index, uint8_t value) {
    m[index] = value;
    return m;
}

struct FskCase {
    const char* name;
    Audio signal;
    const char* expected;
};

// A damaged single data message gives "E04 " followed by its number, and a damaged multiple data
// message gives "E08" alone; messages with no number, or of type 0x82, complete with empty text.
TEST(FskDetector, MessagesAndTheirTexts) {
    const Bytes sdmf = SingleDataMessage("03141530", "1234567");
    const Bytes mdmf = MultipleDataMessage({kDate, kName, {2, "4957001"}});
    const std::string longName(60, 'N');
    const FskCase cases[] = {
        {"single data message", CallerIdSignal(sdmf), "1234567"},
        {"single data message, V.23 tones", CallerIdSignal(sdmf, kV23), "1234567"},
        {"single data message, one byte changed", CallerIdSignal(WithByte(sdmf, 4, '9')), "E04 1234567"},
        {"multiple data message: date, name, number", CallerIdSignal(mdmf), "4957001"},
        {"multiple data message: number first", CallerIdSignal(MultipleDataMessage({{2, "5550123"}, kName})),
         "5550123"},
        {"multiple data message, checksum changed", CallerIdSignal(WithByte(mdmf, mdmf.size() - 1, 0)), "E08"},
        {"multiple data message without a number", CallerIdSignal(MultipleDataMessage({kDate, kName})), ""},
        {"message of another type", CallerIdSignal(CallerIdMessage(0x82, {1, 2, 3, 4})), ""},
        // More than 27 bytes: the receiver waits for all the bits the length byte announces.
        {"multiple data message of 84 bytes", CallerIdSignal(MultipleDataMessage({kDate, {7, longName}, {2, "84951234567"}})),
         "84951234567"},
        {"single data message with a long number",
         CallerIdSignal(SingleDataMessage("03141530", "0123456789012345678901234567890123456789")),
         "0123456789012345678901234567890123456789"},
        {"only printable characters of a number", CallerIdSignal(SingleDataMessage("03141530", std::string("12\x01" "34\x7F" "5\xC0", 8))),
         "12345"},
        {"multiple data message, number with a control character",
         CallerIdSignal(MultipleDataMessage({{2, std::string("55\n50", 5)}})), "5550"},
        {"-30 dBm0", CallerIdSignal(sdmf, kBell202, -30), "1234567"},
    };
    // Every case, including those that expect empty text, must report completion.
    for (const FskCase& c : cases) {
        const feed::FskResult r = feed::Fsk(c.signal);
        EXPECT_TRUE(r.complete) << c.name;
        EXPECT_EQ(r.text, c.expected) << c.name;
    }
}

TEST(FskDetector, AMessageCutShortIsAChecksumError) {
    // The carrier ends after byte 13 of 20 (bits of 14 bytes arrived): the length byte
    // announces more than arrived.
    const Bytes sdmf = SingleDataMessage("03141530", "987654321");
    const std::vector<uint8_t> bits = CallerIdBits(sdmf);
    // 300 seizure bits, 180 mark bits, then 14 bytes of 10 bits each, 620 bits in all; the full
    // message is 20 bytes (type, length 17, 17 data bytes, checksum).
    const size_t cut = 300 + 180 + 14 * 10;
    const Audio cutSignal = Concat({Silence(300), FskBits({bits.begin(), bits.begin() + cut}, kBell202), Silence(500)});
    feed::FskResult r = feed::Fsk(cutSignal);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.text, "E04 9876");  // bytes 10 to 13 arrived

    const Bytes mdmf = MultipleDataMessage({kDate, {2, "4957001"}});
    const std::vector<uint8_t> mbits = CallerIdBits(mdmf);
    // Cut after 15 bytes, a multiple data message shows only the error code and no partial number.
    r = feed::Fsk(Concat({Silence(300), FskBits({mbits.begin(), mbits.begin() + 300 + 180 + 15 * 10}, kBell202),
                          Silence(500)}));
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.text, "E08");
}

TEST(FskDetector, ResetForgetsTheBytesOfTheLastCaller) {
    CFskDetector fsk;
    fsk.Reset();
    // Reset clears m_bActive, as checked below, so each feed in these tests sets it after Reset.
    fsk.m_bActive = true;
    feed::FskResult r =
        feed::Fsk(fsk, CallerIdSignal(SingleDataMessage("03141530", "11111111111111111111111111111")));
    // 29 digits make this message 40 bytes, more than the 13 bytes the next caller delivers, so
    // any leftover bytes would show in the next text.
    ASSERT_EQ(r.text, "11111111111111111111111111111");

    // The next caller's message breaks off after byte 12: nothing of the first may show.
    fsk.Reset();
    EXPECT_FALSE(fsk.m_bActive);
    EXPECT_FALSE(fsk.IsComplete());
    EXPECT_EQ(fsk.BitCount(), 0);
    fsk.m_bActive = true;
    const std::vector<uint8_t> bits = CallerIdBits(SingleDataMessage("03141530", "2222222222"));
    r = feed::Fsk(fsk, Concat({Silence(300), FskBits({bits.begin(), bits.begin() + 300 + 180 + 13 * 10}, kBell202),
                               Silence(500)}));
    EXPECT_TRUE(r.complete);
    // Bytes 10 to 12 arrived: the first three digits of the second number.
    EXPECT_EQ(r.text, "E04 222");
}

TEST(FskDetector, CompletesWhenTheAnnouncedBitsHaveArrived) {
    const Bytes sdmf = SingleDataMessage("03141530", "1234567");  // length byte 15
    // Same rule as ref::Fsk::Append: length 15 plus the type, length and checksum bytes is 18
    // bytes of 10 bits, plus one, 181 bits.
    const int announced = (15 + 3) * 10 + 1;
    // The message followed by a long steady mark: the carrier does not end, yet the message
    // completes, and the last byte's high bits (marks up to the stop bit) are counted.
    for (const char* number : {"1234567", "7654321", "5550188", "0000000"}) {
        const Bytes m = SingleDataMessage("03141530", number);
        SCOPED_TRACE(number);
        std::vector<uint8_t> bits = CallerIdBits(m, 300, 180, 0);
        bits.insert(bits.end(), 1200, 1);  // one second of mark
        CFskDetector fsk;
        fsk.Reset();
        fsk.m_bActive = true;
        const feed::FskResult r = feed::Fsk(fsk, Concat({Silence(300), FskBits(bits, kBell202)}));
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.text, number);
        EXPECT_GE(fsk.BitCount(), announced);
    }
    // Followed by silence: complete within a few bits of the end of the carrier.
    CFskDetector fsk;
    fsk.Reset();
    fsk.m_bActive = true;
    const Audio signal = CallerIdSignal(sdmf, kBell202, -14, 300, 500);
    const feed::FskResult r = feed::Fsk(fsk, signal);
    ASSERT_TRUE(r.complete);
    const size_t carrierEnd = signal.size() - SamplesOf(500);
    // The receiver may take up to 100 samples after the carrier ends to complete.
    EXPECT_LE(r.completeAt, carrierEnd + 100);
    EXPECT_GE(fsk.BitCount(), announced);
}

TEST(FskDetector, SamplesAfterTheEndAreIgnored) {
    CFskDetector fsk;
    fsk.Reset();
    fsk.m_bActive = true;
    const feed::FskResult first = feed::Fsk(fsk, CallerIdSignal(SingleDataMessage("03141530", "1234567")));
    ASSERT_TRUE(first.complete);
    const int bits = fsk.BitCount();
    feed::Fsk(fsk, CallerIdSignal(SingleDataMessage("03141530", "7654321")));
    EXPECT_EQ(fsk.BitCount(), bits);
    EXPECT_EQ(fsk.GetMessage(), "1234567");
    EXPECT_EQ(fsk.GetMessage(), "1234567");  // reading changes nothing
}

TEST(FskDetector, WithoutTheSeizureNothingCompletes) {
    const Bytes sdmf = SingleDataMessage("03141530", "1234567");
    // In the reference model a seizure needs sixteen one-bit runs, so 12 bits fall short. Data
    // starts only after a mark longer than 3000 filter steps, about 75 bits at 40 steps a bit, so
    // 20 mark bits are not enough either.
    const struct {
        const char* name;
        Audio signal;
    } cases[] = {
        {"silence", Silence(3000)},
        {"noise", Noise(-20, 3000, 21)},
        {"a tone", Tone(1700, -10, 3000)},
        {"keys", DtmfKeys("1234567890", 120, 100)},
        {"a seizure of 12 bits", Concat({Silence(300), FskBits(CallerIdBits(sdmf, 12, 180, 5), kBell202), Silence(500)})},
        {"no mark after the seizure",
         Concat({Silence(300), FskBits(CallerIdBits(sdmf, 300, 20, 5), kBell202), Silence(500)})},
    };
    for (const auto& c : cases) {
        CFskDetector fsk;
        fsk.Reset();
        fsk.m_bActive = true;
        const feed::FskResult r = feed::Fsk(fsk, c.signal);
        EXPECT_FALSE(r.complete) << c.name;
        // A receiver that never saw both the seizure and the mark stores no bits at all.
        EXPECT_EQ(fsk.BitCount(), 0) << c.name;
    }
}

}  // namespace
