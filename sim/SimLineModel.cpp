/*
 * Fills each input frame with the next values of a 10-bit ramp, wrapping at 1024.
 */
#include "sim/SimLineModel.h"

uint8_t CRampLineModel::OnInput(uint16_t (&samples)[kInSampleGroups]) {
    for (uint16_t& s : samples) {
        s = static_cast<uint16_t>(m_nNext & 1023);
        m_nNext = (m_nNext + 1) & 1023;
    }
    return m_voltage.load();
}
