// The register rows as Palomir shows and changes them: the texts of the
// computed columns, and the recording file a row names. A row's `filename` is
// taken only when it is a safe relative name that stays inside the data root's
// "zvuk" folder; an empty name (a missed call) names no file.
#pragma once
#include <string>

namespace viewer {

// Call-type texts of the grid and of the text report by `speektype`.
std::string CallTypeText(int type);
// The length column: "%02d:%02d:%02d" (hours not wrapped) above 0, else "Н Е Т".
std::string LengthText(long seconds);

enum class RecordingName {
    Ok,      // `out` is the file's path
    Empty,   // the row names no file
    Unsafe,  // the name would lead outside "zvuk" (or is no file name)
};
// The path of a row's recording under ZvukFolder().
RecordingName RecordingPath(const std::string& filename, std::string& out);

extern const char* const kUnsafeNameText;  // "%s": the name

}  // namespace viewer
