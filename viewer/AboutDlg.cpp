/*
 * Builds the viewer's about box (a standard information icon beside one line of text, and an OK
 * button) and shows it modally through RunModal.
 */
#include "viewer/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/qt/DialogRunner.h"

namespace viewer {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("О программе ..."));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // The style's information icon is drawn at 32×32 pixels.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    row->addWidget(icon);
    // Stretch factor 1 gives the text all the extra width of the row, so the icon keeps its size.
    row->addWidget(new QLabel(QString::fromUtf8("Программа для работы с базой переговоров"), this), 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // As the default button, OK is pressed by Enter.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

int CAboutDlg::Run(QWidget* parent) {
    CAboutDlg dlg(parent);
    // The dialog lives on the stack only for the modal run, and Run returns whatever RunModal
    // gives.
    return RunModal(dlg);
}

}  // namespace viewer
