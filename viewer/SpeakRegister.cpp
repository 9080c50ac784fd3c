/*
 * Gives the grid's texts for call types and lengths, and maps a row's recording name to a path
 * under ZvukFolder(), refusing names that would lead outside it.
 */
#include "viewer/SpeakRegister.h"

#include <cstdio>

#include "platform/PathResolver.h"
#include "platform/Text.h"
#include "viewer/ViewerGlobals.h"

namespace viewer {

const char* const kUnsafeNameText = "Недопустимое имя файла записи: \"%s\"";

std::string CallTypeText(int type) {
    switch (type) {
        case 1: return "Входящий  зв.";
        case 2: return "Исходящий зв.";
        case 4: return "Оператор";
        case 5: return "Уровень";
        case 6: return "Микрофон(уровень)";
        case 7: return "Микрофон(опер.)";
        case 8: return "Автоответчик";
        case 9: return "Непринятый звонок";
        // Codes without a text, such as 3, show as their number.
        default: return std::to_string(type);
    }
}

std::string LengthText(long seconds) {
    if (seconds <= 0) return "Н Е Т";
    char b[32];
    // Hours are not wrapped: 3725 seconds give 01:02:05 and 90000 give 25:00:00.
    std::snprintf(b, sizeof b, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return b;
}

RecordingName RecordingPath(const std::string& filename, std::string& out) {
    // `out` is cleared first, so on Empty or Unsafe it never holds a stale path; blanks around the
    // name are trimmed before the empty test.
    out.clear();
    const std::string name = txt::Trim(filename);
    if (name.empty()) return RecordingName::Empty;
    if (!path::ResolveInside(ZvukFolder(), name, out)) return RecordingName::Unsafe;
    return RecordingName::Ok;
}

}  // namespace viewer
