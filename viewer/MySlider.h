// CMySlider: the player's position slider (0..10000). A left-button press sets
// m_bPressed before the slider handles it as usual; the player clears it when
// the user lets go, and leaves the slider alone while it is set.
#pragma once
#include <QSlider>

namespace viewer {

class CMySlider : public QSlider {
    Q_OBJECT
public:
    explicit CMySlider(QWidget* parent = nullptr);
    int m_bPressed = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace viewer
