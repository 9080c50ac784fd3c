/*
 * Turns recording rows into tab-separated text lines and back, and keeps them in a file between
 * runs. RowText writes a row as six numbers and four texts, and ParseRow reads such a line back
 * and refuses anything else. Load and Save apply these two to a whole file. Save rewrites the file
 * with its old parsable rows followed by the new ones. WriteInto drains the file into the speak
 * table in order, and the file keeps only the rows that did not go in.
 */
#include "shell/SpeakBacklog.h"

#include <sstream>

#include "platform/FileSys.h"
#include "platform/Text.h"
#include "shell/FoxTblSpeak.h"

namespace {

// A tab or line end inside a text would split a field or a row, so each becomes a blank.
std::string Clean(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

// Empty fields are kept: "a\t\tb" gives three parts and a trailing tab gives an empty last part,
// so there is always at least one part.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

// The whole text must be a decimal number: "12" gives 12, while "" and "12x" are refused.
bool ToLong(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

std::string TextOf(const std::vector<CBaseRec>& rows) {
    std::string text;
    for (const CBaseRec& rec : rows) text += CSpeakBacklog::RowText(rec) + "\n";
    return text;
}

}  // namespace

std::string CSpeakBacklog::RowText(const CBaseRec& r) {
    return txt::Format("%d\t%d\t%d\t%d\t%d\t%d\t", r.startTime, r.endTime, r.duration, r.lineNumber, r.callType,
                       r.noAutoDel) +
           Clean(r.channelName) + "\t" + Clean(r.siteName) + "\t" + Clean(r.fileName) + "\t" + Clean(r.number);
}

bool CSpeakBacklog::ParseRow(const std::string& line, CBaseRec& r) {
    const std::vector<std::string> p = SplitTabs(line);
    // Exactly ten fields, six numbers then four texts; texts were cleaned of tabs when written, so
    // any other count means the line is not a row.
    if (p.size() != 10) return false;
    long long n[6];
    for (int i = 0; i < 6; ++i)
        if (!ToLong(p[static_cast<size_t>(i)], n[i])) return false;
    // Line and call type must fit in a byte: 256 or -1 makes the line no row rather than wrapping.
    if (n[3] < 0 || n[3] > 255 || n[4] < 0 || n[4] > 255) return false;
    r.startTime = static_cast<int32_t>(n[0]);
    r.endTime = static_cast<int32_t>(n[1]);
    r.duration = static_cast<int>(n[2]);
    r.lineNumber = static_cast<uint8_t>(n[3]);
    r.callType = static_cast<uint8_t>(n[4]);
    // Any nonzero flag reads as 1.
    r.noAutoDel = n[5] != 0 ? 1 : 0;
    r.channelName = p[6];
    r.siteName = p[7];
    r.fileName = p[8];
    r.number = p[9];
    return true;
}

bool CSpeakBacklog::Save(const std::string& path, const std::vector<CBaseRec>& rows) {
    // Old lines that do not parse are not carried into the rewritten file.
    std::vector<CBaseRec> all = Load(path);
    all.insert(all.end(), rows.begin(), rows.end());
    return fsys::WriteFileAtomic(path, TextOf(all));
}

std::vector<CBaseRec> CSpeakBacklog::Load(const std::string& path) {
    std::vector<CBaseRec> rows;
    std::string data;
    // A missing or unreadable file gives no rows.
    if (!fsys::ReadWholeFile(path, data)) return rows;
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        CBaseRec rec;
        if (ParseRow(line, rec)) rows.push_back(rec);
    }
    return rows;
}

int CSpeakBacklog::WriteInto(CFoxTblSpeak& speak, const std::string& path) {
    std::vector<CBaseRec> rows = Load(path);
    size_t written = 0;
    while (written < rows.size() && speak.AppendRecording(rows[written])) ++written;
    // This also covers an empty file: nothing waits, the file is deleted and 0 is returned.
    if (written == rows.size()) {
        fsys::DeleteRegularFile(path);
        return static_cast<int>(written);
    }
    if (written > 0) {
        // With 5 rows of which 3 went in, the file is rewritten holding the last 2.
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(written));
        fsys::WriteFileAtomic(path, TextOf(rows));
        return static_cast<int>(written);
    }
    return -1;
}
