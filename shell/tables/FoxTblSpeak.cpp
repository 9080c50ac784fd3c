// The two declarations of the register and its eight tags.
#include "shell/tables/FoxTblSpeak.h"

#include "engine/lines/BaseRec.h"
#include "platform/Text.h"

#define LR_SPEAK_FIELDS(WIDE)                                                                              \
    "noautodel:L:1:0,channel:N:3:0,filename:C:50:0,timestart:T:8:0,timeend:T:8:0,dlit:N:5:0,number:C:64:0," \
    "place:C:" WIDE ":0,speektype:N:2:0,channame:C:" WIDE ":0,prinudit:L:1:0,comment:C:200:0,tavel1:L:1:0,"  \
    "tavel2:L:1:0,mirelt:C:30:0,user:C:10:0,usernum:N:4:0,tavel3:N:6:0"

const char* const kSpeakStru = LR_SPEAK_FIELDS("100");
const char* const kSpeakStruViewer = LR_SPEAK_FIELDS("30");

CFoxTblSpeak::CFoxTblSpeak(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

bool CFoxTblSpeak::CreateTags() {
    return m_tagAutodel.Index("channel", ".NOT. noautodel") && m_tagChanname.Index("channame") &&
           m_tagChannel.Index("channel") && m_tagNumber.Index("NUMBER", "", false, 30) && m_tagPlace.Index("place") &&
           m_tagProdolg.Index("dlit") && m_tagSpektype.Index("speektype") && m_tagTimestart.Index("timestart");
}

FoxWidenOutcome CFoxTblSpeak::WidenLineNumbers(const std::string& path) {
    return FoxWidenFields(path, {{"channel", kLineNumberDigits}});
}

bool CFoxTblSpeak::HoldsLine(int line) {
    return m_Channel.Holds(line);
}

bool CFoxTblSpeak::HasRecording(const CBaseRec& rec) {
    if (!EnsureOpen("HasRecording")) return false;
    auto same = [&] {
        const std::string file = txt::Trim(m_Filename.GetString());
        if (!rec.fileName.empty()) return file == rec.fileName;
        return file.empty() && m_Channel.GetLng() == rec.lineNumber && m_Speektype.GetLng() == rec.callType;
    };
    const long start = static_cast<long>(rec.startTime);
    if (m_tagTimestart.Exists()) {
        for (bool on = m_tagTimestart.Seek(">=", start) != 0; on && !m_tagTimestart.Eof(); on = m_tagTimestart.Next()) {
            if (m_Timestart.GetLng() != start) return false;
            if (same()) return true;
        }
        return false;
    }
    for (bool on = Rewind(); on && !Eof(); on = Next())
        if (m_Timestart.GetLng() == start && same()) return true;
    return false;
}

bool CFoxTblSpeak::AppendRecording(const CBaseRec& rec) {
    // A line number the register's `channel` cannot hold is never stored as 0.
    if (!EnsureOpen("AppendRecording") || !HoldsLine(rec.lineNumber)) return false;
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
    if (const int width = m_Number.Width(); width > 0) number = txt::Left(number, width);
    m_Number = number;
    m_Dlit = rec.duration;
    if (Append()) return true;
    Cancel();
    return false;
}
