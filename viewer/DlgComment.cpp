/*
 * Builds the comment dialog. Its edit is held to kMaxChars characters by cutting the text on every
 * change; SetText fills the edit, Text reads it back trimmed, and Run shows the dialog modally.
 */
#include "viewer/DlgComment.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"

namespace viewer {

CDlgComment::CDlgComment(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Комментарий"));
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName("1019");
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CDlgComment::Limit);
    resize(360, 200);
}

// Pasting 250 characters keeps the first 200. setPlainText fires textChanged again, but that
// second call returns at once because the size is now 200.
void CDlgComment::Limit() {
    const QString t = m_edit->toPlainText();
    if (t.size() <= kMaxChars) return;
    m_edit->setPlainText(t.left(kMaxChars));
    // After the text is replaced, the cursor is put back at the end so typing goes on after the
    // kept text.
    m_edit->moveCursor(QTextCursor::End);
}

void CDlgComment::SetText(const std::string& text) { m_edit->setPlainText(QString::fromStdString(text)); }

// A comment of only blanks comes back as an empty string.
std::string CDlgComment::Text() const { return txt::Trim(m_edit->toPlainText().toStdString()); }

int CDlgComment::Run() { return RunModal(*this); }

}  // namespace viewer
