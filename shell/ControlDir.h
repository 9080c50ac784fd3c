// A test and demo option of Dovrel: with the environment variable
// LR_CONTROL_DIR naming a folder, the running program
//   - writes the state of its lines every 250 ms into "lines.txt" there (one
//     line per row of the registration window: number, status, recording flag
//     and line text, separated by tabs; replaced whole, never half written);
//   - takes a command from the file "command" there (the file is removed once
//     read): "exit" runs the exit command, as the menu does; "remote-start"
//     shows the notification start form and runs its command "Дистанционный
//     запуск оповещения" (the remote-start executor).
// Without the variable nothing of this exists. The file's text is only compared
// with the known commands; nothing of it becomes a path or a program.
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
    // One round: the state file written, a waiting command carried out.
    void Poll();

private:
    void WriteState();
    CMainFrame* m_pFrame;
    std::string m_strFolder;
    QTimer* m_pTimer;
};
