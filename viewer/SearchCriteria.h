// What the search pane collects (channels, dates, times of day, number, call
// type, length) and the one filter expression of the table engine it becomes
// for the register `speak`. Plain values, so that a test builds filters
// without the pane.
//
// Typed text never changes the expression: the number is put into a string
// literal whose delimiter it does not contain (the engine knows '..', ".." and
// [..]), and a number that holds all three delimiters is refused; the length
// must be digits. Dates and times are formatted by the program.
#pragma once
#include <ctime>
#include <string>

namespace viewer {

// Items of the call-type list, in order; index i selects type i + 1, except
// index 2, which selects incoming and outgoing calls.
constexpr int kCallTypeItems = 9;
extern const char* const kCallTypeItemTexts[kCallTypeItems];

// Channels (line numbers) a search can choose: 1 to 128, 32 recorders of four lines.
constexpr int kSearchChannels = 128;
// The pane's checks are channels 1 to 32; the others are typed as a list.
constexpr int kChannelChecks = 32;

struct SearchCriteria {
    bool channels[kSearchChannels + 1] = {};  // channels[1..128]: channel chosen

    bool byDate = false;
    std::tm firstDay{};  // day, month, year of the first and last day
    std::tm lastDay{};

    bool byTime = false;
    std::tm firstTime{};  // hour, minute, second of the first and last time of day
    std::tm lastTime{};

    bool byNumber = false;
    std::string number;  // as typed (UTF-8)

    bool byType = false;
    int typeIndex = 0;  // 0..8

    bool byLength = false;
    std::string length;       // as typed: digits, at most three
    bool lengthAtMost = false;  // "менее" (else "более")
};

// The channel term: "(CHANNEL=a OR CHANNEL=b)", or "(CHANNEL!=0)" when none is ticked.
std::string BuildChannelFilter(const SearchCriteria& c);
// A typed list of channels ("100-128, 5 7"; numbers and ranges of 1 to 128,
// separated by commas or blanks) chosen in `c` (added to what is chosen);
// false (and `error` set, `c` unchanged) for anything else.
bool ParseChannelList(const std::string& text, SearchCriteria& c, std::string& error);
// The channels chosen from `first` on, as such a list (runs as ranges).
std::string ChannelListText(const SearchCriteria& c, int first);
// The number term, "" when there is none; false (and `error` set) for a text
// that cannot be put into a literal.
bool BuildNumberFilter(const SearchCriteria& c, std::string& term, std::string& error);
// The whole filter: the terms joined with " AND ". False (and `error` says why)
// when a typed value is refused; the filter is then not changed.
bool BuildSearchFilter(const SearchCriteria& c, std::string& filter, std::string& error);

// The part of the register a search can be limited to through an index, so
// that the grid reads only the rows of that range: the start times of the date
// span (tag "Timestart"), or the numbers that begin with the literal part of a
// number pattern (tag "Number"). The filter still holds every criterion; the
// range only saves reading rows that cannot pass it.
struct SearchRange {
    enum Kind { None, Timestart, Number };
    Kind kind = None;
    std::time_t low = 0;  // Timestart: first and last moment, local time
    std::time_t high = 0;
    std::string prefix;  // Number: the text every number found begins with
};
SearchRange PlanSearchRange(const SearchCriteria& c);

// `text` as a string literal of the table engine: '..' when it holds no
// apostrophe, else ".." or [..]; false when it holds all three delimiters.
bool FoxQuote(const std::string& text, std::string& literal, char preferred = '\'');

// Texts of the refusals.
extern const char* const kBadNumberText;
extern const char* const kBadLengthText;
extern const char* const kBadChannelsText;

}  // namespace viewer
