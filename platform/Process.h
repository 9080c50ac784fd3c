// Starting other programs (always with an argument list, never through a
// shell) and reading the list of running processes for the one-instance test.
#pragma once
#include <string>
#include <vector>

namespace proc {

// Starts `exe` (a path, or a name looked up in PATH) with `args` and does not
// wait. False (with `error`, the reason in Russian) when it cannot be started.
bool Launch(const std::string& exe, const std::vector<std::string>& args, int* pid = nullptr,
            std::string* error = nullptr);
// Starts `exe` with `args` in the folder `dir` (the current one when empty)
// and does not wait. The caller reaps the child (CChildProcess does).
bool Spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& dir, int& pid,
           std::string* error = nullptr);
// Starts and waits; the exit code, or -1 when it could not be started.
int RunAndWait(const std::string& exe, const std::vector<std::string>& args);

// "notepad %s": the desktop's text viewer (setting "TextViewer" of the program's
// section, environment LR_TEXT_VIEWER, default xdg-open) with the file as one argument.
bool OpenInTextViewer(const std::string& file);
// The same for a command of the operator's ("Открыть в текстовом редакторе"):
// when no text viewer can be started the operator is told so (kNoTextViewer and the file).
bool OpenInTextViewerOrTell(const std::string& file);
extern const char* const kNoTextViewer;
// "explorer %s": a folder or address in the desktop's handler (xdg-open).
// False (with `error`) when the handler cannot be started.
bool OpenWithDesktop(const std::string& target, std::string* error = nullptr);

// Base names of the executables of all running processes.
std::vector<std::string> RunningProcessNames();
// How many running processes have an executable name that holds `fragment`
// (case-sensitive, as file names are).
int CountProcesses(const std::string& fragment);

// The folder of the running executable, with a trailing "/".
std::string SelfExeDir();

}  // namespace proc
