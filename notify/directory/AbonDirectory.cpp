// The subscriber directory's searches, delete and text export.
#include "notify/directory/AbonDirectory.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

const char* const CAbonDirectory::kNotFound = "НЕ НАЙДЕНО!";
const char* const CAbonDirectory::kAskDelete = "Удалить абонента из списка?";
const char* const CAbonDirectory::kKeySurname = "ПОИСК_FAM";
const char* const CAbonDirectory::kKeyNumber = "ПОИСК_NUM";

std::string CAbonDirectory::SearchKey(const std::string& text) { return txt::MakeUpper(txt::TrimRight(text)); }

bool CAbonDirectory::SearchByName(const std::string& text) {
    // Seek with ">=" lands on the first key that is not below the text, so a prefix such as "IVA"
    // finds "IVANOV"; a nonzero result counts as found.
    return m_tbl.m_tagFam.Seek(">=", SearchKey(text)) != 0;
}

bool CAbonDirectory::SearchByNumber(const std::string& text) {
    return m_tbl.m_tagNumber1.Seek(">=", SearchKey(text)) != 0;
}

bool CAbonDirectory::DeleteCurrent() {
    // Nothing has changed if Edit fails, so there is nothing to cancel.
    if (!m_tbl.Edit()) return false;
    // If either the delete mark or the write fails, Cancel drops the pending edit before false is
    // returned.
    if (!m_tbl.Delete() || !m_tbl.Write()) {
        m_tbl.Cancel();
        return false;
    }
    return true;
}

std::string CAbonDirectory::ExportName(const std::string& fam, const std::string& name, const std::string& otch) {
    // Only the first letter of the trimmed name and patronymic is used, and the surname is not
    // trimmed. For example, "Petrov", " ivan", "sergeevich" gives "Petrov I S", and an empty name
    // gives "Petrov  S" with two blanks.
    std::string s = fam + " " + txt::MakeUpper(txt::Left(txt::Trim(name), 1)) + " " +
                    txt::MakeUpper(txt::Left(txt::Trim(otch), 1));
    // The cut to 22 matches the width of the export's name column.
    return txt::Left(s, 22);
}

namespace {

// A text padded with blanks (or cut) to `width` characters, as "%-Ns" of a single-byte text.
std::string Pad(const std::string& s, int width) {
    std::string t = txt::Left(s, width);
    // If the text is already at the full width, no blanks are added.
    int n = txt::Length(t);
    if (n < width) t.append(static_cast<size_t>(width - n), ' ');
    return t;
}

}  // namespace

std::string CAbonDirectory::ExportText(const std::string& dataRoot) {
    const std::time_t now = Clock::Now();
    const std::string folder = path::Resolve(path::Join(dataRoot, "REPORT"));
    fsys::CreateDirectories(folder);
    // The name carries the time down to the second, so two exports in the same second get the same
    // file name.
    const std::string file = path::Join(folder, "SPIS_" + Clock::Format("%H%M%S_%d%m%Y", now) + ".txt");
    const std::string dashes(90, '-');
    std::string out = "\r\n\tСПИСОК АБОНЕНТОВ ОПОВЕЩЕНИЯ на " + Clock::Format("%H:%M:%S %d.%m.%Y", now) +
                      "  (сортировка по фамилии)\r\n";
    out += "\r\n" + dashes + "\r\n";
    out += "|  Ф И. О.             |   Отдел   |   Должность  | Номер осн. | Номер доп. |Телефон SMS |";
    out += "\r\n" + dashes;
    // The loop walks the Fam tag from its start and stops when Rewind or Next fails or Eof is
    // reached. An empty table gives only the header and the closing dashes.
    for (bool on = m_tbl.m_tagFam.Rewind(); on && !m_tbl.m_tagFam.Eof(); on = m_tbl.m_tagFam.Next()) {
        out += "\r\n|" + Pad(ExportName(m_tbl.m_Fam.GetString(), m_tbl.m_Name.GetString(), m_tbl.m_Otch.GetString()), 22);
        out += "|" + Pad(txt::Trim(m_tbl.m_Otdel.GetString()), 11);
        out += "|" + Pad(txt::Trim(m_tbl.m_Doljn.GetString()), 14);
        out += "|" + Pad(m_tbl.m_Number1.GetString(), 12);
        out += "|" + Pad(m_tbl.m_Number2.GetString(), 12);
        out += "|" + Pad(m_tbl.m_Sms_num.GetString(), 12) + "|";
    }
    out += "\r\n" + dashes;
    // The text is built in UTF-8 and converted to CP1251 only for writing. A failed write returns
    // empty, which the view reports as a report that was not made.
    if (!fsys::WriteFileAtomic(file, cp::Utf8ToCp1251(out))) return std::string();
    return file;
}
