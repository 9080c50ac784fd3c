// The detectors process their samples in blocks, with vector lanes and four filter steps at
// once. Fed the same signals as plain sample-by-sample transcriptions of their arithmetic
// (ReferenceModels.h), with resets at arbitrary samples, they must give the same results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceModels.h"
#include "engine/detectors/AonDetector.h"
#include "engine/detectors/DtmfDetector.h"
#include "engine/detectors/FskDetector.h"
#include "engine/detectors/KpvDetector.h"
#include "signalkit/SignalKit.h"

namespace {

using sigkit::Audio;

// A long mixed signal: keys, MF symbols, tones, cadences, noise of several levels, full-scale
// clipping and digital silence.
std::vector<uint16_t> MixedLine() {
    using namespace sigkit;
    Audio a = Concat({Silence(200), DtmfKeys("1234567890*#ABCD", 110, 60), Noise(-30, 500, 1),
                      MfSymbols(MfSequenceFor("4955012"), 50), Tones({700, 900, 1100}, -10, 300),
                      Cadence(425, -10, 350, 350, 4), Tone(425, 6, 500) /* clips */, Noise(0, 700, 2),
                      Mix(DtmfKeys("5", 300, 0, -20, -18), Noise(-25, 300, 3)), Tone(345, -12, 1500),
                      Noise(-45, 800, 4), Silence(300)});
    return ToRecorder(a);
}

// Arbitrary samples at which the tests reset the detectors.
bool ResetAt(size_t i) { return i % 4999 == 1234 || i % 7919 == 0; }

TEST(DetectorEquivalence, DtmfGivesTheSameSymbolsAsSampleBySample) {
    const std::vector<uint16_t> line = MixedLine();
    CDtmfDetector dtmf;
    ref::Dtmf model;
    int reports = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (ResetAt(i)) {
            dtmf.Reset();
            model.Reset();
        }
        const int8_t x = sigkit::ToneForm(line[i]);
        dtmf.AddSample(x);
        model.c.Add(x);
        const signed char got = dtmf.Detect();
        ASSERT_EQ(got, model.Detect()) << "sample " << i;
        ASSERT_EQ(dtmf.HeldSymbol(), model.last) << "sample " << i;
        if (got > 0) ++reports;
        if (model.tick == 0) {  // a decision has just been made
            ASSERT_EQ(dtmf.Level(), model.c.level) << "sample " << i;
            for (int k = 0; k < 8; ++k) ASSERT_EQ(dtmf.Energy(k), model.c.Energy(k)) << "tone " << k << " sample " << i;
        }
    }
    EXPECT_GE(reports, 10);  // the signal did exercise the decisions
}

TEST(DetectorEquivalence, MfGivesTheSameSymbolsAsSampleBySample) {
    const std::vector<uint16_t> line = MixedLine();
    CAonDetector aon;
    ref::Mf model;
    int symbols = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (ResetAt(i)) {
            aon.Reset();
            model.Reset();
        }
        const int8_t x = sigkit::ToneForm(line[i]);
        aon.AddSample(x);
        model.c.Add(x);
        const char got = aon.Detect();
        ASSERT_EQ(got, model.Detect()) << "sample " << i;
        if (got > 0) ++symbols;
    }
    EXPECT_GE(symbols, 100);
}

TEST(DetectorEquivalence, IntegratorsStayExactAtFullScale) {
    // Inputs that follow one oscillator's sign at full scale drive its integrators to their
    // bounds; the 16-bit lanes must not wrap.
    osc::CQuadratureBank<8, 64> bank;
    ref::Correlators<8, 64> model;
    const uint16_t steps[8] = {3823, 4915, 6007, 7100, 8192, 9284, 1000, 60000};
    for (int k = 0; k < 8; ++k) {
        bank.SetStep(k, steps[k]);
        model.step[k] = steps[k];
    }
    std::vector<int16_t> x;
    uint16_t phase = 0;
    for (int i = 0; i < 20000; ++i) {
        phase = static_cast<uint16_t>(phase + (i < 10000 ? 3823 : 9284));
        const int s = ref::Sin(phase);
        x.push_back(static_cast<int16_t>(i % 3000 < 1500 ? (s >= 0 ? 127 : -128) : (s >= 0 ? -128 : 127)));
    }
    int maxSeen = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        bank.Integrate(&x[i], 1);
        model.Add(static_cast<int8_t>(x[i]));
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(bank.InPhase(k), model.inphase[k]) << i;
            ASSERT_EQ(bank.Quadrature(k), model.quadrature[k]) << i;
            maxSeen = std::max(maxSeen, std::abs(model.inphase[k]));
        }
        ASSERT_EQ(bank.Level(), model.level);
    }
    EXPECT_GT(maxSeen, 10000);
}

TEST(DetectorEquivalence, KpvFollowsTheSameStatesAsSampleBySample) {
    const std::vector<uint16_t> line = MixedLine();
    for (int useFreq2 = 0; useFreq2 <= 1; ++useFreq2) {
        SCOPED_TRACE(useFreq2 ? "tone 2 takes part" : "tone 2 off");
        CKpvDetector kpv;
        ref::Kpv model;
        kpv.SetFreq2(345);
        model.step[1] = 1884;
        kpv.m_bUseFreq2 = useFreq2;
        model.useFreq2 = useFreq2;
        kpv.m_nGapLimit = 30;
        model.gapLimit = 30;
        int blocks = 0;
        for (size_t i = 0; i < line.size(); ++i) {
            if (ResetAt(i)) {
                kpv.Reset();
                model.Reset();
                kpv.m_bArmed = 1;
                model.armed = 1;
            }
            const int x = sigkit::ProgressForm(line[i]);
            kpv.AddSample(x);
            model.Add(x);
            if (model.tick != 0) continue;
            ++blocks;
            for (int t = 1; t <= 2; ++t) {
                ASSERT_EQ(kpv.IsPresent(t), model.present[t - 1] != 0) << "sample " << i;
                ASSERT_EQ(kpv.GetRun(t), model.run[t - 1]) << "sample " << i;
                for (int h = 0; h < 10; ++h) ASSERT_EQ(kpv.GetHistory(t, h), model.history[t - 1][h]);
            }
            ASSERT_EQ(kpv.IsBusy(), model.busy[0] || model.busy[1]);
            ASSERT_EQ(kpv.m_bArmed.load(), model.armed);
            ASSERT_EQ(kpv.m_bLongTone1.load(), model.long1);
            ASSERT_EQ(kpv.m_bLongTone2.load(), model.long2);
            ASSERT_EQ(kpv.m_bAnswered.load(), model.answered);
        }
        EXPECT_GT(blocks, 100);
    }
}

// Keeps the FSK filters to one form for a scope.
class CFskVectorsScope {
public:
    explicit CFskVectorsScope(bool wide) : m_before(CFskDetector::UseWideVectors(wide)) {}
    ~CFskVectorsScope() { CFskDetector::UseWideVectors(m_before); }

private:
    bool m_before;
};

TEST(DetectorEquivalence, FskReceivesTheSameBitsAsStepByStep) {
    using namespace sigkit;
    const Audio signals[] = {
        CallerIdSignal(SingleDataMessage("03141530", "1234567")),
        CallerIdSignal(MultipleDataMessage({{1, "11280945"}, {2, "5550123"}, {7, "JOHN"}}), kV23, -30),
        Concat({Noise(-20, 300, 7), CallerIdSignal(SingleDataMessage("02290615", "3215550147"))}),
        Mix(CallerIdSignal(MultipleDataMessage({{2, "84951234567"}})), Noise(-35, 3000, 8)),
        Noise(-10, 3000, 9),
    };
    // Both forms of the filters: with the wider vectors (where the processor has them) and without.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide vectors" : "narrow vectors");
        CFskVectorsScope vectors(wide);
        for (const Audio& signal : signals) {
            CFskDetector fsk;
            fsk.Reset();
            fsk.m_bActive = true;
            ref::Fsk model;
            const std::vector<uint16_t> line = ToRecorder(signal);
            for (size_t i = 0; i < line.size(); ++i) {
                const int x = FskForm(line[i]);
                fsk.AddSample(x);
                model.Add(x);
                if (i % 37 == 0 || i + 1 == line.size()) {  // results looked at in the middle of blocks too
                    ASSERT_EQ(fsk.IsComplete(), model.complete) << "sample " << i;
                    ASSERT_EQ(fsk.BitCount(), model.bitCount) << "sample " << i;
                    ASSERT_EQ(fsk.SeizureFound(), model.seizure) << "sample " << i;
                }
            }
        }
    }
}

}  // namespace
