// The search pane's filter: its text for each criterion, typed values that
// cannot change the expression, and the rows each filter finds in a register
// Dovrel wrote and in a reference table of another FoxPro implementation.
#include <gtest/gtest.h>

#include <functional>

#include "ViewerFixture.h"
#include "platform/Text.h"
#include "viewer/SearchCriteria.h"

using namespace viewer;
using namespace viewertest;

namespace {

std::tm Day(int d, int m, int y) {
    // A date with all time fields zero. The month is given 1-based and stored 0-based, and the
    // year is stored as years since 1900.
    std::tm t{};
    t.tm_mday = d;
    t.tm_mon = m - 1;
    t.tm_year = y - 1900;
    return t;
}

std::tm Time(int h, int mi, int s) {
    // A time of day with all date fields zero.
    std::tm t{};
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

std::string Filter(const SearchCriteria& c) {
    std::string f, e;
    // A refused criterion fails the test and prints the builder's error text.
    EXPECT_TRUE(BuildSearchFilter(c, f, e)) << e;
    return f;
}

}  // namespace

TEST(SearchFilter, TextOfEachCriterion) {
    struct Case {
        const char* name;
        std::function<void(SearchCriteria&)> set;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing", [](SearchCriteria&) {}, "(CHANNEL!=0)"},
        {"channels and operator",
         [](SearchCriteria& c) {
             // Ticked channels are joined with OR.
             c.channels[2] = c.channels[5] = true;
             c.byType = true;
             // Type index 3 gives speektype 4.
             c.typeIndex = 3;
         },
         "(CHANNEL=2 OR CHANNEL=5) AND (speektype = 4)"},
        {"dates",
         [](SearchCriteria& c) {
             c.byDate = true;
             c.firstDay = Day(1, 3, 2025);
             // Dates alone cover whole days, from 00:00:00 of the first day to 23:59:59 of the
             // last.
             c.lastDay = Day(9, 3, 2025);
         },
         "(CHANNEL!=0) AND (BETWEEN(TIMESTART,{01.03.2025 00:00:00 },{09.03.2025 23:59:59 }))"},
        {"dates and times",
         [](SearchCriteria& c) {
             c.byDate = c.byTime = true;
             c.firstDay = Day(1, 3, 2025);
             c.lastDay = Day(2, 3, 2025);
             c.firstTime = Time(8, 5, 0);
             // With both, the first time applies to the first day and the last time to the last
             // day, forming one continuous span.
             c.lastTime = Time(17, 0, 9);
         },
         "(CHANNEL!=0) AND (BETWEEN(TIMESTART,{01.03.2025 08:05:00 },{02.03.2025 17:00:09 }))"},
        {"times across midnight",
         [](SearchCriteria& c) {
             c.byTime = true;
             c.firstTime = Time(22, 0, 0);
             // A first time later than the last wraps past midnight, so the two bounds are joined
             // with OR instead of BETWEEN.
             c.lastTime = Time(6, 0, 0);
         },
         "(CHANNEL!=0) AND (RIGHT(TTOC(TIMESTART), 8) >= \"22:00:00\" OR RIGHT(TTOC(TIMESTART), 8) <= \"06:00:00\")"},
        {"times of the day",
         [](SearchCriteria& c) {
             c.byTime = true;
             c.firstTime = Time(6, 0, 0);
             c.lastTime = Time(22, 0, 0);
         },
         "(CHANNEL!=0) AND (BETWEEN((RIGHT(TTOC(TIMESTART), 8)),\"06:00:00\", \"22:00:00\"))"},
        {"number inside",
         [](SearchCriteria& c) {
             c.byNumber = true;
             // Blanks around the number are trimmed. Without a star, it becomes a containment test
             // with $.
             c.number = " 495 ";
         },
         "(CHANNEL!=0) AND ('495' $ Number)"},
        {"number pattern",
         [](SearchCriteria& c) {
             c.byNumber = true;
             // A star makes it a LIKE pattern against the number with its blanks trimmed.
             c.number = "8*";
         },
         "(CHANNEL!=0) AND (LIKE(\"8*\",ALLTRIM(Number)))"},
        {"number unticked", [](SearchCriteria& c) { c.number = "8*"; }, "(CHANNEL!=0)"},
        {"blank number", [](SearchCriteria& c) { c.byNumber = true; c.number = "   "; }, "(CHANNEL!=0)"},
        {"all phone calls",
         [](SearchCriteria& c) {
             c.byType = true;
             // Type index 2 picks types 1 and 2 together, while index 8 below gives type 9.
             c.typeIndex = 2;
         },
         "(CHANNEL!=0) AND (speektype = 1 OR speektype = 2)"},
        {"missed calls", [](SearchCriteria& c) { c.byType = true; c.typeIndex = 8; },
         "(CHANNEL!=0) AND (speektype = 9)"},
        {"at most",
         [](SearchCriteria& c) {
             c.byLength = true;
             c.length = "60";
             // lengthAtMost turns >= into <=.
             c.lengthAtMost = true;
         },
         "(CHANNEL!=0) AND (DLIT <= 60)"},
        {"at least, all criteria in order",
         [](SearchCriteria& c) {
             c.channels[32] = true;
             c.byLength = true;
             c.length = "0";
             c.byType = true;
             c.typeIndex = 0;
             c.byNumber = true;
             c.number = "12";
             c.byDate = true;
             // The terms follow a fixed order (channel, date, number, type, length), whatever
             // order the fields are set in.
             c.firstDay = c.lastDay = Day(31, 12, 2024);
         },
         "(CHANNEL=32) AND (BETWEEN(TIMESTART,{31.12.2024 00:00:00 },{31.12.2024 23:59:59 })) AND ('12' $ Number) "
         "AND (speektype = 1) AND (DLIT >= 0)"},
    };
    for (const Case& c : cases) {
        SearchCriteria crit;
        c.set(crit);
        EXPECT_EQ(Filter(crit), c.expected) << c.name;
    }
}

TEST(SearchFilter, TypedTextNeverChangesTheExpression) {
    struct Case {
        std::string number;
        const char* expected;  // nullptr: refused
    };
    const Case cases[] = {
        {"12'34", "(CHANNEL!=0) AND (\"12'34\" $ Number)"},
        {"1' $ Number) OR (.T.", "(CHANNEL!=0) AND (\"1' $ Number) OR (.T.\" $ Number)"},
        {"'\"", "(CHANNEL!=0) AND (['\"] $ Number)"},
        {"'\"]", nullptr},
        {"8\"*", "(CHANNEL!=0) AND (LIKE('8\"*',ALLTRIM(Number)))"},
    };
    for (const Case& c : cases) {
        SearchCriteria crit;
        crit.byNumber = true;
        crit.number = c.number;
        // f starts as "old" to show that a refused number leaves the previous filter untouched.
        std::string f = "old", e;
        // Each case quotes the number with delimiters it does not contain, so text such as 1' $
        // Number) OR (.T. stays one literal. Containment uses single quotes unless the number
        // holds ', then double quotes, then brackets, while LIKE starts from double quotes. A
        // number holding ', " and ] is refused.
        const bool ok = BuildSearchFilter(crit, f, e);
        if (!c.expected) {
            EXPECT_FALSE(ok) << c.number;
            EXPECT_EQ(f, "old");
            EXPECT_EQ(e, kBadNumberText);
        } else {
            EXPECT_TRUE(ok) << c.number;
            EXPECT_EQ(f, c.expected);
        }
    }
    // Letters, 1000, a sign and a parenthesis are all refused. A length of 999 is accepted in the
    // reference table test below.
    for (const char* length : {"1a", "1000", "-1", "1)"}) {
        SearchCriteria crit;
        crit.byLength = true;
        crit.length = length;
        std::string f, e;
        EXPECT_FALSE(BuildSearchFilter(crit, f, e)) << length;
        EXPECT_EQ(e, kBadLengthText);
    }
}

// Channels beyond the 32 checks are typed as a list of numbers and ranges.
TEST(SearchFilter, ATypedChannelListChoosesChannelsUpTo128) {
    struct Case {
        const char* text;
        bool ok;
        const char* filter;  // the channel term
        const char* shown;   // the list as the pane shows it again (channels above 32)
    };
    const Case cases[] = {
        {"128", true, "(CHANNEL=128)", "128"},
        {" 100 - 102 ,128;5 ", true, "(CHANNEL=5 OR CHANNEL=100 OR CHANNEL=101 OR CHANNEL=102 OR CHANNEL=128)",
         "100-102, 128"},
        {"", true, "(CHANNEL!=0)", ""},
        {"33-35 34", true, "(CHANNEL=33 OR CHANNEL=34 OR CHANNEL=35)", "33-35"},
        {"0", false, "", ""},
        {"129", false, "", ""},
        {"12-3", false, "", ""},
        {"1--2", false, "", ""},
        {"7 x", false, "", ""},
        {"00128", false, "", ""},
        {"-5", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SearchCriteria crit;
        // Channel 5 is set in advance only for refused texts, where it must survive. For accepted
        // texts it can come only from the text itself.
        crit.channels[5] = !c.ok;  // kept as it was when the list is refused
        std::string error;
        // Commas, semicolons and blanks separate items, and a channel repeated inside a range is
        // merged.
        EXPECT_EQ(ParseChannelList(c.text, crit, error), c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, kBadChannelsText);
            EXPECT_EQ(BuildChannelFilter(crit), "(CHANNEL=5)");
            continue;
        }
        EXPECT_EQ(BuildChannelFilter(crit), c.filter);
        // The list shows only channels from kChannelChecks + 1 up, because the checks show the
        // rest. So 5 is in the filter but not in the list.
        EXPECT_EQ(ChannelListText(crit, kChannelChecks + 1), c.shown);
    }
}

// Blanks separate the items of the list as commas do, in any mix; a range
// may have blanks around its "-". Whatever is refused leaves the choice as it was.
TEST(SearchFilter, BlanksSeparateTypedChannelsAsCommasDo) {
    struct Case {
        const char* text;
        const char* shown;  // the channels chosen, as the pane shows them; nullptr: refused
    };
    const Case cases[] = {
        {"5 7", "5, 7"},
        {"100-128, 5 7", "5, 7, 100-128"},
        {"33-35 40", "33-35, 40"},
        {"1 2 3", "1-3"},
        {"  5   7  ", "5, 7"},
        {"5 ,7", "5, 7"},
        {"5 , , 7,9", "5, 7, 9"},
        {"5\t7", "5, 7"},
        {"40 33 - 35 128", "33-35, 40, 128"},
        {"5 7-9 100", "5, 7-9, 100"},
        {"0128 1", "1, 128"},
        {"5 7x", nullptr},
        {"5 129", nullptr},
        {"5 0", nullptr},
        {"5 7 -", nullptr},
        {"5 - 7 - 9", nullptr},
        {"9 7-5", nullptr},
        {"5 00128", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SearchCriteria crit;
        // Channel 50 is chosen beforehand. A refused text must leave it in place; an accepted one
        // has it cleared before the list is compared.
        crit.channels[50] = true;  // chosen before, kept either way
        std::string error;
        EXPECT_EQ(ParseChannelList(c.text, crit, error), c.shown != nullptr);
        if (!c.shown) {
            EXPECT_EQ(error, kBadChannelsText);
            EXPECT_EQ(ChannelListText(crit, 1), "50");
            continue;
        }
        crit.channels[50] = false;
        // Consecutive channels collapse into a range, so "1 2 3" shows as "1-3". Starting from 1,
        // the list covers every channel.
        EXPECT_EQ(ChannelListText(crit, 1), c.shown);
    }
}

namespace {

// The register of the search tests, and what each row is.
std::vector<Row> SearchRows() {
    std::vector<Row> rows;
    // Each row gets its own file name, built from its index.
    auto add = [&rows](int ch, std::time_t t, int dlit, const char* num, int type, const char* name) {
        Row r;
        r.channel = ch;
        r.start = t;
        r.dlit = dlit;
        r.number = num;
        r.type = type;
        r.channame = name;
        r.file = "20250301\\" + std::to_string(rows.size()) + ".puk";
        rows.push_back(r);
    };
    // Start times sit on the bounds the time searches use: 23:30, 06:00, 22:00, 21:59:59 and
    // 00:00:00.
    add(1, At(2025, 3, 1, 23, 30, 0), 10, "84951234567", 1, "Дежурная часть");
    add(2, At(2025, 3, 2, 2, 15, 0), 125, "89161234495", 2, "Канал 2");
    add(2, At(2025, 3, 2, 12, 0, 0), 0, "84950000000", 9, "Канал 2");
    // A number holding an apostrophe, to exercise the quoting of the filter.
    add(5, At(2025, 3, 3, 6, 0, 0), 60, "12'34", 4, "Ёлочка");
    add(5, At(2025, 3, 3, 22, 0, 0), 999, "", 5, "Ёлочка");
    add(17, At(2025, 3, 4, 8, 30, 0), 61, "+7 (495) 542-17-64", 7, "Щёлково");
    add(32, At(2025, 3, 5, 21, 59, 59), 3, "88122765414", 8, "Скорая");
    add(1, At(2025, 3, 6, 0, 0, 0), 59, "8", 1, "Дежурная часть");
    // Channels 100 and 128 lie beyond the checks and can be reached only by a typed list.
    add(128, At(2025, 3, 6, 9, 0, 0), 40, "84957001", 1, "Рег 32 канал 4");
    add(100, At(2025, 3, 6, 9, 5, 0), 41, "84957002", 2, "Рег 25 канал 4");
    return rows;
}

struct SearchCase {
    const char* name;
    std::function<void(SearchCriteria&)> set;
    std::function<bool(const Row&)> keep;
};

std::vector<SearchCase> SearchCases() {
    // Seconds since local midnight of a start time, for comparing against the time bounds.
    auto secs = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    };
    return {
        {"nothing", [](SearchCriteria&) {}, [](const Row&) { return true; }},
        {"channels 2 and 17", [](SearchCriteria& c) { c.channels[2] = c.channels[17] = true; },
         [](const Row& r) { return r.channel == 2 || r.channel == 17; }},
        {"channel 128", [](SearchCriteria& c) { c.channels[128] = true; },
         [](const Row& r) { return r.channel == 128; }},
        {"channels 100 to 128 typed, and 32",
         [](SearchCriteria& c) {
             std::string error;
             // The typed list takes a channel that has a check (32) as well as a range.
             EXPECT_TRUE(ParseChannelList("32, 100-128", c, error)) << error;
         },
         [](const Row& r) { return r.channel == 32 || r.channel >= 100; }},
        {"days 2 to 4",
         [](SearchCriteria& c) {
             c.byDate = true;
             c.firstDay = Day(2, 3, 2025);
             c.lastDay = Day(4, 3, 2025);
         },
         [](const Row& r) { return r.start >= At(2025, 3, 2, 0, 0, 0) && r.start <= At(2025, 3, 4, 23, 59, 59); }},
        {"from day 1 22:00 to day 3 06:00",
         [](SearchCriteria& c) {
             c.byDate = c.byTime = true;
             c.firstDay = Day(1, 3, 2025);
             c.lastDay = Day(3, 3, 2025);
             c.firstTime = Time(22, 0, 0);
             // Rows 0 to 3 fall in this span, from day 1 23:30 through day 3 06:00, with the upper
             // bound included.
             c.lastTime = Time(6, 0, 0);
         },
         [](const Row& r) { return r.start >= At(2025, 3, 1, 22, 0, 0) && r.start <= At(2025, 3, 3, 6, 0, 0); }},
        {"nights",
         [](SearchCriteria& c) {
             c.byTime = true;
             c.firstTime = Time(22, 0, 0);
             // The bounds are inclusive: the rows at 22:00 and 06:00 count as both night and day,
             // and the midnight row counts as night.
             c.lastTime = Time(6, 0, 0);
         },
         [secs](const Row& r) { return secs(r.start) >= 22 * 3600 || secs(r.start) <= 6 * 3600; }},
        {"days",
         [](SearchCriteria& c) {
             c.byTime = true;
             c.firstTime = Time(6, 0, 0);
             c.lastTime = Time(22, 0, 0);
         },
         [secs](const Row& r) { return secs(r.start) >= 6 * 3600 && secs(r.start) <= 22 * 3600; }},
        {"number holds 495",
         [](SearchCriteria& c) {
             c.byNumber = true;
             c.number = "495";
         },
         [](const Row& r) { return r.number.find("495") != std::string::npos; }},
        {"number begins with 8",
         [](SearchCriteria& c) {
             c.byNumber = true;
             // Any number starting with 8 matches, including the one-digit "8" of row 7.
             c.number = "8*";
         },
         [](const Row& r) { return !r.number.empty() && r.number[0] == '8'; }},
        {"number with an apostrophe",
         [](SearchCriteria& c) {
             c.byNumber = true;
             c.number = "2'3";
         },
         [](const Row& r) { return r.number.find("2'3") != std::string::npos; }},
        {"all phone calls", [](SearchCriteria& c) { c.byType = true; c.typeIndex = 2; },
         [](const Row& r) { return r.type == 1 || r.type == 2; }},
        {"microphone", [](SearchCriteria& c) { c.byType = true; c.typeIndex = 6; },
         [](const Row& r) { return r.type == 7; }},
        {"at least 60 s",
         [](SearchCriteria& c) {
             c.byLength = true;
             c.length = "60";
         },
         [](const Row& r) { return r.dlit >= 60; }},
        {"at least 0 s",
         [](SearchCriteria& c) {
             c.byLength = true;
             // A length of at least 0 keeps every row, the missed call included.
             c.length = "0";
         },
         [](const Row&) { return true; }},
        {"at most 59 s",
         [](SearchCriteria& c) {
             c.byLength = true;
             c.length = "59";
             c.lengthAtMost = true;
         },
         [](const Row& r) { return r.dlit <= 59; }},
        {"combined: channel 1 or 2, calls, number with 8, at most 100 s",
         [](SearchCriteria& c) {
             c.channels[1] = c.channels[2] = true;
             c.byType = true;
             c.typeIndex = 2;
             c.byNumber = true;
             c.number = "8";
             c.byLength = true;
             c.length = "100";
             // Rows 0 and 7 pass every term. Row 1 is too long and row 2 is a missed call.
             c.lengthAtMost = true;
         },
         [](const Row& r) {
             return (r.channel == 1 || r.channel == 2) && (r.type == 1 || r.type == 2) &&
                    r.number.find('8') != std::string::npos && r.dlit <= 100;
         }},
    };
}

}  // namespace

TEST(SearchFilter, EachCriterionFindsItsRowsInDovrelsRegister) {
    ViewerRoot root;
    const std::vector<Row> rows = SearchRows();
    const std::vector<long> recnos = root.Append(rows);
    // One table object is reused, and each SetFilter replaces the previous filter before the walk.
    CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR, kSpeakStruViewer);
    for (const SearchCase& c : SearchCases()) {
        SearchCriteria crit;
        c.set(crit);
        ASSERT_TRUE(speak.SetFilter(Filter(crit))) << c.name;
        std::vector<long> expected;
        for (size_t i = 0; i < rows.size(); ++i)
            if (c.keep(rows[i])) expected.push_back(recnos[i]);
        // The walk runs in natural order, the same order the expected list is built in.
        EXPECT_EQ(Walk(speak), expected) << c.name;
        // The tag orders show the same rows.
        std::vector<long> byTime = Walk(speak.m_tagTimestart);
        std::sort(byTime.begin(), byTime.end());
        EXPECT_EQ(byTime, expected) << c.name;
    }
}

TEST(SearchFilter, CriteriaWorkOnAReferenceTable) {
    testutil::TempDir dir;
    const std::string ref = FoxproFixtures();
    // The table is opened from a copy in a temporary folder.
    for (const char* ext : {".dbf", ".cdx", ".fpt"})
        std::filesystem::copy_file(ref + "/speak" + ext, dir / (std::string("speak") + ext));
    CFoxTblSpeak speak("speak", UM_DELE | UM_RDWR, kSpeakStruViewer);
    ASSERT_TRUE(speak.Open(dir / "speak.dbf"));
    // Every row as the engine reads it, for the expectations.
    std::vector<std::pair<long, Row>> all;
    // Every row the walk reaches, with its record number, is the basis for each case's expected
    // set.
    for (bool on = speak.Rewind(); on; on = speak.Skip(1)) {
        Row r;
        r.channel = static_cast<int>(speak.m_Channel.GetLng());
        r.start = speak.m_Timestart.GetLng();
        r.dlit = static_cast<int>(speak.m_Dlit.GetLng());
        r.number = speak.m_Number.GetString();
        r.type = static_cast<int>(speak.m_Speektype.GetLng());
        all.push_back({speak.RecNo(), r});
    }
    ASSERT_EQ(all.size(), 52u);  // 60 rows, 8 deleted
    struct Case {
        const char* name;
        std::function<void(SearchCriteria&)> set;
        std::function<bool(const Row&)> keep;
    };
    const Case cases[] = {
        {"nothing (channels of any sign but 0)", [](SearchCriteria&) {},
         [](const Row& r) { return r.channel != 0; }},
        {"channel 6", [](SearchCriteria& c) { c.channels[6] = true; }, [](const Row& r) { return r.channel == 6; }},
        {"29.03.2025",
         [](SearchCriteria& c) {
             c.byDate = true;
             c.firstDay = c.lastDay = Day(29, 3, 2025);
         },
         [](const Row& r) {
             // Besides its own term, each expectation excludes channel 0, as the filter with no
             // ticked channel does.
             return r.channel != 0 && r.start >= At(2025, 3, 29, 0, 0, 0) && r.start <= At(2025, 3, 29, 23, 59, 59);
         }},
        {"number holds 4722", [](SearchCriteria& c) { c.byNumber = true; c.number = "4722"; },
         [](const Row& r) { return r.channel != 0 && r.number.find("4722") != std::string::npos; }},
        {"number begins with 8916", [](SearchCriteria& c) { c.byNumber = true; c.number = "8916*"; },
         [](const Row& r) { return r.channel != 0 && txt::Trim(r.number).rfind("8916", 0) == 0; }},
        {"incoming calls", [](SearchCriteria& c) { c.byType = true; c.typeIndex = 0; },
         [](const Row& r) { return r.channel != 0 && r.type == 1; }},
        {"at least 999 s on channel 19 or 20",
         [](SearchCriteria& c) {
             c.channels[19] = c.channels[20] = true;
             c.byLength = true;
             c.length = "999";
         },
         [](const Row& r) { return (r.channel == 19 || r.channel == 20) && r.dlit >= 999; }},
    };
    for (const Case& c : cases) {
        SearchCriteria crit;
        c.set(crit);
        ASSERT_TRUE(speak.SetFilter(Filter(crit))) << c.name;
        std::vector<long> expected;
        for (const auto& [recno, row] : all)
            if (c.keep(row)) expected.push_back(recno);
        EXPECT_EQ(Walk(speak), expected) << c.name;
        // Every case must find some rows, so no case passes by matching nothing.
        EXPECT_FALSE(expected.empty()) << c.name;
    }
}
