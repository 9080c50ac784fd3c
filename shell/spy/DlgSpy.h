// The line test dialog "Работа с линией" ("Шпион" of the registration window's
// context menu): modeless, at most one. Its timer plays the listening queue and
// shows the line voltage; its checks and buttons drive the test signals (the
// logic is CLineSpy). Closing it ends the listening and the line's tests and
// closes its sound output; the object stays (hidden) until the next "Шпион".
#pragma once
#include <QDialog>
#include <memory>

#include "platform/qt/Wnd.h"
#include "shell/spy/LineSpy.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class CDlgSpy : public QDialog, public CWndBase {
    Q_OBJECT
public:
    static constexpr UINT kTimerId = 1;
    static constexpr UINT kFirstTickMs = 100;
    static constexpr UINT kTickMs = 10;

    explicit CDlgSpy(ISoundDevice* device = nullptr, QWidget* parent = nullptr);
    ~CDlgSpy() override;

    // Opens the listening for g_MenuLine's line (`line`); shows "WAVEOUT:…" when the output does not open.
    void Start(int line);
    // Closing: g_SpyLine 0, the timer stopped, the line's tests ended, the output closed.
    void StopListening();
    void OnTimer(UINT id) override;
    void done(int result) override;

    CLineSpy& Logic() { return m_spy; }
    QComboBox *m_line, *m_symbol;
    QCheckBox *m_seize, *m_tone500, *m_dtmf, *m_pulses;
    QLabel *m_voltage, *m_freqRow, *m_freqCol;
    QPushButton *m_one, *m_warning, *m_siren;

    // "Шпион": refused for a plain user and while a line is listened to; the
    // previous dialog is destroyed and a new one listens to g_MenuLine.
    static void OnSpy(std::unique_ptr<CDlgSpy>& spy, ISoundDevice* device = nullptr);
    // The menu entry: enabled for full and administrator levels or while listening; checked while listening.
    static bool SpyEnabled();
    static bool SpyChecked();

private:
    void ShowDtmfDigit();
    void ShowChecks();

    CLineSpy m_spy;
};
