// A test and demo option of Brenvik, as Dovrel's control folder: with the
// environment variable LR_CONTROL_DIR naming a folder, the running console
//   - writes its state every 250 ms into "console.txt" there (replaced whole,
//     never half written), one "key<TAB>value" a line: `title` (the caption's
//     text), `idle` (1 while no handed-over job runs), `view` (start or
//     monitor), `job` (the last job prepared), `handed` (1 when it was handed
//     over), `result` (of the last start: prepared, refused, badlist,
//     copyfailed), `finished` (jobs finished since start-up), `dropped` (jobs
//     the executor gave up unfinished) and `summary`
//     (the last end summary, its line breaks as " | ");
//   - takes a command from the file "console-command" there and, once it is
//     carried out and the state written, writes "console-answer" (replaced
//     whole: `command` its text, `result` done) and only then removes the
//     command, so that whoever sees it gone finds all it brought about
//     written: "start N" prepares and hands over the N-th list of the list combo
//     with the list's own criterion and SMS choice, as "Оповестить" does after
//     the start dialog; "stop", "statistics", "export", "resume" (its
//     "запуск": hand a dropped job over again) are the monitor's
//     commands; "open" shows the newest job folder as "Открыть" does; "exit"
//     is "Выход".
// Without the variable nothing of this exists. Only a number is taken from a
// command; nothing of it becomes a path.
#pragma once
#include <QObject>
#include <string>

class CConsoleFrame;
class QTimer;

class CConsoleControl : public QObject {
public:
    CConsoleControl(CConsoleFrame* frame, std::string folder, QObject* parent = nullptr);
    static std::string FolderFromEnvironment();
    void Poll();
    void Run(const std::string& command);

private:
    void WriteState();
    CConsoleFrame* m_pFrame;
    std::string m_strFolder;
    std::string m_strResult;
    std::string m_strSummary;
    int m_nFinished = 0;
    int m_nDropped = 0;
    QTimer* m_pTimer;
    bool m_bCarrying = false;  // a command is being carried out (its dialog's event loop may poll)
};
