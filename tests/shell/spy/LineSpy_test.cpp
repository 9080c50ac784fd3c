// The line test on simulated recorders: the listened line's blocks reach the
// fake sound card at 12100 samples a second, the voltage is shown, the test
// signals reach the line, and closing ends all of it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "engine/sound/FakeSoundDevice.h"
#include "shell/ViewFixture.h"
#include "shell/spy/DlgSpy.h"
#include "shell/spy/LineSpy.h"
#include "sim/SimLineModel.h"
#include "TurkishLocale.h"

namespace {

using viewtest::ViewFixture;
using viewtest::WaitUntil;

class LineSpyTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        StartSim(1, 1.0, 1, [this] {
            auto model = std::dynamic_pointer_cast<CRampLineModel>(sim->LineModel(0, 3));
            ASSERT_TRUE(model);
            model->SetVoltage(200);  // level 73; the other lines are idle (level 60)
        });
        ASSERT_NE(Register(1), 0);
        StartView();
        ASSERT_TRUE(app.FindLine(3));
        sound.SetAutoPlay(true);
    }
    void TearDown() override {
        // The listened line is a global, so a test that ends while listening would otherwise leave
        // it set for the next test.
        g_SpyLine = 0;
        ViewFixture::TearDown();
    }

    CFakeSoundDevice sound;
};

// Whether a block holds 500 consecutive samples of a simulated ramp.
bool IsRamp(const uint8_t* data, int count) {
    // The ramp byte at position s is ((s & 1023) >> 2), so a first byte v puts the start at 4v to
    // 4v+3. Each of those four starts is tried, and every sample k must match ((s+k) & 1023) >> 2,
    // wrapping at 1024. For example, data[0] = 10 tries s = 40, 41, 42 and 43.
    for (int s = data[0] * 4; s < data[0] * 4 + 4; ++s) {
        bool fits = true;
        for (int k = 0; k < count && fits; ++k) fits = data[k] == (((s + k) & 1023) >> 2);
        if (fits) return true;
    }
    return false;
}

TEST_F(LineSpyTest, TheListenedLinesBlocksArePlayedAt12100SamplesASecond) {
    CLineSpy spy(app, &sound);
    // This queued block has no line level, so if Open did not empty the queue, the first block
    // checked below would fail the level test.
    app.m_arrOnePlay.Push(COnePlay{});  // an old block: emptied when the test opens
    std::string error;
    ASSERT_TRUE(spy.Open(3, &error)) << error;
    EXPECT_EQ(g_SpyLine.load(), 3);
    EXPECT_EQ(spy.PhoneLine(), app.FindLine(3));
    ASSERT_TRUE(sound.OutputOpen());
    // The output is 8-bit mono, so one byte is one sample: bytes per second equal samples per
    // second, and a frame is one byte.
    const WaveFormat f = sound.OutputFormat();
    EXPECT_EQ(f.samplesPerSec, 12100u);
    EXPECT_EQ(f.avgBytesPerSec, 12100u);
    EXPECT_EQ(f.bitsPerSample, 8);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.blockAlign, 1);

    std::string expected;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return !app.m_arrOnePlay.Empty(); }));
        const COnePlay front = app.m_arrOnePlay.Snapshot().front();
        EXPECT_EQ(front.level, 200 - 127) << "a block of another line";
        EXPECT_TRUE(IsRamp(front.data, 500));
        expected.append(reinterpret_cast<const char*>(front.data), 500);
        spy.Tick();
    }
    // Each tick plays exactly one whole block.
    EXPECT_EQ(sound.PlayedBlocks(), (std::vector<uint32_t>{500, 500, 500, 500}));
    EXPECT_EQ(sound.PlayedBytes(), expected);

    spy.Close();
    EXPECT_EQ(g_SpyLine.load(), 0);
    EXPECT_FALSE(spy.OutputOpen());
    EXPECT_FALSE(sound.OutputOpen());
    EXPECT_EQ(sound.OutputCloseCount(), 1);
    // A block already on its way may still come; after that nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.m_arrOnePlay.Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(app.m_arrOnePlay.Empty());
}

// The program's locale follows the machine's (a Russian or Turkish one writes
// numbers with a comma); the voltage keeps its decimal point.
TEST(LineSpyText, TheVoltageHasItsDecimalPointUnderEveryLocale) {
    // Under a locale that writes a decimal comma, the expected texts keep a point and are 0.8
    // times the raw value: 60 gives 48.0, -10 gives -8.0 and 1500 gives 1200.0, which widens the
    // field rather than being cut.
    LR_UNDER_TURKISH_LOCALE(turkish);
    EXPECT_EQ(CLineSpy::VoltageText(60), "напряжение линии =  48.0 В");
    EXPECT_EQ(CLineSpy::VoltageText(-10), "напряжение линии =  -8.0 В");
    EXPECT_EQ(CLineSpy::VoltageText(1500), "напряжение линии = 1200.0 В");
}

// The text is refreshed at tick 1 and then at tick 51. The loop covers ticks 2 to 50, and the tick
// after it is the 51st.
TEST_F(LineSpyTest, TheVoltageIsShownAtTheFirstTickAndThenEveryFiftyTicks) {
    EXPECT_EQ(CLineSpy::VoltageText(60), "напряжение линии =  48.0 В");
    CLineSpy spy(app, &sound);
    ASSERT_TRUE(spy.Open(3));
    EXPECT_EQ(spy.VoltageText(), "");
    // At least two queued blocks are needed so that the first ticks have blocks to take.
    ASSERT_TRUE(WaitUntil([&] { return app.m_arrOnePlay.Size() >= 2; }));
    spy.Tick();
    // The text is made before the tick's block is taken: the average is still 0.
    EXPECT_EQ(spy.VoltageText(), "напряжение линии =   0.0 В");
    for (int i = 0; i < 49; ++i) {
        spy.Tick();
        EXPECT_EQ(spy.VoltageText(), "напряжение линии =   0.0 В") << i;
    }
    // The average is read before tick 51 because that tick builds its text before it takes its own
    // block.
    const int average = spy.VoltageAverage();
    EXPECT_GT(average, 0);
    spy.Tick();
    EXPECT_EQ(spy.VoltageText(), CLineSpy::VoltageText(average));
}

TEST_F(LineSpyTest, WithoutASoundCardTheBlocksAreDroppedAndTheVoltageStillWorks) {
    // The failure's code and message come back through Open's error string as
    // "WAVEOUT:code:message". Ticks still take blocks and average the voltage, but nothing is
    // played.
    sound.FailOutput(2, "no device");
    CLineSpy spy(app, &sound);
    std::string error;
    EXPECT_FALSE(spy.Open(3, &error));
    EXPECT_EQ(error, "WAVEOUT:2:no device");
    ASSERT_TRUE(WaitUntil([&] { return app.m_arrOnePlay.Size() >= 3; }));
    for (int i = 0; i < 3; ++i) spy.Tick();
    EXPECT_GT(spy.VoltageAverage(), 0);
    EXPECT_TRUE(sound.PlayedBlocks().empty());
}

TEST_F(LineSpyTest, TestSignalsReachTheLineAndEndWithTheDialog) {
    CLineSpy spy(app, &sound);
    ASSERT_TRUE(spy.Open(3));
    CPhoneLine* line = app.FindLine(3);
    // Every read of the line's flags holds the line's own mutex.
    auto state = [line](auto f) {
        std::lock_guard<std::mutex> lock(line->Mutex());
        return f(*line);
    };
    spy.SetSeize(true);
    spy.SetTone500(true);
    spy.SetDtmf(true, 1);
    EXPECT_TRUE(state([](CPhoneLine& l) { return l.m_bOutputActive && l.m_bTone500 && l.m_bDtmfGenerator; }));
    // Turning pulses on gives an endless pulse count (-1), forced pulses and not-dialled. Turning
    // them off restores dialled with a dial pause of 40.
    spy.SetPulses(true);
    EXPECT_TRUE(state([](CPhoneLine& l) { return l.m_nPulsesLeft == -1 && l.m_bForcePulse && !l.m_bDialled; }));
    spy.SetPulses(false);
    EXPECT_TRUE(state([](CPhoneLine& l) {
        return l.m_nPulsesLeft == 0 && !l.m_bForcePulse && l.m_bDialled && l.m_nDialPause == 40;
    }));
    spy.SendDigit(5);
    EXPECT_TRUE(state([](CPhoneLine& l) { return l.m_nPulseBreak == 20 && !l.m_bDialled; }));
    // No siren control on this line: nothing is sent.
    EXPECT_FALSE(spy.Siren());

    // Another line: the old line's hold and tone end.
    spy.ChangeLine(2);
    EXPECT_EQ(g_SpyLine.load(), 2);
    EXPECT_TRUE(state([](CPhoneLine& l) { return !l.m_bOutputActive && !l.m_bTone500 && !l.m_bDtmfGenerator; }));
    EXPECT_FALSE(spy.m_bSeize || spy.m_bTone500 || spy.m_bDtmf);

    // A tone left on at Close must be switched off, and the line must be left inactive and
    // dialled.
    spy.SetTone500(true);
    spy.Close();
    CPhoneLine* line2 = app.FindLine(2);
    std::lock_guard<std::mutex> lock(line2->Mutex());
    EXPECT_FALSE(line2->m_bTone500);
    EXPECT_FALSE(line2->m_bOutputActive);
    EXPECT_TRUE(line2->m_bDialled);
}

TEST_F(LineSpyTest, TheSirenButtonSendsCommandTenToTheFirstSirenNumber) {
    CPhoneLine* line = app.FindLine(3);
    LineConfig config = line->Config();
    // The siren settings go in through Configure before Open. Siren() then sends to the first
    // entry of sirenNumbers (17), with command byte 10 in m_nSirenA.
    config.type = 6;
    config.sirenControl = true;
    config.sirenPhone = "5551234";
    config.sirenNumbers = {17, 18, 0, 0};
    line->Configure(config);
    CLineSpy spy(app, &sound);
    ASSERT_TRUE(spy.Open(3));
    EXPECT_TRUE(spy.Siren());
    std::lock_guard<std::mutex> lock(line->Mutex());
    EXPECT_EQ(line->m_nSirenNumber, 17);
    EXPECT_EQ(line->m_nSirenA, CPhoneLine::SirenCommandByte(10));
    EXPECT_EQ(line->m_nSirenB, 3);
}

TEST_F(LineSpyTest, DtmfFrequencies) {
    struct Case {
        int index;
        int row, column;
    };
    // These are the standard DTMF pairs: 1 is 697/1209 and 0 is 941/1336, indexes 10 to 13 use the
    // 1633 column, and 14 and 15 are the star and hash pairs on the 941 row.
    const Case cases[] = {{1, 697, 1209}, {0, 941, 1336}, {9, 852, 1477}, {10, 697, 1633},
                          {13, 941, 1633}, {14, 941, 1209}, {15, 941, 1477}};
    for (const Case& c : cases) {
        int row = 0, column = 0;
        CLineSpy::DtmfFrequencies(c.index, row, column);
        EXPECT_EQ(row, c.row) << c.index;
        EXPECT_EQ(column, c.column) << c.index;
    }
}

TEST_F(LineSpyTest, TheDialogOpensOnceListensAndStopsWhenClosed) {
    // The scope sends the dialog's sound to the fake device until the test ends.
    CSoundDeviceScope soundScope(&sound);
    std::unique_ptr<CDlgSpy> spy;
    g_AccessLevel = ACCESS_USER;
    g_MenuLine = 3;
    // At user access the command is disabled and OnSpy leaves the pointer empty.
    EXPECT_FALSE(CDlgSpy::SpyEnabled());
    CDlgSpy::OnSpy(spy);
    EXPECT_FALSE(spy);
    g_AccessLevel = ACCESS_ADMIN;
    CDlgSpy::OnSpy(spy);
    ASSERT_TRUE(spy);
    EXPECT_EQ(g_SpyLine.load(), 3);
    EXPECT_TRUE(CDlgSpy::SpyChecked());
    // The combo index is the line number minus one. The frequency row shows 941 because the DTMF
    // symbol starts at index 0.
    EXPECT_EQ(spy->m_line->currentIndex(), 2);
    EXPECT_EQ(spy->m_freqRow->text(), "941");  // symbol "0"
    // A second "Шпион" while listening changes nothing.
    CDlgSpy* first = spy.get();
    g_MenuLine = 1;
    CDlgSpy::OnSpy(spy);
    EXPECT_EQ(spy.get(), first);
    // The timer plays blocks.
    ASSERT_TRUE(WaitUntil([&] { return sound.PlayedBlocks().size() >= 2; }));
    spy->m_tone500->click();
    EXPECT_TRUE(app.FindLine(3)->m_bTone500);
    spy->m_line->setCurrentIndex(3);
    EXPECT_EQ(g_SpyLine.load(), 4);
    EXPECT_FALSE(spy->m_tone500->isChecked());
    spy->reject();
    EXPECT_EQ(g_SpyLine.load(), 0);
    EXPECT_FALSE(sound.OutputOpen());
    // The next "Шпион" replaces the closed dialog.
    CDlgSpy::OnSpy(spy);
    EXPECT_NE(spy.get(), nullptr);
    EXPECT_EQ(g_SpyLine.load(), 1);
    spy.reset();
    EXPECT_FALSE(sound.OutputOpen());
    // Access is restored to full so that later tests do not inherit admin level.
    g_AccessLevel = ACCESS_FULL;
}

}  // namespace
