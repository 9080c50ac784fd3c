// Pictures of windows, written beside the test program for looking at.
#pragma once
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <string>

namespace testutil {

// Saves `image` as the PNG file `file`, whole: written beside it under a name
// of this process and renamed, so that another run of the tests saving the
// same picture at the same time never leaves a file of both, or half of one,
// in sight. Whether it was saved.
inline bool SavePicture(const QImage& image, const std::string& file) {
    const std::string part = file + ".part" + std::to_string(QCoreApplication::applicationPid());
    if (image.save(QString::fromStdString(part), "PNG") && std::rename(part.c_str(), file.c_str()) == 0) return true;
    std::remove(part.c_str());
    return false;
}

// Shows `w`, lets it draw and saves its picture as PNG `dir`/`name`. The
// picture, or a null image when it could not be saved.
inline QImage SaveScreenshot(QWidget& w, const std::string& dir, const std::string& name) {
    w.show();
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    if (!SavePicture(image, dir + "/" + name)) return QImage();
    return image;
}

// The device pixels, at `scale` device pixels a pixel, that `w`'s painting
// (its children's included) leaves as they were: a widget that paints
// opaquely must paint them all, or they keep what lay there before (another
// view's text). The first one's row goes into `firstRow`.
inline int UnpaintedPixels(QWidget& w, qreal scale, int* firstRow = nullptr) {
    const QRgb poison = qRgb(255, 0, 255);
    QImage image((QSizeF(w.size()) * scale).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(poison);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no background of its own
    int left = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == poison && left++ == 0 && firstRow) *firstRow = y;
    return left;
}

}  // namespace testutil
