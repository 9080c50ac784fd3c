/*
 * Installs, once per application, an event filter that gives each file dialog Qt draws itself a
 * proxy model showing sizes and dates in the default locale, and, under a Russian default locale,
 * a translator for file-kind texts. The filter acts on every Show event; Apply skips the desktop's
 * native dialogs and dialogs that already have a proxy; the proxy passes through everything but
 * the display text of the size and date columns.
 */
#include "platform/qt/FileDialogLocale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTranslator>

namespace {

// The file list of a file dialog with sizes and dates in the default locale.
class CLocaleFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
            case 1: {  // size; folders have none
                if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
                const qint64 bytes = files->size(source);
                // Below 1024 bytes the exact count is shown with the unit Б, so 512 gives "512 Б";
                // from 1024 on the locale's traditional format with one decimal is used.
                if (bytes < 1024) return QStringLiteral("%1 Б").arg(bytes);
                return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
            }
            case 3: return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            default: return QIdentityProxyModel::data(index, role);
        }
    }
};

// Texts of Qt's file dialog that its Russian catalogue lacks.
class CMissingTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        // Any other context, or any text not listed, gives an empty string, which leaves the text
        // to the next translator or to the English source.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return QString();
        static const struct {
            const char* english;
            const char* russian;
        } kTexts[] = {{"Folder", "Папка"}, {"File", "Файл"}, {"Drive", "Диск"}, {"%1 File", "Файл %1"}};
        for (const auto& t : kTexts)
            if (qstrcmp(source, t.english) == 0) return QString::fromUtf8(t.russian);
        return QString();
    }
};

}  // namespace

void CFileDialogLocale::Install() {
    static CFileDialogLocale* filter = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    // The static pointer makes repeated calls do nothing; without an application there is nothing
    // to filter yet.
    if (filter || !app) return;
    filter = new CFileDialogLocale(app);
    app->installEventFilter(filter);
    // Only where the default locale is Russian are the kinds Russian too.
    if (QLocale().language() == QLocale::Russian) QCoreApplication::installTranslator(new CMissingTexts(app));
}

void CFileDialogLocale::Apply(QFileDialog& dialog) {
    // A desktop's own dialog has no list of ours to show.
    const bool qtOwn = dialog.testOption(QFileDialog::DontUseNativeDialog) ||
                       QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs);
    if (!qtOwn || dialog.proxyModel()) return;
    dialog.setProxyModel(new CLocaleFileList(&dialog));
}

bool CFileDialogLocale::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(watched)) Apply(*dialog);
    // Returns false so the Show event still reaches the dialog.
    return false;
}
