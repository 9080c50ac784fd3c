// Dovrel's views 2 to 7 as they are built (see ViewRegistry.h):
//   2 COpoveshView, 3 CAbonView, 4 CSpisOpovView, 5 COpovStartView,
//   6 CExtOpovView, 7 COpov739View.
#include "shell/ViewRegistry.h"
#include "notify/AbonView.h"
#include "notify/Opov739View.h"
#include "notify/SpisOpovView.h"
#include "shell/DovrelApp.h"

void RegisterDovrelViews(CViewRegistry& views) {
    views.AddView<CAbonView>(3);
    views.AddView<CSpisOpovView>(4);
    // View 7 takes the program's contact unit, line-selection unit and start-up settings.
    views.Add(7, {[](QWidget* parent) -> QWidget* {
                      COpov739View::Program p;
                      p.contactUnit = &App().ContactUnit();
                      p.switchCommand = [](const std::string& c) { return App().SendSwitchCommand(c); };
                      p.autoStart = App().m_nAutoStart;
                      p.tcpPort = App().m_strTcpPort;
                      return new COpov739View(parent, p);
                  },
                  [](QWidget* view) { static_cast<COpov739View*>(view)->OnInitialUpdate(); }});
}
