// Modal dialogs run through one runner, which tests replace to drive a dialog's
// logic without exec(). Results are IDOK for accepted, IDCANCEL for rejected,
// or the code given to done().
#pragma once
#include <functional>

class QDialog;

using DialogRunnerFn = std::function<int(QDialog&)>;

// Installs a runner (an empty function restores exec()); returns the previous one.
DialogRunnerFn SetDialogRunner(DialogRunnerFn runner);
int RunModal(QDialog& dialog);

class CDialogRunnerScope {
public:
    explicit CDialogRunnerScope(DialogRunnerFn runner) : m_prev(SetDialogRunner(std::move(runner))) {}
    ~CDialogRunnerScope() { SetDialogRunner(std::move(m_prev)); }

private:
    DialogRunnerFn m_prev;
};
