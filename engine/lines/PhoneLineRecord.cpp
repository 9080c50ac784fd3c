// Recording files of a line: arming, the sample buffer, the file writes and
// the finished recording handed on to the register.
//
// Order of the writes: the header (as it stands) is written when the file is
// created, the samples follow buffer by buffer, and the header is written again
// with its duration, number and closed mark when the recording ends. A file
// left by a crash therefore has a valid header with duration 0, no number and
// no closed mark, and all the samples of its full buffers.
//
// The line itself never touches the disk here: it hands its full buffers and
// its finished recordings to the application's recording writer
// (CRecordFileWriter), which does the writes in this order on its own thread.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "engine/calls/CallResult.h"
#include "engine/lines/LineFiles.h"
#include "engine/lines/PhoneLine.h"
#include "engine/lines/PlayFileStore.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"

static_assert(CRecordFileWriter::kBufferBytes == CPhoneLine::kRecordBufferBytes,
              "the recording writer's buffers are the lines' recording buffers");

namespace {
constexpr const char* kZvukFolder = "ZVUK";

// "HHMMSS" + the line number ("%02d") + ".puk".
std::string CallRecordName(std::time_t t, int line) {
    return Clock::Format("%H%M%S", t) + txt::Format("%02d", line) + ".puk";
}
}  // namespace

bool CPhoneLine::StartCallRecord(int callType, const std::string& recordingsFolder) {
    if (m_bRecording) return false;
    const std::time_t now = Clock::Now();
    const std::string day = Clock::Format("%Y%m%d", now);
    const std::string name = CallRecordName(now, m_nLineNumber);
    return ArmRecording(callType, now, {recordingsFolder + day, name, day + "\\" + name, false, m_nLineNumber});
}

bool CPhoneLine::StartOperatorRecord() {
    if (!StartCallRecord(CALL_TYPE_OPERATOR, g_strZvukDir)) return false;
    m_nStatus = LINE_STATUS_OPERATOR_RECORD;
    return true;
}

bool CPhoneLine::StartOpovRecord(int callType, int cookie) {
    if (m_bRecording) return false;
    const std::string job = App().JobFolder();
    if (job.empty()) return false;
    const std::time_t now = Clock::Now();
    const std::string name = txt::Format("%06d", cookie) + Clock::Format("%H%M%S", now) + ".puk";
    return ArmRecording(callType, now, {job + "\\" + kZvukFolder, name, std::string(), false, m_nLineNumber});
}

bool CPhoneLine::StartNamedRecord(int callType, const std::string& name) {
    if (m_bRecording || !path::IsSafeName(name)) return false;
    return ArmRecording(callType, Clock::Now(),
                        {g_strRootDir + kZvukFolder, name + ".puk", std::string(), true, m_nLineNumber});
}

bool CPhoneLine::ArmRecording(int callType, std::time_t now, RecordFileTarget target) {
    // The folder is resolved and made, and the file created, by the recording writer, never under the line's lock.
    if (!m_pRecBuffer) m_pRecBuffer = App().RecordWriter().TakeBuffer();
    FillHeader(m_Header, now);
    m_nStartTick = Clock::TickCount();
    m_Header.callType = static_cast<uint8_t>(callType);
    m_Header.noAutoDel = m_Config.noAutoDel ? 1 : 0;
    m_strRelPath = target.relPath;
    m_pRecFile = App().RecordWriter().NewFile(std::move(target));
    m_nRecFill = 0;
    m_Packer.Reset();
    m_bStopRequest = false;
    m_bRecording = true;
    m_nLevelHold = LevelHoldSamples();  // a recording on a level line ends after this much silence
    return true;
}

void CPhoneLine::FillHeader(PukHeader& h, std::time_t now) {
    h = PukHeader::MakeNew();
    h.startTime = static_cast<int32_t>(now);
    h.duration = 0;
    h.SetSiteName(GetSiteName());
    h.SetChannelName(m_Config.name);
    h.line = static_cast<uint8_t>(m_nLineNumber & 0xFF);
    h.reserved217 = 0;
}

void CPhoneLine::RecordSample(uint8_t high, uint8_t low) {
    m_nRecFill += m_Packer.Put(high, low, m_pRecBuffer.get() + m_nRecFill);
    if (m_nRecFill == kRecordBufferBytes) {
        m_nRecFill = 0;
        FlushRecordBuffer();
    }
    if (m_bStopRequest) FinishRecording();
}

void CPhoneLine::FlushRecordBuffer() {
    // The full buffer goes to the writer (which creates the file with the header
    // as it stands now); the line goes on in another one.
    CRecordFileWriter& writer = App().RecordWriter();
    writer.WriteSamples(m_pRecFile, m_Header, std::move(m_pRecBuffer), kRecordBufferBytes);
    m_pRecBuffer = writer.TakeBuffer();
}

void CPhoneLine::FinishRecording() {
    const PukHeader header = m_Header;  // as it stands: written first when the file is created only now
    m_bStopRequest = false;
    m_Header.closedMark = static_cast<uint8_t>(kPukClosedMark);
    m_Header.SetNumber(txt::Left(m_strText, kMaxNumberChars));
    m_Header.duration = static_cast<int32_t>((Clock::TickCount() - m_nStartTick) / 1000);
    if (m_nType == LINE_TYPE_MIC &&
        (m_Header.callType == CALL_TYPE_OPERATOR || m_Header.callType == CALL_TYPE_LEVEL))
        m_Header.callType = CALL_TYPE_MIC;

    // The writer finishes the file and hands the row on once the file is complete;
    // a recording shorter than the minimum leaves no file and no register row.
    CBaseRec rec;
    const bool registered = !m_strRelPath.empty();
    if (registered) {
        rec.startTime = m_Header.startTime;
        rec.endTime = static_cast<int32_t>(Clock::Now());
        rec.channelName = txt::Left(m_Config.name, CBaseRec::kNameChars);
        rec.siteName = m_Header.SiteName();
        rec.lineNumber = static_cast<uint8_t>(m_nLineNumber & 0xFF);
        rec.callType = m_Header.callType;
        rec.noAutoDel = m_Header.noAutoDel;
        rec.duration = m_Header.duration;
        rec.number = m_strText;
    }
    App().RecordWriter().Finish(m_pRecFile, header, m_Header, std::move(m_pRecBuffer),
                                static_cast<size_t>(m_nRecFill), m_Config.minBytes, registered ? &rec : nullptr,
                                &App().FinishedRecords());
    m_pLastRecFile = std::move(m_pRecFile);

    m_bRecording = false;
    m_Packer.Reset();
    m_nRecFill = 0;
    m_Dtmf.Reset();
}

bool CPhoneLine::IsFileBeingWritten() const {
    return m_bRecording || (m_pLastRecFile && !m_pLastRecFile->IsDone());
}

void CPhoneLine::StopRecord() {
    RequestRecordStop();
    m_nStatus = LINE_STATUS_IDLE;
    m_bOutputActive = false;
    if (m_bNotifyCall || m_bClosingPrompt) {
        // A notification call stopped so ends here: nothing of it goes on, and its
        // caller gets the one result it waits for, which queues the call again.
        if (m_bNotifyCall && m_hResultWnd != 0 && m_nCookie != 0)
            PostMessage(m_hResultWnd, WM_CALL_RESULT, static_cast<WPARAM>(static_cast<LPARAM>(CALL_RESULT_REQUEUE)),
                        static_cast<LPARAM>(m_nCookie));
        m_bCodeExpected = false;
        m_nPlayPos = 0;
        m_nPlayLen = 0;
        m_bDialled = false;
        m_Kpv.m_bAnswered = 0;
        m_bNotifyCall = false;
        m_bClosingPrompt = false;
        m_hResultWnd = 0;
        m_nCookie = 0;
    }
}

void CPhoneLine::StopRecordingNow() {
    if (!m_bRecording) return;
    m_bStopRequest = true;
    RecordSample(0, 0);
}

void CPhoneLine::RecordMissedCall() {
    const std::time_t now = Clock::Now();
    const std::string day = Clock::Format("%Y%m%d", now);

    PukHeader h;
    FillHeader(h, now);
    h.callType = CALL_TYPE_MISSED;
    h.noAutoDel = m_Config.noAutoDel ? 1 : 0;
    h.duration = static_cast<int32_t>(now - m_tRingStart);

    CBaseRec rec;
    rec.startTime = static_cast<int32_t>(m_tRingStart);
    rec.endTime = static_cast<int32_t>(now);
    rec.channelName = txt::Left(m_Config.name, CBaseRec::kNameChars);
    rec.siteName = h.SiteName();
    rec.lineNumber = h.line;
    rec.callType = CALL_TYPE_MISSED;
    rec.noAutoDel = h.noAutoDel;
    rec.duration = h.duration;
    rec.number = m_strText;
    // The header-only file is written by the recording writer, then the row goes on.
    App().RecordWriter().WriteMissedCall(
        {g_strZvukDir + day, CallRecordName(now, m_nLineNumber), std::string(), false, m_nLineNumber}, h, rec,
        &App().FinishedRecords());
}

void CPhoneLine::QueueRecord(CBaseRec rec) { App().FinishedRecords().Push(std::move(rec)); }
