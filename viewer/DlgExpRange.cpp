/*
 * Collects the export parameters and drives the export. Run creates the dialog, restricts it for
 * marked records or limited rights, and seeds it in OnInitDialog from the register's date range
 * and the saved settings. OnOK validates the fields, saves the size and target, and prepares the
 * target through PrepareTarget. Run then builds a CThreadMakeExport from the fields; when the disk
 * lacks room for the maximum size the dialog is shown again, otherwise the export runs under
 * CDlgCleanDisk.
 */
#include "viewer/DlgExpRange.h"

#include <unistd.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "fox/Fox.h"
#include "platform/FileSys.h"
#include "platform/MessageService.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "platform/qt/DialogRunner.h"
#include "shell/tables/FoxTblSpeak.h"
#include "viewer/DlgCleanDisk.h"
#include "viewer/ThreadMakeExport.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

const char* const kArchSection = "Регистратор";

namespace {

// Gives the local calendar day of t.
QDate ToDate(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The day's noon in local time, with tm_isdst at -1 so mktime chooses daylight saving itself; an
// hour's shift at noon cannot move the result to a neighbouring day.
std::time_t FromDate(const QDate& d) {
    std::tm tm{};
    tm.tm_year = d.year() - 1900;
    tm.tm_mon = d.month() - 1;
    tm.tm_mday = d.day();
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

CDlgExpRange::CDlgExpRange(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("ЭКСПОРТИРОВАНИЕ"));
    auto* layout = new QVBoxLayout(this);
    m_delete = new QCheckBox(QString::fromUtf8("Удалять исходные файлы после копирования"), this);
    m_multi = new QCheckBox(QString::fromUtf8("Многотомный архив"), this);
    layout->addWidget(m_delete);
    layout->addWidget(m_multi);
    auto* form = new QFormLayout;
    // Days in the Russian form, as the search pane shows them, whatever the locale.
    m_first = new QDateEdit(this);
    m_first->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_first->setCalendarPopup(true);
    m_last = new QDateEdit(this);
    m_last->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_last->setCalendarPopup(true);
    form->addRow(QString::fromUtf8("Дата начала"), m_first);
    form->addRow(QString::fromUtf8("Дата окончания"), m_last);
    auto* row = new QHBoxLayout;
    m_target = new QLineEdit(this);
    m_target->setMaxLength(240);
    auto* browse = new QPushButton(QString::fromUtf8("..."), this);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    row->addWidget(m_target, 1);
    row->addWidget(browse);
    form->addRow(QString::fromUtf8("Куда экспортировать"), row);
    m_size = new QLineEdit(this);
    // Four digits cap the size at 9999 MB; the validator still allows an empty field, which OnOK
    // rejects.
    m_size->setMaxLength(4);
    m_size->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_size));
    form->addRow(QString::fromUtf8("Максимальный размер (Мегабайт)"), m_size);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
    // Accept goes to OnOK, not straight to accept, so a failed check leaves the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Rewind on the Timestart tag reaches the earliest record and Unwind the latest. If Unwind fails,
// first has already been overwritten while last keeps its old value.
bool CDlgExpRange::RegisterRange(const std::string& dataRoot, std::time_t& first, std::time_t& last) {
    CFoxTblSpeak speak("speak", UM_RDONLY | UM_DELE, kSpeakStruViewer);
    if (!speak.Open(path::Resolve(dataRoot + "\\dbfs\\speak.dbf"), UM_RDONLY | UM_DELE)) return false;
    if (!speak.m_tagTimestart.Rewind()) return false;
    first = speak.m_Timestart.GetValue().GetTime();
    if (!speak.m_tagTimestart.Unwind()) return false;
    last = speak.m_Timestart.GetValue().GetTime();
    return true;
}

bool CDlgExpRange::PrepareTarget(const std::string& target) {
    // The worker's own check: what it would refuse is refused here, what it takes is taken.
    const CThreadMakeExport::Target checked = CThreadMakeExport::CheckTarget(g_strDataRoot, target);
    if (!checked.refusal.empty()) {
        AfxMessageBox(checked.refusal, MB_OK | MB_ICONSTOP);
        return false;
    }
    const std::string root = path::Resolve(checked.folder);
    const std::string dbfs = path::Join(root, "dbfs"), zvuk = path::Join(root, "zvuk");
    // Whether an archive exists is decided before "zvuk" is created.
    const bool archiveThere = fsys::IsDirectory(dbfs);
    // Both a new and an existing archive need "zvuk" created with its parents and writable.
    if (!fsys::CreateDirectories(zvuk) || ::access(zvuk.c_str(), W_OK) != 0) {
        AfxMessageBox("Ошибка доступа к директории '" + zvuk + "' !");
        return false;
    }
    if (!archiveThere) {
        std::string error;
        // A new archive is built by the worker's own MakeVolume, and its error text is shown as it
        // is.
        if (!CThreadMakeExport::MakeVolume(root, error)) {
            AfxMessageBox(error);
            return false;
        }
        return true;
    }
    const std::string size = path::Join(dbfs, "size.txt");
    // An existing archive without size.txt gets one holding a fixed starting value.
    if (!fsys::Exists(size)) fsys::WriteFileAtomic(size, "1118208");
    const std::string speak = path::Resolve(dbfs + "/speak.dbf");
    // Records are added to the existing speak.dbf, so it must be both readable and writable.
    if (::access(speak.c_str(), R_OK | W_OK) != 0) {
        AfxMessageBox("Ошибка доступа к файлу '" + speak + "' !");
        return false;
    }
    return AfxMessageBox("Найден предыдущий архив. Добавить?", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void CDlgExpRange::OnInitDialog() {
    // Both days default to today, so the dates fall back to today when the register cannot be
    // read; the result of RegisterRange is ignored.
    std::time_t first = std::time(nullptr), last = first;
    RegisterRange(g_strDataRoot, first, last);
    m_first->setDate(ToDate(first));
    m_last->setDate(ToDate(last));
    m_size->setText(QString::fromStdString(GetProfileString(kArchSection, "MAX_ARCH_SIZE", "100")));
    m_target->setText(QString::fromStdString(GetProfileString(kArchSection, "ARCH_PATH", "")));
    // OnOK treats a disabled box as unchecked, so read-only mode never deletes sources.
    if (g_bReadOnly) m_delete->setEnabled(false);
    // Restricted runs keep the register's full range and never delete.
    if (m_bRestricted) {
        m_delete->setChecked(false);
        m_delete->setEnabled(false);
        m_first->setEnabled(false);
        m_last->setEnabled(false);
    }
}

void CDlgExpRange::OnBrowse() {
    const QString dir = QFileDialog::getExistingDirectory(
        this, QString::fromUtf8("Выбор директории для экспорта файлов"), m_target->text(), QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty()) m_target->setText(dir);
}

void CDlgExpRange::OnOK() {
    m_strTarget = txt::Trim(m_target->text().toStdString());
    m_strSize = txt::Trim(m_size->text().toStdString());
    m_tFirst = FromDate(m_first->date());
    m_tLast = FromDate(m_last->date());
    m_bDelete = m_delete->isEnabled() && m_delete->isChecked();
    m_bMulti = m_multi->isChecked();
    // Atoi at or below zero covers an empty field and "0".
    if (txt::Atoi(m_strSize) <= 0) {
        AfxMessageBox("Укажите максимальный размер архива");
        return;
    }
    // The settings are written before the target is checked, so a refused target is still offered
    // next time.
    WriteProfileString(kArchSection, "MAX_ARCH_SIZE", m_strSize);
    WriteProfileString(kArchSection, "ARCH_PATH", m_strTarget);
    if (!PrepareTarget(m_strTarget)) return;
    accept();
}

void CDlgExpRange::RunRangeExport(QWidget* parent) { Run(parent, nullptr); }

void CDlgExpRange::RunMarkedExport(QWidget* parent, const std::vector<long>& marked) {
    if (marked.empty()) {
        AfxMessageBox("Нет выбранных файлов ");
        return;
    }
    Run(parent, &marked);
}

void CDlgExpRange::Run(QWidget* parent, const std::vector<long>* marked) {
    // Each pass builds a fresh dialog. Because OnOK saved the size and target, a dialog reopened
    // for lack of space offers them again, while the dates reset to the register's range.
    for (;;) {
        CDlgExpRange dlg(parent);
        dlg.m_bRestricted = marked || g_nRights == RIGHTS_LIMITED;
        dlg.OnInitDialog();
        if (RunModal(dlg) != IDOK) return;
        CThreadMakeExport worker;
        worker.m_strDataRoot = g_strDataRoot;
        worker.m_strTarget = dlg.m_strTarget;
        worker.m_tFirstDay = dlg.m_tFirst;
        worker.m_tLastDay = dlg.m_tLast;
        worker.m_nMaxSize = txt::Atoll(dlg.m_strSize);
        worker.m_bMultiVolume = dlg.m_bMulti;
        // Deleting sources applies only to an unrestricted date-range export.
        worker.m_bDelete = !marked && !dlg.m_bRestricted && dlg.m_bDelete;
        if (marked) {
            worker.m_bMarked = true;
            worker.m_arrMarked = *marked;
        }
        // The free space divided by 1048576 is compared with the size in megabytes: 200 MB asked
        // against 150 MB free reopens the dialog.
        if (worker.GetFreeSpace(worker.m_strTarget) / 1048576 < worker.m_nMaxSize) {
            AfxMessageBox("Указаный размер архива больше свободного места на диске.\r\n Укажите другой путь");
            continue;
        }
        // The progress dialog is declared after the worker, so it is destroyed first and the
        // worker outlives it.
        CDlgCleanDisk progress(&worker, parent);
        RunModal(progress);
        return;
    }
}

}  // namespace viewer
