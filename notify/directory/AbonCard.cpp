// The subscriber card's record: loading and saving one `abonent` row.
#include "notify/directory/AbonCard.h"

#include "fox/FoxFunctions.h"
#include "platform/Clock.h"
#include "platform/Text.h"

const char* const CAbonCard::kEmptyNumber = "Поле \"Номер основной\" неможет быть пустым !!!";

// All fields are cleared first, so recno 0 gives a blank card for a new subscriber, and a failed
// Goto leaves the fields blank with m_nRecNo set.
bool CAbonCard::Load(long recno) {
    m_nRecNo = recno;
    m_nUniccod = 0;
    m_strFam = m_strName = m_strOtch = m_strOtdel = m_strDoljn = m_strNumber1 = m_strNumber2 = m_strSmsNum =
        m_strAdres = m_strKodOtv = m_strUniccod = m_strLastUpdate = m_strBuCapcod = m_strBuNumber = "";
    m_strDisLines1 = m_strDisLines2 = "";
    m_nPrior = 0;
    m_bVip = m_bBuDevs = false;
    m_bDateChanged = false;
    m_bDateChecked = false;
    m_tmNoOpv = 0;
    if (recno == 0) return true;
    if (!m_tbl.EnsureOpen("Goto") || !m_tbl.Goto(recno)) return false;
    m_strFam = m_tbl.m_Fam.GetString();
    m_strName = m_tbl.m_Name.GetString();
    m_strOtch = m_tbl.m_Otch.GetString();
    m_strOtdel = m_tbl.m_Otdel.GetString();
    m_strDoljn = m_tbl.m_Doljn.GetString();
    m_strKodOtv = m_tbl.m_Kod_otv.GetString();
    m_strNumber1 = m_tbl.m_Number1.GetString();
    m_strNumber2 = m_tbl.m_Number2.GetString();
    m_strSmsNum = m_tbl.m_Sms_num.GetString();
    m_strAdres = m_tbl.m_Adres.GetString();
    m_nUniccod = m_tbl.m_Uniccod.GetLng();
    // The code is kept both as a number and as trimmed text.
    m_strUniccod = txt::Trim(m_tbl.m_Uniccod.GetString());
    m_strLastUpdate = m_tbl.m_Lastupdate.GetString();
    m_nPrior = static_cast<int>(m_tbl.m_Prior.GetLng());
    m_bVip = m_tbl.m_Vip.GetLng() != 0;
    m_bBuDevs = m_tbl.m_Bu_devs.GetLng() != 0;
    m_strBuCapcod = txt::Trim(m_tbl.m_Bu_capcod.GetString());
    m_strBuNumber = txt::Trim(m_tbl.m_Bu_number.GetString());
    m_strDisLines1 = m_tbl.m_Dis_lines1.GetString();
    m_strDisLines2 = m_tbl.m_Dis_lines2.GetString();
    // The picker shows a date only when it lies after today.
    const std::time_t date = m_tbl.m_No_opvdat.GetLng();
    // Today is found by formatting now as YYYYMMDD and parsing it back, which drops the time of
    // day.
    const std::time_t today = FoxStrToTime(Clock::Format("%Y%m%d", Clock::Now()));
    m_tmNoOpv = date;
    // A date of today, 0 or less leaves the picker unchecked.
    m_bDateChecked = date > 0 && date > today;
    return true;
}

std::string CAbonCard::Caption() const {
    return IsNew() ? "Добавление нового абонента" : "Редактирование абонента";
}

// Returns an empty string on success, otherwise the message to show. Text fields are trimmed
// first, so a main number of only spaces counts as empty.
std::string CAbonCard::Save() {
    for (std::string* s : {&m_strFam, &m_strName, &m_strOtch, &m_strOtdel, &m_strDoljn, &m_strNumber1, &m_strNumber2,
                           &m_strSmsNum, &m_strAdres, &m_strKodOtv, &m_strBuCapcod, &m_strBuNumber})
        *s = txt::Trim(*s);
    if (m_strNumber1.empty()) return kEmptyNumber;
    if (!m_tbl.EnsureOpen("Save")) return "Справочник абонентов недоступен";
    if (IsNew()) {
        const long id = m_tbl.NewUniccod();
        // A new row needs a positive code from NewUniccod and a blank record.
        if (id <= 0 || !m_tbl.Blank()) return "Справочник абонентов недоступен";
        m_tbl.m_Uniccod = id;
        m_nUniccod = id;
    } else {
        if (!m_tbl.Goto(m_nRecNo) || !m_tbl.Edit()) return "Запись абонента занята или недоступна";
    }
    m_tbl.m_Fam = m_strFam;
    m_tbl.m_Name = m_strName;
    m_tbl.m_Otch = m_strOtch;
    m_tbl.m_Number1 = m_strNumber1;
    m_tbl.m_Number2 = m_strNumber2;
    m_tbl.m_Sms_num = m_strSmsNum;
    m_tbl.m_Adres = m_strAdres;
    m_tbl.m_Otdel = m_strOtdel;
    m_tbl.m_Doljn = m_strDoljn;
    m_tbl.m_Kod_otv = m_strKodOtv;
    // A priority outside 0 to 9 is stored as 0; 12, for example, is written as 0.
    m_tbl.m_Prior = (m_nPrior >= 0 && m_nPrior <= 9) ? m_nPrior : 0;
    m_tbl.m_Lastupdate = static_cast<long>(Clock::Now());
    m_tbl.m_Vip = m_bVip;
    m_tbl.m_Bu_devs = m_bBuDevs;
    // Both numbers are parsed from text and stored as numbers.
    m_tbl.m_Bu_capcod = static_cast<long>(txt::Atoi(m_strBuCapcod));
    m_tbl.m_Bu_number = static_cast<long>(txt::Atoi(m_strBuNumber));
    m_tbl.m_Dis_lines1 = m_strDisLines1;
    m_tbl.m_Dis_lines2 = m_strDisLines2;
    // The date field is written only when the picker changed. Unchecked or non-positive gives -1;
    // otherwise the value is cut to its day by the YYYYMMDD round trip.
    if (m_bDateChanged) {
        if (!m_bDateChecked || m_tmNoOpv <= 0)
            m_tbl.m_No_opvdat = -1L;
        else
            m_tbl.m_No_opvdat = static_cast<long>(FoxStrToTime(Clock::Format("%Y%m%d", m_tmNoOpv)));
    }
    const bool ok = IsNew() ? m_tbl.Append() : m_tbl.Write();
    if (!ok) {
        // On a failed write the pending edit is cancelled, so the table is not left in edit mode.
        m_tbl.Cancel();
        return "Запись абонента не сохранена";
    }
    // The appended row's number is kept, so the card refers to that row afterwards.
    if (IsNew()) m_nRecNo = m_tbl.RecNo();
    return std::string();
}
