#include "viewer/UsbDoc.h"

#include <algorithm>

namespace viewer {

void CUsbDoc::RemoveView(IUsbView* view) { m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end()); }

void CUsbDoc::UpdateAllViews(IUsbView* sender, int hint) {
    // A view may go while the hint travels (a box in a handler); work on a copy.
    const std::vector<IUsbView*> views = m_views;
    for (IUsbView* v : views)
        if (v != sender && std::find(m_views.begin(), m_views.end(), v) != m_views.end()) v->OnUpdate(sender, hint);
}

}  // namespace viewer
