// The chooser of a voice message.
#include "notify/DlgOpovFileGet.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "notify/MessageFileList.h"

// The list starts on its last row, and OnOK decides whether the choice closes the dialog.
CDlgOpovFileGet::CDlgOpovFileGet(const std::string& dataRoot, QWidget* parent) : QDialog(parent), m_root(dataRoot) {
    setWindowTitle(QString::fromUtf8("Выбор файла оповещения"));
    auto* v = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    for (const std::string& n : msgfiles::List(dataRoot)) m_pList->addItem(QString::fromStdString(n));
    if (m_pList->count()) m_pList->setCurrentRow(m_pList->count() - 1);
    v->addWidget(m_pList);
    auto* h = new QHBoxLayout;
    m_pOk = new QPushButton("OK", this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    h->addWidget(m_pOk);
    h->addWidget(cancel);
    v->addLayout(h);
    // With no messages OK stays disabled, because there is nothing to choose.
    m_pOk->setEnabled(m_pList->count() > 0);
    connect(m_pOk, &QPushButton::clicked, this, &CDlgOpovFileGet::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog closes only when a row is current and msgfiles::CanRead accepts that name under the
// data root. Otherwise the dialog stays open and m_strFile keeps its old value.
void CDlgOpovFileGet::OnOK() {
    QListWidgetItem* item = m_pList->currentItem();
    if (!item) return;
    const std::string name = item->text().toStdString();
    if (!msgfiles::CanRead(m_root, name)) return;
    m_strFile = name;
    done(QDialog::Accepted);
}
