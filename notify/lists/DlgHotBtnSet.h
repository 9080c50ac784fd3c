// CDlgHotBtnSet: the hot-button dialog of a list — 36 buttons laid out as on
// the start form, the buttons of other lists disabled; "Очистить" removes the
// list's button. The logic is CHotButtonChoice.
#pragma once
#include <QDialog>
#include <array>

#include "notify/lists/HotButtonChoice.h"
#include "notify/tables/FoxTblOpovesh.h"

class QPushButton;

class CDlgHotBtnSet : public QDialog {
public:
    CDlgHotBtnSet(int chosen, const std::string& listName, int start, QWidget* parent = nullptr);
    CHotButtonChoice& Choice() { return m_choice; }
    void OnHotButton(int n);
    void OnClear();
    QPushButton* Button(int n) const { return m_buttons[n - 1]; }

private:
    void Sync();
    CFoxTblOpovesh m_tbl;
    CHotButtonChoice m_choice;
    std::array<QPushButton*, CHotButtonChoice::kButtons> m_buttons{};
};
