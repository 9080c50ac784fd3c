// CFoxTblSpeak: the register of recordings `speak`, one record per registered
// recording, with its production index of eight tags. `channel` holds line
// numbers up to 128 (three digits; registers made by earlier versions with two
// are widened, WidenLineNumbers). Dovrel declares `place`
// and `channame` 100 characters wide (kSpeakStru); Palomir and Brenvik declare
// and create them 30 wide (kSpeakStruViewer), the layout of every register
// Palomir creates. Fields bind by name, so either class reads either file.
#pragma once
#include <string>
#include <vector>

#include "fox/Fox.h"

struct CBaseRec;

extern const char* const kSpeakStru;        // Dovrel's declaration
extern const char* const kSpeakStruViewer;  // Palomir's and Brenvik's, and the files they create

class CFoxTblSpeak : public CFoxTable {
public:
    explicit CFoxTblSpeak(const char* name = "speak", unsigned mode = UM_DELE | UM_RDWR, const char* stru = kSpeakStru);

    // Builds the eight tags (the table open exclusively): "Autodel" on channel for
    // .NOT. noautodel, "Channame", "Channel", "Number" (key length 30), "Place",
    // "Prodolg" on dlit, "Spektype" on speektype, "Timestart".
    bool CreateTags();
    // Adds the row of a finished recording: its times, names, file, line, call
    // type, no-auto-delete flag, duration and the number trimmed and cut to the
    // field's width; the other fields stay blank. On failure nothing is added;
    // a line number the register's `channel` cannot hold (a register made with
    // two digits) fails without a box.
    bool AppendRecording(const CBaseRec& rec);
    // Whether the open register's `channel` holds line number `line`.
    bool HoldsLine(int line);
    // Whether the register has the row of this recording already: the same
    // start, and the same file (a recording) or the same line and call type (a
    // missed call, which names no file).
    bool HasRecording(const CBaseRec& rec);
    // Whether `row`, a row of the register, is the row of recording `rec` (the
    // rule of HasRecording).
    static bool SameRecording(const CBaseRec& row, const CBaseRec& rec);
    // The rows of the last `count` records not deleted, read from the records
    // themselves in natural order: rows appended just before a kill are there
    // even where the index did not follow them.
    std::vector<CBaseRec> LastRecordings(long count);

    // A register made with `channel` two digits wide (by an earlier version) is
    // widened to three, in exclusive use, the old files kept beside it
    // (FoxWidenFields).
    static FoxWidenOutcome WidenLineNumbers(const std::string& path);

    CFoxField m_Noautodel{this, "Noautodel"};
    CFoxField m_Channel{this, "Channel"};
    CFoxField m_Filename{this, "Filename"};
    CFoxField m_Timestart{this, "Timestart"};
    CFoxField m_Timeend{this, "Timeend"};
    CFoxField m_Dlit{this, "Dlit"};
    CFoxField m_Number{this, "Number"};
    CFoxField m_Place{this, "Place"};
    CFoxField m_Speektype{this, "Speektype"};
    CFoxField m_Channame{this, "Channame"};
    CFoxField m_Prinudit{this, "Prinudit"};
    CFoxField m_Comment{this, "Comment"};
    CFoxField m_Tavel1{this, "Tavel1"};
    CFoxField m_Tavel2{this, "Tavel2"};
    CFoxField m_Mirelt{this, "Mirelt"};
    CFoxField m_User{this, "User"};
    CFoxField m_Usernum{this, "Usernum"};
    CFoxField m_Tavel3{this, "Tavel3"};

    CFoxIndex m_index{this};
    CFoxTag m_tagAutodel{&m_index, "Autodel"};
    CFoxTag m_tagChanname{&m_index, "Channame"};
    CFoxTag m_tagChannel{&m_index, "Channel"};
    CFoxTag m_tagNumber{&m_index, "Number"};
    CFoxTag m_tagPlace{&m_index, "Place"};
    CFoxTag m_tagProdolg{&m_index, "Prodolg"};
    CFoxTag m_tagSpektype{&m_index, "Spektype"};
    CFoxTag m_tagTimestart{&m_index, "Timestart"};
};
