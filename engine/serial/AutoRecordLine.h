// What the contact-unit thread needs of the telephone line that records the
// spoken notification message (the fourth line of the first recorder). The phone
// line implements it; tests use a stand-in. Calls come from the contact-unit
// thread while the device's splitter thread feeds the line its samples, so an
// implementation guards its recording state.
#pragma once
#include <string>

class IAutoRecordLine {
public:
    virtual ~IAutoRecordLine() = default;
    // Arms an unregistered recording of the given call type into the file
    // `name` + ".puk" of the data root's "ZVUK" folder. False (and nothing armed)
    // while a recording of the line is still in progress.
    virtual bool StartNamedRecord(int callType, const std::string& name) = 0;
    // Asks the line to end the recording in progress (taken at its next sample).
    virtual void StopRecord() = 0;
    // Whether a recording is armed or in progress (a stop not yet taken included),
    // or its file is not yet complete in its place.
    virtual bool IsRecording() const = 0;
};
