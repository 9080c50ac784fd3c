// The viewer's about box (dialog 100 "О программе ..."): an icon, the text
// "Программа для работы с базой переговоров" and OK.
#pragma once
#include <QDialog>

namespace viewer {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static int Run(QWidget* parent);
};

}  // namespace viewer
