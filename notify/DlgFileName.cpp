// The name dialog of a new voice message.
#include "notify/DlgFileName.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "notify/ListFiles.h"
#include "notify/MessageFileList.h"

CDlgFileName::CDlgFileName(const std::string& dataRoot, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Имя записываемого файла"));
    auto* v = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    for (const std::string& n : msgfiles::List(dataRoot)) m_pList->addItem(QString::fromStdString(n));
    if (m_pList->count()) m_pList->setCurrentRow(0);
    m_pEdit = new QLineEdit(this);
    v->addWidget(m_pList);
    v->addWidget(m_pEdit);
    auto* h = new QHBoxLayout;
    m_pOk = new QPushButton("OK", this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    h->addWidget(m_pOk);
    h->addWidget(cancel);
    v->addLayout(h);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A typed name is what makes the file, so it decides (an empty folder must
    // still take its first message).
    auto update = [this] { m_pOk->setEnabled(listfiles::IsTypedNameSafe(Name())); };
    connect(m_pEdit, &QLineEdit::textChanged, this, update);
    update();
}

std::string CDlgFileName::Name() const { return m_pEdit->text().trimmed().toStdString(); }
