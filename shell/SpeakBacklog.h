// CSpeakBacklog: the finished recordings whose register rows could not be
// written before the program ended. They are kept in a text file beside the
// register ("speak.unsaved" in the "dbfs" folder; in the "zvuk" folder when
// "dbfs" takes no file) and written into the register by the next start, so no
// row is lost. One row a line, UTF-8, fields separated by tabs:
//   start end duration line calltype noautodel channel-name site file number
// (times in seconds since 1970; tabs and line ends in texts become blanks).
#pragma once
#include <string>
#include <vector>

#include "engine/lines/BaseRec.h"

class CFoxTblSpeak;

class CSpeakBacklog {
public:
    static constexpr const char* kFileName = "speak.unsaved";

    // Adds the rows to the file at `path` (rows already there are kept); the
    // file is replaced whole, never half written. False when it cannot be written.
    static bool Save(const std::string& path, const std::vector<CBaseRec>& rows);
    // The rows of the file; empty when there is none. Lines that are not rows are skipped.
    static std::vector<CBaseRec> Load(const std::string& path);

    // Writes the rows of the file into the register in their order; the file
    // goes when all are in, otherwise it keeps the rows still missing. Returns
    // how many were written, -1 when none could be written although some wait.
    static int WriteInto(CFoxTblSpeak& speak, const std::string& path);

    static std::string RowText(const CBaseRec& rec);
    static bool ParseRow(const std::string& line, CBaseRec& rec);
};
