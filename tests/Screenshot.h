// Pictures of windows, written beside the test program for looking at.
#pragma once
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <string>

namespace testutil {

// Shows `w`, lets it draw and saves its picture as PNG `dir`/`name`. The
// picture, or a null image when it could not be saved.
inline QImage SaveScreenshot(QWidget& w, const std::string& dir, const std::string& name) {
    w.show();
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    const std::string file = dir + "/" + name;
    if (!image.save(QString::fromStdString(file), "PNG")) return QImage();
    return image;
}

}  // namespace testutil
