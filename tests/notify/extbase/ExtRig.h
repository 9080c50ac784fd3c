// The external base's folder for the run tests: the control record, the empty
// base, a phrase for the scripts and bases written as an outside program would.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "notify/extbase/ExtBasePaths.h"
#include "notify/tables/FoxTblExtopv.h"
#include "notify/tables/FoxTblStart.h"
#include "platform/Text.h"

namespace exttest {

constexpr const char* kNoFirma =
    "opv_phone:C:15:0,dop_phone:C:254:0,opv_script:M:4:0,opv_ok:L:1:0,opv_lst:T:8:0,opv_tim:T:8:0,"
    "opv_och:N:2:0,opv_zan:N:2:0,opv_ned:N:2:0,opv_na:N:2:0,opv_st:N:2:0,sms_num:C:15:0,sms_text:C:254:0,"
    "sms_send:L:1:0,sms_time:T:8:0";

// A WAV file of the 8-bit `samples`.
inline std::string Wave(const std::vector<uint8_t>& samples) {
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    const uint32_t n = static_cast<uint32_t>(samples.size());
    std::string w = "RIFF" + le32(36 + n) + "WAVE";
    w += "fmt " + le32(16) + std::string("\x01\x00\x01\x00\x40\x1F\x00\x00\x40\x1F\x00\x00\x01\x00\x08\x00", 16);
    w += "data" + le32(n) + std::string(samples.begin(), samples.end());
    return w;
}

// A WAV file of 8-bit samples `fill` repeated `count` times.
inline std::string Wave(uint8_t fill, int count) {
    return Wave(std::vector<uint8_t>(static_cast<size_t>(count), fill));
}

struct BaseRow {
    std::string phone, spares, firma;
    std::string script = "OPV:\r\nFIL:hello\r\n";
};

// The final state of a row: phone, spares, queue, status, busy, no answer, hung up, notified.
struct RowState {
    std::string phone, spares;
    long queue, status, busy, noAnswer, hungUp;
    bool ok;
};

// "EXT_DBF" with "DBFS" (the control record open for every day 00:00-23:59,
// nothing handed over; the empty base) and "WAVE/hello.wav" of `phraseBytes`.
inline void PrepareExtFolder(const std::filesystem::path& root, int phraseBytes = 4000) {
    std::filesystem::create_directories(root / "EXT_DBF/DBFS");
    std::filesystem::create_directories(root / "EXT_DBF/DIGITS");
    if (!std::filesystem::exists(root / "EXT_DBF/wave")) std::filesystem::create_directories(root / "EXT_DBF/WAVE");
    std::string phrase;
    extbase::PhrasePath("hello", phrase);
    testutil::WriteFile(phrase, Wave(100, phraseBytes));
    CFoxTblStart c;
    c.Create(extbase::ControlPath());
    c.Open(extbase::ControlPath(), UM_DELE | UM_RDWR);
    c.Blank();
    for (int d = 1; d <= 7; ++d) c.Work(d) = "00:00-23:59";
    c.m_B_us = false;
    c.m_Start = false;
    c.Append();
    c.Close();
    CFoxTblExtopv zero;
    zero.Create(extbase::ZeroBasePath());
    zero.Open(extbase::ZeroBasePath(), UM_EXCL | UM_RDWR);
    zero.CreateTags();
    zero.Close();
}

// A base as an outside program writes it (no checks of ours on the way).
inline std::string MakeBase(const std::string& name, const std::vector<BaseRow>& rows, bool firma = true) {
    std::string path;
    extbase::BasePath(name, path);
    CFoxTblExtopv t("extopv", UM_DELE | UM_RDWR, firma ? kExtopvStru : kNoFirma);
    if (!t.Create(path) || !t.Open(path, UM_EXCL | UM_RDWR) || !t.CreateTags()) return std::string();
    for (const BaseRow& r : rows) {
        t.Blank();
        t.m_Opv_phone = r.phone;
        t.m_Dop_phone = r.spares;
        if (firma) t.m_Firma = r.firma;
        t.m_Opv_script = r.script;
        t.m_Opv_och = 0;
        t.Append();
    }
    return path;
}

inline std::vector<RowState> ReadRows(const std::string& path) {
    CFoxTblExtopv t;
    std::vector<RowState> out;
    if (!t.Open(path, UM_DELE | UM_RDWR)) return out;
    for (bool on = t.Rewind(); on && !t.Eof(); on = t.Next())
        out.push_back({txt::Trim(t.m_Opv_phone.GetString()), txt::Trim(t.m_Dop_phone.GetString()), t.m_Opv_och.GetLng(),
                       t.m_Opv_st.GetLng(), t.m_Opv_zan.GetLng(), t.m_Opv_na.GetLng(), t.m_Opv_ned.GetLng(),
                       t.m_Opv_ok.GetLng() != 0});
    return out;
}

// The rows of the base at `path` are `expected`, field by field.
inline void ExpectRows(const std::string& path, const std::vector<RowState>& expected) {
    const std::vector<RowState> rows = ReadRows(path);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].phone);
        EXPECT_EQ(rows[i].phone, expected[i].phone);
        EXPECT_EQ(rows[i].spares, expected[i].spares);
        EXPECT_EQ(rows[i].queue, expected[i].queue);
        EXPECT_EQ(rows[i].status, expected[i].status);
        EXPECT_EQ(rows[i].busy, expected[i].busy);
        EXPECT_EQ(rows[i].noAnswer, expected[i].noAnswer);
        EXPECT_EQ(rows[i].hungUp, expected[i].hungUp);
        EXPECT_EQ(rows[i].ok, expected[i].ok);
    }
}

// Sets fields of the control record as the outside program does.
inline void SetControl(const std::string& name, bool busy, bool start) {
    CFoxTblStart c;
    c.Open(extbase::ControlPath(), UM_DELE | UM_RDWR);
    c.Goto(1);
    c.Edit();
    c.m_Name = name;
    c.m_B_us = busy;
    c.m_Start = start;
    c.Write();
}

struct Control {
    long status, trnNum;
    bool busy, start;
};
inline Control ReadControl() {
    CFoxTblStart c;
    c.Open(extbase::ControlPath(), UM_DELE | UM_RDWR);
    c.Goto(1);
    return {c.m_Status.GetLng(), c.m_Trn_num.GetLng(), c.m_B_us.GetLng() != 0, c.m_Start.GetLng() != 0};
}

}  // namespace exttest
