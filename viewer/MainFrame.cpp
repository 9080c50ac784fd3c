/*
 * Builds the viewer's main window. The constructor registers each menu command in a CCommandRouter
 * and adds its action. OnCreateClient, called afterwards, makes the splitter with search pane,
 * grid and player pane. It wires the grid's report and marked-export hooks to the dialogs and runs
 * each pane's initial update. Success depends on the grid opening the register, and only then does
 * the title take the document's title.
 */
#include "viewer/MainFrame.h"

#include <QApplication>
#include <QMenuBar>
#include <QSplitter>

#include "platform/qt/ScreenFit.h"
#include "viewer/AboutDlg.h"
#include "viewer/DlgExpRange.h"
#include "viewer/DlgStopReport.h"
#include "viewer/Palomir.h"
#include "viewer/PlayForm.h"
#include "viewer/SearchForm.h"

namespace viewer {

const char* const kViewerTitle = "RER 1.18";

CMainFrame::CMainFrame(CUsbDoc* doc, CPlayPukSound* reader, CPlaySound* player, QWidget* parent)
    : QMainWindow(parent), m_pDoc(doc), m_pReader(reader), m_pPlayer(player) {
    setWindowTitle(QString::fromUtf8(kViewerTitle));
    BuildMenu();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenu() {
    // After an export the views get HINT_NEW_FILTER from no sender, so the grid reapplies the
    // filter and rereads its rows.
    m_commands.Add(ID_EXPORT, [this] {
        CDlgExpRange::RunRangeExport(this);
        m_pDoc->UpdateAllViews(nullptr, HINT_NEW_FILTER);  // exported rows may have gone
    });
    m_commands.Add(ID_APP_ABOUT, [this] { CAboutDlg::Run(this); });
    m_commands.Add(ID_APP_EXIT, [this] { close(); });
    QMenuBar* bar = menuBar();
    bar->addAction(m_commands.MakeAction(ID_EXPORT, QString::fromUtf8("Экспорт"), this));
    QMenu* help = bar->addMenu(QString::fromUtf8("&Помощь"));
    help->addAction(m_commands.MakeAction(ID_APP_ABOUT, QString::fromUtf8("&О программе..."), this));
    bar->addAction(m_commands.MakeAction(ID_APP_EXIT, QString::fromUtf8("В&ыход"), this));
    // Action states are refreshed each time the help menu opens, and once here so the first
    // display is right.
    connect(help, &QMenu::aboutToShow, &m_commands, &CCommandRouter::UpdateActions);
    m_commands.UpdateActions();
}

bool CMainFrame::OnCreateClient() {
    m_splitter = new QSplitter(Qt::Vertical, this);
    // The search and player forms get no parent here; each one is handed to a CScrollingPane
    // below.
    m_search = new CSearchForm(m_pDoc);
    m_grid = new CPalomir(m_pDoc, m_splitter);
    m_player = new CPlayForm(m_pDoc, m_pReader, m_pPlayer);
    // The two forms scroll sideways when the window is narrower than they are and
    // keep their whole height, so they are never cut or squeezed; the grid scrolls itself.
    m_splitter->addWidget(new CScrollingPane(m_search, Qt::Horizontal, m_splitter));
    m_splitter->addWidget(m_grid);
    m_splitter->addWidget(new CScrollingPane(m_player, Qt::Horizontal, m_splitter));
    // Only the grid, index 1, takes extra height when the window grows; 110, 270 and 70 are the
    // starting heights of the three rows.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({110, 270, 70});
    setCentralWidget(m_splitter);
    // Not maximised, the window still fits its screen.
    CScreenFit::ResizeWithin(*this, QSize(1024, 600));

    // The grid only calls these hooks; while m_onReport is empty, the grid's report item is
    // disabled.
    m_grid->m_onReport = [this] { CDlgStopReport::RunReport(this); };
    m_grid->m_onExportSelected = [this](const std::vector<long>& marked) {
        CDlgExpRange::RunMarkedExport(this, marked);
    };
    m_search->OnInitialUpdate();
    m_grid->OnInitialUpdate();
    m_player->OnInitialUpdate();
    // If the register failed to open, the window keeps the plain title and the frame reports
    // false.
    if (!m_grid->Speak().IsOpen()) return false;
    setWindowTitle(QString::fromStdString(m_pDoc->m_strTitle) + " - " + QString::fromUtf8(kViewerTitle));
    m_grid->setFocus();
    return true;
}

}  // namespace viewer
