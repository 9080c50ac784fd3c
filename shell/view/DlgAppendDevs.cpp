/*
 * A Qt dialog over CAppendDevs that builds a list and four buttons and fills the list from the
 * logic's state after OnOpen. It passes list focus and button clicks to the logic, then copies the
 * logic's enabled flags and add text onto the buttons in UpdateControls. A successful Add, or a
 * replace that reports success, closes the dialog with accept; Exit rejects it.
 */
#include "shell/view/DlgAppendDevs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CDlgAppendDevs::CDlgAppendDevs(CFoxTblDevs& devs, const std::string& devicePath, QWidget* parent)
    : QDialog(parent), m_logic(devs, devicePath) {
    setWindowTitle(CAppendDevs::kTitle);
    auto* layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    // The event filter on the list is how its focus reaches CAppendDevs::OnListFocus.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    m_add = new QPushButton("Добавить", this);
    m_replace = new QPushButton("Заменить", this);
    m_delete = new QPushButton("Удалить", this);
    m_exit = new QPushButton("Выход", this);
    for (QPushButton* b : {m_add, m_replace, m_delete, m_exit}) {
        // With autoDefault off, a button does not become the default when it gets focus; only Add
        // is made the default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_add->setEnabled(false);
    m_delete->setEnabled(false);
    m_add->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, &CDlgAppendDevs::OnAdd);
    connect(m_replace, &QPushButton::clicked, this, &CDlgAppendDevs::OnReplace);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    // The state of an opened dialog, also when a runner drives it without showing it.
    m_logic.OnOpen();
    for (const std::string& name : m_logic.List()) m_list->addItem(QString::fromStdString(name));
    UpdateControls();
}

bool CDlgAppendDevs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        m_logic.OnListFocus();
        UpdateControls();
    }
    // The event is still passed on, so the list takes its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void CDlgAppendDevs::OnAdd() {
    if (m_logic.OnAdd()) accept();
}

void CDlgAppendDevs::OnReplace() {
    // currentRow is -1 when nothing is selected, which OnReplace rejects; the controls are updated
    // before the dialog closes.
    const bool closes = m_logic.OnReplace(m_list->currentRow());
    UpdateControls();
    if (closes) accept();
}

void CDlgAppendDevs::UpdateControls() {
    m_add->setEnabled(m_logic.AddEnabled());
    m_add->setText(QString::fromStdString(m_logic.AddText()));
    m_replace->setEnabled(m_logic.ReplaceEnabled());
}
