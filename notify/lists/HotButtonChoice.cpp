// The hot-button dialog's texts, disabled buttons and choice.
#include "notify/lists/HotButtonChoice.h"

void CHotButtonChoice::Init(CFoxTblOpovesh& reg, int chosen, const std::string& listName, int start) {
    m_strName = listName;
    // A chosen number outside 1..36 counts as no button.
    m_nChosen = (chosen >= 1 && chosen <= kButtons) ? chosen : 0;
    m_texts.fill(std::string());
    m_enabled.fill(true);
    if (reg.EnsureOpen("Hotnum")) {
        for (bool on = reg.m_tagHotnum.Rewind(); on && !reg.m_tagHotnum.Eof(); on = reg.m_tagHotnum.Next()) {
            const int n = static_cast<int>(reg.m_Hot_num.GetLng());
            if (n < 1 || n > kButtons) continue;
            if (n == start) continue;  // the edited list's own row
            m_texts[n - 1] = reg.m_Spisname.GetString();
            // Other lists' buttons are disabled, except the one already chosen for this list. With
            // start 5 and chosen 7 held by another list, button 7 stays enabled and ends up
            // showing this list's name.
            if (n != m_nChosen) m_enabled[n - 1] = false;
        }
    }
    if (m_nChosen) m_texts[m_nChosen - 1] = m_strName;
}

void CHotButtonChoice::Click(int n) {
    if (n < 1 || n > kButtons || !m_enabled[n - 1]) return;
    // Only one button carries the list's name: the old one's text is cleared before the new one
    // takes it.
    if (m_nChosen) m_texts[m_nChosen - 1].clear();
    m_nChosen = n;
    m_texts[n - 1] = m_strName;
}

void CHotButtonChoice::Clear() {
    if (m_nChosen) m_texts[m_nChosen - 1].clear();
    m_nChosen = 0;
}
