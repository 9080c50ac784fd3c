/*
 * Reads and writes the general fields of a channel's record. Open positions the table on the line
 * and fills the members; Store positions it again, opens an edit and writes the members back,
 * clamping the values it writes.
 */
#include "shell/channels/LineEditor.h"

#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "shell/channels/ChannelSettings.h"
#include "shell/tables/FoxTblLines.h"

const char* const CLineEditor::kTypeNames[9] = {
    "Отключен",     "Телефон (входящие)",        "Телефон (исходящие)", "Телефон (все)",
    "Автоответчик", "Активация уровнем сигнала", "Оповещение",          "Микрофон",
    "Мелвар БПР П-739"};

std::vector<std::string> CLineEditor::TypeItems(int line) {
    const int count = line > 0 && line % 4 == 0 ? 9 : 7;
    return std::vector<std::string>(kTypeNames, kTypeNames + count);
}

bool CLineEditor::Open(CFoxTblLines& table, int line) {
    m_nLine = line;
    m_bReadOnly = g_ViewOnly != 0;
    if (line == 0 || !CChannelSettings::GoToLine(table, line)) return false;
    m_strName = txt::Left(txt::Trim(table.m_Name.GetString()), 99);
    m_nStoredType = static_cast<int>(table.m_Type.GetLng());
    // A type the combo does not offer on this line shows no selection.
    m_nTypeIndex =
        m_nStoredType >= 0 && m_nStoredType < static_cast<int>(TypeItems(line).size()) ? m_nStoredType : -1;
    m_strHranday = txt::Trim(table.m_Hranday.GetString());
    m_strMintime = txt::Trim(table.m_Mintime.GetString());
    // The record stores the opposite flag, so 0 there means delete automatically.
    m_bAutoDelete = table.m_Noautodel.GetLng() == 0;
    return true;
}

bool CLineEditor::Store(CFoxTblLines& table) const {
    if (m_bReadOnly || g_ViewOnly || !CChannelSettings::GoToLine(table, m_nLine)) return false;
    // The siren flag is read before Edit opens the record for changes.
    const bool sirenControl = table.m_Sir_ctrl.GetLng() != 0;
    if (!table.Edit(-1)) return false;
    const int type = ChosenType();
    table.m_Name = txt::Left(txt::Trim(m_strName), 99);
    table.m_Type = type;
    table.m_Hranday = txt::Atoi(CChannelSettings::DigitsOf(m_strHranday, 3));
    // A notification line with siren control is not used for calls.
    if (type == 6) table.m_Opovesh = !sirenControl;
    const int mintime = txt::Atoi(CChannelSettings::DigitsOf(m_strMintime, 3));
    // For example, "25" is stored as 19 and "7" as 7.
    table.m_Mintime = mintime >= 20 ? 19 : mintime;
    table.m_Noautodel = !m_bAutoDelete;
    return table.Write();
}
