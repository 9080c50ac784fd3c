// Dovrel's views 2 to 7 as they are built (see ViewRegistry.h):
//   2 COpoveshView, 3 CAbonView, 4 CSpisOpovView, 5 COpovStartView,
//   6 CExtOpovView, 7 COpov739View.
#include "shell/ViewRegistry.h"
#include "notify/AbonView.h"
#include "notify/NotifyProgram.h"
#include "notify/OpovStartView.h"
#include "notify/OpoveshView.h"
#include "notify/SpisOpovView.h"
#include "shell/DovrelApp.h"

void RegisterDovrelViews(CViewRegistry& views) {
    views.AddView<COpoveshView>(2);
    views.AddView<CAbonView>(3);
    views.AddView<CSpisOpovView>(4);
    views.AddView<COpovStartView>(5);
    // The start form and the run view send "lines on/off" through the application's unit.
    ProgramSwitchCommand() = [](const std::string& command) { return App().SendSwitchCommand(command); };
}
