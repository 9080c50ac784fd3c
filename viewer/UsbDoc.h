// CUsbDoc: the one document of Palomir. It carries the current filter (written
// by the search pane, read by the grid) and the path of the recording to play
// (written by the grid, read by the player), and passes update hints between
// the three panes: every pane but the sender is told.
#pragma once
#include <string>
#include <vector>

#include "viewer/SearchCriteria.h"

namespace viewer {

constexpr int HINT_NEW_FILTER = 1;  // search pane → grid: apply m_strFilter
constexpr int HINT_PLAY_FILE = 2;   // grid → player: load and play m_strFile
constexpr int HINT_PLAY_NEXT = 3;   // player → grid (play-all): play the next record

class IUsbView {
public:
    virtual ~IUsbView() = default;
    virtual void OnUpdate(IUsbView* sender, int hint) = 0;
};

class CUsbDoc {
public:
    std::string m_strFilter;
    SearchRange m_range;  // the index range of the search that made the filter
    std::string m_strFile;
    std::string m_strTitle;

    void AddView(IUsbView* view) { m_views.push_back(view); }
    void RemoveView(IUsbView* view);
    // Tells every view but `sender` of the hint.
    void UpdateAllViews(IUsbView* sender, int hint);

private:
    std::vector<IUsbView*> m_views;
};

}  // namespace viewer
