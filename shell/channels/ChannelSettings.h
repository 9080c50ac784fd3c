// The channel's additional settings without their windows. The pages of the sheet "Настройки канала" and the level dialog are
// described control by control (which `lines` field each edits, how many
// characters it takes, whether it is a check or a choice); the values travel as
// texts keyed by field name, so the widgets (DlgLineEdit.h) and the tests fill
// and read the same thing.
//
// Rules:
//   - texts are trimmed both ways; a digits-only edit keeps the leading digits
//     of what was typed (empty is 0) cut to its width;
//   - the line-break time outside 200..1500 ms is stored as "400", a minimum
//     length of 20 s or more as "19";
//   - the hot-line numbers keep their "N" characters when they begin with "N",
//     otherwise only the dial-string characters;
//   - file names (greeting, answer, hot line) must be safe names inside their
//     folder: no absolute path, no "..", no empty part; otherwise the page is not
//     stored and the operator is told; the answer and hot-line names are taken
//     from the message chooser ("...") or a recording ("Запись сообщения") only;
//   - the caller-number standard offers "DTMF" beside the two stored ones: it
//     is shown greyed (the line has no DTMF caller-number decoder);
//   - in view-only mode nothing is written.
#pragma once
#include <map>
#include <string>
#include <vector>

class CFoxTblLines;

enum class ChannelKind {
    Text,    // free text
    Digits,  // digits only
    Check,   // a logical field shown as a check
    Choice,  // radio buttons: the stored number is the option's index
    Number,  // a hot-line dial number (filtered)
    File,    // a file name (safe-name check)
};

struct ChannelControl {
    int id;
    const char* label;
    const char* field;  // `lines` field
    ChannelKind kind;
    int maxChars = 0;   // 0: the field's width
    std::vector<const char*> options = {};  // Choice
    const char* enabledBy = nullptr;        // a check field: the control is enabled only while it is on
    int boundOptions = 0;  // Choice: only the first ones are stored (0: all); the others are shown, not offered
    int chooseId = 0;      // File: the "..." button that picks a voice message (0: none)
    int recordId = 0;      // File: the "Запись сообщения" button that records one (0: none)
    bool readOnly = false;         // File: the name is set by the buttons only
    const char* group = nullptr;   // the heading of the group the control stands in
};

struct ChannelPage {
    const char* className;
    const char* caption;
    std::vector<ChannelControl> controls;
};

using ChannelValues = std::map<std::string, std::string>;

class CChannelSettings {
public:
    static const char* const kNoRecord;   // "Ошибка номер записи не задан ????"
    static const char* const kBadFile;    // a file name that is not a safe name

    // The pages of a channel type (types 1-4: seven pages; 6: four; 5 and 7:
    // the level dialog; 8 and 0: none — type 8 edits the program's automatic page).
    static std::vector<const ChannelPage*> PagesFor(int type);
    // The options of a choice that are stored.
    static int BoundOptions(const ChannelControl& c);
    static const ChannelPage& LevelPage();
    // The caption of the additional settings of a type.
    static std::string CaptionFor(int type);

    // Positions `table` on record `line` (opening it when needed); false when there is none.
    static bool GoToLine(CFoxTblLines& table, int line);
    // Reads the pages' fields of record `line`; false when there is no such record.
    bool Load(CFoxTblLines& table, int line, int type);
    // A control's value as typed; filters (hot-line numbers) are applied.
    void Set(const std::string& field, const std::string& text);
    std::string Get(const std::string& field) const;
    // Checks the values; false with the reason in `why`.
    bool Validate(std::string& why) const;
    // Writes the pages' fields into record `line` (locked, then written).
    // False without writing anything in view-only mode, when a value is refused
    // or the record cannot be written.
    bool Store(CFoxTblLines& table, int line, std::string* why = nullptr) const;

    // The hot-line number filter.
    static std::string FilterNumber(const std::string& text);
    // The leading digits of a text, cut to `maxChars` (empty: "0").
    static std::string DigitsOf(const std::string& text, int maxChars);
    // Whether a typed file name may be stored.
    static bool IsSafeFileName(const std::string& name);

    const ChannelValues& Values() const { return m_values; }
    int Type() const { return m_nType; }

private:
    std::vector<const ChannelPage*> m_pages;
    ChannelValues m_values;
    int m_nType = 0;
};
