// The start form's window.
#include "notify/views/OpovStartView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "fox/Fox.h"
#include "notify/job/NotifyProgram.h"
#include "notify/views/DlgStartOpov.h"
#include "notify/views/OpoveshView.h"
#include "platform/DataRoot.h"
#include "platform/MessageService.h"
#include "platform/Messages.h"
#include "platform/Settings.h"
#include "platform/ShellGlobals.h"
#include "platform/WindowMsg.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/Wnd.h"

const char* const COpovStartView::kCaption = "Оповещение";

// The core takes g_strRootDir as its data root.
COpovStartView::COpovStartView(QWidget* parent) : QWidget(parent), m_core(g_strRootDir) {
    auto* g = new QGridLayout(this);
    // Buttons 1-16: the left four columns of rows 1-4; 17-24: the right two of
    // those rows; 25-30 the fifth row; 31-36 the sixth.
    for (int n = 1; n <= COpovStartCore::kHotButtons; ++n) {
        // Worked cases: n=20 → row 1, col 5; n=27 → row 4, col 2; n=33 → row 5, col 2.
        int row, col;
        if (n <= 16) {
            row = (n - 1) / 4;
            col = (n - 1) % 4;
        } else if (n <= 24) {
            row = (n - 17) / 2;
            col = 4 + (n - 17) % 2;
        } else {
            row = n <= 30 ? 4 : 5;
            col = (n - 25) % 6;
        }
        auto* b = new QPushButton(this);
        b->setMinimumSize(165, 58);
        // Stays disabled until OnInitialUpdate finds a list bound to this number.
        b->setEnabled(false);
        g->addWidget(b, row, col);
        // n is captured by value, so each button reports its own number.
        connect(b, &QPushButton::clicked, this, [this, n] { OnHotButton(n); });
        m_buttons[static_cast<size_t>(n - 1)] = b;
    }
    g->addWidget(new QLabel(QString::fromUtf8("Списки оповещения"), this), 6, 0);
    m_pLists = new QComboBox(this);
    g->addWidget(m_pLists, 6, 1, 1, 3);
    auto* notify = new QPushButton(QString::fromUtf8("Оповестить"), this);
    g->addWidget(notify, 6, 4);
    g->addWidget(new QLabel(QString::fromUtf8("Файлы отчётов"), this), 7, 0);
    m_pJobs = new QComboBox(this);
    g->addWidget(m_pJobs, 7, 1, 1, 3);
    auto* open = new QPushButton(QString::fromUtf8("Открыть"), this);
    g->addWidget(open, 7, 4);
    connect(notify, &QPushButton::clicked, this, &COpovStartView::OnNotifyList);
    connect(open, &QPushButton::clicked, this, &COpovStartView::OnOpenReport);
    // Makes the first OnInitialUpdate fill the buttons and the list combo.
    g_bListsChanged = 1;
}

void COpovStartView::SetHotButtonText(int n, const std::string& text) {
    // Numbers outside 1..36 are ignored here because HotButton() itself does not check its index.
    if (n >= 1 && n <= COpovStartCore::kHotButtons) HotButton(n)->setText(QString::fromUtf8(text.c_str()));
}

void COpovStartView::EnableHotButton(int n, bool enable) {
    if (n >= 1 && n <= COpovStartCore::kHotButtons) HotButton(n)->setEnabled(enable);
}

// Buttons and lists are reloaded only while g_bListsChanged is set; the job combo is reloaded on
// every call, since each start adds a folder.
void COpovStartView::OnInitialUpdate() {
    FoxSetDefault(g_strDbfsDir);
    if (g_bListsChanged) {
        g_bListsChanged = 0;
        m_core.FillLists();
        for (int n = 1; n <= COpovStartCore::kHotButtons; ++n) {
            const auto& b = m_core.HotButtons()[static_cast<size_t>(n - 1)];
            SetHotButtonText(n, b.text);
            EnableHotButton(n, b.enabled);
        }
        m_pLists->clear();
        for (const std::string& name : m_core.ListNames()) m_pLists->addItem(QString::fromUtf8(name.c_str()));
        m_pLists->setCurrentIndex(0);
    }
    m_pJobs->clear();
    for (const std::string& e : m_core.JobEntries()) m_pJobs->addItem(QString::fromUtf8(e.c_str()));
    m_pJobs->setCurrentIndex(0);
    // Started for remote start (ZAPUSK_VID 3, or 4 once the operator shows the
    // form): the remote-start executor opens, once.
    if (g_StartViewPending && GetProfileInt(kSettingsSection, "ZAPUSK_VID", 0) > 2) {
        g_StartViewPending = 0;
        // The flag is cleared before the check, so the remote-start command is posted at most
        // once, and only when the view sits inside a CWndBase frame.
        if (auto* frame = dynamic_cast<CWndBase*>(window()); frame && window() != this)
            PostMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_REMOTE_START);
    }
}

void COpovStartView::SelectHotList(int n) {
    const long record = m_core.HotListRecord(n);
    // On 0 HotListRecord has already shown kSeekFailed.
    if (record > 0) StartNotification(record);
}

void COpovStartView::OnNotifyList() {
    const int index = m_pLists->currentIndex();
    const auto& records = m_core.ListRecords();
    // An empty combo has index -1, and that case ends here.
    if (index < 0 || index >= static_cast<int>(records.size())) return;
    StartNotification(records[static_cast<size_t>(index)]);
}

void COpovStartView::StartNotification(long record) {
    // "tempSP" is written before the dialog runs, and a cancelled dialog leaves it written.
    if (!m_core.PrepareTempList(record)) return;
    CDlgStartOpov dlg(m_core.Root(), m_core.Register(), record, this);
    if (RunModal(dlg) != IDOK) return;
    const SwitchCommandFn sw =
        m_switchCommand ? m_switchCommand : [](const std::string& c) { return SendProgramSwitchCommand(c); };
    if (m_core.Start(record, dlg.Core().Choice(), sw) != NotificationJob::StartResult::Started) return;
    // An empty title makes the run view title the job by its folder's time.
    g_strJobTitle.clear();
    if (m_showRunView) {
        m_showRunView();
    } else if (auto* frame = dynamic_cast<CWndBase*>(window())) {
        PostMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_VIEW_OPOVESH);
    }
}

void COpovStartView::OnOpenReport() {
    // OpenOldJob trims again, but the trimmed text is also what becomes the run view's title.
    const std::string entry = m_pJobs->currentText().trimmed().toStdString();
    if (!m_core.OpenOldJob(entry)) return;
    g_strJobTitle = entry;
    if (m_showRunView) {
        m_showRunView();
    } else if (auto* frame = dynamic_cast<CWndBase*>(window())) {
        PostMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_VIEW_OPOVESH);
    }
}
