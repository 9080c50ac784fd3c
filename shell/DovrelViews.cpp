// Dovrel's views 2 to 7 as they are built (see ViewRegistry.h):
//   2 COpoveshView, 3 CAbonView, 4 CSpisOpovView, 5 COpovStartView,
//   6 CExtOpovView, 7 COpov739View.
#include "shell/ViewRegistry.h"

void RegisterDovrelViews(CViewRegistry& views) {
    (void)views;
}
