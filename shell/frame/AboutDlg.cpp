/*
 * Builds the about box from the given texts: a title, the name label, an uptime label and an OK
 * button that accepts. The constructor fills the uptime label once and starts timer 1 at 1000 ms,
 * and each tick recomputes the label from the time elapsed since g_tmStart.
 */
#include "shell/frame/AboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Clock.h"
#include "platform/ShellGlobals.h"
#include "platform/qt/DialogRunner.h"
#include "shell/app/DovrelApp.h"

CAboutDlg::CAboutDlg(QWidget* parent, const AboutTexts& texts) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(texts.title));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(texts.name), this));
    m_uptime = new QLabel(this);
    layout->addWidget(m_uptime);
    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
    Refresh();
    SetTimer(1, 1000);
}

int CAboutDlg::Run(QWidget* parent, const AboutTexts& texts) {
    CAboutDlg dlg(parent, texts);
    return RunModal(dlg);
}

// Reads the label itself, so it gives the value of the last refresh.
QString CAboutDlg::UptimeLine() const { return m_uptime->text(); }

void CAboutDlg::OnTimer(UINT id) {
    if (id == 1) Refresh();
}

void CAboutDlg::Refresh() {
    m_uptime->setText(QString::fromStdString(CDovrelApp::UptimeText(Clock::Now() - g_tmStart)));
}
