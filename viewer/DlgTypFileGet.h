// CDlgTypFileGet: "Выбор типа отчета": "DBF" (a table, choice 1), "Текст" (a
// text file, choice 2) or "Отмена".
#pragma once
#include <QDialog>

class QPushButton;

namespace viewer {

class CDlgTypFileGet : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTypFileGet(QWidget* parent = nullptr);

    int m_nChoice = 0;
    QPushButton* DbfButton() const { return m_dbf; }
    QPushButton* TextButton() const { return m_text; }

private:
    QPushButton* m_dbf;
    QPushButton* m_text;
};

}  // namespace viewer
