// One finished recording on its way to the register: a line appends it to the
// finished-recording queue (CLineHost::FinishedRecords) and the registration
// window's timer turns it into a `speak` row.
#pragma once
#include <cstdint>
#include <string>

// Line numbers run from 1 to 128 (32 recorders of four lines); the tables keep
// them in number fields of three digits.
constexpr int kMaxLineNumber = 128;
constexpr int kLineNumberDigits = 3;

struct CBaseRec {
    static constexpr int kNameChars = 99;      // channel and site names keep at most 99 characters
    static constexpr int kFileNameChars = 49;  // the relative file name at most 49

    int32_t startTime = 0;     // seconds since 1970 (a missed call: when the ringing began)
    int32_t endTime = 0;       // when the recording was finished
    std::string channelName;   // `lines`.`name` of the line
    std::string siteName;      // the recorder site name
    uint8_t lineNumber = 0;    // 1..128
    uint8_t callType = 0;      // CALL_TYPE_*
    uint8_t noAutoDel = 0;     // 1: exempt from automatic deletion
    int duration = 0;          // whole seconds
    std::string number;        // the whole line text at the end
    std::string fileName;      // relative to "zvuk\" ("20240315\10203001.puk"); empty for a missed call
};
