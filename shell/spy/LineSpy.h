// The line test "Работа с линией" without its window: listening to one line
// through the sound card (the splitter puts that line's blocks into the
// listening queue while g_SpyLine names it; each tick plays the oldest block at
// 12100 samples a second), the line-voltage text, and the test signals driven
// onto the line (off-hook hold, 500 Hz, DTMF, dial pulses, recording warning,
// siren command). The widget (DlgSpy.h) calls Tick every timer tick.
//
// The line's test fields are changed under the line's lock. Blocks written to
// the output are freed by the device's done notice; Close resets and closes
// the output, so nothing is left open once the dialog goes.
#pragma once
#include <memory>
#include <string>

#include "engine/sound/SoundDevice.h"

class CEngineApp;
class CPhoneLine;

class CLineSpy {
public:
    static constexpr uint32_t kOutputRate = 12100;
    static constexpr int kVoltageTicks = 50;
    static const char* const kDtmfSymbols;  // "0123456789ABCD*#"

    // `device` null: the installed sound device.
    explicit CLineSpy(CEngineApp& app, ISoundDevice* device = nullptr);
    ~CLineSpy();
    CLineSpy(const CLineSpy&) = delete;
    CLineSpy& operator=(const CLineSpy&) = delete;

    // "Шпион": empties the listening queue and listens to `line` (1..32).
    // Opens the output; false (the message in `error`, "WAVEOUT:%x:%s") when it does not open.
    bool Open(int line, std::string* error = nullptr);
    // One timer tick: the voltage text every 50 ticks (the first at once), the oldest block played.
    void Tick();
    // Closing: listening ends and the line's tests end; the output is closed.
    void Close();
    void StopListening();

    int Line() const { return m_nLine; }
    CPhoneLine* PhoneLine() const { return m_pLine; }
    bool OutputOpen() const { return m_pOut != nullptr; }
    const std::string& VoltageText() const { return m_strVoltage; }
    int VoltageAverage() const { return m_nVoltage; }
    // "напряжение линии = %5.1f В" of an average.
    static std::string VoltageText(int average);
    // The row and column frequencies of a symbol index (0..15).
    static void DtmfFrequencies(int index, int& row, int& column);

    // Test controls.
    void SetSeize(bool on);
    void SetTone500(bool on);
    void SetDtmf(bool on, int symbolIndex);
    void SendDigit(int symbolIndex);
    void SetPulses(bool on);
    void StartWarning();
    // False when the line has no siren control (nothing sent).
    bool Siren();
    // Another line: the old line's tests end; the new line is listened to.
    void ChangeLine(int line);

    // State of the checks (cleared when the line changes or the dialog closes).
    bool m_bSeize = false, m_bTone500 = false, m_bDtmf = false, m_bPulses = false;

private:
    void EndLineTests();
    void PlayNextBlock();
    void CloseOutput();

    CEngineApp& m_app;
    ISoundDevice* m_pDevice;
    std::unique_ptr<ISoundOut> m_pOut;
    CPhoneLine* m_pLine = nullptr;
    int m_nLine = 0;
    int m_nTicks = kVoltageTicks - 1;  // so the first tick shows the voltage
    int m_nVoltage = 0;
    std::string m_strVoltage;
};
