// The fragments a date, time, sum or number is spoken with, the script's
// line rules and the converters of a result or import item list.
#include <gtest/gtest.h>

#include "notify/scripts/MessageScript.h"

namespace {

using Codes = std::vector<std::string>;

// One row of the table: the keyword value that says how the text is spoken, the text as written
// after the colon, and the fragment names expected in order. An empty list means the value is
// spoken with no fragment at all.
struct Case {
    int kind;
    const char* value;
    Codes codes;
};

// Joins the names with single spaces so that a failed comparison prints both sequences readably on
// one line. An empty list gives "", and {"53", "0B"} gives "53 0B".
std::string Joined(const Codes& c) {
    std::string s;
    for (const auto& x : c) s += (s.empty() ? "" : " ") + x;
    return s;
}

// Speaks the value through SpeakScriptItem and keeps only the fragment names. Every spoken kind
// must yield Digit pieces, never a Phrase. A piece of the wrong kind is reported, yet its name is
// still kept, so the sequence check shows it as well.
Codes CodesOf(int kind, const std::string& value) {
    Codes out;
    for (const ScriptPiece& p : MessageScript::SpeakScriptItem(value, kind)) {
        EXPECT_EQ(p.kind, ScriptPiece::Digit);
        out.push_back(p.name);
    }
    return out;
}

// Each value must give exactly its sequence, so a fragment that is added, lost or moved fails the
// row. The rows also pin the empty cases: a date with no point or with day 0 speaks nothing, and a
// sum of 0 speaks nothing. A number "0" or "00" still speaks one fragment, and "007" keeps a
// fragment for each leading zero. A sum below one rouble ("0.50") gives only the kopeck fragments.
TEST(MessageScriptTest, SpokenValuesGiveTheirFragmentsInOrder) {
    using M = MessageScript;
    const std::vector<Case> cases = {
        // Dates: ordinal day (genitive), then the month.
        {M::Date, "05.11", {"53", "0B"}},
        {M::Date, "01.01", {"13", "01"}},
        {M::Date, "10.10", {"18", "0A"}},
        {M::Date, "11.09", {"17", "09"}},
        {M::Date, "19.02", {"97", "02"}},
        {M::Date, "20.03", {"28", "03"}},
        {M::Date, "23.04", {"25", "33", "04"}},
        {M::Date, "30.06", {"38", "06"}},
        {M::Date, "31.12", {"35", "13", "0C"}},
        {M::Date, "7.00", {"73", "00"}},
        {M::Date, "7.13", {"73", "73"}},  // an unknown month repeats the day's last fragment
        {M::Date, "5", {}},               // no point: nothing
        {M::Date, "00.05", {}},           // day 0: nothing
        // Times: hours with their word, then minutes with theirs.
        {M::Time, "21.05", {"25", "10", "H3", "50", "M1"}},
        {M::Time, "14.30", {"44", "H1", "35", "00", "M1"}},
        {M::Time, "9", {"90", "H1"}},
        {M::Time, "0.00", {"0F", "H1", "0F", "M1"}},
        {M::Time, "1.01", {"10", "H3", "11", "M3"}},
        {M::Time, "2.02", {"20", "H2", "21", "M2"}},
        {M::Time, "10.19", {"15", "H1", "94", "M1"}},
        {M::Time, "11.10", {"14", "H1", "15", "00", "M1"}},
        {M::Time, "20.22", {"25", "H1", "25", "21", "M2"}},
        {M::Time, "22.41", {"25", "20", "H2", "45", "11", "M3"}},
        {M::Time, "23.59", {"25", "30", "H2", "55", "90", "M1"}},
        // Sums: millions, thousands, roubles, kopecks.
        {M::Sum, "1000", {"11", "T3", "R1"}},
        {M::Sum, "2500000.01", {"20", "S2", "56", "T1", "R1", "11", "K3"}},
        {M::Sum, "0.50", {"55", "00", "K1"}},
        {M::Sum, "0", {}},
        {M::Sum, "1", {"10", "R3"}},
        {M::Sum, "12", {"24", "R1"}},
        {M::Sum, "21", {"25", "10", "R3"}},
        {M::Sum, "100", {"16", "R1"}},
        {M::Sum, "342", {"36", "45", "20", "R2"}},
        {M::Sum, "2000", {"21", "T2", "R1"}},
        {M::Sum, "5000", {"50", "T1", "R1"}},
        {M::Sum, "11000", {"14", "T1", "R1"}},
        {M::Sum, "21001", {"25", "11", "T3", "10", "R3"}},
        {M::Sum, "1000000", {"10", "S1", "R1"}},
        {M::Sum, "5000000", {"50", "S3", "R1"}},
        {M::Sum, "1001000", {"10", "S1", "11", "T3", "R1"}},
        {M::Sum, "15.15", {"54", "R1", "54", "K1"}},
        {M::Sum, "3.02", {"30", "R2", "21", "K2"}},
        {M::Sum, "7.20", {"70", "R1", "25", "00", "K1"}},
        // Numbers: told digit group by digit group.
        {M::Number, "007", {"0F", "0F", "70"}},
        {M::Number, "100", {"16"}},
        {M::Number, "12", {"24"}},
        {M::Number, "0", {"0F"}},
        {M::Number, "7", {"70"}},
        {M::Number, "05", {"0F", "50"}},
        {M::Number, "00", {"0F"}},
        {M::Number, "10", {"15"}},
        {M::Number, "40", {"45"}},
        {M::Number, "47", {"45", "70"}},
        {M::Number, "105", {"16", "50"}},
        {M::Number, "315", {"36", "54"}},
        {M::Number, "999", {"96", "95", "90"}},
        {M::Number, "1234", {"126", "35", "40"}},
        {M::Number, "", {}},
    };
    // SCOPED_TRACE names the row by its kind number and value, so a failure inside the loop says
    // which case it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " value \"" + c.value + "\"");
        EXPECT_EQ(Joined(CodesOf(c.kind, c.value)), Joined(c.codes));
    }
}

// Blanks around the key are dropped and case is ignored. OPV and an unknown word both give
// Ignored, so a caller skips them the same way.
TEST(MessageScriptTest, KeysAreComparedTrimmedAndUpperCased) {
    EXPECT_EQ(MessageScript::ScriptKeyword(" fil "), MessageScript::File);
    EXPECT_EQ(MessageScript::ScriptKeyword("Dat"), MessageScript::Date);
    EXPECT_EQ(MessageScript::ScriptKeyword("tim"), MessageScript::Time);
    EXPECT_EQ(MessageScript::ScriptKeyword("SUM"), MessageScript::Sum);
    EXPECT_EQ(MessageScript::ScriptKeyword("num"), MessageScript::Number);
    EXPECT_EQ(MessageScript::ScriptKeyword("sms"), MessageScript::Sms);
    EXPECT_EQ(MessageScript::ScriptKeyword("OPV"), MessageScript::Ignored);
    EXPECT_EQ(MessageScript::ScriptKeyword("XYZ"), MessageScript::Ignored);
}

// Only lines ended by a line feed are read, so the trailing "TIM:9" yields nothing. The line
// without a colon, the empty line, SMS, the unknown key and NUM with an empty value each add no
// piece. Keys and values are trimmed, so "  sum: 1000 " is spoken like "SUM:1000".
TEST(MessageScriptTest, AScriptIsSpokenLineByLineAndLosesATextAfterItsLastLineFeed) {
    const std::string script =
        "OPV:\r\n"
        "fil : privet\r\n"
        "DAT:05.11\r\n"
        "no colon here\r\n"
        "\r\n"
        "SMS:not spoken\r\n"
        "XYZ:12\r\n"
        "NUM:\r\n"
        "  sum: 1000 \r\n"
        "TIM:9";  // no line feed: not used
    // The pieces follow the script's line order: the FIL phrase, then the two date fragments, then
    // the three sum fragments.
    const std::vector<ScriptPiece> expected = {{ScriptPiece::Phrase, "privet"}, {ScriptPiece::Digit, "53"},
                                               {ScriptPiece::Digit, "0B"},      {ScriptPiece::Digit, "11"},
                                               {ScriptPiece::Digit, "T3"},      {ScriptPiece::Digit, "R1"}};
    EXPECT_EQ(MessageScript::Pieces(script), expected);
    // A line ended by a bare line feed keeps its last character.
    EXPECT_EQ(MessageScript::Pieces("NUM:12\n"), (std::vector<ScriptPiece>{{ScriptPiece::Digit, "24"}}));
    EXPECT_TRUE(MessageScript::Pieces("").empty());
}

// Only a bare name becomes a phrase. Each name in the loop holds a slash, a backslash or a parent
// reference, and each gives no piece at all, not a shortened name.
TEST(MessageScriptTest, APhraseMustBeAPlainFileName) {
    EXPECT_EQ(MessageScript::SpeakScriptItem("dolg", MessageScript::File),
              (std::vector<ScriptPiece>{{ScriptPiece::Phrase, "dolg"}}));
    for (const char* bad : {"../secret", "a/b", "a\\b", "/etc/passwd"})
        EXPECT_TRUE(MessageScript::SpeakScriptItem(bad, MessageScript::File).empty()) << bad;
}

// The list is made of quoted items separated by commas. FormatOpvBlock writes "OPV:" and then each
// non-SMS item on its own CRLF line. FormatSmsBlock joins the texts after "SMS:" with the blank
// after the colon dropped, so "SMS:a" and "SMS:b" give "ab". Blanks outside the quotes and a line
// end after the last item are ignored.
TEST(MessageScriptTest, AnItemListBecomesAScriptAndAnSmsText) {
    const std::string list = "\"FIL:dolg\",\"SMS: Долг 100 руб\"";
    EXPECT_EQ(MessageScript::FormatOpvBlock(list), "OPV:\r\nFIL:dolg\r\n");
    EXPECT_EQ(MessageScript::FormatSmsBlock(list), "Долг 100 руб");
    // Several items, blanks around them, a line end after the last one (no item of its own).
    const std::string file = "\"FIL:summa\", \"SUM:15.50\" ,\"SMS:a\",\"SMS:b\",\"DAT:01.02\"\r\n";
    EXPECT_EQ(MessageScript::FormatOpvBlock(file), "OPV:\r\nFIL:summa\r\nSUM:15.50\r\nDAT:01.02\r\n");
    EXPECT_EQ(MessageScript::FormatSmsBlock(file), "ab");
    // A list ending in a comma has no empty last item; an empty text has none at all.
    EXPECT_EQ(MessageScript::FormatOpvBlock("\"NUM:5\","), "OPV:\r\nNUM:5\r\n");
    // Even an empty list gives the "OPV:" header line, while its SMS text is empty.
    EXPECT_EQ(MessageScript::FormatOpvBlock(""), "OPV:\r\n");
    EXPECT_EQ(MessageScript::FormatSmsBlock(""), "");
}

// Each count maps to the name of its word fragment, and these four counts pin those names.
TEST(MessageScriptTest, NumberWordFileNames) {
    EXPECT_EQ(MessageScript::NumberWordFileName(1), "13");
    EXPECT_EQ(MessageScript::NumberWordFileName(9), "93");
    EXPECT_EQ(MessageScript::NumberWordFileName(10), "07");
    EXPECT_EQ(MessageScript::NumberWordFileName(15), "57");
}

}  // namespace
