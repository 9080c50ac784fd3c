// The dialog "Пароль": the administrator password is typed into a masked edit
// of at most 15 characters. Shared by Dovrel ("Администратор", "Смена пароля")
// and the viewer Palomir (its start). The checks are in CAdminAccess.
#pragma once
#include <QDialog>
#include <string>

class QLineEdit;

class CDlgPasswd : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxChars = 15;

    explicit CDlgPasswd(QWidget* parent = nullptr);

    // The entered text (UTF-8); starts empty.
    std::string Text() const;
    void SetText(const std::string& text);
    QLineEdit* Edit() const { return m_edit; }

    // Runs the dialog modally (through the dialog runner); true on OK, `text` then the entry.
    static bool Ask(std::string& text, QWidget* parent = nullptr);

private:
    QLineEdit* m_edit = nullptr;
};
