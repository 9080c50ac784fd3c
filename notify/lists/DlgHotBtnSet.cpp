// The hot-button dialog's window.
#include "notify/lists/DlgHotBtnSet.h"

#include <QGridLayout>
#include <QPushButton>

// m_tbl is the dialog's own register table. The choice reads the other lists' buttons from it
// once, at construction.
CDlgHotBtnSet::CDlgHotBtnSet(int chosen, const std::string& listName, int start, QWidget* parent)
    : QDialog(parent) {
    m_choice.Init(m_tbl, chosen, listName, start);
    setWindowTitle(QString::fromStdString(m_choice.Caption()));
    auto* g = new QGridLayout(this);
    // The 36 buttons go into a 6-wide grid: button n sits in row (n-1)/6, column (n-1)%6, so
    // button 8 is at row 1, column 1. Row 6 is left for the three commands.
    for (int n = 1; n <= CHotButtonChoice::kButtons; ++n) {
        auto* b = new QPushButton(this);
        b->setMinimumWidth(120);
        m_buttons[n - 1] = b;
        g->addWidget(b, (n - 1) / 6, (n - 1) % 6);
        // Each button captures its own 1-based number for OnHotButton.
        connect(b, &QPushButton::clicked, this, [this, n] { OnHotButton(n); });
    }
    auto* clear = new QPushButton(QString::fromUtf8("Очистить"), this);
    auto* ok = new QPushButton(QString::fromUtf8("ОK"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    g->addWidget(clear, 6, 0);
    g->addWidget(ok, 6, 4);
    g->addWidget(cancel, 6, 5);
    connect(clear, &QPushButton::clicked, this, &CDlgHotBtnSet::OnClear);
    // OK only closes the dialog; the caller reads Choice().Chosen() afterwards.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Sync();
}

// The buttons hold no state of their own. Every text and enabled flag is redrawn from the choice
// after each change.
void CDlgHotBtnSet::Sync() {
    for (int n = 1; n <= CHotButtonChoice::kButtons; ++n) {
        m_buttons[n - 1]->setText(QString::fromStdString(m_choice.Text(n)));
        m_buttons[n - 1]->setEnabled(m_choice.Enabled(n));
    }
}

void CDlgHotBtnSet::OnHotButton(int n) {
    m_choice.Click(n);
    Sync();
}

void CDlgHotBtnSet::OnClear() {
    m_choice.Clear();
    Sync();
}
