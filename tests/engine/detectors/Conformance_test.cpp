// Decodes the reference signals (tests/data/signals, made by an independent implementation)
// with the detector of each case, fed as the line feeds it, and compares with the manifest.
// The folder is $SIGNALS_DIR when set, so the same test runs on other signal sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/detectors/AonDetector.h"
#include "engine/detectors/DtmfDetector.h"
#include "engine/detectors/FskDetector.h"
#include "engine/detectors/KpvDetector.h"
#include "signalkit/SignalKit.h"

namespace {

struct SignalCase {
    std::string file;
    std::string kind;
    std::string expected;
    std::string note;
};

std::string SignalsDir() { return testutil::TestDataDir("SIGNALS_DIR", "signals"); }

std::vector<SignalCase> ReadManifest(const std::string& dir, std::string& error) {
    std::vector<SignalCase> cases;
    std::ifstream in(dir + "/cases.tsv");
    if (!in) {
        error = "cannot open " + dir + "/cases.tsv";
        return cases;
    }
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) {
            header = false;
            continue;
        }
        if (line.empty()) continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        if (cols.size() < 3) {
            error = "bad manifest line: " + line;
            return {};
        }
        cases.push_back({cols[0], cols[1], cols[2], cols.size() > 3 ? cols[3] : ""});
    }
    return cases;
}

// DTMF: every symbol the detector reports, in order.
std::string DecodeDtmf(const std::vector<uint16_t>& samples) {
    CDtmfDetector dtmf;
    std::string out;
    for (uint16_t v : samples) {
        dtmf.AddSample(sigkit::ToneForm(v));
        const signed char c = dtmf.Detect();
        if (c > 0) out.push_back(static_cast<char>(c));
    }
    return out;
}

// MF: the symbols collected over the whole file, then the number.
std::string DecodeMf(const std::vector<uint16_t>& samples) {
    CAonDetector aon;
    for (uint16_t v : samples) {
        aon.AddSample(sigkit::ToneForm(v));
        aon.AppendSymbol(aon.Detect());
    }
    return aon.GetNumber();
}

// FSK: armed as at the start of a ring; the line looks for the result once an input frame
// (50 samples) and takes the text once the message is complete.
std::string DecodeFsk(const std::vector<uint16_t>& samples) {
    CFskDetector fsk;
    fsk.Reset();
    fsk.m_bActive = true;
    int sampleOfFrame = 0;
    for (uint16_t v : samples) {
        if (fsk.m_bActive) fsk.AddSample(sigkit::FskForm(v));
        if (++sampleOfFrame == 50) {
            sampleOfFrame = 0;
            if (fsk.IsComplete()) return fsk.GetMessage();
        }
    }
    return fsk.IsComplete() ? fsk.GetMessage() : std::string();
}

// Call-progress tones: the detector reset and armed as after dialling, with the gap limit of a
// 5-second setting. A busy cadence is "busy", a long continuous tone "dial", the first long
// tone after arming "ringback".
std::string DecodeCpt(const std::vector<uint16_t>& samples) {
    CKpvDetector kpv;
    kpv.m_nGapLimit = 5 * CKpvDetector::kBlocksPerSecond;
    kpv.Reset();
    kpv.m_bArmed = 1;
    bool dial = false;
    for (uint16_t v : samples) {
        kpv.AddSample(sigkit::ProgressForm(v));
        if (kpv.CheckTone() > 10) dial = true;
    }
    if (kpv.IsBusy()) return "busy";
    if (dial) return "dial";
    if (kpv.m_bLongTone1 || kpv.m_bLongTone2) return "ringback";
    return "none";
}

std::string Decode(const std::string& kind, const std::vector<uint16_t>& samples) {
    if (kind == "dtmf") return DecodeDtmf(samples);
    if (kind == "mf") return DecodeMf(samples);
    if (kind == "fsk") return DecodeFsk(samples);
    if (kind == "cpt") return DecodeCpt(samples);
    return "?unknown kind " + kind;
}

// What a detector that reports nothing gives for each kind.
std::string Nothing(const std::string& kind) {
    if (kind == "mf") return CAonDetector::kNotDetermined;
    if (kind == "cpt") return "none";
    return "";
}

// Cases where the detectors' own algorithm gives something else than the manifest, with the
// reason. They are still decoded and must give exactly the result recorded here.
const std::map<std::string, std::pair<std::string, std::string>> kKnownDifferences = {};

}  // namespace

TEST(SignalConformance, EveryCaseOfTheManifest) {
    const std::string dir = SignalsDir();
    std::string error;
    const std::vector<SignalCase> cases = ReadManifest(dir, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(cases.empty()) << "no cases in " << dir;
    int checked = 0;
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.file + " (" + c.kind + "): " + c.note);
        sigkit::Wav wav;
        ASSERT_TRUE(sigkit::ReadWav(dir + "/" + c.file, wav, error)) << error;
        ASSERT_EQ(wav.rate, sigkit::kRate);
        const std::string got = Decode(c.kind, sigkit::ToRecorder(wav.samples));
        const std::string want = c.expected == "none" ? Nothing(c.kind) : c.expected;
        auto known = kKnownDifferences.find(c.file);
        if (known != kKnownDifferences.end()) {
            EXPECT_EQ(got, known->second.first) << "known difference: " << known->second.second;
        } else {
            EXPECT_EQ(got, want);
        }
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(cases.size()));
}
