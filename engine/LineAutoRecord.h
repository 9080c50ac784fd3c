// The contact unit's recording line (IAutoRecordLine) over the telephone line
// of a given number: each call finds the line object that runs under that
// number now (a restored device has new line objects) and works on it under
// the line's lock, so the contact-unit thread and the device's splitter never
// touch the recording at the same time. Without a running line of that number
// nothing is armed.
#pragma once
#include <string>

#include "engine/serial/AutoRecordLine.h"

class CEngineApp;
class CPhoneLine;

class CLineAutoRecord : public IAutoRecordLine {
public:
    CLineAutoRecord(CEngineApp& app, int lineNumber) : m_App(app), m_nLineNumber(lineNumber) {}

    bool StartNamedRecord(int callType, const std::string& name) override;
    void StopRecord() override;
    bool IsRecording() const override;

private:
    CPhoneLine* Line() const;

    CEngineApp& m_App;
    const int m_nLineNumber;
};
