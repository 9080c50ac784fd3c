// Recording files of a line: arming, the sample buffer, the file writes and
// the finished recording handed on to the register.
//
// Order of the writes: the header (as it stands) is written when the file is
// created, the samples follow buffer by buffer, and the header is written again
// with its duration, number and closed mark when the recording ends. A file
// left by a crash therefore has a valid header with duration 0, no number and
// no closed mark, and all the samples of its full buffers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "engine/CallResult.h"
#include "engine/EngineApp.h"
#include "engine/LineFiles.h"
#include "engine/PhoneLine.h"
#include "platform/Clock.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"
#include "platform/FileSys.h"
#include "platform/PathResolver.h"
#include "platform/Settings.h"
#include "platform/Text.h"

namespace {
constexpr const char* kZvukFolder = "ZVUK";
constexpr const char* kPartSuffix = ".part";

// "HHMMSS" + the line number ("%02d") + ".puk".
std::string CallRecordName(std::time_t t, int line) {
    return Clock::Format("%H%M%S", t) + txt::Format("%02d", line) + ".puk";
}
}  // namespace

bool CPhoneLine::StartCallRecord(int callType, const std::string& recordingsFolder) {
    if (m_bRecording) return false;
    const std::time_t now = Clock::Now();
    const std::string day = Clock::Format("%Y%m%d", now);
    const std::string dayFolder = path::Resolve(recordingsFolder + day);
    fsys::CreateDirectory(dayFolder);
    const std::string name = CallRecordName(now, m_nLineNumber);
    return ArmRecording(callType, now, dayFolder + "/" + name, day + "\\" + name, false);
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
    const std::string folder = path::Resolve(job + "\\" + kZvukFolder);
    fsys::CreateDirectory(folder);
    const std::time_t now = Clock::Now();
    const std::string name = txt::Format("%06d", cookie) + Clock::Format("%H%M%S", now) + ".puk";
    return ArmRecording(callType, now, folder + "/" + name, std::string(), false);
}

bool CPhoneLine::StartNamedRecord(int callType, const std::string& name) {
    if (m_bRecording || !path::IsSafeName(name)) return false;
    fsys::CreateDirectory(path::Resolve(g_strRootDir + kZvukFolder));
    return ArmRecording(callType, Clock::Now(), NamedRecordingPath(name), std::string(), true);
}

bool CPhoneLine::ArmRecording(int callType, std::time_t now, const std::string& fullPath,
                              const std::string& relPath, bool replace) {
    if (!m_pRecBuffer) m_pRecBuffer.reset(new uint8_t[kRecordBufferBytes]);
    FillHeader(m_Header, now);
    m_nStartTick = Clock::TickCount();
    m_Header.callType = static_cast<uint8_t>(callType);
    m_Header.noAutoDel = m_Config.noAutoDel ? 1 : 0;
    m_strFullPath = fullPath;
    m_strRelPath = relPath;
    m_strWritePath.clear();
    m_bRecReplace = replace;
    m_bRecWriteFailed = false;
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
    // A file that cannot be created loses this buffer; the next full buffer tries again.
    if (m_nRecFd < 0 && !OpenRecordFile()) return;
    WriteRecordBytes(m_pRecBuffer.get(), kRecordBufferBytes);
}

bool CPhoneLine::OpenRecordFile() {
    if (m_bRecReplace) {
        // Written aside and put in place at the end, so that a reader of the old
        // file never sees a half-written one.
        m_strWritePath = m_strFullPath + kPartSuffix;
        m_nRecFd = CreateReplacingFile(m_strWritePath);
    } else {
        m_nRecFd = CreateRecordingFile(m_strFullPath, m_strRelPath);
        m_strWritePath = m_strFullPath;
    }
    if (m_nRecFd < 0) {
        if (!m_bRecWriteFailed)
            WriteAppLog(txt::Format("Линия %d: не удаётся создать файл записи %s", m_nLineNumber,
                                    m_strFullPath.c_str()));
        m_bRecWriteFailed = true;
        return false;
    }
    WriteRecordBytes(&m_Header, sizeof m_Header);
    return true;
}

void CPhoneLine::WriteRecordBytes(const void* data, size_t n) {
    if (WriteAll(m_nRecFd, data, n) || m_bRecWriteFailed) return;
    m_bRecWriteFailed = true;
    WriteAppLog(txt::Format("Линия %d: ошибка записи в файл %s", m_nLineNumber, m_strWritePath.c_str()));
}

void CPhoneLine::FinishRecording() {
    if (m_nRecFd >= 0) {
        WriteRecordBytes(m_pRecBuffer.get(), static_cast<size_t>(m_nRecFill));
    } else if (m_nRecFill >= m_Config.minBytes && OpenRecordFile()) {
        WriteRecordBytes(m_pRecBuffer.get(), static_cast<size_t>(m_nRecFill));
    }
    // A recording shorter than the minimum leaves no file and no register row.

    m_bStopRequest = false;
    m_Header.closedMark = static_cast<uint8_t>(kPukClosedMark);
    m_Header.SetNumber(txt::Left(m_strText, kMaxNumberChars));
    m_Header.duration = static_cast<int32_t>((Clock::TickCount() - m_nStartTick) / 1000);
    if (m_nType == LINE_TYPE_MIC &&
        (m_Header.callType == CALL_TYPE_OPERATOR || m_Header.callType == CALL_TYPE_LEVEL))
        m_Header.callType = CALL_TYPE_MIC;

    if (m_nRecFd >= 0) {
        if (!WriteAll(m_nRecFd, &m_Header, sizeof m_Header, 0) && !m_bRecWriteFailed)
            WriteAppLog(txt::Format("Линия %d: ошибка записи в файл %s", m_nLineNumber, m_strWritePath.c_str()));
        ::close(m_nRecFd);
        m_nRecFd = -1;
        if (m_bRecReplace && std::rename(m_strWritePath.c_str(), m_strFullPath.c_str()) != 0)
            WriteAppLog(txt::Format("Линия %d: не удаётся заменить файл %s", m_nLineNumber, m_strFullPath.c_str()));
        if (!m_strRelPath.empty()) {
            CBaseRec rec;
            rec.startTime = m_Header.startTime;
            rec.endTime = static_cast<int32_t>(Clock::Now());
            rec.channelName = txt::Left(m_Config.name, CBaseRec::kNameChars);
            rec.siteName = m_Header.SiteName();
            rec.lineNumber = static_cast<uint8_t>(m_nLineNumber & 0xFF);
            rec.callType = m_Header.callType;
            rec.noAutoDel = m_Header.noAutoDel;
            rec.duration = m_Header.duration;
            rec.number = m_strText;
            rec.fileName = m_strRelPath;
            QueueRecord(std::move(rec));
        }
    }

    m_bRecording = false;
    m_Packer.Reset();
    m_nRecFill = 0;
    m_Dtmf.Reset();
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
    const std::string dayFolder = path::Resolve(g_strZvukDir + day);
    fsys::CreateDirectory(dayFolder);
    std::string fullPath = dayFolder + "/" + CallRecordName(now, m_nLineNumber);
    std::string notRegistered;  // a missed call's row has no file name

    PukHeader h;
    FillHeader(h, now);
    h.callType = CALL_TYPE_MISSED;
    h.noAutoDel = m_Config.noAutoDel ? 1 : 0;
    h.duration = static_cast<int32_t>(now - m_tRingStart);
    const int fd = CreateRecordingFile(fullPath, notRegistered);
    if (fd >= 0) {
        if (!WriteAll(fd, &h, sizeof h))
            WriteAppLog(txt::Format("Линия %d: ошибка записи в файл %s", m_nLineNumber, fullPath.c_str()));
        ::close(fd);
    }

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
    QueueRecord(std::move(rec));
}

void CPhoneLine::QueueRecord(CBaseRec rec) { App().m_arrBaseRec.Push(std::move(rec)); }
