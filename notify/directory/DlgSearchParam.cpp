// The search dialog of the subscriber directory.
#include "notify/directory/DlgSearchParam.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgSearchParam::CDlgSearchParam(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Поиск..."));
    auto* v = new QVBoxLayout(this);
    m_pEdit = new QLineEdit(this);
    // The 20-character limit applies to typing and to SetText alike.
    m_pEdit->setMaxLength(20);
    // Text is upper-cased as it is typed and the cursor is put back. SetText does not fire
    // textEdited, so a stored text is shown as it was saved.
    connect(m_pEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = m_pEdit->cursorPosition();
        m_pEdit->setText(t.toUpper());
        m_pEdit->setCursorPosition(pos);
    });
    v->addWidget(m_pEdit);
    auto* h = new QHBoxLayout;
    auto* ok = new QPushButton(QString::fromUtf8("Поиск"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    // "Поиск" is the default button, so Enter runs the search.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    h->addWidget(ok);
    h->addWidget(cancel);
    v->addLayout(h);
}

std::string CDlgSearchParam::Text() const { return m_pEdit->text().toStdString(); }
void CDlgSearchParam::SetText(const std::string& text) { m_pEdit->setText(QString::fromStdString(text)); }
