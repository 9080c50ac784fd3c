#include "platform/qt/CaptionFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <algorithm>

#include "platform/qt/ScreenFit.h"

int CCaptionFit::Width(const QString& caption) {
    // Title bars are drawn in the desktop's own font, mostly bold: measured in
    // the program's font made bold, which is no narrower.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarRoom;
}

void CCaptionFit::Fit(QWidget& window) {
    const QString caption = window.windowTitle();
    if (caption.isEmpty()) return;
    // Never wider than its screen: there a longer caption is cut.
    const int width = std::min({Width(caption), std::max(window.maximumWidth(), window.minimumWidth()),
                                CScreenFit::Room(window).width()});
    if (window.minimumWidth() < width) window.setMinimumWidth(width);
    if (window.width() < width) window.resize(width, window.height());
}

void CCaptionFit::Install() {
    static CCaptionFit* filter = nullptr;
    if (filter || !QCoreApplication::instance()) return;
    filter = new CCaptionFit(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

bool CCaptionFit::eventFilter(QObject* watched, QEvent* event) {
    // Before the dialog's own show handling, which centres it on its parent at its final size.
    // A message box sizes itself when shown; the message service gives it the room instead.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && !qobject_cast<QMessageBox*>(dialog)) Fit(*dialog);
    }
    return false;
}
