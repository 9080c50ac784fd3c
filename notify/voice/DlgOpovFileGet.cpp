// The chooser of a voice message.
#include "notify/voice/DlgOpovFileGet.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "notify/voice/MessageFileList.h"
#include "notify/voice/MessageFileWidgets.h"

CDlgOpovFileGet::CDlgOpovFileGet(const std::string& dataRoot, QWidget* parent) : QDialog(parent), m_root(dataRoot) {
    setWindowTitle(QString::fromUtf8("Выбор файла оповещения"));
    auto* v = new QVBoxLayout(this);
    m_pList = msgfiles::NewList(dataRoot, msgfiles::Select::Last, this);
    v->addWidget(m_pList);
    m_pOk = msgfiles::AddOkCancelRow(v, this);
    // With no messages in the folder, OK stays disabled; NewList has already selected the last
    // one.
    m_pOk->setEnabled(m_pList->count() > 0);
    connect(m_pOk, &QPushButton::clicked, this, &CDlgOpovFileGet::OnOK);
}

// accept() also comes here, so Enter goes through the same check. With no current item or an
// unreadable file, the dialog just stays open.
void CDlgOpovFileGet::OnOK() {
    QListWidgetItem* item = m_pList->currentItem();
    if (!item) return;
    const std::string name = item->text().toStdString();
    if (!msgfiles::CanRead(m_root, name)) return;
    m_strFile = name;
    done(QDialog::Accepted);
}
