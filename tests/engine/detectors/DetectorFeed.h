// Feeding the detectors as the line feeds them, for the tests.
#pragma once
#include <string>
#include <vector>

#include "engine/detectors/AonDetector.h"
#include "engine/detectors/DtmfDetector.h"
#include "engine/detectors/FskDetector.h"
#include "engine/detectors/KpvDetector.h"
#include "signalkit/SignalKit.h"

namespace feed {

// One reported DTMF symbol and the sample (from the start of the signal) after which it came.
struct Report {
    char symbol;
    size_t sample;
};

// DTMF: the high byte minus 128, Detect() after every sample.
inline std::vector<Report> Dtmf(CDtmfDetector& dtmf, const sigkit::Audio& audio) {
    std::vector<Report> out;
    const std::vector<uint16_t> line = sigkit::ToRecorder(audio);
    for (size_t i = 0; i < line.size(); ++i) {
        dtmf.AddSample(sigkit::ToneForm(line[i]));
        const signed char c = dtmf.Detect();
        if (c > 0) out.push_back({static_cast<char>(c), i + 1});
    }
    return out;
}

inline std::string Symbols(const std::vector<Report>& reports) {
    std::string s;
    for (const Report& r : reports) s.push_back(r.symbol);
    return s;
}

inline std::string Dtmf(const sigkit::Audio& audio) {
    CDtmfDetector dtmf;
    return Symbols(Dtmf(dtmf, audio));
}

// MF: the high byte minus 128, every symbol Detect() returns appended to the collected symbols.
inline std::string MfSymbols(CAonDetector& aon, const sigkit::Audio& audio) {
    std::string decisions;
    for (uint16_t v : sigkit::ToRecorder(audio)) {
        aon.AddSample(sigkit::ToneForm(v));
        const char c = aon.Detect();
        aon.AppendSymbol(c);
        if (c > 0) decisions.push_back(c);
    }
    return decisions;
}

// FSK: armed as at the start of a ring, looked at once an input frame (50 samples).
struct FskResult {
    bool complete = false;
    std::string text;
    size_t completeAt = 0;  // sample of the frame at which it was seen complete
};

inline FskResult Fsk(CFskDetector& fsk, const sigkit::Audio& audio) {
    FskResult r;
    const std::vector<uint16_t> line = sigkit::ToRecorder(audio);
    for (size_t i = 0; i < line.size(); ++i) {
        if (fsk.m_bActive) fsk.AddSample(sigkit::FskForm(line[i]));
        if ((i + 1) % 50 == 0 && !r.complete && fsk.IsComplete()) {
            r.complete = true;
            r.completeAt = i + 1;
        }
    }
    if (!r.complete && fsk.IsComplete()) {
        r.complete = true;
        r.completeAt = line.size();
    }
    if (r.complete) r.text = fsk.GetMessage();
    return r;
}

inline FskResult Fsk(const sigkit::Audio& audio) {
    CFskDetector fsk;
    fsk.Reset();
    fsk.m_bActive = true;
    return Fsk(fsk, audio);
}

}  // namespace feed
