// MessageScript: the text script a spoken message is assembled from, and the
// rules that turn its dates, times, sums of money and numbers into Russian
// speech fragments.
//
// A script is lines "KEY:value" ended by CR LF; keys are compared trimmed and
// upper-cased. "OPV" opens a script, "SMS" carries an SMS text; neither is
// spoken. "FIL" names a recorded phrase "EXT_DBF\WAVE\<value>.wav"; "DAT"
// (day.month), "TIM" (hours.minutes), "SUM" (roubles.kopecks) and "NUM" (a
// number told digit group by digit group) are spoken from the two-character
// fragment files "EXT_DBF\DIGITS\<code>.wav".
//
// Everything here is plain text work: no file is opened. Pieces() gives the
// fragments of a whole script in the order they are spoken; CMessageAssembler
// (MessageAssembler.h) turns them into samples.
//
// Fragment codes ("d" a digit 1..9): d0 unit (masculine), d1 unit 1 or 2
// (feminine), d3 ordinal 1st..9th, d4 eleven..nineteen, d5 tens, d6 hundreds,
// d7 ordinal 11th..19th, 18/28/38 the ordinals 10th/20th/30th, 01..09 and
// 0A/0B/0C the months, 0F zero, 00 after a whole ten of minutes or kopecks;
// the words hour (H), minute (M), rouble (R), kopeck (K), thousand (T) in the
// forms 3 (for 1), 2 (for 2..4), 1 (for the rest), and million S1/S2/S3.
#pragma once
#include <string>
#include <vector>

// One piece of a spoken message: a recorded phrase of "EXT_DBF\WAVE" or a
// fragment of "EXT_DBF\DIGITS".
struct ScriptPiece {
    enum Kind { Phrase, Digit };
    Kind kind = Digit;
    std::string name;  // the file name without ".wav" (a phrase) or the fragment code
    bool operator==(const ScriptPiece& o) const { return kind == o.kind && name == o.name; }
};

class MessageScript {
public:
    // Item kinds of a script line.
    enum Kind { Ignored = 0, File = 1, Date = 2, Time = 3, Sum = 4, Number = 5, Sms = 6 };

    // The kind of a key (trimmed and upper-cased first); "OPV" and unknown keys are Ignored.
    static int ScriptKeyword(const std::string& key);

    // The fragments of a whole script, in order. Only lines ended by LF count
    // (text after the last LF is not used); a CR before the LF is dropped;
    // empty lines and lines without ":" are skipped.
    static std::vector<ScriptPiece> Pieces(const std::string& script);

    // The fragments of one item of `kind` (a "FIL" value gives its phrase;
    // a value that is not a plain file name gives nothing).
    static std::vector<ScriptPiece> SpeakScriptItem(const std::string& value, int kind);

    // The fragment codes of a date, time, sum or number value.
    static std::vector<std::string> DateCodes(const std::string& value);
    static std::vector<std::string> TimeCodes(const std::string& value);
    static std::vector<std::string> SumCodes(const std::string& value);
    static std::vector<std::string> NumberCodes(const std::string& value);

    // The ordinal (genitive) of a day 1..19: "d3" below 10, "d7" of the last digit from 10.
    static std::string NumberWordFileName(int n);

    // Converters of an item list (items in double quotes separated by commas,
    // as a request handler's result file or an import line holds them):
    // "OPV:\r\n" then every item that does not begin with "SMS:", each with
    // "\r\n"; and the items that do, without "SMS:", trimmed, joined.
    static std::string FormatOpvBlock(const std::string& text);
    static std::string FormatSmsBlock(const std::string& text);
    // The items of such a list, each trimmed and without its quotes.
    static std::vector<std::string> SplitItems(const std::string& text);
};
