/*
 * Builds a report-kind chooser of three buttons in a row. The DBF and text buttons store choice 1
 * or 2 before accepting, and cancel rejects, so m_nChoice keeps its initial 0, which callers read
 * as no choice.
 */
#include "viewer/DlgTypFileGet.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace viewer {

CDlgTypFileGet::CDlgTypFileGet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Выбор типа отчета"));
    auto* layout = new QHBoxLayout(this);
    m_dbf = new QPushButton(QString::fromUtf8("DBF"), this);
    m_text = new QPushButton(QString::fromUtf8("Текст"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    for (QPushButton* b : {m_dbf, m_text, cancel}) layout->addWidget(b);
    connect(m_dbf, &QPushButton::clicked, this, [this] {
        m_nChoice = 1;
        accept();
    });
    connect(m_text, &QPushButton::clicked, this, [this] {
        m_nChoice = 2;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace viewer
