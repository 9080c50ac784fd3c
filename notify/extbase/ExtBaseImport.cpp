/*
 * Builds a new external-base table from a comma-separated text file, hands it over through the
 * control table, and later reports on it. ImportExtBase names the table after the import time and
 * reads the file line by line. FillRow splits each line into a main number with spare numbers, a
 * firm, and a rest from which the SMS and call-script blocks are taken. Each refused line or
 * number is logged and kept in the result. HandOverExtBase writes the name and start flags into
 * record 1 of the control table. MakeExtReport reads the table back into a CP1251 report with one
 * line per row.
 */
#include "notify/extbase/ExtBaseImport.h"

#include <filesystem>
#include <fstream>

#include "notify/extbase/ExtBasePaths.h"
#include "notify/scripts/MessageScriptBlocks.h"
#include "notify/tables/FoxTblExtopv.h"
#include "notify/tables/FoxTblStart.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DayLog.h"
#include "platform/Text.h"

namespace {

// Numbers longer than this are refused.
constexpr size_t kPhoneWidth = 15;  // opv_phone, sms_num

// The item without its first and last character (the quotes), trimmed.
std::string Stripped(const std::string& item) {
    const std::string t = txt::Trim(item);
    // The first and last characters are dropped whatever they are, so ' "12345" ' becomes "12345".
    // Anything shorter than 2 after trimming gives empty.
    return t.size() >= 2 ? txt::Trim(t.substr(1, t.size() - 2)) : std::string();
}

bool IsSmsNumber(const std::string& number) {
    // A leading "+" is allowed only here, for SMS numbers. The caller ensures the number is not
    // empty.
    return extbase::IsDialNumber(number[0] == '+' ? number.substr(1) : number);
}

void Refuse(ExtImportResult& result, const std::string& text) {
    result.refused.push_back(text);
    // Each refusal is both returned to the caller and written to the log.
    WriteOpvLog("Импорт: " + text + "\r\n");
}

// One line into the blank record; false when the row is refused.
bool FillRow(CFoxTblExtopv& t, const std::string& raw, int lineNo, bool dosCode, ExtImportResult& result) {
    const std::string line = txt::Trim(raw);
    std::string first, second, rest;
    // The first item runs up to the first comma and the second up to the next; the rest may
    // contain further commas. For example, "\"123 456\",\"Firm\",text" gives first "123 456",
    // second "Firm" and rest "text". A line with no comma is all rest, with no number.
    const size_t c1 = line.find(',');
    if (c1 == std::string::npos) {
        rest = line;
    } else {
        first = Stripped(line.substr(0, c1));
        const size_t c2 = line.find(',', c1 + 1);
        second = Stripped(line.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
        if (c2 != std::string::npos) rest = line.substr(c2 + 1);
    }
    std::string phone = first, spares;
    // The first word of item one is the main number; the words after it are spares.
    if (const size_t blank = first.find(' '); blank != std::string::npos) {
        phone = first.substr(0, blank);
        spares = txt::Trim(first.substr(blank + 1));
    }
    // An empty main number passes. A main number that is undialable or too long refuses the whole
    // row.
    if (!phone.empty() && (!extbase::IsDialNumber(phone) || phone.size() > kPhoneWidth)) {
        Refuse(result, txt::Format("строка %d: номер \"%s\" не набирается, строка пропущена", lineNo,
                                   cp::Cp1251ToUtf8(phone).c_str()));
        return false;
    }
    std::string keptSpares;
    // Spares are split on blanks, and empty pieces from repeated blanks are skipped. A bad spare
    // is dropped alone and the row is kept.
    for (size_t pos = 0; pos < spares.size();) {
        size_t end = spares.find(' ', pos);
        if (end == std::string::npos) end = spares.size();
        const std::string spare = spares.substr(pos, end - pos);
        pos = end + 1;
        if (spare.empty()) continue;
        if (extbase::IsDialNumber(spare) && spare.size() <= kPhoneWidth)
            keptSpares += (keptSpares.empty() ? "" : " ") + spare;
        else
            Refuse(result, txt::Format("строка %d: запасной номер \"%s\" не набирается, пропущен", lineNo,
                                       cp::Cp1251ToUtf8(spare).c_str()));
    }
    t.m_Opv_phone = phone;
    t.m_Dop_phone = keptSpares;
    if (t.HasFirma()) {
        // The firm is cut to kExtImportMaxFirma bytes before conversion from CP866 or CP1251, as
        // dosCode chooses. This is done only when the table has a firm field.
        std::string firma = second.substr(0, std::min(second.size(), kExtImportMaxFirma));
        t.m_Firma = dosCode ? cp::Cp866ToUtf8(firma) : cp::Cp1251ToUtf8(firma);
    }
    // The rest is read as CP1251 whatever dosCode says.
    const std::string restText = cp::Cp1251ToUtf8(rest);
    const std::string sms = FormatSmsBlock(restText);
    if (!sms.empty()) {
        std::string number = sms, text;
        // The number is what comes before the block's first blank and the text is what follows. A
        // block with no blank is all text, with no number.
        if (const size_t blank = sms.find(' '); blank != std::string::npos) {
            number = txt::Trim(sms.substr(0, blank));
            text = sms.substr(blank + 1);
        } else {
            number.clear();
            text = sms;
        }
        // An 11-digit number starting with 8 is rewritten, so 89161234567 becomes 79161234567.
        if (number.size() == 11 && number[0] == '8') number[0] = '7';
        // A bad SMS number drops only the SMS; the row is still appended.
        if (!number.empty() && (!IsSmsNumber(number) || number.size() > kPhoneWidth)) {
            Refuse(result, txt::Format("строка %d: номер SMS \"%s\" не набирается, SMS пропущено", lineNo, number.c_str()));
        } else {
            t.m_Sms_num = number;
            t.m_Sms_text = text;
        }
    }
    t.m_Opv_script = FormatOpvBlock(restText);
    t.m_Opv_och = 0;
    return true;
}

}  // namespace

ExtImportResult ImportExtBase(const std::string& textFile, std::time_t now, bool dosCode) {
    ExtImportResult result;
    std::ifstream in(textFile, std::ios::binary);
    // An unreadable file returns a result with the default outcome and no name.
    if (!in) return result;
    result.name = Clock::Format("%Y%m%d%H%M%S", now);
    std::error_code ec;
    std::filesystem::create_directories(extbase::DbfsFolder(), ec);
    // The outcome is CannotCreate from here on, so every early return reports it; only a completed
    // loop sets Imported.
    result.outcome = ExtImportResult::CannotCreate;
    if (!extbase::BasePath(result.name, result.path)) return result;
    CFoxTblExtopv t;
    if (!t.Create(result.path, UM_EXCL | UM_RDWR | UM_CP866) || !t.Open(result.path, UM_EXCL | UM_RDWR | UM_CP866) ||
        !t.CreateTags())
        return result;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A trailing CR is removed, so CRLF files read like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kExtImportMaxLine) {
            Refuse(result, txt::Format("строка %d длиннее %zu знаков (%zu), пропущена", lineNo, kExtImportMaxLine,
                                       line.size()));
            continue;
        }
        if (txt::Trim(line).empty()) continue;
        // A failed Blank ends the import early. The rows already appended are kept and the outcome
        // is still Imported.
        if (!t.Blank()) break;
        if (!FillRow(t, line, lineNo, dosCode, result)) {
            // Cancel drops the blank record of a refused row.
            t.Cancel();
            continue;
        }
        // rows counts only successful appends.
        if (t.Append()) ++result.rows;
    }
    t.Close();
    result.outcome = ExtImportResult::Imported;
    return result;
}

bool HandOverExtBase(const std::string& name) {
    CFoxTblStart c;
    // Only record 1 of the control table is used.
    if (!c.Open(extbase::ControlPath(), UM_DELE | UM_RDWR) || !c.Goto(1) || !c.Edit()) return false;
    c.m_Name = name;
    c.m_B_us = true;
    c.m_Start = true;
    return c.Write();
}

std::string MakeExtReport(const std::string& name) {
    std::string basePath, reportPath;
    if (!extbase::BasePath(name, basePath) || !extbase::ReportPath(name, reportPath)) return std::string();
    CFoxTblExtopv t;
    if (!t.Open(basePath, UM_DELE | UM_RDWR)) return std::string();
    std::ofstream out(reportPath, std::ios::binary | std::ios::trunc);
    if (!out) return std::string();
    const bool firma = t.HasFirma();
    // For an empty table, on is false and the report has an empty date and no rows.
    bool on = t.Rewind() && !t.Eof();
    // The date is the first 10 characters of the first row's opv_lst.
    const std::string date = on ? t.m_Opv_lst.GetString().substr(0, 10) : std::string();
    std::string text = txt::Format("                Отчёт по оповещению за %s\n\n", date.c_str());
    std::string status;
    for (; on && !t.Eof(); on = t.Next()) {
        std::string org = firma ? txt::Trim(t.m_Firma.GetString()) : std::string();
        std::string org1251 = cp::Utf8ToCp1251(org);
        // The firm is cut to 50 CP1251 bytes, and the last byte is replaced by '>' to show the
        // cut.
        if (org1251.size() > 50) {
            org1251 = org1251.substr(0, 50);
            org1251[49] = '>';
        }
        const std::string st = ExtStatusText(static_cast<int>(t.m_Opv_st.GetLng()));
        // An empty status text keeps the previous row's status on this line.
        if (!st.empty()) status = st;
        const std::string tim = t.m_Opv_tim.GetString();
        // hhmm is the five characters from position 11 of opv_tim; a shorter value leaves it
        // empty.
        const std::string hhmm = tim.size() > 11 ? tim.substr(11, 5) : std::string();
        // Widths count CP1251 bytes, one a character.
        text += cp::Cp1251ToUtf8(txt::Format("%-50s|%-12s|%s|%12s|%d|%s|\n", org1251.c_str(),
                                             cp::Utf8ToCp1251(status).c_str(), hhmm.c_str(),
                                             txt::Trim(t.m_Opv_phone.GetString()).c_str(),
                                             t.m_Sms_send.GetLng() ? 1 : 0, t.m_Sms_time.GetString().c_str()));
    }
    out << cp::Utf8ToCp1251(text);
    // The path is returned only if the stream is still good after writing.
    return out ? reportPath : std::string();
}
