// The channel editor "Редактирование настроек канала" without its window: the
// name, type, storage time, minimum length and automatic deletion of a channel's
// `lines` record. The type it stores is the one chosen in its own combo (the
// stored one while none is chosen); a minimum length of 20 s or more is stored
// as 19; a notification line with siren control is not used for calls. In
// view-only mode nothing is written.
#pragma once
#include <string>
#include <vector>

class CFoxTblLines;

class CLineEditor {
public:
    static const char* const kTypeNames[9];

    // Opens record `line` of `table`; false (with kNoRecord to show, OK disabled) for line 0.
    bool Open(CFoxTblLines& table, int line);
    // The type combo's items for this line (types 7 and 8 only on the fourth channel of a device).
    static std::vector<std::string> TypeItems(int line);
    bool MoreSettingsEnabled() const { return m_nTypeIndex > 0; }
    // The type the additional settings are opened for: the one chosen now (or the stored one).
    int ChosenType() const { return m_nTypeIndex < 0 ? m_nStoredType : m_nTypeIndex; }
    // OK: writes the editor's fields. False in view-only mode or when the record cannot be written.
    bool Store(CFoxTblLines& table) const;

    int m_nLine = 0;
    std::string m_strName;
    int m_nTypeIndex = -1;   // -1: none selected (the stored type is kept)
    std::string m_strHranday;
    std::string m_strMintime;
    bool m_bAutoDelete = true;
    bool m_bReadOnly = false;

private:
    int m_nStoredType = 0;
};
