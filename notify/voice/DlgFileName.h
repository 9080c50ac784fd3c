// CDlgFileName: "Имя записываемого файла" — the name of a new voice message,
// typed into the edit; the list shows the messages there are (the first
// selected; choosing one does not fill the edit). OK needs a name that can be
// a file name.
#pragma once
#include <QDialog>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgFileName : public QDialog {
public:
    explicit CDlgFileName(const std::string& dataRoot, QWidget* parent = nullptr);
    std::string Name() const;
    QLineEdit* Edit() const { return m_pEdit; }
    QListWidget* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    QLineEdit* m_pEdit;
    QListWidget* m_pList;
    QPushButton* m_pOk;
};
