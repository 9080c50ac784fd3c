// CFileDialogLocale: Qt's own file dialog speaks the program's language. Its
// file list writes sizes and dates in the machine's locale (QLocale::system()),
// and the Russian catalogue of Qt lacks the kinds it shows ("Folder", "File");
// once installed, every file dialog lists sizes and dates in the default
// locale (Russian in the programs: "14.12.2026 20:07", "5,1 кБ") and the
// kinds are translated ("Папка").
#pragma once
#include <QObject>

class QFileDialog;

class CFileDialogLocale : public QObject {
public:
    // From now on (once is enough): the missing texts and every file dialog when it is shown.
    static void Install();
    // Gives `dialog` the list that follows the default locale (nothing when it has one of its own).
    static void Apply(QFileDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
