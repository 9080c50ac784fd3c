// Frame layouts, the frame ring and the small shared pieces of the device threads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/calls/CallResult.h"
#include "engine/devices/FrameRing.h"
#include "engine/devices/UsbFrames.h"
#include "engine/lines/LockedQueue.h"

namespace {

TEST(UsbInFrame, LowBitsByteE4GivesLinesOneToFourThreeTwoOneZero) {
    UsbInFrame f;
    f.Clear();
    f.bytes[5 * 7 + 4] = 0xE4;
    EXPECT_EQ(f.Low(7, 1), 3);
    EXPECT_EQ(f.Low(7, 2), 2);
    EXPECT_EQ(f.Low(7, 3), 1);
    EXPECT_EQ(f.Low(7, 4), 0);
}

TEST(UsbInFrame, SamplesAndVoltagesSitAtTheirOffsets) {
    UsbInFrame f;
    f.Clear();
    for (int g = 0; g < kInSampleGroups; ++g)
        for (int n = 1; n <= 4; ++n) f.SetSample10(g, n, (g * 37 + n * 101) & 1023);
    for (int n = 1; n <= 4; ++n) f.SetVoltage(n, static_cast<uint8_t>(140 + n));
    for (int g = 0; g < kInSampleGroups; ++g)
        for (int n = 1; n <= 4; ++n) {
            // For g = 0 and n = 1 the value is 101, giving high byte 25 at offset 0 and low bits
            // 01 in the top two bits of byte 4.
            const int v = (g * 37 + n * 101) & 1023;
            EXPECT_EQ(f.bytes[5 * g + n - 1], v >> 2);
            EXPECT_EQ((f.bytes[5 * g + 4] >> (8 - 2 * n)) & 3, v & 3);
            EXPECT_EQ(f.Sample10(g, n), v);
        }
    EXPECT_EQ(f.bytes[250], 141);
    EXPECT_EQ(f.bytes[253], 144);
    EXPECT_EQ(f.bytes[254], 0);
    EXPECT_EQ(f.bytes[255], 0);
}

TEST(UsbOutFrame, SamplesAreInterleavedAndControlBytesCloseTheFrame) {
    UsbOutFrame f;
    std::memset(f.bytes, 0, sizeof f.bytes);
    f.FillSamples(kSilenceSample);
    f.Sample(62, 4) = 9;
    f.Sample(1, 2) = 8;
    f.Control(1) = CONTROL_SEIZED;
    f.Control(4) = CONTROL_MICROPHONE;
    EXPECT_EQ(f.bytes[4 * 62 + 3], 9);
    EXPECT_EQ(f.bytes[4 * 1 + 1], 8);
    EXPECT_EQ(f.bytes[250], kSilenceSample);
    EXPECT_EQ(f.bytes[252], 0xC0);
    EXPECT_EQ(f.bytes[253], 0);
    EXPECT_EQ(f.bytes[255], 0x20);
}

// Numbers the frame little-endian in bytes 0 and 1 and marks bytes 253 to 255, so a test can see
// which trailing bytes the ring keeps.
std::vector<uint8_t> NumberedFrame(int n) {
    std::vector<uint8_t> f(kFrameBytes);
    f[0] = static_cast<uint8_t>(n & 0xFF);
    f[1] = static_cast<uint8_t>(n >> 8);
    f[253] = 0x77;
    f[254] = 0xAA;  // never kept
    f[255] = 0x55;
    return f;
}

int NumberOf(const UsbInFrame& f) { return f.bytes[0] | (f.bytes[1] << 8); }

TEST(FrameRing, KeepsOrderAndDropsBytes254And255) {
    CFrameRing ring;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ring.Push(NumberedFrame(i).data()));
    EXPECT_EQ(ring.Count(), 5);
    UsbInFrame f;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(ring.Pop(f));
        EXPECT_EQ(NumberOf(f), i);
        EXPECT_EQ(f.bytes[253], 0x77);
        EXPECT_EQ(f.bytes[254], 0);
        EXPECT_EQ(f.bytes[255], 0);
    }
    EXPECT_FALSE(ring.Pop(f));
    // Peak is the largest count the ring reached, here 5, and it stays after the ring empties.
    EXPECT_EQ(ring.Peak(), 5);
}

TEST(FrameRing, AFullRingDropsTheOldestFramesAndNeverReorders) {
    CFrameRing ring;
    UsbInFrame f;
    // Wrap the indexes first, so the overrun happens in the middle of the slots.
    for (int i = 0; i < 300; ++i) ring.Push(NumberedFrame(i).data());
    for (int i = 0; i < 300; ++i) ring.Pop(f);
    int dropped = 0;
    // Once kSlots frames are held, each of the 250 extra pushes returns false and evicts the
    // oldest, so frames from 550 onward remain.
    for (int i = 300; i < 300 + CFrameRing::kSlots + 250; ++i)
        if (!ring.Push(NumberedFrame(i).data())) ++dropped;
    EXPECT_EQ(dropped, 250);
    EXPECT_EQ(ring.Dropped(), 250u);
    EXPECT_EQ(ring.Count(), CFrameRing::kSlots);
    EXPECT_EQ(ring.Peak(), CFrameRing::kSlots);
    int expected = 300 + 250;
    while (ring.Pop(f)) EXPECT_EQ(NumberOf(f), expected++);
    EXPECT_EQ(expected, 300 + CFrameRing::kSlots + 250);
}

TEST(FrameRing, BatchesKeepTheOrderAcrossTheWrapAndWhenTheyOverrunTheRing) {
    CFrameRing ring;
    UsbInFrame f;
    auto batchOf = [](int first, int count) {
        std::vector<uint8_t> bytes;
        for (int i = first; i < first + count; ++i) {
            auto frame = NumberedFrame(i);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return bytes;
    };
    // Put the indexes near the end of the slots, so the batches below wrap.
    for (int i = 0; i < CFrameRing::kSlots - 5; ++i) ring.Push(NumberedFrame(i).data());
    for (int i = 0; i < CFrameRing::kSlots - 5; ++i) ring.Pop(f);
    int next = CFrameRing::kSlots - 5;  // the number of the next frame pushed
    int expected = next;               // the number of the next frame taken
    std::vector<UsbInFrame> out(64);
    // Batches of several sizes, taken in batches of other sizes: every frame once, in order.
    const int pushes[] = {1, 7, 64, 13, 40, 2, 64};
    const int pops[] = {3, 64, 5, 17, 64, 1, 9};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(ring.PushBatch(batchOf(next, pushes[k]).data(), pushes[k]), 0);
        next += pushes[k];
        // PopBatch may hand out fewer frames than asked when the ring holds less, but never more.
        const int n = ring.PopBatch(out.data(), pops[k]);
        ASSERT_LE(n, pops[k]);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(NumberOf(out[i]), expected++);
            EXPECT_EQ(out[i].bytes[254], 0);
        }
    }
    // Drains what the uneven batches left, continuing the same count.
    for (int n; (n = ring.PopBatch(out.data(), 64)) > 0;)
        for (int i = 0; i < n; ++i) ASSERT_EQ(NumberOf(out[i]), expected++);
    EXPECT_EQ(expected, next);
    EXPECT_EQ(ring.PopBatch(out.data(), 64), 0);

    // A batch larger than the room left drops the oldest frames only, whatever batch they came in.
    for (int k = 0; k < 16; ++k) {
        ring.PushBatch(batchOf(next, 64).data(), 64);
        next += 64;
    }
    EXPECT_EQ(ring.Dropped(), 16u * 64 - CFrameRing::kSlots);
    EXPECT_EQ(ring.Count(), CFrameRing::kSlots);
    expected = next - CFrameRing::kSlots;
    for (int n; (n = ring.PopBatch(out.data(), 64)) > 0;)
        for (int i = 0; i < n; ++i) ASSERT_EQ(NumberOf(out[i]), expected++);
    EXPECT_EQ(expected, next);
    // Pushed counts every frame offered, dropped ones included: the kSlots - 5 single pushes plus
    // all batched frames, which adds up to next.
    EXPECT_EQ(ring.Pushed(), static_cast<uint64_t>(next - (CFrameRing::kSlots - 5)) + CFrameRing::kSlots - 5);
}

TEST(LockedQueue, ALimitedQueueDropsItsOldestEntries) {
    CLockedQueue<int> q(3);
    // With room for 3, pushing 1 to 5 drops 1 and 2.
    for (int i = 1; i <= 5; ++i) q.Push(i);
    EXPECT_EQ(q.Dropped(), 2u);
    int v;
    std::vector<int> got;
    while (q.Pop(v)) got.push_back(v);
    EXPECT_EQ(got, (std::vector<int>{3, 4, 5}));
    // Without a limit nothing is dropped.
    CLockedQueue<int> unlimited;
    for (int i = 0; i < 5000; ++i) unlimited.Push(i);
    EXPECT_EQ(unlimited.Size(), 5000u);
}

TEST(CallResult, TextsOfTheCodes) {
    EXPECT_EQ(CallResultText(CALL_RESULT_INTERRUPTED), " Прервано");
    EXPECT_EQ(CallResultText(CALL_RESULT_NOTIFIED), "Оповещен");
    EXPECT_EQ(CallResultText(CALL_RESULT_WRONG_CODE), "неверн. код 1");
    EXPECT_EQ(CallResultText(CALL_RESULT_END_OF_DIAL), "end=-1");
    // A code with no text gives an empty string.
    EXPECT_EQ(CallResultText(7), "");
}

}  // namespace
