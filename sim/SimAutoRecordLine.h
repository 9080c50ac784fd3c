// A stand-in for the telephone line that records the contact unit's message:
// it notes every start and stop. By default a stop is taken at once; with
// HoldStops the line goes on "recording" until TakeStop, as a real line does
// until its next sample comes. A recording that ends leaves its file, as a
// real line leaves a message long enough to keep (LeaveFiles(false): none, as
// after a message shorter than the minimum).
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "engine/serial/AutoRecordLine.h"

class CSimAutoRecordLine : public IAutoRecordLine {
public:
    bool StartNamedRecord(int callType, const std::string& name) override;
    void StopRecord() override;
    bool IsRecording() const override;

    void HoldStops(bool hold);
    void LeaveFiles(bool leave);
    // Takes a held stop: the recording ends now.
    void TakeStop();
    // "start <type> <name>", "stop", "start refused" in the order they came.
    std::vector<std::string> Events() const;
    int Starts() const;
    int Stops() const;

private:
    // The recording ends now (the lock held).
    void End();

    mutable std::mutex m_mutex;
    bool m_recording = false;
    bool m_stopPending = false;
    bool m_hold = false;
    bool m_leave = true;
    std::string m_name;
    std::vector<std::string> m_events;
};
