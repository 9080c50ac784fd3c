// The two declarations of the register and its eight tags.
#include "shell/tables/FoxTblSpeak.h"

#include <algorithm>

#include "engine/lines/BaseRec.h"
#include "platform/Text.h"

// The macro builds the field declaration text of `speak`, pasting WIDE as a string literal into
// the widths of `place` and `channame`. The two declarations therefore differ only in those two
// widths.
#define LR_SPEAK_FIELDS(WIDE)                                                                              \
    "noautodel:L:1:0,channel:N:3:0,filename:C:50:0,timestart:T:8:0,timeend:T:8:0,dlit:N:5:0,number:C:64:0," \
    "place:C:" WIDE ":0,speektype:N:2:0,channame:C:" WIDE ":0,prinudit:L:1:0,comment:C:200:0,tavel1:L:1:0,"  \
    "tavel2:L:1:0,mirelt:C:30:0,user:C:10:0,usernum:N:4:0,tavel3:N:6:0"

// kSpeakStru makes place and channame 100 characters wide and kSpeakStruViewer makes them 30;
// every other field is the same.
const char* const kSpeakStru = LR_SPEAK_FIELDS("100");
const char* const kSpeakStruViewer = LR_SPEAK_FIELDS("30");

CFoxTblSpeak::CFoxTblSpeak(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

bool CFoxTblSpeak::CreateTags() {
    // The tags are built in this order, and && stops at the first that fails, so the tags after it
    // are not built. "Autodel" indexes channel only for rows whose noautodel is false. "Number"
    // passes an empty filter, false and a key length of 30.
    return m_tagAutodel.Index("channel", ".NOT. noautodel") && m_tagChanname.Index("channame") &&
           m_tagChannel.Index("channel") && m_tagNumber.Index("NUMBER", "", false, 30) && m_tagPlace.Index("place") &&
           m_tagProdolg.Index("dlit") && m_tagSpektype.Index("speektype") && m_tagTimestart.Index("timestart");
}

FoxWidenOutcome CFoxTblSpeak::WidenLineNumbers(const std::string& path) {
    // Only `channel` is widened, to kLineNumberDigits; the other fields keep their widths.
    return FoxWidenFields(path, {{"channel", kLineNumberDigits}});
}

bool CFoxTblSpeak::HoldsLine(int line) {
    return m_Channel.Holds(line);
}

bool CFoxTblSpeak::SameRecording(const CBaseRec& row, const CBaseRec& rec) {
    if (row.startTime != rec.startTime) return false;
    if (!rec.fileName.empty()) return row.fileName == rec.fileName;
    return row.fileName.empty() && row.lineNumber == rec.lineNumber && row.callType == rec.callType;
}

namespace {
// What HasRecording compares of the current record.
CBaseRec RecordingKey(CFoxTblSpeak& t) {
    CBaseRec row;
    row.startTime = static_cast<int32_t>(t.m_Timestart.GetLng());
    // The name is trimmed so it compares with rec.fileName without the blanks read from the field;
    // line and call type are narrowed to uint8_t as CBaseRec holds them.
    row.fileName = txt::Trim(t.m_Filename.GetString());
    row.lineNumber = static_cast<uint8_t>(t.m_Channel.GetLng());
    row.callType = static_cast<uint8_t>(t.m_Speektype.GetLng());
    return row;
}
}  // namespace

bool CFoxTblSpeak::HasRecording(const CBaseRec& rec) {
    if (!EnsureOpen("HasRecording")) return false;
    const long start = static_cast<long>(rec.startTime);
    // With the Timestart tag, the search seeks the first key at or after start and walks forward
    // in key order. The first record with a later start ends the search with false. Without the
    // tag, every record is scanned from the first.
    if (m_tagTimestart.Exists()) {
        for (bool on = m_tagTimestart.Seek(">=", start) != 0; on && !m_tagTimestart.Eof(); on = m_tagTimestart.Next()) {
            if (m_Timestart.GetLng() != start) return false;
            if (SameRecording(RecordingKey(*this), rec)) return true;
        }
        return false;
    }
    for (bool on = Rewind(); on && !Eof(); on = Next())
        if (SameRecording(RecordingKey(*this), rec)) return true;
    return false;
}

std::vector<CBaseRec> CFoxTblSpeak::LastRecordings(long count) {
    std::vector<CBaseRec> rows;
    if (!EnsureOpen("LastRecordings")) return rows;
    const long last = RecCount();
    // The window starts at max(1, last - count + 1): with last 10 and count 3 it reads records 8,
    // 9 and 10, and with count 20 it starts at 1. Deleted records still take a place in the
    // window, so fewer than count rows may come back; a failed Goto ends the read.
    for (long r = std::max(1L, last - count + 1); r <= last; ++r) {
        if (!Goto(r)) break;
        if (!Deleted()) rows.push_back(RecordingKey(*this));
    }
    return rows;
}

bool CFoxTblSpeak::AppendRecording(const CBaseRec& rec) {
    // A line number the register's `channel` cannot hold is never stored as 0.
    if (!EnsureOpen("AppendRecording") || !HoldsLine(rec.lineNumber)) return false;
    // Blank starts the new record; every field not set below stays blank.
    if (!Blank()) return false;
    m_Timestart = static_cast<long>(rec.startTime);
    m_Channame = rec.channelName;
    m_Filename = rec.fileName;
    m_Place = rec.siteName;
    m_Channel = static_cast<int>(rec.lineNumber);
    m_Speektype = static_cast<int>(rec.callType);
    m_Noautodel = rec.noAutoDel != 0;
    m_Timeend = static_cast<long>(rec.endTime);
    std::string number = txt::Trim(rec.number);
    // The number is trimmed and then cut when the field reports a positive width; for example,
    // width 64 keeps the first 64 characters.
    if (const int width = m_Number.Width(); width > 0) number = txt::Left(number, width);
    m_Number = number;
    m_Dlit = rec.duration;
    if (Append()) return true;
    // On a failed Append the pending record is cancelled, so nothing is added.
    Cancel();
    return false;
}
