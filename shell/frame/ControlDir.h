// A test and demo option of Dovrel: with the environment variable
// LR_CONTROL_DIR naming a folder, the running program
//   - writes the state of its lines every 250 ms into "lines.txt" there (one
//     line per row of the registration window: number, status, recording flag
//     and line text, separated by tabs; replaced whole, never half written);
//   - writes the state of its frame and notification views into "state.txt"
//     there at the same times (one "name<TAB>value" a line, replaced whole):
//       view      the number of the view shown (1..7, 0 for none);
//       enabled   seven 0/1 flags: whether view commands 1..7 are enabled;
//       running   1 while a notification run is active;
//       stop, continue   whether the run view's commands are enabled (once
//                 the run view exists);
//       title     the frame's caption;
//       row       one a row the run view's grid shows: record, number and
//                 the status text, separated by tabs;
//       auto, auto-stats  the automatic notification's status text and
//                 statistics (once view 7 exists);
//   - takes a command from the file "command" there, each carried out through
//     the command path the operator uses, with its enable check; then writes
//     the state files and the file "answer" (replaced whole: `command` its
//     text, `result` done or refused, `why` the refusal, also printed on
//     stderr) and only then removes "command", so that whoever sees it gone
//     finds all the command brought about already written:
//       "exit"            the exit command, as the menu does;
//       "remote-start"    the start form, then its command "Дистанционный
//                         запуск оповещения" (the remote-start executor);
//       "view N"          view command N (refused while it is greyed);
//       "hot-button N"    presses hot button N of the start form shown;
//       "start-list N"    chooses list N (1-based) in the start form's combo
//                         and presses "Оповестить";
//       "stop", "continue", "export-report"  the run view's context-menu
//                         commands, with the run view shown.
// Without the variable nothing of this exists. The file's text is only compared
// with the known commands and a number; nothing of it becomes a path or a program.
#pragma once
#include <QObject>
#include <string>

class CMainFrame;
class QTimer;

class CControlDir : public QObject {
    Q_OBJECT
public:
    CControlDir(CMainFrame* frame, const std::string& folder, QObject* parent = nullptr);
    // The folder of LR_CONTROL_DIR, or "" when it is not set.
    static std::string FolderFromEnvironment();
    // One round: the state files written, a waiting command carried out.
    void Poll();
    // Carries out one command; false (and a note on stderr) when it is unknown or refused.
    bool Carry(const std::string& command);
    // The text of "state.txt".
    std::string StateText() const;

private:
    void WriteState();
    int ActiveViewNumber() const;
    CMainFrame* m_pFrame;
    std::string m_strFolder;
    QTimer* m_pTimer;
    std::string m_strRefusal;  // why the last command was refused
    bool m_bCarrying = false;  // a command is being carried out (its dialog's event loop may poll)
};
