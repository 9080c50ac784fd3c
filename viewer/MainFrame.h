// The viewer's main window: the main menu ("Экспорт", "&Помощь", "В&ыход") and
// one splitter of three rows: the search pane, the register grid (the active
// view) and the player pane, which talk through the document. The two forms
// scroll sideways in a window narrower than they are, so the window fits any
// screen it is maximised on.
#pragma once
#include <QMainWindow>

#include "platform/qt/Commands.h"
#include "viewer/UsbDoc.h"

class QSplitter;
class CPlayPukSound;
class CPlaySound;

namespace viewer {

class CSearchForm;
class CPalomir;
class CPlayForm;

constexpr UINT ID_EXPORT = 32786;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;

// The window title of the document template.
extern const char* const kViewerTitle;  // "RER 1.18"

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(CUsbDoc* doc, CPlayPukSound* reader, CPlaySound* player, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Makes the three panes and runs their initial updates (the grid opens the
    // register); false when the register could not be opened.
    bool OnCreateClient();

    CSearchForm* SearchPane() const { return m_search; }
    CPalomir* Grid() const { return m_grid; }
    CPlayForm* Player() const { return m_player; }
    CCommandRouter& Commands() { return m_commands; }

private:
    void BuildMenu();

    CUsbDoc* m_pDoc;
    CPlayPukSound* m_pReader;
    CPlaySound* m_pPlayer;
    CCommandRouter m_commands;
    QSplitter* m_splitter = nullptr;
    CSearchForm* m_search = nullptr;
    CPalomir* m_grid = nullptr;
    CPlayForm* m_player = nullptr;
};

}  // namespace viewer
