/*
 * Implements what the device threads call on a line: samples in, the immediate end of a recording,
 * the seized flag and playback samples, plus the lock over a device's four lines.
 */
#include "engine/PhoneLine.h"

#include "platform/Sync.h"

CPhoneLine::CPhoneLine(int lineNumber) : m_nLineNumber(lineNumber) {}

CPhoneLine::~CPhoneLine() = default;

void CPhoneLine::OnSample(uint8_t high, uint8_t low) {
    if (m_bRecording) RecordSample(high, low);
}

void CPhoneLine::OnFrame(int voltage, uint8_t raw) {}

void CPhoneLine::RecordSample(uint8_t high, uint8_t low) {
    if (m_bStopRequest) {
        m_bStopRequest = false;
        m_bRecording = false;
    }
}

void CPhoneLine::StopRecordingNow() {
    if (!m_bRecording) return;
    // Passes one zero sample with the stop request set, so the recording ends now instead of at
    // the splitter's next sample.
    m_bStopRequest = true;
    RecordSample(0, 0);
}

void CPhoneLine::SetSeized(bool seized) {
    m_nSeized = seized ? kLineSeized : 0;
    if (m_pLinesEvent) m_pLinesEvent->Set();
}

bool CPhoneLine::NextPlaySample(uint8_t& sample) {
    if (!m_bAnswered || !m_bOutputActive || m_nPlayPos >= m_nPlayLen || !m_pPlay) return false;
    // While the line collects digits or waits for a result, the playback keeps its place in silence.
    const bool silent = m_nStatus >= LINE_STATUS_COLLECT_NUMBER && m_nStatus <= LINE_STATUS_REQUEST_READY;
    // The position advances in silence too: 50 silent samples taken at position 100 resume
    // playback at 150.
    sample = silent ? 127 : m_pPlay[m_nPlayPos];
    ++m_nPlayPos;
    return true;
}

CLinesLock::CLinesLock(const std::array<CPhoneLine*, 4>& lines) : m_lines(lines) {
    for (CPhoneLine* line : m_lines)
        if (line) line->Mutex().lock();
}

CLinesLock::~CLinesLock() {
    for (auto it = m_lines.rbegin(); it != m_lines.rend(); ++it)
        if (*it) (*it)->Mutex().unlock();
}
