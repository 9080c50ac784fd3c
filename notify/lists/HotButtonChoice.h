// CHotButtonChoice: the hot-button dialog's state without its window: the 36
// button texts and which of them can be pressed, read from the register in
// `Hotnum` order, and the number chosen for the edited list (0 = none).
// Nothing is written here: the list builder saves the number with the list.
#pragma once
#include <array>
#include <string>

#include "notify/tables/FoxTblOpovesh.h"

class CHotButtonChoice {
public:
    static constexpr int kButtons = 36;

    // `chosen` the list's current number, `start` the number it had when the builder opened.
    void Init(CFoxTblOpovesh& reg, int chosen, const std::string& listName, int start);
    // A click on button n (1..36); a disabled one does nothing.
    void Click(int n);
    // "Очистить": no button for the list.
    void Clear();

    int Chosen() const { return m_nChosen; }
    const std::string& Text(int n) const { return m_texts[n - 1]; }
    bool Enabled(int n) const { return m_enabled[n - 1]; }
    std::string Caption() const { return "Список \"" + m_strName + "\""; }

private:
    std::array<std::string, kButtons> m_texts;
    std::array<bool, kButtons> m_enabled{};
    int m_nChosen = 0;
    std::string m_strName;
};
