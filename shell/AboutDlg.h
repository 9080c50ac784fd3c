// The about box: the program's name and version and how long it has been running.
#pragma once
#include <QDialog>

#include "platform/qt/Wnd.h"

class QLabel;

class CAboutDlg : public QDialog, public CWndBase {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    // Runs the box modally.
    static int Run(QWidget* parent);
    QString UptimeLine() const;

protected:
    void OnTimer(UINT id) override;

private:
    void Refresh();
    QLabel* m_uptime = nullptr;
};
