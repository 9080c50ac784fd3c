// Dovrel's views 2 to 7 as they are built (see ViewRegistry.h):
//   2 COpoveshView, 3 CAbonView, 4 CSpisOpovView, 5 COpovStartView,
//   6 CExtOpovView, 7 COpov739View.
#include "shell/ViewRegistry.h"
#include "notify/AbonView.h"
#include "notify/Opov739View.h"
#include "shell/DovrelApp.h"
#include "notify/SpisOpovView.h"

void RegisterDovrelViews(CViewRegistry& views) {
    views.AddView<CAbonView>(3);
    views.AddView<CSpisOpovView>(4);
    views.Add(7, {[](QWidget* parent) -> QWidget* {
                      return new COpov739View(parent, {&App().ContactUnit(), [](const std::string& c) { return App().SendSwitchCommand(c); }, App().m_nAutoStart, App().m_strTcpPort, nullptr});
                  },
                  [](QWidget* view) { static_cast<COpov739View*>(view)->OnInitialUpdate(); }});
}
