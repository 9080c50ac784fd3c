// The sound threads driven by their messages, on the fake sound card whose clock
// only the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "TestUtil.h"
#include "engine/sound/FakeSoundDevice.h"
#include "engine/sound/PlayNormSound.h"
#include "engine/sound/PlayPukSound.h"
#include "engine/sound/PlaySound.h"
#include "engine/sound/PukToWav.h"
#include "engine/sound/RecordSound.h"
#include "engine/sound/WavFile.h"
#include "engine/sound/WriteSoundFile.h"
#include "platform/MessageService.h"
#include "platform/WindowMsg.h"

namespace {

constexpr int kWait = 5000;  // safety limit of every wait; tests never reach it when they pass

// Waits until `pred` holds, looking every millisecond; false after `ms`.
bool WaitUntil(const std::function<bool()>& pred, int ms = kWait) { return testutil::WaitUntil(pred, ms, 1); }

LPARAM L(const void* p) { return reinterpret_cast<LPARAM>(p); }

// An 8-bit WAV file with the 58-byte header of converted recordings whose sample
// at data offset i is byteAt(i).
void WriteWav8(const std::string& path, size_t n, const std::function<uint8_t(size_t)>& byteAt) {
    uint8_t h[kWavHeaderSize];
    BuildWavHeader(h, static_cast<uint32_t>(n), 1);
    std::string s(reinterpret_cast<char*>(h), sizeof(h));
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(byteAt(i)));
    testutil::WriteFile(path, s);
}

// Every block of 800 bytes carries its number: the bytes played tell which blocks played.
uint8_t BlockNumber(size_t i) { return static_cast<uint8_t>(i / 800); }

std::vector<int> BlockNumbersPlayed(const std::string& bytes) {
    std::vector<int> out;
    for (size_t i = 0; i + 800 <= bytes.size(); i += 800) out.push_back(static_cast<uint8_t>(bytes[i]));
    return out;
}

// A sound-card player and a file player on the fake card, quit at the end of the test.
template <class FilePlayer>
struct PlayRig {
    CFakeSoundDevice dev;
    CPlaySound out;
    FilePlayer file;
    explicit PlayRig(int bits = 8) : out(8000, bits) {
        out.SetDevice(&dev);
        out.SetSettleMs(0);
        out.CreateThread();
        file.CreateThread();
        file.PostThreadMessage(WM_PLAY_SET_PLAYER, 0, L(&out));
    }
    ~PlayRig() {
        file.PostThreadMessage(WM_PLAY_QUIT);
        out.PostThreadMessage(WM_WAVEOUT_QUIT);
        EXPECT_TRUE(file.WaitForExit(kWait));
        EXPECT_TRUE(out.WaitForExit(kWait));
    }
    // Plays queued blocks one by one until `done` holds.
    bool PlayUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (dev.WaitForQueuedOutput(1, 2)) dev.PlayOne();
        }
        return true;
    }
};

TEST(PlayPukSound, OneSecondPlaysAsFifteenBlocksThenReportsTheEnd) {
    testutil::TempDir dir;
    const std::string file = dir / "one.wav";
    WriteWav8(file, 12000, [](size_t i) { return static_cast<uint8_t>(i * 13); });
    CMsgCollector owner;
    PlayRig<CPlayPukSound> rig;
    rig.file.m_pOwnerWnd = owner.Handle();

    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    ASSERT_TRUE(rig.PlayUntil([&] { return owner.Count(WM_PLAY_END) > 0; }));

    EXPECT_EQ(rig.dev.PlayedBlocks(), std::vector<uint32_t>(15, 800));
    EXPECT_EQ(rig.dev.PlayedBytes(), testutil::ReadFile(file).substr(58));
    EXPECT_LE(rig.dev.MaxQueuedOutput(), 3u);
    // The end comes after the last block has been played, and the output is closed.
    EXPECT_TRUE(WaitUntil([&] { return !rig.out.IsOpen(); }));
    EXPECT_FALSE(rig.file.IsPlaying());
    int64_t pos;
    EXPECT_FALSE(rig.file.GetFilePosition(pos));
    EXPECT_EQ(owner.Count(WM_PLAY_END), 1u);
    EXPECT_EQ(rig.out.Slots().Count(), 3);
}

TEST(PlayNormSound, OneSecondPlaysAsFifteenBlocksAndLeavesTheOutputOpen) {
    testutil::TempDir dir;
    const std::string file = dir / "one.wav";
    CWavWriter w;  // the 46-byte header the recorder's writer makes
    ASSERT_TRUE(w.Create(file, WaveFormat::PcmMono(12000, 8)));
    std::string samples(12000, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(i % 251);
    w.Write(reinterpret_cast<const uint8_t*>(samples.data()), samples.size());
    w.Close();

    PlayRig<CPlayNormSound> rig;
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    ASSERT_TRUE(rig.PlayUntil([&] { return rig.dev.PlayedBlocks().size() == 15 && !rig.file.IsPlaying(); }));
    EXPECT_EQ(rig.dev.PlayedBlocks(), std::vector<uint32_t>(15, 800));
    EXPECT_EQ(rig.dev.PlayedBytes(), samples);
    EXPECT_TRUE(rig.out.IsOpen());
    EXPECT_EQ(rig.dev.OutputCloseCount(), 0);
}

TEST(PlayNormSound, DataSmallerThanABlockPlaysAsOneBlock) {
    testutil::TempDir dir;
    const std::string file = dir / "short.wav";
    WriteWav8(file, 500, [](size_t) { return 7; });
    PlayRig<CPlayNormSound> rig;
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    ASSERT_TRUE(rig.PlayUntil([&] { return rig.dev.PlayedBlocks().size() == 1 && !rig.file.IsPlaying(); }));
    EXPECT_EQ(rig.file.BlockSize(), 500u);
    EXPECT_EQ(rig.dev.PlayedBlocks(), std::vector<uint32_t>{500});
}

TEST(PlayPukSound, AnEmptyDataChunkEndsAtOnce) {
    testutil::TempDir dir;
    const std::string file = dir / "empty.wav";
    WriteWav8(file, 0, BlockNumber);
    CMsgCollector owner;
    PlayRig<CPlayPukSound> rig;
    rig.file.m_pOwnerWnd = owner.Handle();
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    ASSERT_TRUE(owner.WaitFor(WM_PLAY_END, 1, kWait));
    EXPECT_TRUE(rig.dev.PlayedBlocks().empty());
    EXPECT_FALSE(rig.file.IsPlaying());
}

TEST(PlayNormSound, SixteenBitFilesPlayInBlocksOf3200Bytes) {
    testutil::TempDir dir;
    const std::string file = dir / "s16.wav";
    uint8_t h[kWavHeaderSize];
    BuildWavHeader(h, 4000, 2);  // 8000 bytes: two blocks of 3200 and one of 1600
    testutil::WriteFile(file, std::string(reinterpret_cast<char*>(h), sizeof(h)) + std::string(8000, '\x01'));
    PlayRig<CPlayNormSound> rig(16);
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    ASSERT_TRUE(rig.PlayUntil([&] { return rig.dev.PlayedBlocks().size() == 3 && !rig.file.IsPlaying(); }));
    EXPECT_EQ(rig.dev.PlayedBlocks(), (std::vector<uint32_t>{3200, 3200, 1600}));
    EXPECT_EQ(rig.dev.OutputFormat().bitsPerSample, 16);
}

TEST(PlayPukSound, NewFileWhileOnePlaysStopsTheFirstAndPlaysTheSecond) {
    testutil::TempDir dir;
    const std::string first = dir / "first.wav", second = dir / "second.wav";
    WriteWav8(first, 36000, [](size_t) { return 'A'; });
    WriteWav8(second, 4000, [](size_t) { return 'B'; });
    CMsgCollector owner;
    PlayRig<CPlayPukSound> rig;
    rig.file.m_pOwnerWnd = owner.Handle();

    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(first.c_str()));
    ASSERT_TRUE(rig.PlayUntil([&] { return rig.dev.PlayedBlocks().size() >= 2; }));
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(second.c_str()));
    // Nothing more is played until the player has taken the second file (the
    // output opened for it): played on meanwhile, the first file could end first.
    ASSERT_TRUE(WaitUntil([&] { return rig.dev.OutputOpenCount() == 2; }));
    ASSERT_TRUE(rig.PlayUntil([&] { return owner.Count(WM_PLAY_END) > 0; }));

    // Some blocks of the first file, then the whole second file; one end, for the second.
    const std::string played = rig.dev.PlayedBytes();
    const size_t firstBytes = played.find('B');
    ASSERT_NE(firstBytes, std::string::npos);
    EXPECT_LT(firstBytes, 36000u);
    EXPECT_EQ(played.substr(0, firstBytes), std::string(firstBytes, 'A'));
    EXPECT_EQ(played.substr(firstBytes), std::string(4000, 'B'));
    EXPECT_EQ(owner.Count(WM_PLAY_END), 1u);
    EXPECT_EQ(rig.out.Slots().Count(), 3);
}

// The reader holds one block read ahead while three are queued; a seek posted then
// takes effect with the block after the one it holds.
struct SeekCase {
    const char* name;
    WPARAM origin;
    LPARAM offset;
    std::vector<int> blocks;  // block numbers played after the first four
};

class PlayPukSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(PlayPukSeek, SeeksFromTheReadersPosition) {
    const SeekCase& c = GetParam();
    testutil::TempDir dir;
    const std::string file = dir / "blocks.wav";
    WriteWav8(file, 20 * 800, BlockNumber);  // blocks 0..19
    CMsgCollector owner;
    PlayRig<CPlayPukSound> rig;
    rig.file.m_pOwnerWnd = owner.Handle();

    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    // Blocks 0..2 queued on the card; block 3 read and waiting for a slot.
    ASSERT_TRUE(rig.dev.WaitForQueuedOutput(3, kWait));
    int64_t pos = 0;
    ASSERT_TRUE(WaitUntil([&] { return rig.file.GetFilePosition(pos) && pos == 58 + 4 * 800; }));
    rig.file.PostThreadMessage(WM_PLAY_SEEK, c.origin, c.offset);
    ASSERT_TRUE(WaitUntil([&] { return rig.file.IsSeekPending(); }));
    ASSERT_TRUE(rig.PlayUntil([&] { return owner.Count(WM_PLAY_END) > 0; }));

    std::vector<int> expected = {0, 1, 2, 3};
    expected.insert(expected.end(), c.blocks.begin(), c.blocks.end());
    EXPECT_EQ(BlockNumbersPlayed(rig.dev.PlayedBytes()), expected) << c.name;
    EXPECT_EQ(rig.dev.PlayedBytes().size() % 800, 0u) << c.name;
    EXPECT_FALSE(rig.file.IsSeekPending());
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Seeks, PlayPukSeek,
    ::testing::Values(
        // Forward 10 blocks from the position after block 3 (block 4 would be next).
        SeekCase{"forward", 1, 8000, Range(14, 19)},
        // Back 3 blocks: block 1 again.
        SeekCase{"back", 1, -2400, Range(1, 19)},
        // Back past the start of the file: from the first sample, not the header.
        SeekCase{"past the start", 1, -1000000, Range(0, 19)},
        // From the start of the file: file position 58 + 800 × 17 is block 17.
        SeekCase{"from the start", 0, 58 + 800 * 17, Range(17, 19)},
        // To the start of the file: the header is not played.
        SeekCase{"to the start", 0, 0, Range(0, 19)},
        // Past the end: the file ends.
        SeekCase{"past the end", 1, 1000000, {}}),
    [](const ::testing::TestParamInfo<SeekCase>& i) {
        std::string n = i.param.name;
        for (auto& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(PlayPukSound, StopReportsNoEndAndClosesTheOutput) {
    testutil::TempDir dir;
    const std::string file = dir / "long.wav";
    WriteWav8(file, 24000, BlockNumber);
    CMsgCollector owner;
    PlayRig<CPlayPukSound> rig;
    rig.file.m_pOwnerWnd = owner.Handle();
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    ASSERT_TRUE(rig.dev.WaitForQueuedOutput(3, kWait));
    rig.file.PostThreadMessage(WM_PLAY_STOP);
    ASSERT_TRUE(WaitUntil([&] { return rig.dev.OutputCloseCount() == 1; }));
    EXPECT_FALSE(rig.file.IsPlaying());
    EXPECT_EQ(rig.dev.ReturnedUnplayed(), 3u);
    EXPECT_TRUE(WaitUntil([&] { return rig.out.Slots().Count() == 3; }));
    EXPECT_EQ(owner.Count(WM_PLAY_END), 0u);
}

TEST(PlaySound, BlocksReachingAClosedPlayerGiveTheirSlotsBack) {
    CFakeSoundDevice dev;
    CPlaySound out;
    out.SetDevice(&dev);
    out.CreateThread();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(out.Slots().TryTake());
        CPlaySound::PostBlock(&out, NewWaveBlock(800));
        ASSERT_TRUE(WaitUntil([&] { return out.Slots().Count() == 3; }));
    }
    EXPECT_EQ(dev.QueuedOutput(), 0u);
    out.PostThreadMessage(WM_WAVEOUT_QUIT);
    ASSERT_TRUE(out.WaitForExit(kWait));
}

TEST(PlaySound, AFilePlayerWaitingOnAPlayerThatEndsDoesNotHang) {
    testutil::TempDir dir;
    const std::string file = dir / "long.wav";
    WriteWav8(file, 120000, BlockNumber);
    CFakeSoundDevice dev;
    CPlaySound out;
    out.SetDevice(&dev);
    out.SetSettleMs(0);
    CPlayNormSound player;
    out.CreateThread();
    player.CreateThread();
    player.PostThreadMessage(WM_PLAY_SET_PLAYER, 0, L(&out));
    player.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
    ASSERT_TRUE(dev.WaitForQueuedOutput(3, kWait));
    // The card plays nothing more; the player thread is asked to quit under the reader.
    out.PostThreadMessage(WM_WAVEOUT_QUIT);
    ASSERT_TRUE(out.WaitForExit(kWait));
    EXPECT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    player.PostThreadMessage(WM_PLAY_QUIT);
    EXPECT_TRUE(player.WaitForExit(kWait));
}

// ---- recording --------------------------------------------------------------------

TEST(RecordSound, RecordingThroughTheMonitorGivesTheWholeRecordedLength) {
    testutil::TempDir dir;
    CFakeSoundDevice dev;
    dev.SetInputSignal([](uint64_t i) { return static_cast<uint8_t>((i * 7) ^ (i >> 8)); });
    CPlaySound monitor;
    CWriteSoundFile writer;
    CRecordSound rec;
    for (CSoundThread* t : std::initializer_list<CSoundThread*>{&monitor, &writer, &rec}) {
        t->SetDevice(&dev);
        t->SetSettleMs(0);
        t->CreateThread();
    }
    const std::string wav = dir / "sound.wav";
    rec.SetFilePath(wav);
    rec.PostThreadMessage(WM_REC_SET_MONITOR, 0, L(&monitor));
    rec.PostThreadMessage(WM_REC_SET_WRITER, 0, L(&writer));
    rec.PostThreadMessage(WM_REC_START);
    ASSERT_TRUE(dev.WaitForQueuedInput(25, kWait));
    ASSERT_TRUE(WaitUntil([&] { return writer.IsFileOpen() && monitor.IsOpen(); }));

    // 2.55 s: 30 full buffers and one of 600 bytes. Before every step the recorder
    // has its 25 buffers queued again, so nothing is lost on the card.
    for (int step = 0; step < 51; ++step) {
        ASSERT_TRUE(dev.WaitForQueuedInput(25, kWait)) << step;
        dev.Advance(50);
    }
    EXPECT_EQ(dev.InputLost(), 0u);
    rec.PostThreadMessage(WM_REC_STOP);
    rec.PostThreadMessage(WM_REC_QUIT);
    ASSERT_TRUE(rec.WaitForExit(kWait));
    writer.PostThreadMessage(WM_REC_QUIT);
    ASSERT_TRUE(writer.WaitForExit(kWait));
    monitor.PostThreadMessage(WM_WAVEOUT_QUIT);
    ASSERT_TRUE(monitor.WaitForExit(kWait));

    const std::string file = testutil::ReadFile(wav);
    const size_t n = 30600;
    ASSERT_EQ(file.size(), 46 + n);
    CWavReader r;
    ASSERT_EQ(r.Open(wav), CWavReader::kOk);
    EXPECT_EQ(r.Format().formatTag, 1);
    EXPECT_EQ(r.Format().channels, 1);
    EXPECT_EQ(r.Format().samplesPerSec, 12000u);
    EXPECT_EQ(r.Format().bitsPerSample, 8);
    ASSERT_EQ(r.DataSize(), static_cast<int64_t>(n));
    EXPECT_EQ(file.substr(4, 4), std::string("\xAE\x77\0\0", 4));  // 46 + 30600 − 8 = 0x77AE
    std::string expected;
    for (uint64_t i = 0; i < n; ++i) expected.push_back(static_cast<char>((i * 7) ^ (i >> 8)));
    EXPECT_TRUE(file.substr(46) == expected) << "the recorded bytes, in order, none lost";
    // The monitor played what came in and was closed at the stop.
    EXPECT_EQ(dev.OutputOpenCount(), 1);
    EXPECT_EQ(dev.OutputCloseCount(), 1);
    EXPECT_FALSE(dev.InputOpen());
}

TEST(RecordSound, StartWhileRecordingAndStopWhileIdleChangeNothing) {
    CFakeSoundDevice dev;
    CRecordSound rec;
    rec.SetDevice(&dev);
    rec.SetSettleMs(0);
    rec.CreateThread();
    rec.PostThreadMessage(WM_REC_STOP);
    rec.PostThreadMessage(WM_REC_START);
    rec.PostThreadMessage(WM_REC_START);
    ASSERT_TRUE(WaitUntil([&] { return rec.IsRecording(); }));
    rec.PostThreadMessage(WM_REC_QUIT);
    ASSERT_TRUE(rec.WaitForExit(kWait));
    EXPECT_EQ(dev.InputOpenCount(), 1);
    EXPECT_FALSE(dev.InputOpen());
}

TEST(WriteSoundFile, WritesNothingWithoutAFileAndFreesWhatItGets) {
    testutil::TempDir dir;
    CWriteSoundFile writer;
    writer.CreateThread();
    writer.PostThreadMessage(WM_WAVFILE_WRITE, 0, L(NewWaveBlock(100)));  // no file yet: dropped
    writer.PostThreadMessage(WM_WAVFILE_CREATE, 0, L(NewWavCreateRecord(dir / "no-folder/x.wav", WaveFormat::PcmMono(12000, 8))));
    writer.PostThreadMessage(WM_WAVFILE_WRITE, 0, L(NewWaveBlock(100)));
    writer.PostThreadMessage(WM_WAVFILE_CREATE, 0, L(NewWavCreateRecord(dir / "y.wav", WaveFormat::PcmMono(12000, 8))));
    writer.PostThreadMessage(WM_WAVFILE_WRITE, 0, L(NewWaveBlock(100)));
    // A new file while one is open: the first is finished with its sizes, not left open.
    writer.PostThreadMessage(WM_WAVFILE_CREATE, 0, L(NewWavCreateRecord(dir / "z.wav", WaveFormat::PcmMono(12000, 8))));
    writer.PostThreadMessage(WM_WAVFILE_WRITE, 0, L(NewWaveBlock(33)));
    writer.PostThreadMessage(WM_REC_QUIT);  // closes the file
    writer.PostThreadMessage(WM_WAVFILE_WRITE, 0, L(NewWaveBlock(100)));  // after the quit: freed at the end
    ASSERT_TRUE(writer.WaitForExit(kWait));
    for (const auto& [name, bytes] : {std::pair<const char*, int64_t>{"y.wav", 100}, {"z.wav", 33}}) {
        CWavReader r;
        ASSERT_EQ(r.Open(dir / name), CWavReader::kOk) << name;
        EXPECT_EQ(r.DataSize(), bytes) << name;
    }
    EXPECT_EQ(testutil::ReadFile(dir / "z.wav").size(), 46u + 34);  // odd data: one pad byte
    EXPECT_EQ(NewWavCreateRecord(std::string(260, 'a'), WaveFormat()), nullptr);
}

// ---- without a sound card ---------------------------------------------------------

// All five threads as a program creates them, on a given device; each stopped as at exit.
struct Program {
    CPlayPukSound puk;
    CPlayNormSound norm;
    CPlaySound out;
    CRecordSound rec;
    CWriteSoundFile writer;
    explicit Program(ISoundDevice* dev, const std::string& recordPath) {
        for (CSoundThread* t : std::initializer_list<CSoundThread*>{&puk, &norm, &out, &rec, &writer}) {
            t->SetDevice(dev);
            t->SetSettleMs(0);
            t->CreateThread();
        }
        rec.SetFilePath(recordPath);
        rec.PostThreadMessage(WM_REC_SET_MONITOR, 0, L(&out));
        rec.PostThreadMessage(WM_REC_SET_WRITER, 0, L(&writer));
        puk.PostThreadMessage(WM_PLAY_SET_PLAYER, 0, L(&out));
        norm.PostThreadMessage(WM_PLAY_SET_PLAYER, 0, L(&out));
    }
    ~Program() {
        norm.PostThreadMessage(WM_PLAY_STOP);
        puk.PostThreadMessage(WM_PLAY_QUIT);
        norm.PostThreadMessage(WM_PLAY_QUIT);
        out.PostThreadMessage(WM_WAVEOUT_QUIT);
        writer.PostThreadMessage(WM_REC_QUIT);
        rec.PostThreadMessage(WM_REC_QUIT);
        EXPECT_TRUE(out.WaitForExit(5000));
        EXPECT_TRUE(writer.WaitForExit(1000));
        EXPECT_TRUE(rec.WaitForExit(1000));
        EXPECT_TRUE(puk.WaitForExit(5000));
        EXPECT_TRUE(norm.WaitForExit(5000));
    }
};

void RunWithoutSoundCard(ISoundDevice* dev, const std::string& outText, const std::string& inText) {
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    const std::string file = dir / "msg.wav";
    WriteWav8(file, 12000, BlockNumber);
    CMsgCollector owner;
    {
        Program p(dev, dir / "sound.wav");
        p.puk.m_pOwnerWnd = owner.Handle();
        // Two playbacks through each file player and two recordings: every one ends,
        // and each thread shows its error once.
        for (int i = 0; i < 2; ++i) {
            p.puk.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
            ASSERT_TRUE(owner.WaitFor(WM_PLAY_END, static_cast<size_t>(i + 1), kWait));
            p.norm.PostThreadMessage(WM_PLAY_FILE, 0, L(file.c_str()));
            ASSERT_TRUE(WaitUntil([&] { return !p.norm.IsPlaying(); }));
            p.rec.PostThreadMessage(WM_REC_START);
            p.rec.PostThreadMessage(WM_REC_STOP);
        }
        ASSERT_TRUE(boxes.WaitForCount(2, kWait));
    }
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{outText, inText}));
    EXPECT_FALSE(std::filesystem::exists(dir / "sound.wav"));
}

TEST(NoSoundCard, EachThreadReportsItsErrorOnceAndNothingHangs) {
    CFakeSoundDevice dev;
    dev.FailOutput(2, "There is no sound output device");
    dev.FailInput(2, "There is no sound input device");
    RunWithoutSoundCard(&dev, "WAVEOUT:2:There is no sound output device", "WAVEIN:2:There is no sound input device");
}

TEST(NoSoundCard, PortAudioWithoutTheDeviceFailsAtOnce) {
    auto dev = CreatePortAudioDevice("no such sound device");
    if (HavePortAudio())
        RunWithoutSoundCard(dev.get(), "WAVEOUT:2:There is no sound output device",
                            "WAVEIN:2:There is no sound input device");
    else
        RunWithoutSoundCard(dev.get(), "WAVEOUT:2:This program was built without sound support",
                            "WAVEIN:2:This program was built without sound support");
}

TEST(NoSoundCard, AnOpenThatSucceedsAgainReportsTheNextFailure) {
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    CFakeSoundDevice dev;
    CPlaySound out;
    out.SetDevice(&dev);
    out.SetSettleMs(0);
    out.CreateThread();
    dev.FailOutput(4, "busy");
    out.PostThreadMessage(WM_WAVEOUT_OPEN);
    out.PostThreadMessage(WM_WAVEOUT_OPEN);
    ASSERT_TRUE(boxes.WaitForCount(1, kWait));
    dev.FailOutput(0, "");
    out.PostThreadMessage(WM_WAVEOUT_OPEN);
    ASSERT_TRUE(WaitUntil([&] { return out.IsOpen(); }));
    out.PostThreadMessage(WM_WAVEOUT_CLOSE);
    dev.FailOutput(4, "busy");
    out.PostThreadMessage(WM_WAVEOUT_OPEN);
    ASSERT_TRUE(boxes.WaitForCount(2, kWait));
    out.PostThreadMessage(WM_WAVEOUT_QUIT);
    ASSERT_TRUE(out.WaitForExit(kWait));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"WAVEOUT:4:busy", "WAVEOUT:4:busy"}));
}

TEST(FilePlayers, FileErrorsAreShownAndNothingPlays) {
    testutil::TempDir dir;
    CScriptedMessageService boxes;
    CMessageServiceScope scope(&boxes);
    testutil::WriteFile(dir / "bad.wav", "RIFF\x04\0\0\0JUNK");
    PlayRig<CPlayPukSound> rig;
    const std::string missing = dir / "missing.wav", bad = dir / "bad.wav";
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(missing.c_str()));
    rig.file.PostThreadMessage(WM_PLAY_FILE, 0, L(bad.c_str()));
    ASSERT_TRUE(boxes.WaitForCount(2, kWait));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"unable to open Sound MM File", "Error descending into file"}));
    EXPECT_FALSE(rig.file.IsPlaying());
    EXPECT_EQ(rig.dev.OutputOpenCount(), 0);
}

}  // namespace
