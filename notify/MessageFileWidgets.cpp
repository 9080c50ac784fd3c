/*
 * Fills a list widget from msgfiles::List and builds the OK/Cancel row. Only Cancel is wired here;
 * the caller connects OK to accept or to its own check and decides when it is enabled. An empty
 * list is left with no current row.
 */
#include "notify/MessageFileWidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "notify/MessageFileList.h"

namespace msgfiles {

QListWidget* NewList(const std::string& dataRoot, Select select, QWidget* parent) {
    auto* list = new QListWidget(parent);
    for (const std::string& n : List(dataRoot)) list->addItem(QString::fromStdString(n));
    if (list->count()) list->setCurrentRow(select == Select::First ? 0 : list->count() - 1);
    return list;
}

QPushButton* AddOkCancelRow(QVBoxLayout* layout, QDialog* dialog) {
    auto* h = new QHBoxLayout;
    auto* ok = new QPushButton("OK", dialog);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), dialog);
    h->addWidget(ok);
    h->addWidget(cancel);
    layout->addLayout(h);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

}  // namespace msgfiles
