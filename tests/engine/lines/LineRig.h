// A telephone line driven frame by frame without device threads: a data root
// with its folders, settings and the site name in memory, a fake clock that
// moves 1/240 s with every input frame, and helpers that feed the line the
// voltages of an idle, lifted, ringing or broken telephone line.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "engine/EngineApp.h"
#include "engine/lines/LineConfig.h"
#include "engine/lines/PhoneLine.h"
#include "engine/lines/PukHeader.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/Settings.h"

namespace linetest {

// Raw line-voltage bytes (127 = 0 V): on-hook 60 units, off-hook 10, broken 0.
constexpr uint8_t kIdle = 187;
constexpr uint8_t kLifted = 137;
constexpr uint8_t kBroken = 127;
constexpr int kRingAmplitude = 90;  // a 25-Hz ring of about 140 V peak to peak
constexpr uint16_t kQuiet = 512;    // a 10-bit sample of silence

// The raw byte of a 25-Hz ring at input frame `frame`.
inline uint8_t RingByte(long frame) {
    return static_cast<uint8_t>(127 + std::lround(kRingAmplitude * std::sin(2 * M_PI * 25.0 * frame / 240.0)));
}

enum class V { Idle, Lifted, Ring, Broken };

// `frames` input frames of one kind of line voltage.
struct Seg {
    V kind;
    int frames;
};

inline LocalTime TestStart() {
    LocalTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 15;
    t.hour = 10;
    t.minute = 20;
    t.second = 30;
    return t;
}

// A line of a default configuration for the tests: type 1, thresholds of the
// table's defaults, release time 400 ms, no caller number, no warning.
inline LinesRecord TestRecord(int type = 1) {
    LinesRecord r;
    r.name = "Канал тест";
    r.type = type;
    r.urab = 20;
    r.umin = 3;
    r.uring = 70;
    r.timotboj = "400";
    r.aoncnt = 3;
    r.dlitaon = 120;
    r.antictc = 0;
    r.answ_time = 60;
    r.tonats = 425;
    r.tonmini = 345;
    r.answ_path = "autootvet.wav";
    return r;
}

class LineRig {
public:
    explicit LineRig(int lineNumber = 1) : line(lineNumber) {
        for (const char* d : {"LOG", "zvuk", "opovwave", "EXT_DBF/wave"})
            std::filesystem::create_directories(root / d);
        SetDataRoot(root.Root());
        m_prevProfile = SetProfileStore(&settings);
        m_prevWinIni = SetWinIniStore(&winIni);
        SetSiteName("Пункт связи");
        Clock::SetFakeLocal(TestStart());
        m_start = Clock::Now();
        line.SetApp(&app);
    }
    ~LineRig() {
        Clock::UseReal();
        SetProfileStore(m_prevProfile);
        SetWinIniStore(m_prevWinIni);
        SetDataRoot("");
    }

    void Configure(const LinesRecord& r) { line.Configure(MakeLineConfig(r)); }

    // One input frame: 50 samples (from the queued audio, else silence) and the voltage byte.
    void Frame(uint8_t raw) {
        {
            std::lock_guard<std::mutex> lock(line.Mutex());
            for (int i = 0; i < 50; ++i) {
                const uint16_t v = NextSample();
                sent.push_back(v);
                line.OnSample(static_cast<uint8_t>(v >> 2), static_cast<uint8_t>(v & 3));
            }
            line.OnFrame(std::abs(raw - 127), raw);
        }
        ++m_frame;
        const int64_t due = m_frame * 1000 / 240;
        Clock::Advance(due - m_msDone);
        m_msDone = due;
    }
    void Frames(V kind, int count) {
        for (int i = 0; i < count; ++i) Frame(ByteOf(kind));
    }
    void Run(const std::vector<Seg>& segs) {
        for (const Seg& s : segs) Frames(s.kind, s.frames);
    }
    uint8_t ByteOf(V kind) {
        switch (kind) {
            case V::Idle: return kIdle;
            case V::Lifted: return kLifted;
            case V::Ring: return RingByte(m_frame);
            case V::Broken: return kBroken;
        }
        return kIdle;
    }
    // Audio for the next samples (10-bit values).
    void Queue(const std::vector<uint16_t>& samples) { m_audio.insert(m_audio.end(), samples.begin(), samples.end()); }
    // Low-level noise from now on, so that every stretch of recorded audio is unique.
    void Noise(bool on) { m_noise = on; }

    int Status() {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return line.m_nStatus;
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return line.m_strText;
    }
    bool Recording() {
        std::lock_guard<std::mutex> lock(line.Mutex());
        return line.IsRecording();
    }
    // The rows of the recordings finished so far: the recording writer hands a
    // row on from its own thread once the file is complete, so it is waited for.
    std::vector<CBaseRec> Records() {
        app.RecordWriter().Flush();
        return app.m_arrBaseRec.Snapshot();
    }
    long FrameCount() const { return m_frame; }
    std::time_t Start() const { return m_start; }

    // The recording files of the day folder (names), sorted.
    std::vector<std::string> DayFiles(const std::string& day = "20240315") const {
        std::vector<std::string> names;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(root / ("zvuk/" + day), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string ZvukPath(const std::string& rel) const {
        std::string p = rel;
        for (char& c : p)
            if (c == '\\') c = '/';
        return root / ("zvuk/" + p);
    }

    testutil::TempDir root;
    CMemorySettingsStore settings;
    CMemorySettingsStore winIni;
    CEngineApp app;
    CPhoneLine line;
    std::vector<uint16_t> sent;  // every sample handed to the line

private:
    uint16_t NextSample() {
        uint16_t v = kQuiet;
        if (m_pos < m_audio.size()) v = m_audio[m_pos++];
        if (m_noise) {
            m_seed = m_seed * 1664525u + 1013904223u;
            v = static_cast<uint16_t>(std::clamp(static_cast<int>(v) + static_cast<int>((m_seed >> 24) % 7) - 3, 0, 1023));
        }
        return v;
    }

    ISettingsStore* m_prevProfile = nullptr;
    ISettingsStore* m_prevWinIni = nullptr;
    std::vector<uint16_t> m_audio;
    size_t m_pos = 0;
    bool m_noise = false;
    uint32_t m_seed = 12345;
    long m_frame = 0;
    int64_t m_msDone = 0;
    std::time_t m_start = 0;
};

// A recording file read back: header and unpacked 10-bit samples (whole groups
// and the high bytes of an incomplete last group, as value << 2).
struct PukFile {
    bool ok = false;
    PukHeader header{};
    std::string bytes;
    std::vector<uint16_t> samples;
};

inline PukFile ReadPuk(const std::string& path) {
    PukFile f;
    f.bytes = testutil::ReadFile(path);
    if (f.bytes.size() < kPukHeaderSize) return f;
    std::memcpy(&f.header, f.bytes.data(), kPukHeaderSize);
    const auto* data = reinterpret_cast<const uint8_t*>(f.bytes.data()) + kPukHeaderSize;
    const size_t n = f.bytes.size() - kPukHeaderSize;
    f.samples.resize(n / 5 * 4);
    UnpackPukSamples(data, n, f.samples.data());
    f.ok = true;
    return f;
}

}  // namespace linetest
