#include "sim/SimAutoRecordLine.h"

#include <fstream>

#include "engine/lines/LineFiles.h"
#include "platform/DataRoot.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Text.h"

// A start during a recording is logged as "start refused" and returns false, so Starts() does not
// count it.
bool CSimAutoRecordLine::StartNamedRecord(int callType, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recording) {
        m_events.push_back("start refused");
        return false;
    }
    m_recording = true;
    m_stopPending = false;
    m_name = name;
    m_events.push_back(txt::Format("start %d %s", callType, name.c_str()));
    return true;
}

void CSimAutoRecordLine::StopRecord() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_recording) return;
    m_events.push_back("stop");
    // While held, the line still reports recording, so a second StopRecord logs another "stop" and
    // just marks the stop pending again.
    if (m_hold)
        m_stopPending = true;
    else
        End();
}

// The caller holds m_mutex. No file is written when LeaveFiles(false) is set or no root folder is
// set. The ZVUK folder is created first so that the stream can open the recording's path.
void CSimAutoRecordLine::End() {
    m_recording = false;
    if (!m_leave || g_strRootDir.empty()) return;
    fsys::CreateDirectory(path::Resolve(g_strRootDir + "ZVUK"));
    std::ofstream(NamedRecordingPath(m_name), std::ios::binary) << "message";
}

void CSimAutoRecordLine::LeaveFiles(bool leave) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_leave = leave;
}

bool CSimAutoRecordLine::IsRecording() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recording;
}

void CSimAutoRecordLine::HoldStops(bool hold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = hold;
}

// Does nothing when no stop is pending, for example with holds off or a stop already taken.
void CSimAutoRecordLine::TakeStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopPending) {
        m_stopPending = false;
        End();
    }
}

std::vector<std::string> CSimAutoRecordLine::Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

int CSimAutoRecordLine::Starts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& e : m_events)
        if (txt::StartsWith(e, "start ") && e != "start refused") ++n;
    return n;
}

int CSimAutoRecordLine::Stops() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& e : m_events)
        if (e == "stop") ++n;
    return n;
}
