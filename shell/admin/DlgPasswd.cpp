/*
 * Builds a modal password dialog: a caption, a masked edit limited to kMaxChars characters, and OK
 * and Cancel buttons wired to accept and reject. Ask makes the dialog, runs it, and hands back the
 * typed text only on OK.
 */
#include "shell/admin/DlgPasswd.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Messages.h"
#include "platform/qt/DialogRunner.h"

CDlgPasswd::CDlgPasswd(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Пароль");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Введите пароль администратора", this));
    m_edit = new QLineEdit(this);
    m_edit->setEchoMode(QLineEdit::Password);
    // Typing stops at 15 characters.
    m_edit->setMaxLength(kMaxChars);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Focus starts in the edit, so typing goes straight into it.
    m_edit->setFocus();
}

std::string CDlgPasswd::Text() const { return m_edit->text().toStdString(); }

void CDlgPasswd::SetText(const std::string& text) { m_edit->setText(QString::fromStdString(text)); }

bool CDlgPasswd::Ask(std::string& text, QWidget* parent) {
    CDlgPasswd dlg(parent);
    if (RunModal(dlg) != IDOK) return false;
    text = dlg.Text();
    return true;
}
