// The dialog "Работа с устройствами" (see AppendDevs.h for what it does): the
// list of known devices and the buttons "Добавить", "Заменить", "Удалить"
// (always disabled) and "Выход". Run it with RunModal; tests script it through
// the dialog runner and the logic it exposes.
#pragma once
#include <QDialog>

#include "shell/view/AppendDevs.h"

class QListWidget;
class QPushButton;

class CDlgAppendDevs : public QDialog {
    Q_OBJECT
public:
    CDlgAppendDevs(CFoxTblDevs& devs, const std::string& devicePath, QWidget* parent = nullptr);

    CAppendDevs& Logic() { return m_logic; }
    QListWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* ReplaceButton() const { return m_replace; }
    QPushButton* DeleteButton() const { return m_delete; }

    // The buttons' handlers (the buttons call them).
    void OnAdd();
    void OnReplace();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateControls();

    CAppendDevs m_logic;
    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_exit = nullptr;
};
