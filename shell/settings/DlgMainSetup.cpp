/*
 * The settings sheet: each page is a tab, and m_pages keeps them in tab order beside m_shown,
 * which marks the pages already loaded. A page is loaded the first time its tab is shown, and on
 * OK only loaded pages store; the automatic page stores first because it can refuse. Hooks ties
 * the pages' immediate actions to App(), and OnSettings checks administrator rights before running
 * the sheet modally.
 */
#include "shell/settings/DlgMainSetup.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/serial/SerialPorts.h"
#include "fox/Fox.h"
#include "notify/tables/FoxTblOpovesh.h"
#include "platform/AccessCheck.h"
#include "platform/MessageService.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "shell/app/DovrelApp.h"
#include "shell/settings/DlgPackSpeak.h"
#include "shell/settings/DlgSetup.h"
#include "shell/settings/DlgSetupAutoOpov.h"
#include "shell/settings/DlgSetupOpovAll.h"

// ---------------------------------------------------------------- the sheet

CDlgMainSetup::CDlgMainSetup(MainSetupHooks hooks, bool onlyAuto, QWidget* parent)
    : QDialog(parent), m_hooks(std::move(hooks)) {
    // With onlyAuto the automatic page is the only tab, at index 0, and the other page pointers
    // stay null.
    setWindowTitle(onlyAuto ? "Настройки BSK" : "Настройки");
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    if (!onlyAuto) {
        m_general = new CDlgSetup(m_hooks, m_tabs);
        m_cleaning = new CDlgPackSpeak(m_tabs);
        m_notify = new CDlgSetupOpovAll(m_hooks, m_tabs);
        m_pages = {m_general, m_cleaning, m_notify};
        m_tabs->addTab(m_general, "Общие");
        m_tabs->addTab(m_cleaning, "Автоматическая очистка");
        m_tabs->addTab(m_notify, "Оповещение");
    }
    m_auto = new CDlgSetupAutoOpov(m_hooks, m_tabs);
    m_pages.push_back(m_auto);
    m_tabs->addTab(m_auto, "Автооповещение");
    // One flag per page, in the same order as m_pages and the tab indices.
    m_shown.assign(m_pages.size(), false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { ShowPage(i); });
    // Connected after the tabs are added, so the first tab would not be loaded by the signal; this
    // call loads it.
    ShowPage(0);
}

void CDlgMainSetup::ShowPage(int index) {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
    // setCurrentIndex emits currentChanged, which calls ShowPage again; that nested call loads the
    // page and sets its flag, so the outer call then returns at the check below.
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);  // comes back here
    if (m_shown[static_cast<size_t>(index)]) return;
    m_shown[static_cast<size_t>(index)] = true;
    QWidget* page = m_pages[static_cast<size_t>(index)];
    if (page == m_general) m_general->Show();
    if (page == m_cleaning) m_cleaning->Show();
    if (page == m_notify) m_notify->Show();
    // The list names and present COM ports are read when the page is first shown, not when the
    // sheet is built.
    if (page == m_auto) m_auto->Show(ReadLists(), serial::PresentComPorts());
}

// StoreShownPages then returns false, so OK cannot close the sheet with changes stored.
void CDlgMainSetup::SetReadOnly() {
    for (QWidget* page : m_pages) page->setEnabled(false);
    m_ok->setEnabled(false);
    m_bReadOnly = true;
}

bool CDlgMainSetup::StoreShownPages() {
    if (m_bReadOnly) return false;
    // The page that may refuse goes first, so that a refusal stores nothing.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_shown[i] && m_pages[i] == m_auto) {
            m_auto->TakeValues();
            // On refusal the automatic page is brought forward and nothing else stores; its values
            // have already been taken from its controls.
            if (!m_auto->m_logic.Store()) {
                m_tabs->setCurrentWidget(m_auto);
                return false;
            }
        }
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (!m_shown[i]) continue;
        QWidget* page = m_pages[i];
        if (page == m_general) {
            m_general->TakeValues();
            // The Store results of these pages are not checked: once the automatic page has
            // passed, OK succeeds.
            m_general->m_logic.Store();
        } else if (page == m_cleaning) {
            m_cleaning->TakeValues();
            m_cleaning->m_logic.Store();
        } else if (page == m_notify) {
            m_notify->TakeValues();
            m_notify->m_logic.Store();
        }
    }
    return true;
}

void CDlgMainSetup::accept() {
    // The sheet stays open when storing is refused or the sheet is read-only.
    if (StoreShownPages()) QDialog::accept();
}

std::vector<CSetupAuto::ListEntry> CDlgMainSetup::ReadLists() {
    std::vector<CSetupAuto::ListEntry> lists;
    CFoxTblOpovesh table;
    if (!table.Open()) return lists;
    // Rewind returning false means an empty table; deleted records are skipped and names are
    // trimmed, so the result keeps table order.
    for (bool on = table.Rewind(); on && !table.Eof(); on = table.Next()) {
        if (table.Deleted()) continue;
        lists.push_back({txt::Trim(table.m_Spisname.GetString()), CSetupAuto::ListNumber(table.m_Dbfname.GetString())});
    }
    table.Close();
    return lists;
}

MainSetupHooks CDlgMainSetup::Hooks() {
    MainSetupHooks h;
    // Each hook calls App() when it runs, so the application object must still exist while the
    // sheet is open.
    h.closeSwitchPort = [] { App().SwitchUnit().CloseSwitchPort(); };
    h.sendSwitchCommand = [](const std::string& c) { return App().SendSwitchCommand(c); };
    h.closeModemPort = [](int m) { App().Modem(m).ClosePort(); };
    h.initModem = [](int m) { return App().InitGsmModem(m); };
    h.stopModemThread = [](int m) { App().Modem(m).StopThread(); };
    h.modemPortOpen = [](int m) { return App().Modem(m).IsPortOpen(); };
    h.requestBalance = [](int m) { return App().Modem(m).RequestGsmBalance(); };
    h.applyNotifySettings = [] { App().ApplyNotifySettings(); };
    h.bskThreadRunning = [] { return App().ContactUnit().Thread() != nullptr; };
    h.stopBskThread = [] { App().ContactUnit().StopBskThread(); };
    h.restartBskThread = [] { App().RestartBskThread(App().DeviceWindow()); };
    h.writeOpvLog = [](const std::string& t) { CDovrelApp::WriteOpvLog(t); };
    h.setAutoStart = [](int source) { App().m_nAutoStart = source; };
    h.message = [](const std::string& t) { AfxMessageBox(t, MB_OK | MB_ICONINFORMATION); };
    return h;
}

void CDlgMainSetup::OnSettings(QWidget* parent) {
    // Without administrator rights the sheet is not built at all.
    if (!rights::CheckAdmin()) return;
    CDlgMainSetup sheet(Hooks(), false, parent);
    RunModal(sheet);
}

