/*
 * Turns the search dialog's criteria into the text of a filter expression for a database query
 * language (BETWEEN, TTOC, LIKE, $) and checks them on the way. BuildSearchFilter always starts
 * with the channel term and adds date/time, number, call type and length terms with AND. Any
 * invalid input makes it return false, with the message in error. ParseChannelList and
 * ChannelListText convert between channel flags and text such as "1, 5-7". PlanSearchRange picks a
 * start-time range when searching by date; otherwise it picks a number prefix when the number
 * pattern has one.
 */
#include "viewer/SearchCriteria.h"

#include <algorithm>
#include <cstdio>

#include "platform/Text.h"

namespace viewer {

// BuildSearchFilter uses index + 1 as the speektype; index 2 stands for types 1 and 2 together.
const char* const kCallTypeItemTexts[kCallTypeItems] = {
    "Телефон (входящие)", "Телефон (исходящие)", "Телефон (все)",
    "Оператор",           "Активация уровенем сигнала", "Микрофон (уровень)",
    "Микрофон (Опер.)",   "Автоответчик",       "Непринятый звонок"};

const char* const kBadNumberText =
    "Номер телефона не может содержать одновременно символы ' \" и ].\r\nИзмените условие поиска.";
const char* const kBadLengthText = "Длительность задается числом секунд (не более трех цифр).";
const char* const kBadChannelsText =
    "Каналы задаются номерами от 1 до 128 через запятую или пробел, диапазон - через дефис (например 100-128).";

namespace {

std::string Day(const std::tm& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return b;
}

std::string Time(const std::tm& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return b;
}

int Seconds(const std::tm& t) { return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec; }

// Date and time together give one continuous span, from the first day and time to the last day and
// time, not a daily window. Date alone covers whole days. Time alone compares the last 8
// characters of TTOC as text, which works because zero-padded HH:MM:SS sorts in time order.
std::string DateTimeTerm(const SearchCriteria& c) {
    if (c.byDate && c.byTime)
        return "(BETWEEN(TIMESTART,{" + Day(c.firstDay) + " " + Time(c.firstTime) + " },{" + Day(c.lastDay) + " " +
               Time(c.lastTime) + " }))";
    if (c.byDate)
        return "(BETWEEN(TIMESTART,{" + Day(c.firstDay) + " 00:00:00 },{" + Day(c.lastDay) + " 23:59:59 }))";
    if (c.byTime) {
        // Example: 22:00:00 to 02:00:00 becomes an OR of the two ends.
        if (Seconds(c.lastTime) < Seconds(c.firstTime))  // a span across midnight
            return "(RIGHT(TTOC(TIMESTART), 8) >= \"" + Time(c.firstTime) + "\" OR RIGHT(TTOC(TIMESTART), 8) <= \"" +
                   Time(c.lastTime) + "\")";
        return "(BETWEEN((RIGHT(TTOC(TIMESTART), 8)),\"" + Time(c.firstTime) + "\", \"" + Time(c.lastTime) + "\"))";
    }
    return std::string();
}

// An empty string gives false, so the length check rejects it.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

}  // namespace

// The first delimiter whose closing character is absent from the text wins. With the preferred '
// and the text a'b, the result is "a'b". False only when ', " and ] all occur.
bool FoxQuote(const std::string& text, std::string& literal, char preferred) {
    const char order[] = {preferred, '\'', '"', '['};
    for (char open : order) {
        const char close = open == '[' ? ']' : open;
        if (text.find(close) != std::string::npos) continue;
        literal = open + text + close;
        return true;
    }
    return false;
}

std::string BuildChannelFilter(const SearchCriteria& c) {
    std::string terms;
    for (int ch = 1; ch <= kSearchChannels; ++ch) {
        if (!c.channels[ch]) continue;
        if (!terms.empty()) terms += " OR ";
        terms += "CHANNEL=" + std::to_string(ch);
    }
    // No channel chosen gives a term that matches every channel; channels 3 and 5 give (CHANNEL=3
    // OR CHANNEL=5).
    return terms.empty() ? "(CHANNEL!=0)" : "(" + terms + ")";
}

// Works on a copy and writes back only after the whole text has parsed, so an error leaves c
// unchanged. New channels are added to those already set. Example: "1, 5-7 ; 10" adds 1, 5, 6, 7
// and 10.
bool ParseChannelList(const std::string& text, SearchCriteria& c, std::string& error) {
    SearchCriteria chosen = c;
    size_t i = 0;
    auto skipSeparators = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == ';' || text[i] == '\t')) ++i;
    };
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    // A number takes all the digits in a row: at most four, 1 to 128.
    auto number = [&](int& out) {
        size_t start = i;
        out = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Digits beyond the fourth are consumed but not added, so the length check below
            // rejects the number; "0128" passes as 128.
            if (i - start < 4) out = out * 10 + (text[i] - '0');
            ++i;
        }
        return i > start && i - start <= 4 && out >= 1 && out <= kSearchChannels;
    };
    for (skipSeparators(); i < text.size(); skipSeparators()) {
        int first = 0, last = 0;
        if (!number(first)) return error = kBadChannelsText, false;
        last = first;
        // A "-" after the number (blanks around it allowed) makes a range; a
        // number after blanks alone is the next item.
        const size_t afterFirst = i;
        skipBlanks();
        if (i < text.size() && text[i] == '-') {
            ++i;
            skipBlanks();
            if (!number(last) || last < first) return error = kBadChannelsText, false;
        } else {
            // Going back leaves the blanks to skipSeparators, so "3 4" gives two separate
            // channels.
            i = afterFirst;
        }
        for (int ch = first; ch <= last; ++ch) chosen.channels[ch] = true;
    }
    c = chosen;
    return true;
}

// Runs of channels are folded into ranges: 1, 2, 3 and 5 give "1-3, 5".
std::string ChannelListText(const SearchCriteria& c, int first) {
    std::string text;
    for (int ch = std::max(first, 1); ch <= kSearchChannels; ++ch) {
        if (!c.channels[ch]) continue;
        int last = ch;
        while (last < kSearchChannels && c.channels[last + 1]) ++last;
        if (!text.empty()) text += ", ";
        text += last == ch ? std::to_string(ch) : std::to_string(ch) + "-" + std::to_string(last);
        ch = last;
    }
    return text;
}

// Returns true with an empty term when the number is not used or is blank after trimming. A '*'
// makes a LIKE pattern matched against the trimmed Number; otherwise "$" tests whether the text
// occurs in Number.
bool BuildNumberFilter(const SearchCriteria& c, std::string& term, std::string& error) {
    term.clear();
    if (!c.byNumber) return true;
    const std::string text = txt::Trim(c.number);
    if (text.empty()) return true;
    std::string literal;
    if (text.find('*') != std::string::npos) {
        if (!FoxQuote(text, literal, '"')) return error = kBadNumberText, false;
        term = "(LIKE(" + literal + ",ALLTRIM(Number)))";
    } else {
        if (!FoxQuote(text, literal, '\'')) return error = kBadNumberText, false;
        term = "(" + literal + " $ Number)";
    }
    return true;
}

namespace {
std::time_t Moment(const std::tm& day, int h, int m, int s) {
    std::tm t{};
    t.tm_mday = day.tm_mday;
    t.tm_mon = day.tm_mon;
    t.tm_year = day.tm_year;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    // With -1, mktime decides about daylight saving itself and normalizes the fields.
    t.tm_isdst = -1;
    return std::mktime(&t);
}
}  // namespace

// A date search wins over a number search; with neither, r keeps its default-constructed kind.
SearchRange PlanSearchRange(const SearchCriteria& c) {
    SearchRange r;
    if (c.byDate) {
        r.kind = SearchRange::Timestart;
        r.low = c.byTime ? Moment(c.firstDay, c.firstTime.tm_hour, c.firstTime.tm_min, c.firstTime.tm_sec)
                         : Moment(c.firstDay, 0, 0, 0);
        r.high = c.byTime ? Moment(c.lastDay, c.lastTime.tm_hour, c.lastTime.tm_min, c.lastTime.tm_sec)
                          : Moment(c.lastDay, 23, 59, 59);
        return r;
    }
    if (c.byNumber) {
        // A pattern over the whole number: what comes before its first wildcard
        // begins every number it matches.
        const std::string text = txt::Trim(c.number);
        if (text.find('*') != std::string::npos) {
            // Example: "812*" gives the prefix "812"; "*12" gives an empty prefix, which sets no
            // range.
            const std::string prefix = text.substr(0, text.find_first_of("*?"));
            if (!prefix.empty()) {
                r.kind = SearchRange::Number;
                r.prefix = prefix;
            }
        }
    }
    return r;
}

bool BuildSearchFilter(const SearchCriteria& c, std::string& filter, std::string& error) {
    std::string number;
    if (!BuildNumberFilter(c, number, error)) return false;
    std::string length;
    if (c.byLength && !c.length.empty()) {
        // The length must be one to three digits; lengthAtMost chooses <= rather than >=.
        if (!AllDigits(c.length) || c.length.size() > 3) return error = kBadLengthText, false;
        length = std::string(c.lengthAtMost ? "(DLIT <= " : "(DLIT >= ") + c.length + ")";
    }
    std::string type;
    // A type index outside the list adds no type term.
    if (c.byType && c.typeIndex >= 0 && c.typeIndex < kCallTypeItems)
        type = c.typeIndex == 2 ? "(speektype = 1 OR speektype = 2)"
                                : "(speektype = " + std::to_string(c.typeIndex + 1) + ")";
    std::string out = BuildChannelFilter(c);
    // The order is date/time, number, type, length; empty terms are skipped.
    for (const std::string& t : {DateTimeTerm(c), number, type, length})
        if (!t.empty()) out += " AND " + t;
    filter = out;
    return true;
}

}  // namespace viewer
