/*
 * A horizontal slider that sets m_bPressed on a left-button press and then handles the press as
 * usual.
 */
#include "viewer/MySlider.h"

#include <QMouseEvent>

namespace viewer {

CMySlider::CMySlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void CMySlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_bPressed = 1;
    QSlider::mousePressEvent(event);
}

}  // namespace viewer
