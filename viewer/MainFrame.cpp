#include "viewer/MainFrame.h"

#include <QApplication>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include "viewer/AboutDlg.h"
#include "viewer/DlgExpRange.h"
#include "viewer/DlgStopReport.h"
#include "viewer/Palomir.h"
#include "viewer/PlayForm.h"
#include "viewer/SearchForm.h"

namespace viewer {

const char* const kViewerTitle = "RER 1.18";

namespace {

// A form pane: the form at its own size while the pane is wide enough; a
// narrower pane scrolls it sideways, and stays as tall as the form with the
// scroll bar, so the form is never cut or squeezed and never scrolls up and down.
class CFormPane : public QScrollArea {
public:
    CFormPane(QWidget* form, QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(form);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QSize minimumSizeHint() const override {
        return QSize(QScrollArea::minimumSizeHint().width(), Tall(widget()->minimumSizeHint().height()));
    }
    QSize sizeHint() const override {
        return QSize(widget()->sizeHint().width(), Tall(widget()->sizeHint().height()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // The scroll bar came or went: the pane's height follows.
        if (Narrow() != m_bNarrow) {
            m_bNarrow = Narrow();
            updateGeometry();
        }
    }

private:
    bool Narrow() const { return width() < widget()->minimumSizeHint().width(); }
    int Tall(int formHeight) const {
        return formHeight + (Narrow() ? horizontalScrollBar()->sizeHint().height() : 0);
    }
    bool m_bNarrow = false;
};

}  // namespace

CMainFrame::CMainFrame(CUsbDoc* doc, CPlayPukSound* reader, CPlaySound* player, QWidget* parent)
    : QMainWindow(parent), m_pDoc(doc), m_pReader(reader), m_pPlayer(player) {
    setWindowTitle(QString::fromUtf8(kViewerTitle));
    BuildMenu();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::BuildMenu() {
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
    connect(help, &QMenu::aboutToShow, &m_commands, &CCommandRouter::UpdateActions);
    m_commands.UpdateActions();
}

bool CMainFrame::OnCreateClient() {
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_search = new CSearchForm(m_pDoc);
    m_grid = new CPalomir(m_pDoc, m_splitter);
    m_player = new CPlayForm(m_pDoc, m_pReader, m_pPlayer);
    // The two forms scroll when the window is narrower than they are; the grid scrolls itself.
    m_splitter->addWidget(new CFormPane(m_search, m_splitter));
    m_splitter->addWidget(m_grid);
    m_splitter->addWidget(new CFormPane(m_player, m_splitter));
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({110, 270, 70});
    setCentralWidget(m_splitter);
    // Not maximised, the window still fits its screen.
    const QSize room = screen() ? screen()->availableGeometry().size() : QSize(1024, 600);
    resize(QSize(1024, 600).boundedTo(room));

    m_grid->m_onReport = [this] { CDlgStopReport::RunReport(this); };
    m_grid->m_onExportSelected = [this](const std::vector<long>& marked) {
        CDlgExpRange::RunMarkedExport(this, marked);
    };
    m_search->OnInitialUpdate();
    m_grid->OnInitialUpdate();
    m_player->OnInitialUpdate();
    if (!m_grid->Speak().IsOpen()) return false;
    setWindowTitle(QString::fromStdString(m_pDoc->m_strTitle) + " - " + QString::fromUtf8(kViewerTitle));
    m_grid->setFocus();
    return true;
}

}  // namespace viewer
