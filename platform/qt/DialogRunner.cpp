/*
 * Holds one global runner; RunModal uses it when one is set and otherwise runs exec(), mapping
 * Accepted to IDOK and Rejected to IDCANCEL.
 */
#include "platform/qt/DialogRunner.h"

#include <QDialog>

#include "platform/Messages.h"

namespace {
DialogRunnerFn g_runner;
}

DialogRunnerFn SetDialogRunner(DialogRunnerFn runner) {
    DialogRunnerFn prev = std::move(g_runner);
    g_runner = std::move(runner);
    return prev;
}

int RunModal(QDialog& dialog) {
    if (g_runner) return g_runner(dialog);
    int r = dialog.exec();
    if (r == QDialog::Accepted) return IDOK;
    if (r == QDialog::Rejected) return IDCANCEL;
    return r;
}
