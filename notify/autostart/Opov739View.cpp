// View 7: the automatic notification.
#include "notify/autostart/Opov739View.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "engine/EngineApp.h"
#include "engine/serial/ThreadBsk739.h"
#include "notify/job/JobReport.h"
#include "notify/tcp/Opv739Server.h"
#include "notify/views/JobTableGrid.h"
#include "platform/Messages.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/WindowMsg.h"
#include "platform/qt/Wnd.h"

const char* const COpov739View::kMenuTitle = "----739 оповещение ----";
const char* const COpov739View::kStopCurrent = "Остановить  текущее оповещение";
const char* const COpov739View::kStopAutoStart = "Остановить автозапуск";

// Settings are read only when the Program leaves them at -1 or empty, so a caller's values win.
// The core gets the default SMS hand-off.
COpov739View::COpov739View(QWidget* parent, Program program) : CBrows(parent), m_program(std::move(program)) {
    if (m_program.autoStart < 0) m_program.autoStart = GetProfileInt(kSettingsSection, "Автозапуск", 0);
    if (m_program.tcpPort.empty()) m_program.tcpPort = GetProfileString(kSettingsSection, "TCP_Port", "22335");
    m_core = std::make_unique<CAutoNotify>(m_program.autoStart, m_program.contactUnit, m_program.lines,
                                           m_program.switchCommand);
    // The columns are laid over the engine's table, which is not open yet, so the grid has headers
    // before any job.
    SetUpColumns(m_core->Engine().Table());  // the columns before any table is open
    m_timer1 = new QTimer(this);
    // Single-shot, because the core chooses each next period through the timer function, where 0
    // stops the timer.
    m_timer1->setSingleShot(true);
    QObject::connect(m_timer1, &QTimer::timeout, this, [this] { m_core->Tick(); });
    m_core->SetTimerFn([this](int ms) {
        if (ms > 0)
            m_timer1->start(ms);
        else
            m_timer1->stop();
    });
    m_core->SetRedrawFn([this] { Redraw(); });
    m_core->SetTitleFn([this](const std::string& title) {
        // The title changes only while the view is visible.
        if (isVisible() && window()) window()->setWindowTitle(QString::fromStdString(title));
    });
    setFocusPolicy(Qt::StrongFocus);
}

COpov739View::~COpov739View() {
    // The callbacks are cleared first, so nothing calls back into the view being destroyed. The
    // protocol belongs to the server, so the core's pointer to it is dropped before the server
    // goes.
    m_core->SetTimerFn({});
    m_core->SetRedrawFn({});
    m_core->SetTitleFn({});
    m_core->SetProtocol(nullptr);
    m_server.reset();
}

void COpov739View::OnInitialUpdate() {
    // Shown again while armed: nothing to do; after "Остановить автозапуск" it arms again.
    if (m_armed) return;
    m_armed = true;
    std::vector<CPhoneLine*> sirens;
    EngineApp().GetOpovLines(sirens);
    m_core->SetSirenLines(std::move(sirens));
    m_core->Arm();
    // The server exists only in mode 2, and the core talks to the server's own protocol object.
    if (m_program.autoStart == 2) {
        m_server = std::make_unique<COpv739Server>(*m_core);
        COpv739Protocol& protocol = m_server->Protocol();
        protocol.SetAllowList(COpv739Protocol::AllowListFromProfile());
        // Uploaded recordings are stored beside the contact unit's message file as "Auto739.wav".
        protocol.SetUploadPath(path::Join(path::DirName(CThreadBsk739::MessageFile()), "Auto739.wav"));
        m_core->SetProtocol(&protocol);
        const int port = txt::Atoi(m_program.tcpPort);
        // A port of 0 or less is not passed to Listen and gets its own error text.
        if (port <= 0 || !m_server->Listen(port))
            m_core->ListenFailed(port, port <= 0 ? "неверный номер порта" : m_server->ListenError());
    }
    Redraw();
}

void COpov739View::OnStopCurrent() { m_core->StopCurrent(); }

void COpov739View::OnStopAutoStart() {
    // The core stops first, so its stop reply still goes through the protocol; only then are the
    // protocol pointer and the server dropped.
    m_core->StopAutoStart();
    m_core->SetProtocol(nullptr);
    m_server.reset();
    m_timer1->stop();
    m_armed = false;  // the next showing of the view arms it again
    Redraw();
    // The frame shows the registration window again.
    if (auto* frame = dynamic_cast<CWndBase*>(window()); frame && frame != dynamic_cast<CWndBase*>(this))
        PostMessage(frame->GetSafeHwnd(), WM_COMMAND, ID_VIEW_REGISTRATOR, 0);
}

std::string COpov739View::ShownText() const { return m_strEmptyText; }
std::string COpov739View::ViewCaption() const { return m_core->StatusText(); }
std::string COpov739View::ShownStatistics() const { return m_core->Statistics(); }

void COpov739View::SetUpColumns(CFoxTblReport& r) {
    RemoveAllColumns();
    CJobTableGrid::AddJobColumns(*this, r, true, true);
    // Redraw compares against this pointer to rebuild the columns when another table is shown.
    m_columnsOf = &r;
}

std::string COpov739View::GetCalcText(int column) {
    CFoxTblReport* r = m_core->ShownTable();
    // With no table shown, every calculated cell is empty.
    return r ? CJobTableGrid::CalcText(column, *r) : std::string();
}

void COpov739View::GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF*) {
    if (CFoxTblReport* r = m_core->ShownTable()) CJobTableGrid::CellColors(column, *r, text);
}

void COpov739View::Redraw() {
    m_strEmptyText = m_core->GridText();
    CFoxTblReport* r = m_core->ShownTable();
    // A rebind happens when the shown table changes (waiting table to job table, or to none) or
    // when the core's counter moved; otherwise it is an in-place refresh.
    if (r != m_pLocate || (r && m_core->TableShowing() != m_nShowing)) {
        // The job's table, the data root's one or none, just opened: the columns
        // read the fields of the table shown, from its first record, the cursor on it.
        m_nShowing = m_core->TableShowing();
        if (r && r != m_columnsOf) SetUpColumns(*r);
        if (r) r->Rewind();
        SetTable(r);
    } else if (m_pLocate) {
        // The run steps leave the table on the row they changed last: the cursor stays on its record.
        if (m_nCurRecNo > 0) m_pLocate->Goto(m_nCurRecNo);
        Refresh();
    }
    InvalidateBody();
}

void COpov739View::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (window() && window() != this) window()->setWindowTitle(QString::fromStdString(ViewCaption()));
}

void COpov739View::OnRecordRButton(int, int) { ShowMenu(m_ptRButton); }

void COpov739View::contextMenuEvent(QContextMenuEvent* event) {
    // Without a job table the grid reports no record click: the menu comes from here.
    if (!m_pLocate) ShowMenu(event->globalPos());
}

void COpov739View::ShowMenu(const QPoint& at) {
    QMenu menu(this);
    menu.setTitle(QString::fromUtf8(kMenuTitle));
    QAction* stop = menu.addAction(QString::fromUtf8(kStopCurrent));
    // "Stop current" is enabled only while not armed; "stop autostart" is always enabled.
    stop->setEnabled(m_core->CanStopCurrent());
    menu.addSeparator();
    QAction* stopAuto = menu.addAction(QString::fromUtf8(kStopAutoStart));
    QAction* chosen = menu.exec(at);
    if (chosen == stop) OnStopCurrent();
    if (chosen == stopAuto) OnStopAutoStart();
}
