// What the simulated recorder has behind each of its four lines. The device asks
// the line's model for the line's part of every input frame and hands it the
// line's part of every output frame it takes, so a model sees exactly what the
// engine sent (control bytes and samples) and decides what the engine hears.
//
// The telephone-line models (exchange, callers, called parties) implement this
// interface; CRampLineModel is the plain one: a steady line voltage and a known
// sample pattern. Models are called on the simulator's thread, one call at a
// time per device; a model that tests also read must guard its own state.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/devices/UsbFrames.h"

class ISimLineModel {
public:
    virtual ~ISimLineModel() = default;
    // The device builds an input frame: fill the line's 50 samples (10-bit,
    // 0..1023, mid-scale 512) and return its line-voltage byte (127 = 0 V).
    virtual uint8_t OnInput(uint16_t (&samples)[kInSampleGroups]) = 0;
    // The device took an output frame: the line's 63 samples and its control byte.
    virtual void OnOutput(const uint8_t (&samples)[kOutSampleTimes], uint8_t control) = 0;
};

// Line voltage of an idle line on-hook: 60 units of about 0.8 V above zero.
constexpr uint8_t kIdleLineVoltage = 187;

// A steady line voltage and a 10-bit ramp: sample k of the line is (start + k) mod 1024.
class CRampLineModel : public ISimLineModel {
public:
    explicit CRampLineModel(int start = 0, uint8_t voltage = kIdleLineVoltage) : m_nNext(start), m_voltage(voltage) {}
    // The ramp start the simulator gives line 1..4 of a device: 0, 256, 512, 768.
    static int RampStart(int line) { return ((line - 1) * 256) & 1023; }

    uint8_t OnInput(uint16_t (&samples)[kInSampleGroups]) override;
    void OnOutput(const uint8_t (&samples)[kOutSampleTimes], uint8_t control) override {}

    void SetVoltage(uint8_t voltage) { m_voltage = voltage; }
    uint8_t Voltage() const { return m_voltage.load(); }

private:
    int m_nNext;
    std::atomic<uint8_t> m_voltage;
};
