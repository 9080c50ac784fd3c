// A data root for the viewer's tests: "dbfs" with the register written as
// Dovrel writes it (its own table class and builder), "zvuk" with recording
// files written through the line engine's header writer, and the viewer's
// program-wide values pointing at it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "RequireSetUp.h"
#include "TestUtil.h"
#include "engine/lines/PukHeader.h"
#include "fox/Fox.h"
#include "platform/CodePage.h"
#include "platform/MessageService.h"
#include "shell/tables/FoxTblSpeak.h"
#include "shell/tables/RecorderTables.h"
#include "viewer/ViewerGlobals.h"

namespace viewertest {

// Local time of a day and time.
inline std::time_t At(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

struct Row {
    int channel = 1;
    std::string channame;
    std::time_t start = 0;
    int dlit = 0;
    std::string number;
    int type = 1;
    bool protect = false;
    std::string file;  // relative to "zvuk", backslashes
    std::string place = "Центральный пост";
};

// The folder of the reference FoxPro tables: $FOXPRO_FIXTURES, else the
// repository's test data, else the shared reference data beside the sources.
inline std::string FoxproFixtures() {
    if (const char* e = std::getenv("FOXPRO_FIXTURES"); e && *e) return e;
    std::vector<std::string> candidates = {testutil::SourceDir() + "/tests/data/foxpro"};
    if (const char* s = std::getenv("LR_SHARED_DIR"); s && *s) candidates.push_back(std::string(s) + "/fixtures/foxpro");
    candidates.push_back(testutil::SourceDir() + "/../shared/fixtures/foxpro");
    for (const std::string& d : candidates)
        if (std::filesystem::is_directory(d)) return d;
    return candidates.back();
}

// Test samples: a slow ramp over the whole 10-bit range.
inline std::vector<uint16_t> Samples(size_t n, uint16_t seed = 0) {
    std::vector<uint16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint16_t>((i * 7 + seed) % 1024);
    return s;
}

// The 16-bit WAV bytes of 10-bit samples, as the converters write them.
inline std::string Wav16(const std::vector<uint16_t>& s) {
    std::string out;
    for (uint16_t v : s) {
        const int16_t w = static_cast<int16_t>((static_cast<int>(v) - 512) * 64);
        out.push_back(static_cast<char>(w & 0xFF));
        out.push_back(static_cast<char>((w >> 8) & 0xFF));
    }
    return out;
}

class ViewerRoot {
public:
    explicit ViewerRoot(SpeakLayout layout = SpeakLayout::Dovrel) {
        std::filesystem::create_directories(Dbfs());
        std::filesystem::create_directories(m_dir / "zvuk");
        // A root without its tables stops the test here, before a view opens on it.
        REQUIRE_SETUP(CreateSpeakTable(Dbfs(), layout));
        REQUIRE_SETUP(CreateFingerTable(Dbfs()));
        UseAsDataRoot();
    }
    ~ViewerRoot() { FoxSetDefault(""); }

    void UseAsDataRoot() const {
        viewer::ResetViewerGlobals();
        viewer::g_strDataRoot = m_dir.Path();
        viewer::g_strDbfsPath = m_dir.Path() + "\\DBFS\\";
        FoxSetDefault(Dbfs());
    }

    std::string Root() const { return m_dir.Path(); }
    std::string Dbfs() const { return m_dir / "dbfs"; }
    std::string Zvuk() const { return m_dir / "zvuk"; }
    std::string ZvukPath(const std::string& rel) const {
        std::string r = rel;
        for (char& c : r)
            if (c == '\\') c = '/';
        return Zvuk() + "/" + r;
    }

    // Appends register rows as the registration window does; returns their record numbers.
    std::vector<long> Append(const std::vector<Row>& rows) const {
        CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR, kSpeakStru);
        std::vector<long> recnos;
        for (const Row& r : rows) {
            REQUIRE_SETUP(speak.Blank());
            speak.m_Timestart = static_cast<long>(r.start);
            speak.m_Channame = r.channame;
            speak.m_Filename = r.file;
            speak.m_Place = r.place;
            speak.m_Channel = r.channel;
            speak.m_Speektype = r.type;
            speak.m_Noautodel = r.protect;
            speak.m_Timeend = static_cast<long>(r.start + r.dlit);
            speak.m_Number = r.number;
            speak.m_Dlit = r.dlit;
            REQUIRE_SETUP(speak.Append());
            recnos.push_back(speak.RecNo());
        }
        return recnos;
    }

    // Gives record `recno` of the register the comment `text`, as the viewer's comment editor does.
    void Comment(long recno, const std::string& text) const {
        CFoxTblSpeak speak;
        REQUIRE_SETUP(speak.Open(Dbfs() + "/speak.dbf"));
        REQUIRE_SETUP(speak.Goto(recno) && speak.Edit());
        speak.m_Comment = text;
        REQUIRE_SETUP(speak.Write());
    }

    // A recording of the current layout with `samples`, at zvuk/<rel>.
    std::string WritePuk(const std::string& rel, const Row& row, const std::vector<uint16_t>& samples,
                         int duration = -1) const {
        PukHeader h = PukHeader::MakeNew();
        h.startTime = static_cast<int32_t>(row.start);
        h.duration = duration >= 0 ? duration : row.dlit;
        h.SetSiteName(row.place);
        h.SetChannelName(row.channame);
        h.line = static_cast<uint8_t>(row.channel);
        h.callType = static_cast<uint8_t>(row.type);
        h.SetNumber(row.number);
        h.closedMark = kPukClosedMark;
        std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
        std::string packed(PukPackedSize(samples.size()), '\0');
        PackPukSamples(samples.data(), samples.size(), reinterpret_cast<uint8_t*>(packed.data()));
        const std::string p = ZvukPath(rel);
        testutil::WriteFile(p, bytes + packed);
        return p;
    }

    // A recording of the older 180-byte layout.
    std::string WriteOldPuk(const std::string& rel, const Row& row, const std::vector<uint16_t>& samples) const {
        OldPukHeader h{};
        std::memcpy(h.magic, "OLDPUK.", 7);
        h.layout = '.';
        h.startTime = static_cast<int32_t>(row.start);
        h.duration = row.dlit;
        const std::string site = cp::Utf8ToCp1251(row.place), chan = cp::Utf8ToCp1251(row.channame);
        std::memcpy(h.site, site.data(), std::min(site.size(), sizeof h.site));
        std::memcpy(h.channel, chan.data(), std::min(chan.size(), sizeof h.channel));
        h.line = static_cast<uint8_t>(row.channel);
        h.callType = static_cast<uint8_t>(row.type);
        std::memcpy(h.number, row.number.data(), std::min(row.number.size(), sizeof h.number - 1));
        h.closedMark = '+';
        std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
        std::string packed(PukPackedSize(samples.size()), '\0');
        PackPukSamples(samples.data(), samples.size(), reinterpret_cast<uint8_t*>(packed.data()));
        const std::string p = ZvukPath(rel);
        testutil::WriteFile(p, bytes + packed);
        return p;
    }

private:
    testutil::TempDir m_dir;
};

// Record numbers an order of a table shows, from the first.
inline std::vector<long> Walk(CFoxLocate& order) {
    std::vector<long> out;
    for (bool on = order.Rewind(); on; on = order.Skip(1)) out.push_back(order.RecNo());
    return out;
}

}  // namespace viewertest
