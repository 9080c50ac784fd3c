#include "platform/qt/CaptionFit.h"

#include <QApplication>
#include <QFontMetrics>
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
    if (!CScreenFit::LeftToTheWindowManager(window) && window.width() < width) window.resize(width, window.height());
}
