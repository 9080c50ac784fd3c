/*
 * Builds the message list and the OK/Cancel row that the voice dialogs share, and runs the chooser
 * and the recorder modally, returning the chosen or saved file name. RecordMessage works through
 * the global g_strPleerFile: it puts the recording's name there before the run and, after OK,
 * reads back the name that Save or SaveAs stored.
 */
#include "notify/voice/MessageFileWidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "notify/voice/DlgOpovFileGet.h"
#include "notify/voice/DlgPleer.h"
#include "notify/voice/MessageFileList.h"
#include "notify/voice/PleerCore.h"
#include "platform/Messages.h"
#include "platform/qt/DialogRunner.h"

namespace msgfiles {

QListWidget* NewList(const std::string& dataRoot, Select select, QWidget* parent) {
    auto* list = new QListWidget(parent);
    for (const std::string& n : List(dataRoot)) list->addItem(QString::fromStdString(n));
    // An empty folder gives a list with no selection.
    if (list->count()) list->setCurrentRow(select == Select::First ? 0 : list->count() - 1);
    return list;
}

QPushButton* AddOkCancelRow(QVBoxLayout* layout, QDialog* dialog) {
    auto* h = new QHBoxLayout;
    auto* ok = new QPushButton("OK", dialog);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), dialog);
    h->addWidget(ok);
    h->addWidget(cancel);
    layout->addLayout(h);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

std::string ChooseMessage(const std::string& dataRoot, QWidget* parent) {
    CDlgOpovFileGet dlg(dataRoot, parent);
    return RunModal(dlg) == IDOK ? dlg.FileName() : std::string();
}

std::string RecordMessage(const std::string& dataRoot, QWidget* parent) {
    g_strPleerFile = "sound.wav";
    CDlgPleer dlg(parent);
    dlg.Core().UseProgramThreads();
    dlg.Core().m_strRoot = dataRoot;
    dlg.Core().m_bRecordMode = true;
    if (RunModal(dlg) != IDOK) return std::string();
    // Save and SaveAs leave the bare name in g_strPleerFile, so the extension is added here; a
    // typed "alarm" returns "alarm.wav".
    return g_strPleerFile + ".wav";
}

}  // namespace msgfiles
