/*
 * Passes the contact unit's recording requests to the telephone line of a fixed number: each call
 * looks that line up again and calls it under the line's own lock.
 */
#include "engine/LineAutoRecord.h"

#include <mutex>

#include "engine/EngineApp.h"
#include "engine/devices/Registrator.h"
#include "engine/lines/PhoneLine.h"

// Searches the device slots in order, skipping empty ones and devices without lines, and returns
// the first line of the number, or nullptr when none has it.
CPhoneLine* CLineAutoRecord::Line() const {
    for (int slot = 0; slot < CEngineApp::kDeviceSlots; ++slot) {
        CRegistrator* device = m_App.Registrator(slot);
        if (!device || !device->HasLines()) continue;
        for (CPhoneLine* line : device->Lines())
            if (line && line->LineNumber() == m_nLineNumber) return line;
    }
    return nullptr;
}

bool CLineAutoRecord::StartNamedRecord(int callType, const std::string& name) {
    CPhoneLine* line = Line();
    if (!line) return false;
    std::lock_guard<std::mutex> lock(line->Mutex());
    return line->StartNamedRecord(callType, name);
}

void CLineAutoRecord::StopRecord() {
    CPhoneLine* line = Line();
    if (!line) return;
    std::lock_guard<std::mutex> lock(line->Mutex());
    line->StopRecord();
}

bool CLineAutoRecord::IsRecording() const {
    CPhoneLine* line = Line();
    if (!line) return false;
    std::lock_guard<std::mutex> lock(line->Mutex());
    // Until the recording writer has put the message's file in place, the message is not done.
    return line->IsFileBeingWritten();
}
