// CPlayForm: the player pane (form 105): where, on which channel, when and how
// long a recording was made and what kind of call it was; "Старт"/"Пауза",
// "Стоп", "<-" and "->" (30 s), the position slider with its three times, and
// "Конвертация" (save as WAV with a description). The logic is CPlayerCore.
#pragma once
#include <QWidget>
#include <memory>

#include "platform/qt/Wnd.h"
#include "viewer/PlayerCore.h"
#include "viewer/UsbDoc.h"

class QLabel;
class QPushButton;

namespace viewer {

class CMySlider;

class CPlayForm : public QWidget, public CWndBase, public IUsbView {
    Q_OBJECT
public:
    CPlayForm(CUsbDoc* doc, CPlayPukSound* reader, CPlaySound* player, QWidget* parent = nullptr);
    ~CPlayForm() override;

    void OnInitialUpdate();
    void OnUpdate(IUsbView* sender, int hint) override;

    void LoadRecord();
    void OnStart();
    void OnStop();
    void OnBack() { m_core.Back(); }
    void OnForward() { m_core.Forward(); }
    void OnConvert();
    void UpdatePosition();
    void OnReleasedCaptureSlider();
    void OnPlayEnd() { OnStop(); }

    CPlayerCore& Core() { return m_core; }
    CMySlider* Slider() const { return m_slider; }
    QLabel* Label(int id) const;
    QPushButton* Button(int id) const;

protected:
    void OnTimer(UINT id) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowState();

    CUsbDoc* m_pDoc;
    CPlayerCore m_core;
    CMySlider* m_slider = nullptr;
};

}  // namespace viewer
