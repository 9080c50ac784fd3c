// The two declarations of the register and its eight tags.
#include "shell/FoxTblSpeak.h"

// WIDE is joined to the other text by literal concatenation, so it must be a string literal. It
// sets the width of both place and channame.
#define LR_SPEAK_FIELDS(WIDE)                                                                              \
    "noautodel:L:1:0,channel:N:2:0,filename:C:50:0,timestart:T:8:0,timeend:T:8:0,dlit:N:5:0,number:C:64:0," \
    "place:C:" WIDE ":0,speektype:N:2:0,channame:C:" WIDE ":0,prinudit:L:1:0,comment:C:200:0,tavel1:L:1:0,"  \
    "tavel2:L:1:0,mirelt:C:30:0,user:C:10:0,usernum:N:4:0,tavel3:N:6:0"

const char* const kSpeakStru = LR_SPEAK_FIELDS("100");
// The two layouts differ only in that width: 100 for the register, 30 for the viewer.
const char* const kSpeakStruViewer = LR_SPEAK_FIELDS("30");

CFoxTblSpeak::CFoxTblSpeak(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

bool CFoxTblSpeak::CreateTags() {
    // The && chain stops at the first tag that fails and returns false. The autodel tag indexes
    // channel with the filter ".NOT. noautodel".
    return m_tagAutodel.Index("channel", ".NOT. noautodel") && m_tagChanname.Index("channame") &&
           m_tagChannel.Index("channel") && m_tagNumber.Index("NUMBER", "", false, 30) && m_tagPlace.Index("place") &&
           m_tagProdolg.Index("dlit") && m_tagSpektype.Index("speektype") && m_tagTimestart.Index("timestart");
}
