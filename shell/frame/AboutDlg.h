// The about box: the program's name and version and how long it has been running.
#pragma once
#include <QDialog>
#include <string>

#include "platform/qt/Wnd.h"

class QLabel;

// What differs between the programs that show the box.
struct AboutTexts {
    std::string title = "О программе Dovrel";
    std::string name = "Dovrel, версия 1.28";
};

class CAboutDlg : public QDialog, public CWndBase {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr, const AboutTexts& texts = AboutTexts());
    // Runs the box modally.
    static int Run(QWidget* parent, const AboutTexts& texts = AboutTexts());
    QString UptimeLine() const;

protected:
    void OnTimer(UINT id) override;

private:
    void Refresh();
    QLabel* m_uptime = nullptr;
};
