/*
 * Runs one listening session on one phone line. Open empties the shared listening queue, names the
 * line in g_SpyLine, looks the line up and opens an 8-bit mono output. Each Tick refreshes the
 * voltage text once per kVoltageTicks and plays one queued block. The test setters change the
 * line's fields through OnLine, which holds the line's mutex and then sets its event. Close ends
 * the tests, closes the output and empties the queue again.
 */
#include "shell/spy/LineSpy.h"

#include <cstring>
#include <mutex>

#include "engine/EngineApp.h"
#include "engine/lines/PhoneLine.h"
#include "platform/Sync.h"
#include "platform/Text.h"

// The order matches the keypad table in DtmfFrequencies and the dialog's combo indexes.
const char* const CLineSpy::kDtmfSymbols = "0123456789ABCD*#";

namespace {

// Runs `f` on the line under its lock and wakes its writer.
template <class F>
void OnLine(CPhoneLine* line, F f) {
    // No line was found for the number, so nothing is changed and no event is set.
    if (!line) return;
    {
        std::lock_guard<std::mutex> lock(line->Mutex());
        f(*line);
    }
    // The event is set after the lock is released, so the woken writer finds the lock free.
    if (CEvent* e = line->LinesEvent()) e->Set();
}

}  // namespace

CLineSpy::CLineSpy(CEngineApp& app, ISoundDevice* device) : m_app(app), m_pDevice(device) {}

CLineSpy::~CLineSpy() { Close(); }

std::string CLineSpy::VoltageText(int average) {
    // With a decimal point under every locale of the machine ("%5.1f" would write its comma).
    const std::string volts = txt::FormatFixed(average * 0.8, 1);
    // Left padding to width 5 gives the "%5.1f" layout. Average 60 gives "48.0" (4 characters),
    // which is padded with one space.
    return "напряжение линии = " + std::string(volts.size() < 5 ? 5 - volts.size() : 0, ' ') + volts + " В";
}

void CLineSpy::DtmfFrequencies(int index, int& row, int& column) {
    static const int rows[4] = {697, 770, 852, 941};
    static const int cols[4] = {1209, 1336, 1477, 1633};
    // Keypad positions of "0123456789ABCD*#".
    static const int pos[16][2] = {{3, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0},
                                   {2, 1}, {2, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 0}, {3, 2}};
    // An out-of-range index is treated as '0', which gives 941 and 1336. Index 10 ('A') maps to
    // {0,3}, which gives 697 and 1633.
    if (index < 0 || index > 15) index = 0;
    row = rows[pos[index][0]];
    column = cols[pos[index][1]];
}

bool CLineSpy::Open(int line, std::string* error) {
    COnePlay block;
    // Blocks queued before this call are thrown away, so playback starts with what arrives for the
    // new line.
    while (m_app.m_arrOnePlay.Pop(block)) {
    }
    m_nLine = line;
    g_SpyLine = line;
    m_pLine = m_app.FindLine(line);
    // This makes the first Tick show the voltage at once.
    m_nTicks = kVoltageTicks - 1;
    // A repeated Open keeps the output it already has and does not touch the device.
    if (m_pOut) return true;
    ISoundDevice* device = m_pDevice ? m_pDevice : GetSoundDevice();
    // With 8-bit mono each sample is one byte, which is why PlayNextBlock copies count bytes.
    WaveFormat format = WaveFormat::PcmMono(kOutputRate, 8);
    std::unique_ptr<ISoundOut> out;
    // A played block is given back here; its samples go with it.
    SoundResult r = device ? device->OpenOutput(format, [](WaveBlock* b) { FreeWaveBlock(b); }, out)
                           : SoundResult{SOUND_ERR_NO_DEVICE, "no sound device"};
    if (!r.Ok()) {
        if (error) *error = txt::Format("WAVEOUT:%x:%s", r.code, r.text.c_str());
        return false;
    }
    m_pOut = std::move(out);
    return true;
}

void CLineSpy::Tick() {
    // After Open, m_nTicks is 49, so the first tick reaches 50, shows the text and restarts at 0.
    // The next text comes 50 ticks later.
    if (++m_nTicks >= kVoltageTicks) {
        m_nTicks = 0;
        m_strVoltage = VoltageText(m_nVoltage);
    }
    PlayNextBlock();
}

void CLineSpy::PlayNextBlock() {
    COnePlay block;
    if (!m_app.m_arrOnePlay.Pop(block)) return;
    // This is an integer running average in which each block counts half. From 0, levels 100 and
    // 100 give 50 and then 75. It is updated before the output check.
    m_nVoltage = (m_nVoltage + block.level) / 2;
    // Without an output the block is dropped (the voltage display still works).
    if (!m_pOut) return;
    // A count outside 1..kOnePlaySamples becomes 0, and that block is dropped.
    const uint32_t count = static_cast<uint32_t>(block.count > 0 && block.count <= kOnePlaySamples ? block.count : 0);
    if (count == 0) return;
    WaveBlock* wave = NewWaveBlock(count);
    std::memcpy(wave->data, block.data, count);
    // A written block is freed by the done callback; one the output refused is freed here instead.
    if (!m_pOut->Write(wave).Ok()) FreeWaveBlock(wave);
}

void CLineSpy::CloseOutput() {
    if (!m_pOut) return;
    m_pOut->Reset();
    m_pOut->Close();
    // Clearing the pointer makes OutputOpen false and lets a later Open open a new output.
    m_pOut.reset();
}

void CLineSpy::EndLineTests() {
    // With no line found, only the flags below are cleared.
    OnLine(m_pLine, [](CPhoneLine& l) {
        l.m_bOutputActive = false;
        l.m_bTone500 = false;
        l.m_bDtmfGenerator = false;
        l.m_bDialled = true;
        l.m_bForcePulse = false;
        l.m_nPulsesLeft = 0;
    });
    m_bSeize = m_bTone500 = m_bDtmf = m_bPulses = false;
}

void CLineSpy::StopListening() {
    // g_SpyLine is cleared only while it still names this line.
    if (g_SpyLine == m_nLine) g_SpyLine = 0;
    EndLineTests();
}

void CLineSpy::Close() {
    // m_nLine 0 means Open never ran, so there is no line whose tests need ending.
    if (m_nLine != 0) StopListening();
    CloseOutput();
    // Blocks that came after the end are not played by anyone.
    COnePlay block;
    while (m_app.m_arrOnePlay.Pop(block)) {
    }
}

void CLineSpy::SetSeize(bool on) {
    m_bSeize = on;
    OnLine(m_pLine, [on](CPhoneLine& l) { l.m_bOutputActive = on; });
}

void CLineSpy::SetTone500(bool on) {
    m_bTone500 = on;
    OnLine(m_pLine, [on](CPhoneLine& l) { l.m_bTone500 = on; });
}

void CLineSpy::SetDtmf(bool on, int symbolIndex) {
    m_bDtmf = on;
    const char symbol = kDtmfSymbols[symbolIndex >= 0 && symbolIndex < 16 ? symbolIndex : 0];
    OnLine(m_pLine, [on, symbol](CPhoneLine& l) {
        // The digit is set before the generator starts, so it starts on the chosen symbol; turning
        // it off keeps the digit.
        if (on) l.SetDtmfDigit(symbol);
        l.m_bDtmfGenerator = on;
    });
}

void CLineSpy::SendDigit(int symbolIndex) {
    const char symbol = kDtmfSymbols[symbolIndex >= 0 && symbolIndex < 16 ? symbolIndex : 0];
    OnLine(m_pLine, [symbol](CPhoneLine& l) {
        l.SetDtmfDigit(symbol);
        l.m_nPulseBreak = 20;  // output frames of tone
        l.m_bDialled = false;
    });
}

void CLineSpy::SetPulses(bool on) {
    m_bPulses = on;
    OnLine(m_pLine, [on](CPhoneLine& l) {
        l.m_nDialPause = 40;
        l.m_nPulseBreak = 0;
        // Turning pulses off leaves the same values as EndLineTests: no pulses left, not forced,
        // dialled.
        l.m_nPulsesLeft = on ? -1 : 0;
        l.m_bForcePulse = on;
        l.m_bDialled = !on;
    });
}

void CLineSpy::StartWarning() {
    OnLine(m_pLine, [](CPhoneLine& l) { l.StartWarningNow(10); });
}

bool CLineSpy::Siren() {
    if (!m_pLine) return false;
    bool sent = false;
    OnLine(m_pLine, [&sent](CPhoneLine& l) {
        // Without siren control nothing is sent and the result stays false. The command carries
        // the first siren number as decimal text.
        if (!l.Config().sirenControl) return;
        sent = l.SirenCommand(10, 3, std::to_string(l.Config().sirenNumbers[0]));
    });
    return sent;
}

void CLineSpy::ChangeLine(int line) {
    // The tests end on the old line while m_pLine still points at it. The queue and the output are
    // left as they are.
    EndLineTests();
    m_nLine = line;
    g_SpyLine = line;
    m_pLine = m_app.FindLine(line);
}
