// COpovStartView: the start form, view 5 of Dovrel's frame. 36 hot buttons
// (one a list bound to that number), the combo of all lists with "Оповестить",
// and the combo of the job folders with "Открыть". A start runs the start
// dialog on the list, makes the job and shows the run view (view 2). The work
// is COpovStartCore's.
#pragma once
#include <QWidget>
#include <array>
#include <functional>

#include "notify/views/OpovStartCore.h"
#include "notify/views/StartOpovCore.h"
#include "platform/qt/ViewCaption.h"

class QComboBox;
class QPushButton;

class COpovStartView : public QWidget, public IViewCaption {
public:
    explicit COpovStartView(QWidget* parent = nullptr);

    static const char* const kCaption;  // "Оповещение"
    std::string ViewCaption() const override { return kCaption; }

    void OnInitialUpdate();
    void OnHotButton(int n) { SelectHotList(n); }
    void SelectHotList(int n);
    void OnNotifyList();
    void StartNotification(long record);
    void OnOpenReport();
    void SetHotButtonText(int n, const std::string& text);
    void EnableHotButton(int n, bool enable);

    COpovStartCore& Core() { return m_core; }
    QPushButton* HotButton(int n) const { return m_buttons[static_cast<size_t>(n - 1)]; }
    QComboBox* Lists() const { return m_pLists; }
    QComboBox* Jobs() const { return m_pJobs; }
    // Shows the run view; by default the frame's command 32802 is posted.
    std::function<void()> m_showRunView;
    // The line-selection unit (default: the program's).
    SwitchCommandFn m_switchCommand;

private:
    COpovStartCore m_core;
    std::array<QPushButton*, COpovStartCore::kHotButtons> m_buttons{};
    QComboBox* m_pLists;
    QComboBox* m_pJobs;
};
