// Dovrel's views 2 to 7 as they are built (see ViewRegistry.h):
//   2 COpoveshView, 3 CAbonView, 4 CSpisOpovView, 5 COpovStartView,
//   6 CExtOpovView, 7 COpov739View.
#include "notify/autostart/Opov739View.h"
#include "notify/directory/AbonView.h"
#include "notify/extbase/ExtOpovView.h"
#include "notify/job/NotifyProgram.h"
#include "notify/lists/SpisOpovView.h"
#include "notify/views/OpovStartView.h"
#include "notify/views/OpoveshView.h"
#include "shell/app/DovrelApp.h"
#include "shell/frame/ViewRegistry.h"

void RegisterDovrelViews(CViewRegistry& views) {
    views.AddView<COpoveshView>(2);
    views.AddView<CAbonView>(3);
    views.AddView<CSpisOpovView>(4);
    views.AddView<COpovStartView>(5);
    views.AddView<CExtOpovView>(6);
    // The notification views send "lines on/off" through the application's unit.
    ProgramSwitchCommand() = [](const std::string& command) { return App().SendSwitchCommand(command); };
    // View 7 takes the program's contact unit, line-selection unit and start-up settings.
    views.Add(7, {[](QWidget* parent) -> QWidget* {
                      COpov739View::Program p;
                      p.contactUnit = &App().ContactUnit();
                      p.switchCommand = ProgramSwitchCommand();
                      p.autoStart = App().m_nAutoStart;
                      p.tcpPort = App().m_strTcpPort;
                      return new COpov739View(parent, p);
                  },
                  [](QWidget* view) { static_cast<COpov739View*>(view)->OnInitialUpdate(); }});
}
