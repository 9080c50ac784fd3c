/*
 * Builds a report from the register: Run opens the register read-only and shared, applies the
 * optional filter, then either copies every matching row into a new table or writes one text line
 * per row. ReportName gives the file's base name from the report time, and TextLine formats one
 * text row using PadRight for column widths. Both branches count the rows they write in m_nRows
 * and stop between rows when m_bStop is set.
 */
#include "viewer/ThreadMakeReport.h"

#include <cstdio>

#include "fox/Fox.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "shell/tables/FoxTblSpeak.h"
#include "viewer/SpeakRegister.h"

namespace viewer {

namespace {

// Left-aligned in `width` characters (not bytes), as the CP1251 file shows them.
std::string PadRight(const std::string& utf8, int width) {
    std::string s = utf8;
    // Counts characters, not bytes: "Иван" is 4 characters (8 bytes of UTF-8), so it gets 16
    // blanks for width 20. A longer text is not cut.
    for (int n = txt::Length(utf8); n < width; ++n) s += ' ';
    return s;
}

}  // namespace

std::string CThreadMakeReport::ReportName(std::time_t t) {
    std::tm tm{};
    // Uses local time, so the name follows the machine's clock and zone.
    localtime_r(&t, &tm);
    char b[40];
    std::strftime(b, sizeof b, "REP_%Y%m%d_%H%M%S", &tm);
    return b;
}

std::string CThreadMakeReport::TextLine(int channel, const std::string& channame, const std::string& timestart,
                                        long dlit, const std::string& number, int type) {
    // A length of zero or less leaves the length column empty.
    const std::string length = dlit > 0 ? LengthText(dlit) : std::string();
    // Line numbers go up to 128: three places keep the columns of every line together.
    return txt::Format("%3d ", channel) + PadRight(channame, 20) + " " + timestart + " " + length + " " +
           PadRight(number, 20) + " " + CallTypeText(type) + "\r\n";
}

void CThreadMakeReport::Run() {
    m_nRows = 0;
    m_strError.clear();
    // A non-zero m_tNow fixes the report's time, and so its name.
    const std::time_t now = m_tNow ? m_tNow : std::time(nullptr);
    const std::string base = ReportName(now);
    m_strName = "EXP\\" + base;
    const std::string exp = path::Join(path::Resolve(m_strCurDir), "EXP");
    // The EXP folder is made before the register is opened, so it can exist even when the register
    // then fails to open.
    if (!path::IsSafeName(base) || !fsys::CreateDirectories(exp)) {
        m_strError = "Невозможно создать файл \"" + m_strName + "\".";
        return;
    }
    CFoxTblSpeak src("speak", UM_RDONLY | UM_DELE, kSpeakStruViewer);
    if (!src.Open(m_strRegister, UM_RDONLY | UM_DELE)) {
        m_strError = "Ошибка доступа к файлу '" + m_strRegister + "' !";
        return;
    }
    // A filter made only of blanks counts as no filter: every row is taken.
    if (!txt::Trim(m_strFilter).empty() && !src.SetFilter(m_strFilter)) {
        m_strError = "Ошибка в условии отбора";
        return;
    }
    if (m_bDbf) {
        m_strPath = path::Join(exp, base + ".dbf");
        CFoxTblSpeak rep("rep", UM_EXCL | UM_RDWR, kSpeakStruViewer);
        if (!rep.Create(m_strPath) || !rep.Open(m_strPath, UM_EXCL | UM_RDWR)) {
            m_strError = "Невозможно создать файл \"" + m_strName + "\".";
            return;
        }
        // Field pairs by name: every field the report and the register share.
        std::vector<std::pair<int, int>> pairs;
        // The report's fields are numbered from 1. A report field the register lacks gets FieldNo
        // 0 and stays blank in every row.
        for (int i = 1; i <= rep.FieldCount(); ++i)
            if (const int j = src.FieldNo(rep.Field(i).Name()); j > 0) pairs.emplace_back(i, j);
        for (bool on = src.Rewind(); on && !src.Eof() && !m_bStop.load(); on = src.Skip(1)) {
            if (!rep.Blank()) break;
            for (auto [i, j] : pairs) {
                CFoxRecord to = rep.Field(i);
                to = src.Field(j);
            }
            if (!rep.Append()) {
                // Cancel drops the row that failed to append, so m_nRows counts appended rows
                // only.
                rep.Cancel();
                m_strError = "Ошибка записи в файл '" + m_strPath + "' !";
                break;
            }
            ++m_nRows;
        }
        rep.Close();
        // Returns here so the text branch never runs for a table report.
        return;
    }
    m_strPath = path::Join(exp, base + ".txt");
    // Binary mode keeps the CR LF endings exactly as TextLine writes them.
    std::FILE* f = std::fopen(m_strPath.c_str(), "wb");
    if (!f) {
        m_strError = "Невозможно создать файл \"" + m_strName + "\".";
        return;
    }
    for (bool on = src.Rewind(); on && !src.Eof() && !m_bStop.load(); on = src.Skip(1)) {
        const std::string line = cp::Utf8ToCp1251(
            TextLine(static_cast<int>(src.m_Channel.GetLng()), src.m_Channame.GetString(),
                     src.m_Timestart.GetString(), src.m_Dlit.GetLng(), src.m_Number.GetString(),
                     static_cast<int>(src.m_Speektype.GetLng())));
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) {
            m_strError = "Ошибка записи в файл '" + m_strPath + "' !";
            break;
        }
        ++m_nRows;
    }
    // A close error is reported only when no write error came first, so the first message stays.
    if (std::fclose(f) != 0 && m_strError.empty()) m_strError = "Ошибка записи в файл '" + m_strPath + "' !";
}

}  // namespace viewer
