/*
 * Drives the console from files in a control folder. A 250 ms timer calls Poll, which reads one
 * command from "console-command" and carries it out through Run against the frame and its monitor.
 * Poll then rewrites "console.txt" with the state and writes "console-answer" before deleting the
 * command. The monitor's finished and dropped callbacks count jobs and rewrite the state at once.
 * m_strResult holds the outcome of the last "start" and stays until the next one.
 */
#include "console/ConsoleControl.h"

#include <QComboBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "console/ConsoleFrame.h"
#include "console/ConsoleMonitor.h"
#include "console/ConsoleMonitorView.h"
#include "notify/views/StartOpovCore.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/Text.h"

CConsoleControl::CConsoleControl(CConsoleFrame* frame, std::string folder, QObject* parent)
    : QObject(parent), m_pFrame(frame), m_strFolder(std::move(folder)), m_pTimer(new QTimer(this)) {
    // This replaces any finished callback the monitor had; the summary kept here is what every
    // later state write shows.
    m_pFrame->Monitor()->m_finished = [this](const std::string& summary) {
        ++m_nFinished;
        m_strSummary = summary;
        WriteState();
    };
    m_pFrame->Monitor()->m_dropped = [this] {
        ++m_nDropped;
        WriteState();
    };
    QObject::connect(m_pTimer, &QTimer::timeout, this, [this] { Poll(); });
    m_pTimer->start(250);
}

std::string CConsoleControl::FolderFromEnvironment() {
    const char* dir = std::getenv("LR_CONTROL_DIR");
    return dir ? std::string(dir) : std::string();
}

void CConsoleControl::WriteState() {
    std::string summary;
    // Line breaks are folded so the summary stays on its single value line: "a\r\nb" becomes "a |
    // b".
    for (char c : m_strSummary) {
        if (c == '\r') continue;
        if (c == '\n')
            summary += " | ";
        else
            summary += c;
    }
    std::ostringstream out;
    out << "title\t" << m_pFrame->DocTitle() << "\n"
        << "idle\t" << g_ConsoleIdle << "\n"
        << "view\t" << (m_pFrame->MonitorShown() ? "monitor" : "start") << "\n"
        << "job\t" << m_pFrame->LastJob() << "\n"
        << "handed\t" << (m_pFrame->LastHandedOver() ? 1 : 0) << "\n"
        << "result\t" << m_strResult << "\n"
        << "finished\t" << m_nFinished << "\n"
        << "dropped\t" << m_nDropped << "\n"
        << "summary\t" << summary << "\n";
    fsys::WriteFileAtomic(m_strFolder + "/console.txt", out.str(), false);
}

void CConsoleControl::Poll() {
    // A dialog a command opens runs its own event loop, and this timer in it:
    // the command in hand is not taken again, nor another one in its midst.
    if (m_bCarrying) {
        WriteState();
        return;
    }
    const std::string file = m_strFolder + "/console-command";
    // Only the first line is read; with no file there is no command, and the state is only
    // refreshed.
    std::ifstream in(file);
    if (in) {
        std::string command;
        std::getline(in, command);
        in.close();
        const int64_t begin = Clock::NowMs();
        command = txt::Trim(command);
        // The flag is set only around Run, so a nested Poll from a dialog's event loop inside Run
        // only refreshes the state.
        m_bCarrying = true;
        Run(command);
        m_bCarrying = false;
        std::fprintf(stderr, "console control: \"%s\" done in %lld ms\n", command.c_str(),
                     static_cast<long long>(Clock::NowMs() - begin));
        std::fflush(stderr);
        // The state and the answer first, the command's removal last: whoever
        // sees the command gone finds everything it brought about already written.
        WriteState();
        fsys::WriteFileAtomic(m_strFolder + "/console-answer", "command\t" + command + "\nresult\tdone\n", false);
        std::remove(file.c_str());
        return;
    }
    WriteState();
}

// Unknown commands change nothing, yet Poll still answers them as done.
void CConsoleControl::Run(const std::string& command) {
    if (command.rfind("start ", 0) == 0) {
        // The number is 1-based, so "start 1" picks records[0]; zero, a negative number, text that
        // is not a number or anything past the list's end gives "nolist".
        const int n = txt::Atoi(command.substr(6));
        const auto& records = m_pFrame->StartCore().ListRecords();
        if (n < 1 || n > static_cast<int>(records.size())) {
            m_strResult = "nolist";
            return;
        }
        const long record = records[static_cast<size_t>(n - 1)];
        // The start dialog's core is loaded without being shown, so the list's own stored choice
        // is used just as if "Оповестить" were pressed.
        CStartOpovCore dialog(g_strRootDir, StartOpovForm::Console());
        dialog.Load(m_pFrame->StartCore().Register(), record);
        switch (m_pFrame->StartList(record, dialog.Choice())) {
        case CConsoleJob::Result::Prepared: m_strResult = "prepared"; break;
        case CConsoleJob::Result::Refused: m_strResult = "refused"; break;
        case CConsoleJob::Result::BadList: m_strResult = "badlist"; break;
        case CConsoleJob::Result::CopyFailed: m_strResult = "copyfailed"; break;
        }
    } else if (command == "resume") {
        m_pFrame->Monitor()->OnHandOverAgain();
    } else if (command == "stop") {
        m_pFrame->Monitor()->OnStop();
    } else if (command == "statistics") {
        m_pFrame->Monitor()->OnStatistics();
    } else if (command == "export") {
        m_pFrame->Monitor()->OnMakeReportFile();
    } else if (command == "open") {
        // With no report entries "open" does nothing; otherwise it selects the first entry, where
        // StartList inserts the newest job.
        if (m_pFrame->Jobs()->count() > 0) {
            m_pFrame->Jobs()->setCurrentIndex(0);
            m_pFrame->OnOpenReport();
        }
    } else if (command == "exit") {
        m_pFrame->OnExit();
    }
}
