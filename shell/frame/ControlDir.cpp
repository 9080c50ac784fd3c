/*
 * Drives the running program through a folder. A 250 ms timer calls Poll, which rewrites lines.txt
 * and state.txt, then reads the file "command", hands its trimmed text to Carry, writes "answer"
 * and removes the command file. Carry matches the text against fixed commands and sends each
 * through the frame's or a view's command dispatch, leaving the refusal reason in m_strRefusal for
 * the answer. m_bCarrying keeps polls from nested event loops, such as a dialog a command opens,
 * from taking a command.
 */
#include "shell/frame/ControlDir.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "notify/autostart/Opov739View.h"
#include "notify/views/OpovStartView.h"
#include "notify/views/OpoveshView.h"
#include "platform/FileSys.h"
#include "platform/ShellGlobals.h"
#include "platform/Text.h"
#include "shell/frame/MainFrame.h"
#include "shell/view/DovrelView.h"

namespace {

// "name N" with N a number of 1..max: N, else 0.
int Argument(const std::string& command, const std::string& name, int max) {
    // The text must be the name, a blank and something more: with max 7, "view 3" gives 3, while
    // "view 8", "view" alone and "views 3" all give 0.
    if (command.size() <= name.size() + 1 || command.compare(0, name.size() + 1, name + " ") != 0) return 0;
    const std::string number = txt::Trim(command.substr(name.size() + 1));
    // At most three digits and nothing else, so atoi cannot overflow; "12 3" or "-1" give 0, and
    // "0" falls out at the range check.
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int n = std::atoi(number.c_str());
    return n >= 1 && n <= max ? n : 0;
}

// Tabs and line ends of a shown text become blanks: one value a line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

CControlDir::CControlDir(CMainFrame* frame, const std::string& folder, QObject* parent)
    : QObject(parent), m_pFrame(frame), m_strFolder(folder), m_pTimer(new QTimer(this)) {
    connect(m_pTimer, &QTimer::timeout, this, &CControlDir::Poll);
    // The state files are written at once, before the first tick.
    m_pTimer->start(250);
    WriteState();
}

std::string CControlDir::FolderFromEnvironment() {
    const char* dir = std::getenv("LR_CONTROL_DIR");
    return dir && *dir ? std::string(dir) : std::string();
}

int CControlDir::ActiveViewNumber() const {
    QWidget* active = m_pFrame->ActiveView();
    // A null active view gives 0 instead of matching a view slot that is null.
    for (int n = 1; n <= CMainFrame::kViewCount; ++n)
        if (active && m_pFrame->View(n) == active) return n;
    return 0;
}

std::string CControlDir::StateText() const {
    std::string out = "view\t" + std::to_string(ActiveViewNumber()) + "\n";
    out += "enabled\t";
    for (int n = 1; n <= CMainFrame::kViewCount; ++n)
        out += m_pFrame->Commands().IsEnabled(CMainFrame::ViewCommand(n)) ? '1' : '0';
    out += "\n";
    out += "running\t" + std::to_string(g_bOpovRunning ? 1 : 0) + "\n";
    out += "title\t" + OneLine(m_pFrame->windowTitle().toStdString()) + "\n";
    // These lines appear only when view 2 exists and is a COpoveshView; each row its grid shows
    // becomes its own "row" line.
    if (auto* run = dynamic_cast<COpoveshView*>(m_pFrame->View(2))) {
        out += std::string("stop\t") + (run->Commands().IsEnabled(COpoveshView::ID_OPOV_STOP) ? "1" : "0") + "\n";
        out += std::string("continue\t") + (run->Commands().IsEnabled(COpoveshView::ID_OPOV_CONTINUE) ? "1" : "0") + "\n";
        std::istringstream rows(run->ShownRowsText());
        for (std::string row; std::getline(rows, row);) out += "row\t" + row + "\n";
    }
    if (auto* autoView = dynamic_cast<COpov739View*>(m_pFrame->View(7))) {
        out += "auto\t" + OneLine(autoView->ShownText()) + "\n";
        out += "auto-stats\t" + OneLine(autoView->ShownStatistics()) + "\n";
    }
    return out;
}

void CControlDir::WriteState() {
    if (!m_pFrame || !m_pFrame->RegistrationView()) return;
    fsys::WriteFileAtomic(m_strFolder + "/lines.txt", m_pFrame->RegistrationView()->LineStatesText(), false);
    fsys::WriteFileAtomic(m_strFolder + "/state.txt", StateText(), false);
}

bool CControlDir::Carry(const std::string& command) {
    m_strRefusal.clear();
    auto refused = [this, &command](const char* why) {
        std::fprintf(stderr, "Dovrel: control command \"%s\": %s\n", command.c_str(), why);
        std::fflush(stderr);
        m_strRefusal = why;
        return false;
    };
    if (command == "exit") {
        // The timer is stopped while the exit runs; if OnExit returns false polling resumes. The
        // command counts as done either way.
        m_pTimer->stop();
        if (!m_pFrame->OnExit()) m_pTimer->start(250);
        return true;
    }
    if (command == "remote-start") {
        // As the operator does it: the notification start form, then its command.
        m_pFrame->SwitchView(5);
        if (!m_pFrame->Commands().Dispatch(ID_REMOTE_START)) return refused("the remote start could not be opened");
        return true;
    }
    if (int n = Argument(command, "view", CMainFrame::kViewCount)) {
        if (!m_pFrame->Commands().Dispatch(CMainFrame::ViewCommand(n))) return refused("the view command is greyed");
        return true;
    }
    // For "hot-button 2" hot is 2 and list 0, so at most one is non-zero; the start form must be
    // the active view for either.
    const int hot = Argument(command, "hot-button", COpovStartCore::kHotButtons);
    const int list = Argument(command, "start-list", 999);
    if (hot || list) {
        auto* start = dynamic_cast<COpovStartView*>(m_pFrame->View(5));
        if (!start || m_pFrame->ActiveView() != start) return refused("the start form is not shown");
        if (hot) {
            QPushButton* button = start->HotButton(hot);
            if (!button->isEnabled()) return refused("the hot button is greyed");
            button->click();
            return true;
        }
        // The combo is 0-based: "start-list 2" selects index 1, then OnNotifyList does what the
        // button does.
        if (list > start->Lists()->count()) return refused("no such list");
        start->Lists()->setCurrentIndex(list - 1);
        start->OnNotifyList();
        return true;
    }
    UINT runCommand = 0;
    // Exact matches on the trimmed text; the run view must be active and a greyed command is
    // refused.
    if (command == "stop") runCommand = COpoveshView::ID_OPOV_STOP;
    if (command == "continue") runCommand = COpoveshView::ID_OPOV_CONTINUE;
    if (command == "export-report") runCommand = COpoveshView::ID_MAKE_REPORT;
    if (runCommand) {
        auto* run = dynamic_cast<COpoveshView*>(m_pFrame->View(2));
        if (!run || m_pFrame->ActiveView() != run) return refused("the run view is not shown");
        if (!run->Commands().Dispatch(runCommand)) return refused("the command is greyed");
        return true;
    }
    return refused("unknown control command");
}

void CControlDir::Poll() {
    if (!m_pFrame || m_pFrame->IsExiting()) return;
    WriteState();
    // A dialog a command opens runs its own event loop, and this timer in it:
    // the command in hand is not taken again, nor another one in its midst.
    if (m_bCarrying) return;
    const std::string file = m_strFolder + "/command";
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    // Trimming lets a command written with a trailing line end still match.
    const std::string command = txt::Trim(text.str());
    m_bCarrying = true;
    const bool done = Carry(command);
    m_bCarrying = false;
    // The state and the answer first, the command's removal last: whoever sees
    // the command gone finds everything it brought about already written.
    if (!m_pFrame->IsExiting()) WriteState();
    // For "view 9" (above seven views) this writes "command\tview 9", "result\trefused" and
    // "why\tunknown control command".
    fsys::WriteFileAtomic(m_strFolder + "/answer",
                          "command\t" + OneLine(command) + "\nresult\t" + (done ? "done" : "refused") + "\n" +
                              (done ? "" : "why\t" + m_strRefusal + "\n"),
                          false);
    std::remove(file.c_str());
}
