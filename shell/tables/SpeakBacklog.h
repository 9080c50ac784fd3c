// CSpeakBacklog: what the journal of finished recordings (CRecordJournal,
// "speak.unsaved" beside the register, or in "zvuk" when "dbfs" takes no file)
// holds when the program starts: the rows that did not reach the register
// before the program ended (however it ended), and the recording files a kill
// or a power cut cut off. Replay closes those files and writes into the
// register every row it lacks, so no row is lost and none is written twice.
#pragma once
#include <string>
#include <vector>

#include "engine/lines/BaseRec.h"
#include "engine/lines/RecordJournal.h"

class CFoxTblSpeak;

class CSpeakBacklog {
public:
    static constexpr const char* kFileName = CRecordJournal::kFileName;

    // Adds the rows to the file at `path` (what is there is kept); the file is
    // replaced whole, never half written. False when it cannot be written.
    static bool Save(const std::string& path, const std::vector<CBaseRec>& rows);
    // The rows of the file; empty when there is none. Lines that are not rows are skipped.
    static std::vector<CBaseRec> Load(const std::string& path);

    struct Replayed {
        int written = 0;               // rows written into the register
        int present = 0;               // rows the register had already
        std::vector<std::string> cut;  // recording files closed (relative to "zvuk")
        std::vector<CBaseRec> left;    // rows that could not be written, in order
    };
    // The rows of the journal at `path`, and the rows of the files it names as
    // being written (closed first, CRecordJournal::CloseCutRecording, in the
    // folder `zvukFolder`; none when it is empty), go into the register unless
    // it has them. A row whose line the register cannot hold (a register of two
    // digits not widened yet) is left and the others go on; after any other
    // failure the rest is left. The file itself is not changed.
    static Replayed Replay(CFoxTblSpeak& speak, const std::string& path, const std::string& zvukFolder);

    // Replay without cut files, then the file: it goes when all its rows are in,
    // otherwise it keeps the rows still missing. Returns how many were written,
    // -1 when none could be written although some wait.
    static int WriteInto(CFoxTblSpeak& speak, const std::string& path);
};
