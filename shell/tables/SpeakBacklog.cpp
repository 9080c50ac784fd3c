/*
 * Keeps the journal of finished recordings that have not reached the `speak` register, and replays
 * it. Save appends rows as text lines to the file, while Load and Replay read it through
 * CRecordJournal. Replay first closes the cut recording files, then skips rows the register
 * already holds and appends the rest with CFoxTblSpeak::AppendRecording. WriteInto runs Replay and
 * then deletes the file or rewrites it with only the rows still left.
 */
#include "shell/tables/SpeakBacklog.h"

#include <algorithm>

#include "platform/FileSys.h"
#include "shell/tables/FoxTblSpeak.h"

namespace {

// Records beyond the journal's own rows read from the end of the register
// (rows other programs appended in between).
constexpr long kLastRowsBeside = 256;

// Each row becomes CRecordJournal::RowText followed by a newline, so the file holds one row per
// line.
std::string TextOf(const std::vector<CBaseRec>& rows) {
    std::string text;
    for (const CBaseRec& rec : rows) text += CRecordJournal::RowText(rec) + "\n";
    return text;
}

}  // namespace

bool CSpeakBacklog::Save(const std::string& path, const std::vector<CBaseRec>& rows) {
    std::string text;
    fsys::ReadWholeFile(path, text);
    // A missing newline at the end of the old text is added, so the first new row starts its own
    // line. The result of ReadWholeFile is not checked; only the text it leaves is used.
    if (!text.empty() && text.back() != '\n') text += '\n';
    return fsys::WriteFileAtomic(path, text + TextOf(rows));
}

std::vector<CBaseRec> CSpeakBacklog::Load(const std::string& path) { return CRecordJournal::Load(path).rows; }

CSpeakBacklog::Replayed CSpeakBacklog::Replay(CFoxTblSpeak& speak, const std::string& path,
                                              const std::string& zvukFolder) {
    Replayed out;
    const CRecordJournal::Contents contents = CRecordJournal::Load(path);
    std::vector<CBaseRec> rows = contents.rows;
    // With a zvuk folder given, each unfinished file the journal names is closed. A file that
    // closes adds its row after the journal's rows and its name to out.cut; a file that fails to
    // close is skipped.
    if (!zvukFolder.empty())
        for (const std::string& file : contents.unfinished) {
            CBaseRec row;
            if (!CRecordJournal::CloseCutRecording(zvukFolder, file, row)) continue;
            out.cut.push_back(file);
            rows.push_back(row);
        }
    // The rows of the journal that reached the register are among its last
    // records: those are read themselves too, in case the index did not follow
    // the last appends before a kill.
    std::vector<CBaseRec> last;
    bool lastRead = false;
    // The last records are read only once, and only when HasRecording misses a row. The window is
    // the row count plus kLastRowsBeside: for example, 4 rows read the last 260 records.
    auto inLast = [&](const CBaseRec& row) {
        if (!lastRead) last = speak.LastRecordings(static_cast<long>(rows.size()) + kLastRowsBeside);
        lastRead = true;
        return std::any_of(last.begin(), last.end(), [&](const CBaseRec& r) { return CFoxTblSpeak::SameRecording(r, row); });
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const CBaseRec& row = rows[i];
        // If the register cannot be opened, this row and every row after it go to left, and replay
        // stops.
        if (!speak.EnsureOpen("Replay")) {
            out.left.assign(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end());
            break;
        }
        if (speak.HasRecording(row) || inLast(row)) {
            ++out.present;
            continue;
        }
        // A row whose line number does not fit in `channel` is left, but the rows after it are
        // still tried.
        if (!speak.HoldsLine(row.lineNumber)) {
            out.left.push_back(row);
            continue;
        }
        // Any other append failure ends replay, leaving this row and all the rows after it.
        if (!speak.AppendRecording(row)) {
            out.left.assign(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end());
            break;
        }
        ++out.written;
    }
    return out;
}

int CSpeakBacklog::WriteInto(CFoxTblSpeak& speak, const std::string& path) {
    const Replayed r = Replay(speak, path, std::string());
    // When nothing is left, the journal file is removed.
    if (r.left.empty()) {
        if (fsys::Exists(path)) fsys::DeleteRegularFile(path);
        return r.written;
    }
    // If rows wait but none were written or found present, the file is kept unchanged and -1 is
    // returned. Otherwise the file is rewritten with only the left rows.
    if (r.written + r.present == 0) return -1;
    fsys::WriteFileAtomic(path, TextOf(r.left));
    return r.written;
}
