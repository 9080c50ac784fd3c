/*
 * Builds the program-wide settings sheet out of four tab pages: ports and start options, the
 * automatic cleaning schedule, notification limits and timings, and the automatic-notification
 * source. Each page pairs its widgets with a logic object that loads and stores the values, and
 * CDlgMainSetup ties the pages together as tabs. A page loads only when its tab first becomes
 * current. On OK, only the pages that were shown are copied and stored, with the
 * automatic-notification page stored first because its Store can refuse. Device actions such as
 * port tests and modem or BSK thread control go through MainSetupHooks, which Hooks() binds to the
 * running application. With onlyAuto, only the automatic-notification tab exists.
 */
#include "shell/DlgMainSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/SerialPorts.h"
#include "fox/Fox.h"
#include "notify/FoxTblOpovesh.h"
#include "platform/AccessCheck.h"
#include "platform/MessageService.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "shell/DovrelApp.h"

namespace {

// Both helpers convert through UTF-8, the encoding QString::fromStdString and toStdString use.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Items are added in order, so a combo index equals the item's position in the vector; the logic
// objects store these indices.
QComboBox* Combo(const std::vector<std::string>& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    for (const auto& i : items) c->addItem(Q(i));
    return c;
}

// An edit that takes at most `n` digits.
QLineEdit* DigitsEdit(int n, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setMaxLength(n);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    return e;
}

// Zero margins keep a composite row lined up with the plain fields of a form.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) l->addWidget(x);
    return w;
}

}  // namespace

// ---------------------------------------------------------------- general

CDlgSetup::CDlgSetup(MainSetupHooks& hooks, QWidget* parent) : QWidget(parent), m_logic(hooks) {
    auto* form = new QFormLayout(this);
    m_site = new QLineEdit(this);
    m_site->setMaxLength(CSetupGeneral::kMaxSiteChars);
    form->addRow("Место записи", m_site);
    // All three combos share one port list, so the same index means the same port in each.
    const auto ports = setup_text::PortItems();
    m_switch = Combo(ports, this);
    m_testSwitch = new QPushButton("тест", this);
    form->addRow("Устройство отбора телефонных линий", Row(this, {m_switch, m_testSwitch}));
    m_gsm1 = Combo(ports, this);
    m_testGsm1 = new QPushButton("тест", this);
    form->addRow("GSM модем №1 для отправки СМС", Row(this, {m_gsm1, m_testGsm1}));
    m_gsm2 = Combo(ports, this);
    m_testGsm2 = new QPushButton("тест", this);
    form->addRow("GSM модем №2 для отправки СМС", Row(this, {m_gsm2, m_testGsm2}));
    m_startView = Combo(setup_text::kStartViews, this);
    form->addRow("Вид окна при запуске программы", m_startView);
    m_notRestore = new QCheckBox(
        "Не восстанавливать автоматически устройства после сбоя USB \n(для регистраторов без серийного номера)", this);
    form->addRow(m_notRestore);

    // Show sets the indices itself, which emits currentIndexChanged; m_bShowing stops the handler
    // from reacting to half-loaded values. TakeValues runs first so the logic sees every control
    // as it is now.
    connect(m_switch, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_bShowing) return;
        TakeValues();
        m_logic.OnSwitchPortChanged(i);
        UpdateButtons();
    });
    // Makes one handler per modem number, 1 or 2, sharing the same guard and steps.
    auto modem = [this](int n) {
        return [this, n](int i) {
            if (m_bShowing) return;
            TakeValues();
            m_logic.OnModemPortChanged(n, i);
            UpdateButtons();
        };
    };
    connect(m_gsm1, &QComboBox::currentIndexChanged, this, modem(1));
    connect(m_gsm2, &QComboBox::currentIndexChanged, this, modem(2));
    connect(m_testSwitch, &QPushButton::clicked, this, [this] { m_logic.OnTestSwitch(); });
    connect(m_testGsm1, &QPushButton::clicked, this, [this] { m_logic.OnTestModem(1); });
    connect(m_testGsm2, &QPushButton::clicked, this, [this] { m_logic.OnTestModem(2); });
}

// Load runs before the controls are filled, and the guard flag wraps only the assignments.
// UpdateButtons runs after the flag is cleared, so the test buttons reflect the loaded ports.
void CDlgSetup::Show() {
    m_logic.Load();
    m_bShowing = true;
    m_site->setText(Q(m_logic.m_strSite));
    m_switch->setCurrentIndex(m_logic.m_nSwitchIndex);
    m_gsm1->setCurrentIndex(m_logic.m_nGsm1Index);
    m_gsm2->setCurrentIndex(m_logic.m_nGsm2Index);
    m_startView->setCurrentIndex(m_logic.m_nStartView);
    // Any nonzero value checks the box; TakeValues writes back 1 or 0.
    m_notRestore->setChecked(m_logic.m_nNotRestore != 0);
    m_bShowing = false;
    UpdateButtons();
}

void CDlgSetup::TakeValues() {
    m_logic.m_strSite = S(m_site->text());
    m_logic.m_nSwitchIndex = m_switch->currentIndex();
    m_logic.m_nGsm1Index = m_gsm1->currentIndex();
    m_logic.m_nGsm2Index = m_gsm2->currentIndex();
    m_logic.m_nStartView = m_startView->currentIndex();
    m_logic.m_nNotRestore = m_notRestore->isChecked() ? 1 : 0;
}

void CDlgSetup::UpdateButtons() {
    m_testSwitch->setEnabled(m_logic.SwitchTestEnabled());
    m_testGsm1->setEnabled(m_logic.ModemTestEnabled(1));
    m_testGsm2->setEnabled(m_logic.ModemTestEnabled(2));
}

// ---------------------------------------------------------------- cleaning

CDlgPackSpeak::CDlgPackSpeak(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    m_enable = new QCheckBox("Разрешить", this);
    layout->addWidget(m_enable);
    // m_days[d] and m_logic.m_bDays[d] share the index d, in the order of these names.
    const char* names[7] = {"Воскресенье", "Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота"};
    for (int d = 0; d < 7; ++d) {
        m_days[d] = new QCheckBox(names[d], this);
        layout->addWidget(m_days[d]);
    }
    m_hour = DigitsEdit(2, this);
    layout->addWidget(Row(this, {new QLabel("Запускать в ", this), m_hour, new QLabel("ч.", this)}));
    layout->addStretch();
    // clicked fires only on the operator's click, not on Show's setChecked, so Show calls
    // EnableDays itself. TakeValues runs first because DaysEnabled reads the logic, not the box.
    connect(m_enable, &QCheckBox::clicked, this, [this] {
        TakeValues();
        EnableDays();
    });
}

void CDlgPackSpeak::Show() {
    m_logic.Load();
    m_enable->setChecked(m_logic.m_bEnable);
    for (int d = 0; d < 7; ++d) m_days[d]->setChecked(m_logic.m_bDays[d]);
    m_hour->setText(Q(m_logic.m_strHour));
    EnableDays();
}

void CDlgPackSpeak::TakeValues() {
    m_logic.m_bEnable = m_enable->isChecked();
    for (int d = 0; d < 7; ++d) m_logic.m_bDays[d] = m_days[d]->isChecked();
    m_logic.m_strHour = S(m_hour->text());
}

// The day boxes and the hour edit follow DaysEnabled together, while the enable box itself stays
// enabled.
void CDlgPackSpeak::EnableDays() {
    for (QCheckBox* c : m_days) c->setEnabled(m_logic.DaysEnabled());
    m_hour->setEnabled(m_logic.DaysEnabled());
}

// ---------------------------------------------------------------- notification

CDlgSetupOpovAll::CDlgSetupOpovAll(MainSetupHooks& hooks, QWidget* parent) : QWidget(parent), m_logic(hooks) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Предельное количество состояний", this);
    auto* gf = new QFormLayout(group);
    // The same limit list serves all four combos, so an index means the same limit in each.
    const auto limits = setup_text::LimitItems();
    m_busy = Combo(limits, group);
    m_noAnswer = Combo(limits, group);
    m_hungUp = Combo(limits, group);
    m_wrongCode = Combo(limits, group);
    gf->addRow("занято", m_busy);
    gf->addRow("нет ответа", m_noAnswer);
    gf->addRow("недослушал весь текст", m_hungUp);
    gf->addRow("неверный код", m_wrongCode);
    layout->addWidget(group);
    // The layout has no parent; addLayout below makes it part of the page.
    auto* form = new QFormLayout();
    m_firstGap = DigitsEdit(2, this);
    m_wait = DigitsEdit(2, this);
    m_lineHangup = DigitsEdit(2, this);
    form->addRow("Интервал между КПВ (сек.)", m_firstGap);
    form->addRow("Время ожидания  соединения (сек.)", m_wait);
    form->addRow("Время отбоя линии (*0.1 сек.)", m_lineHangup);
    m_noAttenuation = new QCheckBox("Отключить ослабление сигнала при оповещении", this);
    form->addRow(m_noAttenuation);
    // Eight items from "0" to "7", so the stored index equals the number of digits.
    m_naborMini = Combo({"0", "1", "2", "3", "4", "5", "6", "7"}, this);
    form->addRow("Внутренний номер миниАТС", Row(this, {m_naborMini, new QLabel("цифр", this)}));
    m_toneFill = Combo(setup_text::kToneFill, this);
    form->addRow("Заполнение между КПВ", m_toneFill);
    m_recordCalls = Combo(setup_text::kRecordCalls, this);
    form->addRow("Запись процесса оповещения", m_recordCalls);
    layout->addLayout(form);
    layout->addStretch();
}

// This page connects no change handlers, so filling its controls needs no guard.
void CDlgSetupOpovAll::Show() {
    m_logic.Load();
    m_busy->setCurrentIndex(m_logic.m_nBusy);
    m_noAnswer->setCurrentIndex(m_logic.m_nNoAnswer);
    m_hungUp->setCurrentIndex(m_logic.m_nHungUp);
    m_wrongCode->setCurrentIndex(m_logic.m_nWrongCode);
    m_naborMini->setCurrentIndex(m_logic.m_nNaborMini);
    m_toneFill->setCurrentIndex(m_logic.m_nToneFill);
    m_recordCalls->setCurrentIndex(m_logic.m_nRecordCalls);
    m_firstGap->setText(Q(m_logic.m_strFirstGap));
    m_wait->setText(Q(m_logic.m_strWait));
    m_lineHangup->setText(Q(m_logic.m_strLineHangup));
    m_noAttenuation->setChecked(m_logic.m_bNoAttenuation);
}

void CDlgSetupOpovAll::TakeValues() {
    m_logic.m_nBusy = m_busy->currentIndex();
    m_logic.m_nNoAnswer = m_noAnswer->currentIndex();
    m_logic.m_nHungUp = m_hungUp->currentIndex();
    m_logic.m_nWrongCode = m_wrongCode->currentIndex();
    m_logic.m_nNaborMini = m_naborMini->currentIndex();
    m_logic.m_nToneFill = m_toneFill->currentIndex();
    m_logic.m_nRecordCalls = m_recordCalls->currentIndex();
    m_logic.m_strFirstGap = S(m_firstGap->text());
    m_logic.m_strWait = S(m_wait->text());
    m_logic.m_strLineHangup = S(m_lineHangup->text());
    m_logic.m_bNoAttenuation = m_noAttenuation->isChecked();
}

// ---------------------------------------------------------------- automatic notification

CDlgSetupAutoOpov::CDlgSetupAutoOpov(MainSetupHooks& hooks, QWidget* parent) : QWidget(parent), m_logic(hooks) {
    auto* form = new QFormLayout(this);
    m_source = Combo(setup_text::kSources, this);
    form->addRow("Сигнал запуска оповещения", m_source);
    m_list = new QComboBox(this);
    m_listRow = Row(this, {new QLabel("Список оповещения", this), m_list});
    form->addRow(m_listRow);
    m_maxTime = DigitsEdit(3, this);
    m_startOnMax = new QCheckBox("Запуск оповещения по истечению максимального времени", this);
    m_messageRow = new QWidget(this);
    auto* ml = new QVBoxLayout(m_messageRow);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(Row(m_messageRow, {new QLabel("Макс. время звукового файла (сек.)", m_messageRow), m_maxTime}));
    ml->addWidget(m_startOnMax);
    form->addRow(m_messageRow);
    m_port = new QComboBox(this);
    m_portRow = Row(this, {new QLabel("Подключение БСК", this), m_port});
    form->addRow(m_portRow);
    m_tcpPort = DigitsEdit(5, this);
    m_tcpRow = Row(this, {new QLabel("TCP Порт", this), m_tcpPort});
    form->addRow(m_tcpRow);
    // ShowSourceControls reads m_logic.m_nSource, so TakeValues must come first.
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] {
        TakeValues();
        ShowSourceControls();
    });
}

void CDlgSetupAutoOpov::Show(std::vector<CSetupAuto::ListEntry> lists, std::vector<int> ports) {
    m_logic.Load(std::move(lists), std::move(ports));
    // The blocker lasts the whole function. Without it, setting the source would run the handler,
    // whose TakeValues would read the still-empty list and port combos and overwrite the values
    // just loaded.
    const QSignalBlocker block(m_source);
    m_source->setCurrentIndex(m_logic.m_nSource);
    // The list combo is rebuilt in the order of m_logic.m_lists, so m_nListIndex indexes that
    // vector.
    m_list->clear();
    for (const auto& l : m_logic.m_lists) m_list->addItem(Q(l.name));
    m_list->setCurrentIndex(m_logic.m_nListIndex);
    m_port->clear();
    for (const auto& p : m_logic.PortItems()) m_port->addItem(Q(p));
    // A stored port missing from the current items is appended, so setCurrentText can select it
    // and the stored value is shown unchanged.
    if (m_port->findText(Q(m_logic.m_strPortText)) < 0) m_port->addItem(Q(m_logic.m_strPortText));
    m_port->setCurrentText(Q(m_logic.m_strPortText));
    m_maxTime->setText(Q(m_logic.m_strMaxTime));
    m_startOnMax->setChecked(m_logic.m_bStartOnMax);
    m_tcpPort->setText(Q(m_logic.m_strTcpPort));
    ShowSourceControls();
}

void CDlgSetupAutoOpov::TakeValues() {
    m_logic.m_nSource = m_source->currentIndex();
    m_logic.m_nListIndex = m_list->currentIndex();
    m_logic.m_strMaxTime = S(m_maxTime->text());
    m_logic.m_bStartOnMax = m_startOnMax->isChecked();
    // The port is taken as text rather than as an index because the port items depend on which
    // ports are present when the page loads.
    m_logic.m_strPortText = S(m_port->currentText());
    m_logic.m_strTcpPort = S(m_tcpPort->text());
}

// Each of the four rows is shown or hidden on its own, as ControlsFor decides for the source.
void CDlgSetupAutoOpov::ShowSourceControls() {
    const CSetupAuto::Visible v = CSetupAuto::ControlsFor(m_logic.m_nSource);
    m_listRow->setVisible(v.list);
    m_messageRow->setVisible(v.message);
    m_portRow->setVisible(v.port);
    m_tcpRow->setVisible(v.tcp);
}

// ---------------------------------------------------------------- the sheet

CDlgMainSetup::CDlgMainSetup(MainSetupHooks hooks, bool onlyAuto, QWidget* parent)
    : QDialog(parent), m_hooks(std::move(hooks)) {
    setWindowTitle(onlyAuto ? "Настройки BSK" : "Настройки");
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    // With onlyAuto, the automatic-notification page is the only one in m_pages, at index 0.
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
    // m_shown runs parallel to m_pages and records which pages have been loaded.
    m_shown.assign(m_pages.size(), false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { ShowPage(i); });
    // The first addTab made tab 0 current before the signal was connected, so the first page must
    // be loaded by this explicit call.
    ShowPage(0);
}

void CDlgMainSetup::ShowPage(int index) {
    if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
    // setCurrentIndex emits currentChanged, which calls ShowPage again with the same index and
    // loads the page there; this outer call then finds m_shown set and returns, so the page loads
    // once.
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);  // comes back here
    // A page loads at most once per sheet, so switching tabs back keeps the operator's edits.
    if (m_shown[static_cast<size_t>(index)]) return;
    m_shown[static_cast<size_t>(index)] = true;
    QWidget* page = m_pages[static_cast<size_t>(index)];
    if (page == m_general) m_general->Show();
    if (page == m_cleaning) m_cleaning->Show();
    if (page == m_notify) m_notify->Show();
    // The automatic page gets the notification lists from the table and the ports present at the
    // moment it is first shown.
    if (page == m_auto) m_auto->Show(ReadLists(), serial::PresentComPorts());
}

void CDlgMainSetup::SetReadOnly() {
    // The pages are disabled but the tab widget is not, so tabs can still be switched and their
    // pages loaded for viewing; the flag makes StoreShownPages refuse.
    for (QWidget* page : m_pages) page->setEnabled(false);
    m_ok->setEnabled(false);
    m_bReadOnly = true;
}

bool CDlgMainSetup::StoreShownPages() {
    // Pages never shown are neither taken nor stored, so their stored settings stay as they were.
    if (m_bReadOnly) return false;
    // The page that may refuse goes first, so that a refusal stores nothing.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_shown[i] && m_pages[i] == m_auto) {
            m_auto->TakeValues();
            if (!m_auto->m_logic.Store()) {
                // On refusal, the automatic tab is brought forward and nothing else has been
                // written yet.
                m_tabs->setCurrentWidget(m_auto);
                return false;
            }
        }
    // The Store results of these pages are not checked; once the automatic page has passed, the
    // call returns true.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (!m_shown[i]) continue;
        QWidget* page = m_pages[i];
        if (page == m_general) {
            m_general->TakeValues();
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
    if (StoreShownPages()) QDialog::accept();
}

// Returns an empty vector when the table cannot be opened. Deleted records are skipped. Each entry
// takes the trimmed list name and the number that ListNumber derives from the Dbfname field. The
// loop stops at the end of the table or when Rewind or Next fails.
std::vector<CSetupAuto::ListEntry> CDlgMainSetup::ReadLists() {
    std::vector<CSetupAuto::ListEntry> lists;
    CFoxTblOpovesh table;
    if (!table.Open()) return lists;
    for (bool on = table.Rewind(); on && !table.Eof(); on = table.Next()) {
        if (table.Deleted()) continue;
        lists.push_back({txt::Trim(table.m_Spisname.GetString()), CSetupAuto::ListNumber(table.m_Dbfname.GetString())});
    }
    table.Close();
    return lists;
}

// Every lambda captures nothing and calls App() only when it runs, so the hooks act on the
// application as it is at that moment.
MainSetupHooks CDlgMainSetup::Hooks() {
    MainSetupHooks h;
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
    // The device window is fetched at the time of the restart, not when the hooks are built.
    h.restartBskThread = [] { App().RestartBskThread(App().DeviceWindow()); };
    h.writeOpvLog = [](const std::string& t) { CDovrelApp::WriteOpvLog(t); };
    h.setAutoStart = [](int source) { App().m_nAutoStart = source; };
    h.message = [](const std::string& t) { AfxMessageBox(t, MB_OK | MB_ICONINFORMATION); };
    return h;
}

// Without admin rights no sheet is built. Otherwise the full sheet opens with every tab, and its
// result is ignored.
void CDlgMainSetup::OnSettings(QWidget* parent) {
    if (!rights::CheckAdmin()) return;
    CDlgMainSetup sheet(Hooks(), false, parent);
    RunModal(sheet);
}
