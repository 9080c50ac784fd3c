/*
 * Polls a control folder every 250 ms on the user-interface thread. Each round first rewrites the
 * line-state file from the registration view, then reads, removes and carries out a waiting
 * command file. The state is written to a temporary file that is then renamed over lines.txt, so
 * readers only see completed writes.
 */
#include "shell/ControlDir.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Text.h"
#include "shell/DovrelView.h"
#include "shell/MainFrame.h"

CControlDir::CControlDir(CMainFrame* frame, const std::string& folder, QObject* parent)
    : QObject(parent), m_pFrame(frame), m_strFolder(folder), m_pTimer(new QTimer(this)) {
    connect(m_pTimer, &QTimer::timeout, this, &CControlDir::Poll);
    m_pTimer->start(250);
    // Written once at construction, so the state file exists before the first tick.
    WriteState();
}

std::string CControlDir::FolderFromEnvironment() {
    const char* dir = std::getenv("LR_CONTROL_DIR");
    return dir && *dir ? std::string(dir) : std::string();
}

void CControlDir::WriteState() {
    if (!m_pFrame || !m_pFrame->RegistrationView()) return;
    const std::string file = m_strFolder + "/lines.txt";
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // If the folder cannot be written or the write fails, the previous state file stays as it
        // was.
        if (!out) return;
        out << m_pFrame->RegistrationView()->LineStatesText();
        if (!out) return;
    }
    std::rename(temp.c_str(), file.c_str());
}

void CControlDir::Poll() {
    if (!m_pFrame || m_pFrame->IsExiting()) return;
    WriteState();
    const std::string file = m_strFolder + "/command";
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    // The file is removed before the command is acted on, so each command runs only once.
    std::remove(file.c_str());
    const std::string command = txt::Trim(text.str());
    if (command == "exit") {
        // The timer is stopped while OnExit runs, so no further round starts during it; if the
        // exit is refused, polling resumes.
        m_pTimer->stop();
        if (!m_pFrame->OnExit()) m_pTimer->start(250);
        return;
    }
    if (command == "remote-start") {
        // As the operator does it: the notification start form, then its command.
        m_pFrame->SwitchView(5);
        if (!m_pFrame->Commands().Dispatch(ID_REMOTE_START))
            std::fprintf(stderr, "Dovrel: the remote start could not be opened\n");
        return;
    }
    std::fprintf(stderr, "Dovrel: unknown control command \"%s\"\n", command.c_str());
}
