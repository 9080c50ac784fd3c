/*
 * Shows a channel type's settings pages in tabs over one shared CChannelSettings loaded from the
 * record. Each CDlgChannelPage reads and writes m_values, so OK first has every page take its
 * values and then writes them with a single Store. View-only comes from the caller's flag or from
 * g_ViewOnly.
 */
#include "shell/channels/DlgTlfSheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/MessageService.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/DialogRunner.h"
#include "shell/channels/DlgChannelPage.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

CDlgTlfSheet::CDlgTlfSheet(CFoxTblLines& table, int line, int type, bool readOnly, QWidget* parent)
    : QDialog(parent), m_table(table), m_nLine(line), m_bReadOnly(readOnly || g_ViewOnly != 0) {
    setWindowTitle(Q(CChannelSettings::CaptionFor(type)));
    auto* layout = new QVBoxLayout(this);
    // When loading fails, the pages are still built and shown, but OK stays disabled.
    const bool loaded = m_values.Load(table, line, type);
    const auto pages = CChannelSettings::PagesFor(type);
    m_tabs = new QTabWidget(this);
    // Every tab in sight: the sheet is at least as wide as its seven tabs, never scroll arrows.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    for (const ChannelPage* p : pages) {
        // Show runs right away, because the values were loaded before any page existed.
        auto* page = new CDlgChannelPage(*p, m_values, m_bReadOnly, m_tabs);
        page->Show();
        m_pages.push_back(page);
        m_tabs->addTab(page, p->caption);
    }
    // The level dialog is one page without tabs.
    if (pages.size() == 1) m_tabs->tabBar()->hide();
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
    buttons->button(QDialogButtonBox::Ok)->setEnabled(loaded && !m_bReadOnly);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CDlgChannelPage* CDlgTlfSheet::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CDlgTlfSheet::PageCount() const { return static_cast<int>(m_pages.size()); }

bool CDlgTlfSheet::StorePages() {
    if (m_bReadOnly) return false;
    // Every page must take its values before the single Store, or edits on other tabs would be
    // lost.
    for (CDlgChannelPage* p : m_pages) p->TakeValues();
    std::string why;
    if (!m_values.Store(m_table, m_nLine, &why)) {
        AfxMessageBox(why, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CDlgTlfSheet::accept() {
    // A refused store leaves the sheet open, with the message already shown.
    if (StorePages()) QDialog::accept();
}
