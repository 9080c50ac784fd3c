// CDlgOpovFileGet: "Выбор файла оповещения" — picks an existing voice message
// (the last of the folder preselected). OK closes only when the chosen file
// can be read.
#pragma once
#include <QDialog>
#include <string>

class QListWidget;
class QPushButton;

class CDlgOpovFileGet : public QDialog {
public:
    explicit CDlgOpovFileGet(const std::string& dataRoot, QWidget* parent = nullptr);
    void OnOK();
    void accept() override { OnOK(); }
    std::string FileName() const { return m_strFile; }
    QListWidget* List() const { return m_pList; }
    QPushButton* OkButton() const { return m_pOk; }

private:
    std::string m_root;
    std::string m_strFile;
    QListWidget* m_pList;
    QPushButton* m_pOk;
};
