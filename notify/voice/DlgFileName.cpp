// The name dialog of a new voice message.
#include "notify/voice/DlgFileName.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "notify/tables/ListFiles.h"
#include "notify/voice/MessageFileWidgets.h"

CDlgFileName::CDlgFileName(const std::string& dataRoot, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Имя записываемого файла"));
    auto* v = new QVBoxLayout(this);
    m_pList = msgfiles::NewList(dataRoot, msgfiles::Select::First, this);
    m_pEdit = new QLineEdit(this);
    v->addWidget(m_pList);
    v->addWidget(m_pEdit);
    m_pOk = msgfiles::AddOkCancelRow(v, this);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    // A typed name is what makes the file, so it decides (an empty folder must
    // still take its first message).
    auto update = [this] { m_pOk->setEnabled(listfiles::IsTypedNameSafe(Name())); };
    connect(m_pEdit, &QLineEdit::textChanged, this, update);
    update();
}

std::string CDlgFileName::Name() const { return m_pEdit->text().trimmed().toStdString(); }
