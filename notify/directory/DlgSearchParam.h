// CDlgSearchParam: "Поиск..." — one edit that upper-cases what is typed (20
// characters at most), "Поиск" and "Отмена".
#pragma once
#include <QDialog>
#include <string>

class QLineEdit;

class CDlgSearchParam : public QDialog {
public:
    explicit CDlgSearchParam(QWidget* parent = nullptr);
    std::string Text() const;
    void SetText(const std::string& text);
    QLineEdit* Edit() const { return m_pEdit; }

private:
    QLineEdit* m_pEdit;
};
