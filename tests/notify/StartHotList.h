// Starting a list as the operator does: its hot button on the start form, then
// OK in the start dialog that opens (any other dialog is cancelled).
#pragma once
#include <QDialog>
#include <QPushButton>

#include "notify/views/DlgStartOpov.h"
#include "notify/views/OpovStartView.h"
#include "platform/Messages.h"
#include "platform/qt/DialogRunner.h"

namespace jobtest {

inline void StartHotList(COpovStartView& start, int button) {
    CDialogRunnerScope runner([](QDialog& d) {
        auto* s = dynamic_cast<CDlgStartOpov*>(&d);
        if (!s) return IDCANCEL;
        s->OnOK();
        return s->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    start.HotButton(button)->click();
}

}  // namespace jobtest
