// The run view: the job table's grid and the commands of a run.
#include "notify/views/OpoveshView.h"

#include "notify/job/NotifyProgram.h"
#include "notify/views/DlgPukPleer.h"
#include "notify/views/OpovStartCore.h"
#include "notify/views/PukPleerCore.h"
#include "notify/voice/PleerCore.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Process.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "platform/qt/Commands.h"
#include "platform/qt/DialogRunner.h"

std::string g_strJobTitle;

namespace {
SwitchCommandFn OrProgram(SwitchCommandFn fn) {
    if (fn) return fn;
    return [](const std::string& c) { return SendProgramSwitchCommand(c); };
}

// Back to record `recno`, where the table stood: its end (one past its last
// record) included, which is no record to go to.
void ReturnTo(CFoxTblReport& r, long recno) {
    const long count = r.RecCount();
    if (recno >= 1 && recno <= count)
        r.Goto(recno);
    else if (count > 0 && r.Goto(count))
        r.Next();
}

JobGridOptions RunViewGrid() {
    JobGridOptions o;
    o.menuAfterStop = {{"дооповестить", COpoveshView::ID_OPOV_CONTINUE}};
    o.menuAtEnd = {{"Прослушать звуковой  файл", COpoveshView::ID_LISTEN_ANSWER}};
    return o;
}
}  // namespace

COpoveshView::COpoveshView(QWidget* parent, INotifyLines* lines, SwitchCommandFn switchCommand, RunViewTexts texts)
    : CJobTableGrid(parent, RunViewGrid()),
      m_texts(std::move(texts)),
      m_engine(RunPolicy::RunView(), lines, OrProgram(std::move(switchCommand))) {
    auto table = [this] { return m_engine.Table().IsOpen(); };
    m_pCommands->Add(ID_OPOV_STOP, [this] { OnStop(); }, [this] { return StopEnabled(); });
    m_pCommands->Add(ID_OPOV_CONTINUE, [this] { OnContinue(); }, [this] { return ContinueEnabled(); });
    m_pCommands->Add(ID_OPOV_STATS, [] {}, [] { return false; });
    m_pCommands->Add(ID_MAKE_REPORT, [this] { OnMakeReportFile(); }, table);
    m_pCommands->Add(ID_LISTEN_ANSWER, [this] { OnListenAnswer(); }, table);

    RunHooks hooks;
    hooks.refresh = [this](bool keepCursor) {
        if (!m_engine.Table().IsOpen()) return;
        if (keepCursor && m_pLocate) {
            // The steps leave the table on the row they changed last: the cursor stays where it was.
            if (m_nCurRecNo > 0) m_pLocate->Goto(m_nCurRecNo);
            Refresh();
        }
        else
            ShowTable();
    };
    hooks.title = [this](const std::string& counts) { SetDocTitle(counts); };
    hooks.exported = [this](const std::string& name) { OpenText(name + ".txt"); };
    hooks.ended = [this](const std::string&) {
        KillTimer(kTimer);
        SetDocTitle(CountsText(m_engine.Counts(), false));
    };
    m_engine.SetHooks(std::move(hooks));
}

COpoveshView::~COpoveshView() {
    KillTimer(kTimer);
    RemoveAllColumns();
    SetTable(nullptr);
}

bool COpoveshView::ContinueEnabled() const {
    return g_NotifyIdle != 0 && m_engine.CanContinue();
}

void COpoveshView::SetDocTitle(const std::string& title) {
    m_strDocTitle = title;
    if (QWidget* frame = window(); frame && frame != this) frame->setWindowTitle(QString::fromUtf8(title));
}

void COpoveshView::focusInEvent(QFocusEvent* event) {
    SetDocTitle(m_strTitle);
    CBrows::focusInEvent(event);
}

std::string COpoveshView::ShownRowsText() {
    CFoxTblReport& r = m_engine.Table();
    if (!r.IsOpen() || !m_pLocate) return std::string();
    const long recno = r.RecNo();
    std::string out;
    for (const RecInfo& row : GetPage()) {
        if (!r.Goto(row.nRecNo)) continue;
        out += std::to_string(row.nRecNo) + "\t" + txt::Trim(r.m_Number1.GetString()) + "\t" + GetCalcText(2) + "\n";
    }
    ReturnTo(r, recno);
    return out;
}

void COpoveshView::OnInitialUpdate() {
    // A job just started shows its folder's time as "Открыть" would.
    const std::string name =
        g_strJobTitle.empty() ? txt::Trim(COpovStartCore::EntryOfFolder(path::FileName(g_strJobFolder))) : g_strJobTitle;
    m_strTitle = txt::Format(m_texts.titleFormat.c_str(), name.c_str());
    m_bFirstTick = true;
    KillTimer(kTimer);
    // A job that runs in this engine stays open: reopening it would drop the
    // outcomes of its calls in progress.
    if (!(m_engine.Running() && m_engine.JobFolder() == g_strJobFolder)) {
        SetTable(nullptr);
        if (!g_strJobFolder.empty()) m_engine.OpenJob(g_strJobFolder);  // no job yet: an empty grid
    }
    CFoxTblReport& r = m_engine.Table();
    RemoveAllColumns();
    if (r.IsOpen()) {
        r.Rewind();
        MakeJobColumns();
    }
    SetDocTitle(m_strTitle);
    if (m_bFirstShow || g_bOpovRunning) {
        m_bFirstShow = false;
        SetTimer(kTimer, 200);
    } else {
        m_bFirstTick = false;
        ShowTable();
    }
    if (g_bOpovRunning) g_NotifyIdle = 0;
}

void COpoveshView::ShowTable() {
    CFoxTblReport& r = m_engine.Table();
    if (!r.IsOpen()) {
        SetTable(nullptr);
        return;
    }
    r.Rewind();
    SetTable(&r);
}

void COpoveshView::OnTimer(UINT id) {
    if (id != kTimer) return;
    // While the frame shows another view the timer keeps running and the tick rests.
    if (window() != this && g_ActiveView != 2) return;
    KillTimer(kTimer);
    if (m_bFirstTick) {
        m_bFirstTick = false;
        // A job a start path has just made: the run begins here.
        if (g_bOpovRunning && !m_engine.Running()) m_engine.Begin(g_bSmsOnly != 0);
        ShowTable();
        if (m_engine.Running()) SetTimer(kTimer, 1000);
        return;
    }
    m_engine.DispatchCalls();
    if (m_engine.Running()) SetTimer(kTimer, 1000);
}

void COpoveshView::OnStop() {
    KillTimer(kTimer);
    m_engine.Stop();
    m_pCommands->UpdateActions();
}

void COpoveshView::OnContinue() {
    if (m_engine.Continue() != CNotifyRunEngine::ContinueResult::Continued) return;
    SetTimer(kTimer, 100);
}

std::string COpoveshView::OnMakeReportFile() {
    CFoxTblReport& r = m_engine.Table();
    if (!r.IsOpen()) return std::string();
    const std::time_t now = Clock::Now();
    // Two exports in one second would share their names: the older one goes only when the operator says so.
    const std::string base = path::Resolve(g_strRootDir + "EXPOPOV/REP_" + Clock::Format("%Y%m%d_%H%M%S", now));
    if (fsys::Exists(base + ".txt")) {
        if (AfxMessageBox(txt::Format(CPleerCore::kAskOverwrite, (base + ".txt").c_str()), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return std::string();
    }
    const long recno = r.RecNo();
    const std::string name = ::OnMakeReportFile(r, m_engine.JobFolder(), now);
    if (recno > 0) ReturnTo(r, recno);
    Refresh();
    if (!name.empty()) OfferToOpen(name);
    return name;
}

void COpoveshView::OnListenAnswer() {
    CFoxTblReport& r = m_engine.Table();
    if (!r.IsOpen()) return;
    GotoCurrent();
    const long recno = r.RecNo();
    if (recno <= 0) return;
    if (g_bOpovRunning && r.m_Ochered.GetLng() < OPOV_QUEUE_REMOVED) {
        AfxMessageBox(m_texts.notPending, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (CPukPleerCore::ChooseRecording(m_engine.JobFolder(), recno).empty()) {
        AfxMessageBox(m_texts.noAnswerFile, MB_OK | MB_ICONINFORMATION);
        return;
    }
    CDlgPukPleer dlg(this);
    dlg.Core().m_strJob = m_engine.JobFolder();
    dlg.Core().m_nRecord = recno;
    dlg.UseProgramThreads();
    RunModal(dlg);
}

void COpoveshView::OnRecordRButton(int, int) {
    GotoCurrent();
    PopupGridMenu(BuildContextMenu(), m_ptRButton);
}

void COpoveshView::OnRecordDblClk(long recno) {
    if (recno > 0) OnListenAnswer();
}
