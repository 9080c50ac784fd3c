/*
 * Turns script text into an ordered list of phrase and digit-fragment pieces, and splits item
 * lists into a script block and an SMS text. Pieces cuts the script at each LF and maps the key
 * through ScriptKeyword. It hands the value to SpeakScriptItem, which builds two-character codes
 * with DateCodes, TimeCodes, SumCodes or NumberCodes and wraps them as Digit pieces. These
 * builders share small helpers: Digit joins a digit and a suffix, FormOf picks the form of a
 * counted word, and AppendGroup and AppendFeminineCount spell a group or a count followed by its
 * word. No state is shared between calls.
 */
#include "notify/scripts/MessageScript.h"

#include "platform/PathResolver.h"
#include "platform/Text.h"

namespace {

using Codes = std::vector<std::string>;

// Meant for d 0..9; Digit(7, '4') is "74".
std::string Digit(int d, char suffix) { return std::string(1, static_cast<char>('0' + d)) + suffix; }

// The form of a counted word: 3 for 1 (21, 31 ...), 2 for 2..4, 1 for the rest and for 11..19.
int FormOf(int n) {
    // This is checked first so that 11..19 take form 1 even though their last digit is 1..4: 112
    // gives 1, 121 gives 3, 24 gives 2 and 0 gives 1.
    const int lastTwo = n % 100;
    if (lastTwo >= 11 && lastTwo <= 19) return 1;
    const int last = n % 10;
    if (last == 1) return 3;
    if (last >= 2 && last <= 4) return 2;
    return 1;
}

// The word `letter` ('H', 'M', 'R', 'K', 'T') for a count n.
std::string Word(char letter, int n) { return std::string(1, letter) + static_cast<char>('0' + FormOf(n)); }
// The word for million: S1 for 1, S2 for 2..4, S3 for the rest (the forms run the other way).
std::string Million(int n) {
    const int form = FormOf(n);
    // 1 gives S1, 3 gives S2, and 5 or 11 gives S3.
    return form == 3 ? "S1" : form == 2 ? "S2" : "S3";
}

// A unit that the following word counts in the feminine (minutes, kopecks,
// thousands): 1 and 2 as "d1", the others as "d0"; 0 as "00".
std::string FeminineUnit(int u) { return u == 1 || u == 2 ? Digit(u, '1') : Digit(u, '0'); }

// atoi of the two characters after the first ".", or -1 when there is no ".".
int AfterPoint(const std::string& value) {
    const size_t dot = value.find('.');
    if (dot == std::string::npos) return -1;
    // Only two characters are taken, so "12.345" gives 34 and "12.5" gives 5.
    return txt::Atoi(value.substr(dot + 1, 2));
}

// A group of 1..999 followed by its word: the million, thousand or rouble group.
enum class Group { Million, Thousand, Rouble };
void AppendGroup(Codes& out, int a, Group group) {
    // The word's form follows the count it is passed: the whole remainder for 11..19, and only the
    // last digit otherwise.
    auto word = [&](int n) {
        switch (group) {
            case Group::Million: return Million(n);
            case Group::Thousand: return Word('T', n);
            case Group::Rouble: return Word('R', n);
        }
        return std::string();
    };
    // Thousands use feminine units (d1 for 1 and 2); millions and roubles use the masculine d0.
    auto unit = [&](int u) { return group == Group::Thousand ? FeminineUnit(u) : Digit(u, '0'); };
    // Hundreds come first as d6, so 345 starts with "36".
    if (a / 100 > 0) out.push_back(std::to_string(a / 100) + "6");
    const int r = a % 100;
    // A group that is a whole number of hundreds still gets its word in form 1: 300 roubles gives
    // 36, R1.
    if (r == 0) {
        out.push_back(word(0));
    } else if (r >= 11 && r <= 19) {
        out.push_back(Digit(r % 10, '4'));
        out.push_back(word(r));
    } else if (r >= 10) {
        // 42 thousand gives 45, 21, T2; 40 thousand gives 45, T1, with no unit because the last
        // digit is 0.
        out.push_back(Digit(r / 10, '5'));
        if (r % 10 > 0) out.push_back(unit(r % 10));
        out.push_back(word(r % 10));
    } else {
        out.push_back(unit(r));
        out.push_back(word(r));
    }
}

// Minutes or kopecks 1..99 (hours' minutes only up to 59) with their word.
void AppendFeminineCount(Codes& out, int n, char letter) {
    // 5 minutes gives 50, M1; 1 kopeck gives 11, K3. A count of 0 or less appends nothing.
    if (n >= 1 && n <= 9) {
        out.push_back(FeminineUnit(n));
        out.push_back(Word(letter, n));
    } else if (n >= 11 && n <= 19) {
        out.push_back(Digit(n % 10, '4'));
        out.push_back(std::string(1, letter) + "1");
    } else if (n >= 10) {
        // A whole ten gets FeminineUnit(0), which is "00", and then form 1: 30 gives 35, 00, M1,
        // while 32 gives 35, 21, M2.
        out.push_back(Digit(n / 10, '5'));
        out.push_back(FeminineUnit(n % 10));
        out.push_back(Word(letter, n % 10));
    }
}

std::vector<ScriptPiece> DigitPieces(const Codes& codes) {
    std::vector<ScriptPiece> out;
    out.reserve(codes.size());
    for (const std::string& c : codes) out.push_back({ScriptPiece::Digit, c});
    return out;
}

}  // namespace

int MessageScript::ScriptKeyword(const std::string& key) {
    const std::string k = txt::MakeUpper(txt::Trim(key));
    if (k == "FIL") return File;
    if (k == "DAT") return Date;
    if (k == "TIM") return Time;
    if (k == "SUM") return Sum;
    if (k == "NUM") return Number;
    if (k == "SMS") return Sms;
    // Any other key, OPV included, is Ignored. Sms is returned, but Pieces skips it together with
    // Ignored.
    return Ignored;
}

std::string MessageScript::NumberWordFileName(int n) {
    // Below 10 the code is the number followed by 3 (7 gives 73); from 10 it is only the last
    // digit followed by 7 (14 gives 47), which is why DateCodes handles 10 separately with "18".
    if (n < 10) return std::to_string(n) + "3";
    return std::to_string(n % 10) + "7";
}

std::vector<std::string> MessageScript::DateCodes(const std::string& value) {
    Codes out;
    const int day = txt::Atoi(value);
    // A value with no point, or whose day reads as 0, gives no fragments at all, so no month is
    // spoken either.
    if (day == 0 || value.find('.') == std::string::npos) return out;
    const int month = AfterPoint(value);
    if (day >= 1 && day <= 9) {
        out.push_back(NumberWordFileName(day));
    } else if (day == 10) {
        out.push_back("18");
    } else if (day >= 11 && day <= 19) {
        out.push_back(NumberWordFileName(day));
    } else if (day == 20) {
        out.push_back("28");
    } else if (day >= 21 && day <= 29) {
        // 21..29 give "25" and then the ordinal of the last digit: 23 gives 25, 33.
        out.push_back("25");
        out.push_back(NumberWordFileName(day % 10));
    } else if (day == 30) {
        out.push_back("38");
    } else if (day >= 31) {
        out.push_back("35");
        out.push_back("13");
    }
    static const char* const kMonths[] = {"00", "01", "02", "03", "04", "05", "06",
                                          "07", "08", "09", "0A", "0B", "0C"};
    // Index 0 exists, so a month of 0 uses the code "00"; a month of 13 or more falls through to
    // the repeat below.
    if (month >= 0 && month <= 12)
        out.push_back(kMonths[month]);
    else if (!out.empty())
        out.push_back(out.back());  // an unknown month repeats the day's last fragment
    return out;
}

std::vector<std::string> MessageScript::TimeCodes(const std::string& value) {
    Codes out;
    const int hours = txt::Atoi(value);
    if (hours == 0) {
        out.push_back("0F");
    } else if (hours >= 1 && hours <= 9) {
        out.push_back(Digit(hours, '0'));
    } else if (hours == 10) {
        out.push_back("15");
    } else if (hours >= 11 && hours <= 19) {
        out.push_back(Digit(hours % 10, '4'));
    } else if (hours == 20) {
        out.push_back("25");
    } else if (hours >= 21) {
        // 23 gives 25, 30 and then the hour word H2.
        out.push_back("25");
        out.push_back(Digit(hours % 10, '0'));
    }
    // The hour word follows the whole hour count: 1 gives H3, 3 gives H2, and 12 gives H1.
    out.push_back(Word('H', hours));
    // Without a point the minutes are left out entirely.
    if (value.find('.') == std::string::npos) return out;
    const int minutes = AfterPoint(value);
    // Zero minutes are spoken as 0F, M1; more than 59 adds nothing.
    if (minutes == 0) {
        out.push_back("0F");
        out.push_back("M1");
    } else if (minutes <= 59) {
        AppendFeminineCount(out, minutes, 'M');
    }
    return out;
}

std::vector<std::string> MessageScript::SumCodes(const std::string& value) {
    Codes out;
    std::string v = value;
    int kopecks = 0;
    const size_t dot = v.find('.');
    if (dot != std::string::npos) {
        // Kopecks are at most the two characters after the point: 5.7 gives 7 kopecks and 5.70
        // gives 70.
        kopecks = txt::Atoi(v.substr(dot + 1, 2));
        v = v.substr(0, dot);
    }
    v = txt::Trim(v);
    // The last three characters are the rouble group and anything before them is the leading part:
    // "1234567" gives lastThree 567 and a leading part of 1234, which splits into 1 million and
    // 234 thousand.
    const size_t lastFrom = v.size() > 3 ? v.size() - 3 : 0;
    const int lastThree = txt::Atoi(v.substr(lastFrom));
    int thousands = 0;
    int millions = 0;
    if (v.size() >= 4) {
        thousands = txt::Atoi(v.substr(0, lastFrom));
        if (thousands >= 1000) {
            millions = thousands / 1000;
            thousands %= 1000;
        }
    }
    if (millions > 0) AppendGroup(out, millions, Group::Million);
    if (thousands > 0) AppendGroup(out, thousands, Group::Thousand);
    // A whole number of thousands or millions still ends with the rouble word in form 1: "5000"
    // gives 50, T1, R1.
    if (lastThree == 0 && (thousands > 0 || millions > 0)) out.push_back("R1");
    // With no roubles and no thousands, nothing is said for roubles, so "0.50" gives only 55, 00,
    // K1.
    if (lastThree > 0) AppendGroup(out, lastThree, Group::Rouble);
    if (kopecks > 0) AppendFeminineCount(out, kopecks, 'K');
    return out;
}

std::vector<std::string> MessageScript::NumberCodes(const std::string& value) {
    Codes out;
    const std::string v = txt::Trim(value);
    if (v.empty()) return out;
    if (v.size() == 1) {
        // A single "0" gives 0F, and any other single digit d gives d0.
        out.push_back(v == "0" ? "0F" : v + "0");
        return out;
    }
    int n = txt::Atoi(v);
    // Three or more characters speak the hundreds first, or 0F when there are none: "305" gives
    // 36, 50 and "045" gives 0F, 45, 50.
    if (v.size() >= 3) {
        const int hundreds = n / 100;
        out.push_back(hundreds == 0 ? "0F" : std::to_string(hundreds) + "6");
        const int r = n % 100;
        if (r < 10) {
            // A remainder below ten after zero hundreds adds a second 0F, so "007" gives 0F, 0F,
            // 70.
            if (hundreds == 0) out.push_back("0F");
            if (r > 0) out.push_back(Digit(r, '0'));
            return out;
        }
        n = r;
    }
    // n is now either a two-character value or the last two digits of a longer one.
    if (n >= 11 && n <= 19) {
        out.push_back(Digit(n % 10, '4'));
    } else if (n >= 10) {
        out.push_back(Digit(n / 10, '5'));
        if (n % 10 > 0) out.push_back(Digit(n % 10, '0'));
    } else {
        // A two-character value below ten ("05"): zero, then its digit.
        out.push_back("0F");
        // Only a two-character value below ten reaches here, and it is read again as a whole.
        const int d = txt::Atoi(v);
        if (d > 0) out.push_back(Digit(d, '0'));
    }
    return out;
}

std::vector<ScriptPiece> MessageScript::SpeakScriptItem(const std::string& value, int kind) {
    switch (kind) {
        case File:
            // Only a plain file name of the phrase folder: a script cannot reach elsewhere.
            if (value.empty() || !path::IsSafeName(value + ".wav")) return {};
            return {{ScriptPiece::Phrase, value}};
        case Date: return DigitPieces(DateCodes(value));
        case Time: return DigitPieces(TimeCodes(value));
        case Sum: return DigitPieces(SumCodes(value));
        case Number: return DigitPieces(NumberCodes(value));
        default: return {};
    }
}

std::vector<ScriptPiece> MessageScript::Pieces(const std::string& script) {
    std::vector<ScriptPiece> out;
    size_t begin = 0;
    // begin moves past each LF, so the loop sees each LF-ended line in turn.
    for (size_t lf = script.find('\n'); lf != std::string::npos; begin = lf + 1, lf = script.find('\n', begin)) {
        std::string line = script.substr(begin, lf - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = txt::Trim(line);
        const size_t colon = line.find(':');
        // Only the first colon separates key from value, so the value may itself contain colons.
        if (line.empty() || colon == std::string::npos) continue;
        const int kind = ScriptKeyword(line.substr(0, colon));
        const std::string value = txt::Trim(line.substr(colon + 1));
        // Sms and Ignored lines are skipped, as are empty values, so only FIL, DAT, TIM, SUM and
        // NUM lines are spoken.
        if (kind < File || kind > Number || value.empty()) continue;
        for (ScriptPiece& p : SpeakScriptItem(value, kind)) out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> MessageScript::SplitItems(const std::string& text) {
    std::vector<std::string> items;
    const std::vector<std::string> parts = txt::Split(text, ',');
    for (size_t i = 0; i < parts.size(); ++i) {
        // The part after the last comma counts only when it holds something
        // (a line end after the last item is no item).
        std::string item = txt::Trim(parts[i]);
        if (i + 1 == parts.size() && item.empty()) break;
        // A quote is removed only where one is present, at most one at each end, and the item is
        // trimmed again after that.
        if (!item.empty() && item.front() == '"') item.erase(0, 1);
        if (!item.empty() && item.back() == '"') item.pop_back();
        items.push_back(txt::Trim(item));
    }
    return items;
}

std::string MessageScript::FormatOpvBlock(const std::string& text) {
    std::string out = "OPV:\r\n";
    for (const std::string& item : SplitItems(text))
        if (!txt::StartsWith(item, "SMS:")) out += item + "\r\n";
    return out;
}

std::string MessageScript::FormatSmsBlock(const std::string& text) {
    std::string out;
    // The SMS parts are joined with no separator between them.
    for (const std::string& item : SplitItems(text))
        if (txt::StartsWith(item, "SMS:")) out += txt::Trim(item.substr(4));
    return out;
}
